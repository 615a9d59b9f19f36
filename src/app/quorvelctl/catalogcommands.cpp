// The catalogue commands: the Report Centre's reports tree for one user, on
// the command line. Every rule comes from the catalogue layer the tree uses:
// the group filter, the report dialog's rules, preparing a report and the
// report record's judgement.

#include "catalogcommands.h"

#include "catalogue/catalogue.h"
#include "catalogue/reportclass.h"
#include "catalogue/reportdialogrules.h"
#include "engine/enginelog.h"
#include "platform/promptservice.h"
#include "session/sessioncontext.h"
#include "store/storesession.h"
#include "store/tablecursor.h"
#include "store/tableschema.h"
#include "reportcommands.h"
#include "usercommands.h"

#include <QFileInfo>

#include <algorithm>

#include "console.h"

#include <unistd.h>

namespace {

using qv::ctl::err;
using qv::ctl::out;
using namespace qv;

const QString kOldConfigCaption = QStringLiteral("Old Configuration Setup");
const QString kViewLog = QStringLiteral("\nView Log File?");

int refuse(const QString &text)
{
    err(text);
    return 1;
}

bool stdinIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

//! A message or question's text on one line: its lines joined by " / ",
//! empty lines left out.
QString oneLine(const QString &text)
{
    QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    lines.removeAll(QString());
    return lines.join(QStringLiteral(" / "));
}

//! A log that prints itself when it is shown: what the tree's "View Log
//! File?" opens, on the command line.
class PrintedLog : public LogModel
{
public:
    using LogModel::LogModel;
    void show(bool modal) override
    {
        LogModel::show(modal);
        printInitLog(*this);
    }
};

//! The prompts of the catalogue commands. The keep-old-configuration question
//! is answered by --keep-old / --discard-old, else asked on the terminal, else
//! refused (Cancel: the initialization is abandoned and writes nothing). The
//! outcome of an initialization is kept for the end of the output and its log
//! is printed. Every other message is printed on standard error and every
//! other question takes its default answer, so nothing waits for an answer
//! that cannot come.
class CataloguePrompts : public PromptService
{
public:
    CataloguePrompts(std::optional<bool> keepOld, bool terminal) : m_keepOld(keepOld), m_terminal(terminal) {}

    bool refusedOldConfig() const { return m_refusedOldConfig; }
    bool cancelledOldConfig() const { return m_cancelledOldConfig; }
    //! The outcome message (caption and status) of the last preparation.
    QString outcomeCaption() const { return m_outcomeCaption; }
    QString outcome() const { return m_outcome; }

protected:
    PromptAnswer answer(const PromptRequest &request) override
    {
        if (request.caption == kOldConfigCaption)
            return oldConfigAnswer(request);
        if (request.caption == u"Successful Initialization" || request.caption == u"Report Error") {
            m_outcomeCaption = request.caption;
            m_outcome = request.text;
            if (request.text.endsWith(kViewLog)) {
                m_outcome.chop(kViewLog.size());
                return PromptAnswer::Yes; // the log is printed when it is shown
            }
            return PromptAnswer::Ok;
        }
        const QString caption = request.caption.isEmpty() ? QString() : request.caption + QStringLiteral(": ");
        err(caption + oneLine(request.text));
        return request.buttons == PromptButtons::Ok ? PromptAnswer::Ok : request.defaultAnswer;
    }
    void doBeep() override {}

private:
    PromptAnswer oldConfigAnswer(const PromptRequest &request)
    {
        if (m_keepOld)
            return *m_keepOld ? PromptAnswer::Yes : PromptAnswer::No;
        if (!m_terminal) {
            m_refusedOldConfig = true;
            return PromptAnswer::Cancel;
        }
        qv::ctl::errLine(QString(request.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        for (;;) {
            const std::optional<QString> line = readConsoleLine(QStringLiteral("Use, Discard or Cancel [u/d/c]"), false);
            const QString choice = line.value_or(QStringLiteral("c")).trimmed().toLower();
            if (choice == u"u" || choice == u"use")
                return PromptAnswer::Yes;
            if (choice == u"d" || choice == u"discard")
                return PromptAnswer::No;
            if (choice == u"c" || choice == u"cancel" || !line) {
                m_cancelledOldConfig = true;
                return PromptAnswer::Cancel;
            }
        }
    }

    std::optional<bool> m_keepOld;
    bool m_terminal = false;
    bool m_refusedOldConfig = false;
    bool m_cancelledOldConfig = false;
    QString m_outcomeCaption;
    QString m_outcome;
};

//! Puts the command's prompts and printed logs in place, and the program's own back after.
class CommandServices
{
public:
    CommandServices(PromptService *prompts, bool printLogs)
    {
        PromptService::setInstance(prompts);
        if (printLogs)
            EngineLog::setFactory([](const EngineLogSettings &settings) { return std::make_unique<PrintedLog>(settings); });
    }
    ~CommandServices()
    {
        EngineLog::setFactory({});
        PromptService::setInstance(nullptr);
    }
    CommandServices(const CommandServices &) = delete;
    CommandServices &operator=(const CommandServices &) = delete;
};

//! The logged-on user with the catalogue's cursors.
struct Catalogue
{
    StoreSession store;
    SessionContext session;
    std::unique_ptr<TableCursor> groups;
    std::unique_ptr<TableCursor> links;
    std::unique_ptr<TableCursor> reports;

    void open()
    {
        groups = std::make_unique<TableCursor>(store, InternalTables::reportGroup());
        links = std::make_unique<TableCursor>(store, InternalTables::groupLink());
        reports = std::make_unique<TableCursor>(store, InternalTables::report());
        groups->open();
        links->open();
        reports->open();
    }

    //! What the reports tree lists for the user as it starts: showPrivate is
    //! on only for a user without Manage Reports.
    QList<catalogue::CatalogueGroup> visible()
    {
        return catalogue::visibleGroups(session, !session.rights.manageReports, *groups, *links, *reports);
    }

    //! A group's name as the tree shows it.
    QString shownGroup(const QString &name) const
    {
        return name == session.privateGroupName() ? SessionContext::privateGroupLabel() : name;
    }
    //! The group key a user names: PRIVATE is the user's own private group.
    QString groupKey(const QString &named) const
    {
        return named == SessionContext::privateGroupLabel() ? session.privateGroupName() : named;
    }
};

struct VisibleReport
{
    QString group;
    catalogue::CatalogueReport report;
};

QList<VisibleReport> visibleReports(Catalogue &catalogue)
{
    QList<VisibleReport> list;
    for (const catalogue::CatalogueGroup &group : catalogue.visible())
        for (const catalogue::CatalogueReport &report : group.reports)
            list.append({group.name, report});
    return list;
}

QString reportLine(const Catalogue &catalogue, const VisibleReport &entry, const QString &last)
{
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(entry.report.number, 6)
        .arg(catalogue.shownGroup(entry.group), -12)
        .arg(QLatin1Char('"') + entry.report.description + QLatin1Char('"'), -32)
        .arg(entry.report.disabled ? QStringLiteral("disabled") : QStringLiteral("enabled"), -8)
        .arg(last);
}

int listReports(Catalogue &catalogue, const std::optional<QString> &group)
{
    const QList<catalogue::CatalogueGroup> groups = catalogue.visible();
    if (group) {
        const QString key = catalogue.groupKey(*group);
        const bool seen = std::any_of(groups.begin(), groups.end(),
                                      [&](const catalogue::CatalogueGroup &g) { return g.name == key; });
        if (!seen)
            return refuse(QStringLiteral("there is no report group '%1' among those you see").arg(*group));
    }
    out(QStringLiteral("%1 %2 %3 %4 %5")
            .arg(QStringLiteral("Number"), 6)
            .arg(QStringLiteral("Group"), -12)
            .arg(QStringLiteral("Description"), -32)
            .arg(QStringLiteral("Disabled"), -8)
            .arg(QStringLiteral("Report File")));
    for (const catalogue::CatalogueGroup &g : groups) {
        if (group && g.name != catalogue.groupKey(*group))
            continue;
        for (const catalogue::CatalogueReport &report : g.reports)
            out(reportLine(catalogue, {g.name, report}, report.reportFile));
    }
    return 0;
}

int showStatus(Catalogue &catalogue)
{
    out(QStringLiteral("%1 %2 %3 %4 %5")
            .arg(QStringLiteral("Number"), 6)
            .arg(QStringLiteral("Group"), -12)
            .arg(QStringLiteral("Description"), -32)
            .arg(QStringLiteral("Disabled"), -8)
            .arg(QStringLiteral("Status")));
    CataloguePrompts prompts(std::nullopt, false);
    const CommandServices services(&prompts, false);
    for (const VisibleReport &entry : visibleReports(catalogue)) {
        if (!catalogue.reports->locate(QStringLiteral("Validation #"), entry.report.number))
            continue; // deleted meanwhile
        const TReportClass record(*catalogue.reports, TReportClass::Mode::VerifyOnly);
        out(reportLine(catalogue, entry, oneLine(record.status())));
    }
    return 0;
}

//! Initialize Only on report \a number, as the tree does, with the log and
//! the outcome printed. 0 when it initialized.
int initialiseReport(Catalogue &catalogue, int number, const CatalogueArguments &arguments)
{
    CataloguePrompts prompts(arguments.keepOld, stdinIsTerminal());
    const catalogue::PrepareResult result = [&] {
        const CommandServices services(&prompts, true);
        return catalogue::prepareReport(*catalogue.reports, number, catalogue::ReportCommand::InitializeOnly);
    }();
    if (prompts.refusedOldConfig())
        return refuse(QStringLiteral("report %1 has an old stored setup with run sections; say whether to keep it "
                                     "with --keep-old or --discard-old (there is no terminal to ask on); "
                                     "nothing was changed")
                          .arg(number));
    if (prompts.cancelledOldConfig())
        return refuse(QStringLiteral("initialization cancelled; report %1 is as it was").arg(number));
    const QString outcome = oneLine(prompts.outcome());
    switch (result) {
    case catalogue::PrepareResult::Initialised:
        out(outcome.isEmpty() ? QStringLiteral("Successfully initialised") : outcome);
        return 0;
    case catalogue::PrepareResult::NotFound:
        return refuse(QStringLiteral("report %1 is gone (deleted elsewhere?)").arg(number));
    default:
        if (!outcome.isEmpty())
            err(prompts.outcomeCaption() + QStringLiteral(": ") + outcome);
        return 1;
    }
}

int addReport(Catalogue &catalogue, const QString &file, const CatalogueArguments &arguments)
{
    if (!catalogue.session.rights.manageReports)
        return refuse(QStringLiteral("adding a report needs the Manage Reports right"));
    const QString group = catalogue.groupKey(*arguments.group);
    // The catalogue is shared: a path relative to here would mean nothing elsewhere.
    const QString path = QFileInfo(file).absoluteFilePath();
    ReportDialogRules rules = ReportDialogRules::forAdd(catalogue.session, catalogue.store, *catalogue.reports, group);
    ReportDialogInput input;
    input.name = *arguments.description;
    input.reportFile = path;
    input.groupIndex = rules.initialGroupIndex();
    if (const QString fault = rules.okClick(input); !fault.isEmpty())
        return refuse(ReportDialogRules::statusText(fault));
    const int number = (*catalogue.reports)[QStringLiteral("Validation #")].asInteger();
    out(QStringLiteral("Added report %1 \"%2\" to %3").arg(number).arg(input.name.trimmed(), catalogue.shownGroup(group)));
    return initialiseReport(catalogue, number, arguments);
}

int initNamedReport(Catalogue &catalogue, const QString &named, const CatalogueArguments &arguments)
{
    const QList<VisibleReport> reports = visibleReports(catalogue);
    QList<VisibleReport> found;
    bool isNumber = false;
    const int number = named.trimmed().toInt(&isNumber);
    if (isNumber) {
        for (const VisibleReport &entry : reports)
            if (entry.report.number == number)
                found.append(entry);
    }
    if (found.isEmpty()) {
        for (const VisibleReport &entry : reports)
            if (entry.report.description.trimmed() == named.trimmed())
                found.append(entry);
    }
    if (found.isEmpty())
        return refuse(QStringLiteral("there is no report '%1' among those you see (see: quorvelctl catalogue list)")
                          .arg(named));
    if (found.size() > 1) {
        err(QStringLiteral("several reports you see are called '%1'; name one by its number:").arg(named));
        for (const VisibleReport &entry : found)
            qv::ctl::errLine(reportLine(catalogue, entry, entry.report.reportFile));
        return 2;
    }
    return initialiseReport(catalogue, found.first().report.number, arguments);
}

} // namespace

int runCatalogueCommand(const QStringList &args, const CatalogueArguments &arguments)
{
    const QString verb = args.value(1);
    if (!QStringList{"list", "add", "init", "status"}.contains(verb))
        return qv::ctl::usageError(QStringLiteral("unknown catalogue command"));
    if (verb == u"add" && (!arguments.group || !arguments.description))
        return qv::ctl::usageError(QStringLiteral("catalogue add needs --group GROUP and --description TEXT"));

    Catalogue catalogue;
    catalogue.store.openInternal();
    QString refusal;
    if (!logOnAsUser(catalogue.store, catalogue.session, &refusal))
        return refuse(refusal);
    catalogue.open();
    if (verb == u"list")
        return listReports(catalogue, arguments.group);
    if (verb == u"status")
        return showStatus(catalogue);
    if (verb == u"add")
        return addReport(catalogue, args[2], arguments);
    return initNamedReport(catalogue, args[2], arguments);
}

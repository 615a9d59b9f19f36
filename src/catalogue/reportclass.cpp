/*
 * Judges a catalogue row against its report file, initializes or verifies its stored setup through
 * a TcrwEngine, and writes that setup back to the row. The constructor reads the row and opens the
 * print engine when needed. It then initializes (ForceInitialise with a readable file), verifies a
 * current, well-formed row, or leaves ok false with a status that says why. Every write goes
 * through returnToRow or a bookmark jump, so only the record's own row is edited; dropEdit cancels
 * a pending edit after a StoreError. The bookmark taken in the constructor is freed in the
 * destructor.
 */
#include "reportclass.h"

#include "catalogue/filetime.h"
#include "engine/crwexception.h"
#include "engine/initprocessing.h"
#include "engine/printsession.h"
#include "platform/promptservice.h"
#include "store/storeerror.h"

#include <QFile>
#include <QFileInfo>

namespace qv {

namespace {

const QString kConfiguration = QStringLiteral("Configuration");
const QString kCurrent = QStringLiteral("Current");
const QString kStamp = QStringLiteral("File Time Stamp");

//! Only a regular file (after following links) that opens for reading counts:
//! a folder, a FIFO or a device is never opened, so nothing blocks here.
bool isReadableFile(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

bool hasDefaultsSection(const iniFile &doc)
{
    // Sections are numbered from 1, and the loop stops at the first null section.
    for (int n = 1; const iniSection *section = doc.sectionAt(n); ++n)
        if (section->name().contains(QStringLiteral("Defaults")))
            return true;
    return false;
}

} // namespace

OldConfigChoice askKeepOldConfiguration(PromptService &prompts)
{
    PromptRequest request;
    request.icon = PromptIcon::Question;
    request.buttons = PromptButtons::YesNoCancel;
    request.caption = QStringLiteral("Old Configuration Setup");
    request.helpContext = 12400;
    // Yes is the default, so accepting the prompt keeps the old sections.
    request.defaultAnswer = PromptAnswer::Yes;
    request.buttonLabels = {QStringLiteral("&Use"), QStringLiteral("&Discard"), QStringLiteral("Cancel")};
    request.text = QStringList{QStringLiteral("The report record has old configuration data"),
                               QStringLiteral("You may use or discard the data"),
                               QString(),
                               QStringLiteral("Warning:"),
                               QStringLiteral("The data may be incompatible"),
                               QStringLiteral("if the report has been changed."),
                               QString(),
                               QStringLiteral("No errors")}
                       .join(QLatin1Char('\n'));
    switch (prompts.ask(request)) {
    case PromptAnswer::Yes:
        return OldConfigChoice::Keep;
    case PromptAnswer::No:
        return OldConfigChoice::Discard;
    default:
        // Cancel, closing the box and any other answer all abandon.
        return OldConfigChoice::Abandon;
    }
}

bool TReportClass::isWellFormed(const QString &configuration)
{
    // Strictly greater, so the marker on its own is not well-formed. The match is case-sensitive.
    return configuration.size() > configMarker().size() && configuration.startsWith(configMarker());
}

QString TReportClass::readConfiguration(TableCursor &reports)
{
    try {
        return reports.memo(kConfiguration);
    } catch (const StoreError &) {
        return {};
    }
}

TReportClass::TReportClass(TableCursor &reports, Mode mode, SetupProcessing *processing)
    : m_reports(reports), m_processing(processing)
{
    // 1. What every outcome starts from.
    m_status = QStringLiteral("Done");
    // The bookmark is taken before anything can move the cursor. Every later write returns to it.
    m_bookmark = reports.bookmark();
    m_description = reports[QStringLiteral("Description")].asString();

    // 2. Nothing can be judged without the print engine.
    if (!PrintSession::instance().isOpen()) {
        try {
            PrintSession::instance().PEOpenEngine();
        } catch (const TcrwException &) {
            m_status = QStringLiteral("Report engine could not be initialised");
            // ok stays false, and the status tells the engine could not be opened.
            return;
        }
    }

    // 3. The row against its report file.
    const bool current = reports[kCurrent].asBoolean();
    m_reportFile = reports[QStringLiteral("Report File")].asString();
    const bool readable = isReadableFile(m_reportFile);
    bool wellFormed = false;
    if (readable) {
        const QDateTime stamp = reports[kStamp].asDateTime();
        const QString configuration = readConfiguration(reports);
        m_fileTime = packedFileTime(m_reportFile);
        wellFormed = isWellFormed(configuration);
        if (wellFormed) {
            // A time the packed form cannot hold is 0 and never current.
            ok = current && m_fileTime != 0 && packFileTime(stamp) == m_fileTime;
            m_configText = configuration.mid(configMarker().size());
        }
    }

    // 4. Forced initialization.
    const bool initialising = readable && mode == Mode::ForceInitialise;
    if (initialising) {
        m_status = QStringLiteral("Successfully initialised");
        // The file time read above becomes the row's new stamp.
        ok = initialise(m_fileTime);
        return;
    }

    // 5. A current row is verified.
    if (ok) {
        // The engine verifies the stored text, not a default setup.
        setConfig(m_configText);
        ok = verify();
        return;
    }

    // 6. Why the row cannot be used.
    if (!readable)
        m_status = QStringLiteral("The report file:\n") + m_reportFile + QStringLiteral("\nCould not be found/opened");
    else if (!current)
        m_status = QStringLiteral("Flagged as 'not current'\n\nInitialize");
    else if (wellFormed)
        m_status = QStringLiteral("Record out of date (report has changed?)\n\nInitialize");
    else
        m_status = QStringLiteral("Cofiguration data missing or bad\n\nInitialize");
}

TReportClass::~TReportClass()
{
    // The engine is released first, while the record and its cursor are still whole.
    engine.reset();
    m_reports.freeBookmark(m_bookmark);
}

bool TReportClass::initialise(quint32 fileTime)
{
    // 1. The old setup, and whether its run sections stay.
    m_oldConfig.reset();
    bool keep = false;
    if (!m_configText.isEmpty()) {
        iniFile old(m_configText);
        // The question is asked only when the old setup has a section whose name contains
        // "Defaults". Otherwise keep stays false and the old setup is dropped without asking.
        if (hasDefaultsSection(old)) {
            OldConfigChoice choice = OldConfigChoice::Abandon;
            try {
                choice = askKeepOldConfiguration(PromptService::instance());
            } catch (...) {
                // An exception from the prompt counts as abandoning, so nothing is written.
                choice = OldConfigChoice::Abandon;
            }
            // 2. Abandoned: nothing is written.
            if (choice == OldConfigChoice::Abandon) {
                // An empty status makes showOutcome stay silent.
                m_status.clear();
                return false;
            }
            keep = choice == OldConfigChoice::Keep;
        }
        if (keep)
            m_oldConfig.emplace(std::move(old));
    }

    // 3. A failed initialization leaves the row without configuration.
    try {
        // The configuration is cleared before the engine runs. If initialization fails, the row
        // keeps no configuration and is judged bad next time.
        returnToRow();
        m_reports.edit();
        m_reports[kConfiguration].clear();
        m_reports.post();
    } catch (const StoreError &) {
        dropEdit();
        m_status = QStringLiteral("Error updating report values");
        return false;
    }

    // 4. The engine replaces configDoc by the initialization formula and processes it.
    engine.reset();
    // The engine gets the old setup only when it is kept. m_oldConfig is a member, so it outlives
    // the engine's use of it.
    engine = TcrwEngine::forInitialisation(*this, keep ? &*m_oldConfig : nullptr, m_processing);

    // 6. The engine's failure.
    if (!engine->ok) {
        m_status = engine->status;
        return false;
    }

    // 5. The kept sections win over what initialization wrote for the same keys.
    if (keep) {
        // Copied after the engine has written, so the kept carried-over sections override keys
        // that initialization set.
        for (int n = 1; const iniSection *section = m_oldConfig->sectionAt(n); ++n)
            if (setup::isCarriedOverSection(section->name()))
                m_configDoc.copySection(section);
    }
    try {
        // Returns to the row again before writing, so the write lands on this record's row
        // wherever the cursor now stands.
        returnToRow();
        postConfiguration(fileTime);
    } catch (const StoreError &) {
        dropEdit();
        m_status = QStringLiteral("Error updating report values");
        return false;
    }
    return true;
}

bool TReportClass::verify()
{
    engine.reset();
    engine = TcrwEngine::forVerification(*this, m_processing);
    if (!engine->ok)
        m_status = engine->status;
    return engine->ok;
}

void TReportClass::setConfig(const QString &text)
{
    // An empty text becomes the capitalized empty document rather than an empty parse.
    m_configDoc = iniFile(text.isEmpty() ? iniFile::emptyTextCapital() : text);
    // The engine keeps a pointer to the member, so it is refreshed after each assignment.
    if (engine)
        engine->setupDoc = &m_configDoc;
}

void TReportClass::setConfigDoc(const iniFile &doc)
{
    // Assigning a document to itself is skipped.
    if (&doc != &m_configDoc)
        m_configDoc = doc;
    if (engine)
        engine->setupDoc = &m_configDoc;
}

bool TReportClass::save(bool reposition, quint32 fileTime)
{
    try {
        // Only StoreError is turned into the error box and false; other exceptions propagate.
        writeRow(reposition, false, fileTime);
        return true;
    } catch (const StoreError &) {
        PromptService::instance().error(QStringLiteral("Can't save data"), QStringLiteral("Report Write Error"));
        return false;
    }
}

bool TReportClass::clearConfig(bool reposition)
{
    try {
        writeRow(reposition, true, 0);
        return true;
    } catch (const StoreError &) {
        PromptService::instance().error(QStringLiteral("Can't save data"), QStringLiteral("Report Write Error"));
        return false;
    }
}

void TReportClass::writeRow(bool reposition, bool clearOnly, quint32 fileTime)
{
    const bool filtered = m_reports.isFiltered();
    // The filter comes back however the writing ends.
    struct Restore
    {
        TReportClass &record;
        bool active;
        bool filtered;
        ~Restore()
        {
            if (!active)
                return;
            record.dropEdit();
            try {
                record.m_reports.setFiltered(filtered);
                record.m_reports.refresh();
            } catch (const StoreError &) {
            }
        }
    } restore{*this, reposition, filtered};

    if (reposition) {
        // With the filter off, the bookmark is reachable even when the row is filtered out.
        m_reports.setFiltered(false);
        m_reports.refresh();
        // Writing another row than this record's would be worse than failing.
        if (!m_reports.gotoBookmark(m_bookmark))
            throw StoreError(StoreErrorCode::RowDeleted, QStringLiteral("The report row is gone"));
    } else {
        // Without repositioning the cursor may have moved on meanwhile: the
        // record writes its own row or nothing.
        returnToRow();
    }
    try {
        m_reports.edit();
        // The configuration is cleared and posted first. If postConfiguration fails, the row is
        // left without configuration rather than with a half-written one.
        m_reports[kConfiguration].clear();
        m_reports.post();
        m_reports.refresh();
        if (!clearOnly)
            postConfiguration(fileTime);
    } catch (const StoreError &) {
        dropEdit();
        // The rethrow lets save and clearConfig report the failure.
        throw;
    }
}

void TReportClass::postConfiguration(quint32 fileTime)
{
    m_reports.edit();
    m_reports[kConfiguration].setString(configMarker() + m_configDoc.text());
    m_reports[kCurrent].setBoolean(true);
    // With a fileTime of 0 the stored stamp is left unchanged.
    if (fileTime > 0)
        m_reports[kStamp].setDateTime(unpackFileTime(fileTime));
    m_reports.post();
}

void TReportClass::returnToRow()
{
    // Only the row id is compared. A cursor already on the row is not moved, so its filter is not
    // re-applied.
    if (m_reports.hasRow() && m_reports.bookmark().rowId == m_bookmark.rowId)
        return;
    if (!m_reports.gotoBookmark(m_bookmark))
        throw StoreError(StoreErrorCode::RowDeleted, QStringLiteral("The report row is gone"));
}

void TReportClass::dropEdit() noexcept
{
    try {
        // Only edit and insert states are cancelled; cancel errors are swallowed to keep the
        // noexcept promise.
        if (m_reports.state() == TableCursor::State::Edit || m_reports.state() == TableCursor::State::Insert)
            m_reports.cancel();
    } catch (...) {
    }
}

} // namespace qv

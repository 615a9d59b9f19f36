/*
 * Runs quorvelctl. QCommandLineParser parses the command line, then the command's words and
 * argument count are checked against a table of command shapes. Each option is checked to be given
 * only with the command it belongs to, and is gathered into that command's argument struct. The
 * data commands run here on the workstation's internal database location; the others go to the
 * runners of the included command headers. A StoreError from any command becomes a message and
 * exit code 1, any other exception is caught in main, and a usage fault answers 2.
 */
#include "engine/inifile.h"
#include "engine/initprocessing.h"
#include "platform/appinfo.h"
#include "platform/inputfile.h"
#include "platform/logging.h"
#include "printengine/model/reportlimits.h"
#include "store/datalocation.h"
#include "store/storeerror.h"
#include "store/storelocation.h"
#include "catalogcommands.h"
#include "inicommands.h"
#include "reportcommands.h"
#include "samplecommands.h"
#include "usercommands.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>

#include "console.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

using namespace qv;

namespace {

using qv::ctl::err;
using qv::ctl::out;



// The command list of --help. %1 and %2 take the size limits of a report file and of INI text, and
// %3 the most sample orders. runCommand fills them in two arg() calls: the first replaces the two
// lowest markers, %1 and %2, wherever they stand, and the second replaces %3, then the lowest one
// left, although it appears first in the text.
const char *const kUsage =
    "Commands:\n"
    "  data create LOCATION [--demo]  make a delivered internal database: the tables and\n"
    "                                 the access group SystemAdmin; --demo adds the user\n"
    "                                 'admin' (password 'quorvel1', to be changed at the\n"
    "                                 first logon)\n"
    "  data check [LOCATION]          report the schema version and whether the tables\n"
    "                                 are intact (default: this workstation's location)\n"
    "  data set-location LOCATION     make LOCATION this workstation's internal database\n"
    "  data location                  print this workstation's internal database\n"
    "  users list                     the users (needs View Users)\n"
    "  users reset-password NAME      a new password for NAME, to be changed at the next\n"
    "                                 logon (needs Manage Users)\n"
    "  passwd                         change your own password\n"
    "  sessions list                  the sessions with their state (needs Manage Users)\n"
    "  sessions kill NUMBER           end a session at its next heartbeat (needs Manage Users)\n"
    "  dbalias list                   the database password aliases: name, enabled, status\n"
    "                                 (never a password; needs Manage Users)\n"
    "  dbalias set NAME               set NAME's password (read twice), adding the alias\n"
    "  dbalias enable|disable|delete NAME\n"
    "  constants show                 the fiscal period constants\n"
    "  headers show                   the report header texts and the company name\n"
    "  report inspect FILE [--json]   print what the engine sees in a report file\n"
    "  report check FILE [NAME...]    check the report's formulas and selections (or\n"
    "                                 only the formulas named), one line each\n"
    "  report run FILE [--param NAME=VALUE]... [--selection FORMULA]\n"
    "             [--formula NAME=TEXT]... [--location TABLE=LOCATION]...\n"
    "             --out FILE.csv|FILE.txt\n"
    "                                 run the report to a CSV or text file: parameters\n"
    "                                 take the values given (several for one name: a\n"
    "                                 list), the selection and the named formulas the\n"
    "                                 texts given, a table the location given (an SQLite\n"
    "                                 file or a PostgreSQL URI as for data create). A\n"
    "                                 terminal shows the records read and selected;\n"
    "                                 Ctrl-C cancels the run and leaves no file\n"
    "  report init FILE [--old-setup FILE] [--default-setup]\n"
    "                                 initialize the report from its {@Quorvel Ini}\n"
    "                                 formula as the Report Centre does and print the\n"
    "                                 log, which ends with the stored setup text and\n"
    "                                 the formula sections (in colour on a terminal\n"
    "                                 unless NO_COLOR is set); nothing is stored. The\n"
    "                                 exit code is 1 when the log holds an error.\n"
    "                                 --old-setup: the report's previous stored setup\n"
    "                                 (INI text), whose carried-over sections are kept;\n"
    "                                 --default-setup: a report without the formula\n"
    "                                 takes the default setup instead of being refused\n"
    "  ini check [FILE|-] [--stored]  parse INI text (from FILE, or standard input for\n"
    "                                 '-' or no FILE) and print the document as stored,\n"
    "                                 then every dropped line and why; --stored prints\n"
    "                                 only the stored text, byte for byte (CR LF). Text\n"
    "                                 that is not UTF-8 is refused with its line and\n"
    "                                 column\n"
    "  catalogue list [--group GROUP]\n"
    "                                 the reports you see in the Report Centre, one\n"
    "                                 line each: number, group (PRIVATE for your own),\n"
    "                                 description, disabled, report file\n"
    "  catalogue add FILE --group GROUP --description TEXT\n"
    "                                 add a report to GROUP (PRIVATE: your own) as the\n"
    "                                 Report Centre's Add Report does (needs Manage\n"
    "                                 Reports), then initialize it and print the log;\n"
    "                                 exit code 1 when initialization fails (the report\n"
    "                                 stays in the catalogue)\n"
    "  catalogue init NUMBER|DESCRIPTION [--keep-old|--discard-old]\n"
    "                                 initialize a report you see again and print the\n"
    "                                 log; a description that several reports share is\n"
    "                                 refused with their list. When the report has an\n"
    "                                 old stored setup with run sections, the terminal\n"
    "                                 asks whether to use it; without a terminal\n"
    "                                 --keep-old or --discard-old must answer\n"
    "  catalogue status               every report you see with its state, judged\n"
    "                                 without initializing it\n"
    "  samples create PATH|URI [--orders N]\n"
    "                                 make the sample sales database, an SQLite file at\n"
    "                                 PATH or the sample tables in the PostgreSQL\n"
    "                                 database of URI (postgresql://user@host:port/db,\n"
    "                                 in one transaction; sample tables there must not\n"
    "                                 exist or be empty: empty ones are made anew), with\n"
    "                                 N orders (default 2000, at most %3); the sample\n"
    "                                 reports read samples/data/sales.sqlite\n"
    "\n"
    "FILE is a regular file (a FIFO, a device or a directory is refused before it is\n"
    "read) of at most %1 for a report file and %2 for INI text; standard input is\n"
    "read up to the same size. Control characters that come from a file (ESC, BEL, NUL...)\n"
    "are printed as escapes such as \\x1b (with --json as JSON's \\u001b), except in\n"
    "the output of --stored, which is for files and pipes.\n"
    "\n"
    "The users, passwd, sessions and catalogue commands log on first: the name and the password\n"
    "are read from the terminal, or from standard input (one per line), never from\n"
    "the command line.\n"
    "\n"
    "LOCATION is a folder (an SQLite database in it) or a PostgreSQL URI such as\n"
    "postgresql://user@host:5432/quorvel (the password comes from the URI or ~/.pgpass).\n";

//! The shape of one command: its words, the placeholders of its arguments
//! (a trailing "..." takes any number more) and which of them may be empty.
struct CommandShape
{
    QString group;
    QString verb; // empty for a command of one word
    // Placeholders as shown in the usage line; an alternative such as FILE|- counts as one
    // argument, and options are not listed here.
    QStringList arguments;
    int optional = 0; // how many of the last arguments may be left out
    bool mayBeEmpty = false; // a name checked by the command itself
};

const QList<CommandShape> &commandShapes()
{
    // Searched in full by checkCommandShape, the last match winning; an entry with an empty verb
    // matches whatever second word follows.
    static const QList<CommandShape> shapes = {
        {"data", "create", {"LOCATION"}},
        {"data", "check", {"LOCATION"}, 1},
        {"data", "set-location", {"LOCATION"}},
        {"data", "location", {}},
        {"users", "list", {}},
        {"users", "reset-password", {"NAME"}, 0, true},
        {"passwd", "", {}},
        {"sessions", "list", {}},
        {"sessions", "kill", {"NUMBER"}},
        {"dbalias", "list", {}},
        {"dbalias", "set", {"NAME"}, 0, true},
        {"dbalias", "enable", {"NAME"}, 0, true},
        {"dbalias", "disable", {"NAME"}, 0, true},
        {"dbalias", "delete", {"NAME"}, 0, true},
        {"constants", "show", {}},
        {"headers", "show", {}},
        {"report", "inspect", {"FILE"}},
        {"report", "check", {"FILE", "NAME..."}, 1},
        {"report", "run", {"FILE"}},
        {"report", "init", {"FILE"}},
        {"ini", "check", {"FILE|-"}, 1},
        {"samples", "create", {"PATH|URI"}},
        {"catalogue", "list", {}},
        {"catalogue", "add", {"FILE"}},
        {"catalogue", "init", {"NUMBER|DESCRIPTION"}},
        {"catalogue", "status", {}},
    };
    return shapes;
}

//! Checks the words and the number of arguments of a known command. Answers
//! 0 when they fit, else prints the fault and answers the exit code 2; an
//! unknown group or verb is left to the command (-1).
int checkCommandShape(const QStringList &args)
{
    const CommandShape *shape = nullptr;
    for (const CommandShape &s : commandShapes()) {
        // An empty verb fits any second word, so "passwd x" matches the passwd shape and is then
        // refused below as an unexpected argument "x".
        if (s.group == args.first() && (s.verb.isEmpty() || s.verb == args.value(1)))
            shape = &s;
    }
    // An unknown group or verb passes here, so that runCommand and the runners report it
    // themselves.
    if (!shape)
        return -1;
    const int words = shape->verb.isEmpty() ? 1 : 2;
    // With an empty verb the join leaves a trailing or doubled space, which simplified() removes:
    // {"passwd", ""} gives "passwd".
    const QString usage = (QStringList{shape->group, shape->verb} + shape->arguments).join(QLatin1Char(' ')).simplified();
    const bool anyMore = !shape->arguments.isEmpty() && shape->arguments.last().endsWith(QStringLiteral("..."));
    // A trailing "..." lifts the upper bound. Example: report check FILE NAME... with one optional
    // gives words 2, least 2 + 2 - 1 = 3 and no most, so "report check a.rpt" fits, and so does
    // any number of names after it.
    const int most = anyMore ? INT_MAX : words + int(shape->arguments.size());
    const int least = words + int(shape->arguments.size()) - shape->optional;
    if (args.size() > most)
        return qv::ctl::usageError(QStringLiteral("unexpected argument \"%1\" (usage: %2)").arg(args[most], usage));
    if (args.size() < least)
        return qv::ctl::usageError(QStringLiteral("%1 is missing (usage: %2)")
                                       .arg(shape->arguments.value(args.size() - words), usage));
    // Empty arguments are refused unless the shape leaves the name to the command. An index past
    // the placeholders, as for a second name after NAME..., is clamped to the last placeholder.
    for (int i = words; i < args.size() && !shape->mayBeEmpty; ++i) {
        if (args[i].isEmpty()) {
            const QString placeholder = shape->arguments.value(std::min(i - words, int(shape->arguments.size()) - 1));
            return qv::ctl::usageError(QStringLiteral("%1 is empty (usage: %2)")
                                           .arg(placeholder.section(QLatin1Char('|'), 0, 0).remove(QStringLiteral("...")), usage));
        }
    }
    return 0;
}

// Finds this workstation's internal database under the internal data alias; on failure the
// lookup's error is printed and false answered.
bool configuredLocation(StoreLocation *location)
{
    QString error;
    if (!StoreAliases::lookup(StoreAliases::internalDataAlias(), location, &error)) {
        err(error);
        return false;
    }
    return true;
}

// Only an SQLite location is checked, and only with a warning on standard error: the command goes
// on either way.
void warnIfNetworked(const StoreLocation &location)
{
    QString fsName;
    if (location.kind() == StoreLocation::Kind::SQLite && isOnNetworkFileSystem(location.text(), &fsName))
        err(QStringLiteral("warning: %1 is on a network file system (%2); an SQLite database there can be damaged. "
                           "Workstations that share data should use a PostgreSQL server.")
                .arg(location.text(), fsName));
}

int dataCommand(const QStringList &args, bool demo)
{
    const QString verb = args.value(1);
    // Each verb fits only with its exact argument count; anything else falls through to the
    // unknown data command fault at the end.
    if (verb == u"create" && args.size() == 3) {
        const StoreLocation location = StoreLocation::parse(args[2]);
        warnIfNetworked(location);
        DataLocation::create(location, demo);
        // The demo user's name and password are printed only when --demo was given.
        out(QStringLiteral("Made an internal database at %1%2")
                .arg(location.displayText(),
                     demo ? QStringLiteral(" with the demo user '%1' (password '%2')")
                                .arg(DataLocation::demoUser(), DataLocation::demoPassword())
                          : QString()));
        return 0;
    }
    if (verb == u"check" && args.size() <= 3) {
        StoreLocation location;
        // An explicit LOCATION is checked as given; without one the configured location is used,
        // and a failed lookup ends with exit code 1.
        if (args.size() == 3)
            location = StoreLocation::parse(args[2]);
        else if (!configuredLocation(&location))
            return 1;
        warnIfNetworked(location);
        const StoreCheck check = DataLocation::check(location);
        out(QStringLiteral("Location: %1").arg(location.displayText()));
        out(QStringLiteral("Schema version: %1").arg(check.schemaVersion));
        for (const QString &problem : check.problems)
            out(QStringLiteral("Problem: %1").arg(problem));
        out(check.ok() ? QStringLiteral("Tables: intact") : QStringLiteral("Tables: damaged"));
        // A damaged database adds a hint and exit code 1; the problems are listed before it either
        // way.
        if (!check.ok())
            out(QStringLiteral("Move the damaged database aside and make a new one with: quorvelctl data create LOCATION"));
        return check.ok() ? 0 : 1;
    }
    if (verb == u"set-location" && args.size() == 3) {
        const StoreLocation location = StoreLocation::parse(args[2]);
        warnIfNetworked(location);
        QString error;
        // The alias is stored with the argument text as typed; the parsed location serves only the
        // warning and the message.
        if (!StoreAliases::set(StoreAliases::internalDataAlias(), args[2], &error)) {
            err(error);
            return 1;
        }
        out(QStringLiteral("%1 is now %2").arg(StoreAliases::internalDataAlias(), location.displayText()));
        return 0;
    }
    if (verb == u"location" && args.size() == 2) {
        StoreLocation location;
        if (!configuredLocation(&location))
            return 1;
        out(location.displayText());
        return 0;
    }
    // Exit code 2, as for any usage fault.
    err(QStringLiteral("unknown data command; see quorvelctl --help"));
    return 2;
}

int runCommand(QCoreApplication &app)
{
    QCommandLineParser parser;
    // The help text is the description, then kUsage filled with the limits, so that --help and a
    // bare call show the same command list.
    parser.setApplicationDescription(QStringLiteral(
        "Quorvel's command-line tool for administrators and report authors.\n"
        "It works on the same internal data and settings as the desktop program and keeps to its rules.\n\n")
        + QString::fromLatin1(kUsage)
              .arg(InputFile::sizeText(qv::pe::limits::reportFileBytes),
                   InputFile::sizeText(qint64(iniFile::maxTextBytes)))
              .arg(kMaxSampleOrders));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    // Every option is known to the parser for every command; which command each belongs to is
    // checked after parsing.
    QCommandLineOption demoOption(QStringLiteral("demo"), QStringLiteral("With data create: add the demo administrator."));
    parser.addOption(demoOption);
    QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("With report inspect: print one JSON object."));
    parser.addOption(jsonOption);
    QCommandLineOption ordersOption(QStringLiteral("orders"),
                                    QStringLiteral("With samples create: the number of orders to make."),
                                    QStringLiteral("N"));
    parser.addOption(ordersOption);
    QCommandLineOption storedOption(QStringLiteral("stored"),
                                    QStringLiteral("With ini check: print only the stored text."));
    parser.addOption(storedOption);
    QCommandLineOption paramOption(QStringLiteral("param"), QStringLiteral("With report run: a parameter's value."),
                                   QStringLiteral("NAME=VALUE"));
    parser.addOption(paramOption);
    QCommandLineOption selectionOption(QStringLiteral("selection"),
                                       QStringLiteral("With report run: the record selection formula."),
                                       QStringLiteral("FORMULA"));
    parser.addOption(selectionOption);
    QCommandLineOption formulaOption(QStringLiteral("formula"), QStringLiteral("With report run: a formula's text."),
                                     QStringLiteral("NAME=TEXT"));
    parser.addOption(formulaOption);
    QCommandLineOption locationOption(QStringLiteral("location"),
                                      QStringLiteral("With report run: where a table's database is."),
                                      QStringLiteral("TABLE=LOCATION"));
    parser.addOption(locationOption);
    QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("With report run: the file to write."),
                                 QStringLiteral("FILE"));
    parser.addOption(outOption);
    QCommandLineOption oldSetupOption(QStringLiteral("old-setup"),
                                      QStringLiteral("With report init: the report's previous stored setup."),
                                      QStringLiteral("FILE"));
    parser.addOption(oldSetupOption);
    QCommandLineOption defaultSetupOption(QStringLiteral("default-setup"),
                                          QStringLiteral("With report init: a report without its initialization "
                                                         "formula takes the default setup."));
    parser.addOption(defaultSetupOption);
    QCommandLineOption groupOption(QStringLiteral("group"),
                                   QStringLiteral("With catalogue list and add: the report group."), QStringLiteral("GROUP"));
    parser.addOption(groupOption);
    QCommandLineOption descriptionOption(QStringLiteral("description"),
                                         QStringLiteral("With catalogue add: the report's description."),
                                         QStringLiteral("TEXT"));
    parser.addOption(descriptionOption);
    QCommandLineOption keepOldOption(QStringLiteral("keep-old"),
                                     QStringLiteral("With catalogue init: keep the old stored setup's run sections."));
    parser.addOption(keepOldOption);
    QCommandLineOption discardOldOption(QStringLiteral("discard-old"),
                                        QStringLiteral("With catalogue init: drop the old stored setup's run sections."));
    parser.addOption(discardOldOption);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run (see above)."));
    // An unknown option or a missing value is a usage fault like any other.
    if (!parser.parse(app.arguments())) {
        QString fault = parser.errorText();
        // QCommandLineParser's message ends in a full stop, cut here so that usageError can add
        // its hint after a semicolon.
        if (fault.endsWith(QLatin1Char('.')))
            fault.chop(1);
        return qv::ctl::usageError(fault);
    }
    if (parser.isSet(versionOption))
        parser.showVersion(); // exits
    if (parser.isSet(helpOption))
        parser.showHelp(0); // exits

    const QStringList args = parser.positionalArguments();
    // No command at all prints the help and succeeds, unlike an unknown command, which answers 2.
    if (args.isEmpty()) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    // Only a positive answer, the usage fault 2, stops here; 0 and -1 for an unknown command go
    // on.
    if (const int fault = checkCommandShape(args); fault > 0)
        return fault;
    ReportRunArguments run;
    const bool reportRun = args.first() == u"report" && args.value(1) == u"run";
    // Each report run option given with another command is a usage fault that names the option by
    // its first name.
    for (const QCommandLineOption *option : {&paramOption, &selectionOption, &formulaOption, &locationOption, &outOption}) {
        if (parser.isSet(*option) && !reportRun)
            return qv::ctl::usageError(QStringLiteral("--%1 is only for report run").arg(option->names().first()));
    }
    ReportInitArguments init;
    const bool reportInit = args.first() == u"report" && args.value(1) == u"init";
    for (const QCommandLineOption *option : {&oldSetupOption, &defaultSetupOption}) {
        if (parser.isSet(*option) && !reportInit)
            return qv::ctl::usageError(QStringLiteral("--%1 is only for report init").arg(option->names().first()));
    }
    if (reportInit) {
        // QCommandLineParser keeps each occurrence of an option, so repeats are counted through
        // values().
        if (parser.values(oldSetupOption).size() > 1)
            return qv::ctl::usageError(QStringLiteral("--old-setup is given once"));
        if (parser.isSet(oldSetupOption)) {
            init.oldSetup = parser.value(oldSetupOption);
            // An empty --old-setup "" is refused here, since checkCommandShape looks only at
            // positional arguments.
            if (init.oldSetup->isEmpty())
                return qv::ctl::usageError(QStringLiteral("--old-setup FILE is empty"));
        }
        // Only set for report init; for other commands the option was already refused above.
        init.defaultSetup = parser.isSet(defaultSetupOption);
    }
    if (reportRun) {
        // --param, --formula and --location may repeat, each occurrence one entry: --param A=1
        // --param A=2 give two entries, which the help describes as a list for A.
        run.parameters = parser.values(paramOption);
        run.formulas = parser.values(formulaOption);
        run.locations = parser.values(locationOption);
        if (parser.isSet(selectionOption))
            run.selection = parser.value(selectionOption);
        // --selection and --out take one value each; a repeat is refused before any runner is
        // called.
        if (parser.values(selectionOption).size() > 1 || parser.values(outOption).size() > 1)
            return qv::ctl::usageError(QStringLiteral("--selection and --out are given once"));
        if (parser.isSet(outOption))
            run.out = parser.value(outOption);
    }
    CatalogueArguments catalogue;
    {
        // verb stays empty for other commands, so each catalogue option is then not allowed and
        // refused below.
        const bool isCatalogue = args.first() == u"catalogue";
        const QString verb = isCatalogue ? args.value(1) : QString();
        const struct {
            const QCommandLineOption *option;
            bool allowed;
            const char *where;
        } catalogueOptions[] = {
            {&groupOption, verb == u"list" || verb == u"add", "catalogue list and add"},
            {&descriptionOption, verb == u"add", "catalogue add"},
            {&keepOldOption, verb == u"init", "catalogue init"},
            {&discardOldOption, verb == u"init", "catalogue init"},
        };
        for (const auto &o : catalogueOptions) {
            if (parser.isSet(*o.option) && !o.allowed)
                return qv::ctl::usageError(QStringLiteral("--%1 is only for %2").arg(o.option->names().first(),
                                                                                   QLatin1String(o.where)));
        }
        if (parser.values(groupOption).size() > 1 || parser.values(descriptionOption).size() > 1)
            return qv::ctl::usageError(QStringLiteral("--group and --description are given once"));
        // Both given at once would leave no single answer for keepOld.
        if (parser.isSet(keepOldOption) && parser.isSet(discardOldOption))
            return qv::ctl::usageError(QStringLiteral("--keep-old and --discard-old exclude each other"));
        if (parser.isSet(groupOption))
            catalogue.group = parser.value(groupOption);
        if (parser.isSet(descriptionOption))
            catalogue.description = parser.value(descriptionOption);
        // keepOld is set only when one of the two was given: true for --keep-old, false for
        // --discard-old. With neither it stays unset, the case the help describes as the
        // terminal's question.
        if (parser.isSet(keepOldOption) || parser.isSet(discardOldOption))
            catalogue.keepOld = parser.isSet(keepOldOption);
    }
    // Only StoreError is caught here, printed with its context lines indented below it; other
    // exceptions go on to main.
    try {
        if (args.first() == u"data")
            return dataCommand(args, parser.isSet(demoOption));
        // These first words share one runner, which tells them apart by the words in args.
        if (QStringList{"users", "sessions", "passwd", "dbalias", "constants", "headers"}.contains(args.first()))
            return runUserCommand(args);
        if (args.first() == u"report")
            return runReportCommand(args, parser.isSet(jsonOption), run, init);
        if (args.first() == u"catalogue")
            return runCatalogueCommand(args, catalogue);
        if (args.first() == u"ini")
            return runIniCommand(args, parser.isSet(storedOption));
        if (args.first() == u"samples")
            return runSamplesCommand(args, parser.isSet(ordersOption) ? std::optional<QString>(parser.value(ordersOption))
                                                                      : std::nullopt);
    } catch (const StoreError &e) {
        err(e.message());
        for (const QString &line : e.context())
            err(QStringLiteral("    ") + line);
        return 1;
    }
    // Reached for an unknown first word: checkCommandShape answered -1 and no runner took it.
    err(QStringLiteral("unknown command \"%1\"; see quorvelctl --help").arg(args.first()));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // Nothing is let out of main: a failure no command expected still ends the
    // tool with a message and a nonzero exit code, never with an abort.
    qv::InputFile::guardStandardStreams();
    try {
        // A run lays out its pages with Qt Gui's font metrics, which need a
        // platform: the offscreen one, as no screen is needed.
        const bool reportRun = argc > 2 && std::strcmp(argv[1], "report") == 0 && std::strcmp(argv[2], "run") == 0;
        // A platform already chosen in QT_QPA_PLATFORM is kept.
        if (reportRun && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Held through the base class, so either kind serves runCommand alike and is destroyed at
        // the end of the try block.
        std::unique_ptr<QCoreApplication> application;
        if (reportRun)
            application = std::make_unique<QGuiApplication>(argc, argv);
        else
            application = std::make_unique<QCoreApplication>(argc, argv);
        QCoreApplication &app = *application;
        // Name and version are set before runCommand, whose parser shows them with --version.
        QCoreApplication::setApplicationName(QStringLiteral("quorvelctl"));
        QCoreApplication::setApplicationVersion(AppInfo::version());
        installLogging(QStringLiteral("quorvelctl"));
        IniProcessing::install(); // before any command makes an engine object
        return runCommand(app);
    } catch (const std::bad_alloc &) {
        std::fputs("quorvelctl: out of memory\n", stderr);
    } catch (const std::exception &e) {
        std::fputs("quorvelctl: unexpected failure: ", stderr);
        // The exception's text goes through errLine, so that any control characters in it are
        // escaped.
        qv::ctl::errLine(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        std::fputs("quorvelctl: unexpected failure of an unknown kind\n", stderr);
    }
    // Reached only after a caught exception; every other path returns runCommand's code.
    return 1;
}

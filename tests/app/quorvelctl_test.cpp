// The administrator's command-line tool, run as a program.
#include "support/testsupport.h"
#include "terminalrun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTcpSocket>

#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What one run of the tool left behind. exitCode stays -1, and out and err stay empty, when the
// process did not finish within the wait.
struct CtlRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

//! Closes \a process's input and collects what it gave when it ends.
CtlRun finished(QProcess &process)
{
    // Closing the write channel gives the tool end-of-file after its input, so a prompt for a name
    // or password gets no reply instead of waiting forever.
    process.closeWriteChannel();
    CtlRun run;
    // After 30 seconds the run is returned unfinished with exitCode -1, which no case expects, so
    // a hang shows as a failed expectation.
    if (!process.waitForFinished(30000))
        return run;
    run.exitCode = process.exitCode();
    // Both streams are read only once the process has ended, and each is decoded as UTF-8.
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

//! Runs quorvelctl with \a input on its standard input.
CtlRun quorvelctl(const QStringList &args, const QString &input = {})
{
    QProcess process;
    process.start(qv::test::program(QStringLiteral("quorvelctl")), args);
    // finished() then closes standard input, so the tool sees exactly this text followed by
    // end-of-file; with no input it sees end-of-file at once.
    process.write(input.toUtf8());
    return finished(process);
}

//! Runs quorvelctl through the shell, which sets up its standard input by \a redirection
//! ("<&-" closes it, "< FOLDER" gives it a directory).
CtlRun quorvelctlRedirected(const QStringList &args, const QString &redirection)
{
    QProcess process;
    // The shell receives the tool's path as $0 and the arguments as $1 onward; "$0" "$@" rebuilds
    // the command with each argument quoted, and the redirection text is appended unquoted so the
    // shell acts on it. For example, ini check - with "<&-" runs the tool with its standard input
    // closed.
    process.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\" ") + redirection,
                                                         qv::test::program(QStringLiteral("quorvelctl"))}
                                                 + args);
    return finished(process);
}

} // namespace

// Covers a file-based location from creation, through the integrity check and the refusal to
// create it twice, to storing it as this workstation's location.
TEST(Quorvelctl, MakesChecksAndSelectsADemoLocation)
{
    // The blank in "demo data" checks that a path with a space is taken as a single argument.
    const QString location = qv::test::scratchDir() + QStringLiteral("/demo data");
    CtlRun run = quorvelctl({QStringLiteral("data"), QStringLiteral("create"), location, QStringLiteral("--demo")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // --demo adds an administrator and prints its password; the user fixtures below log on with
    // it.
    EXPECT_TRUE(run.out.contains(QStringLiteral("'admin' (password 'quorvel1')"))) << run.out.toStdString();

    run = quorvelctl({QStringLiteral("data"), QStringLiteral("check"), location});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Schema version: 1")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("Tables: intact")));

    // A location is made once.
    run = quorvelctl({QStringLiteral("data"), QStringLiteral("create"), location});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("already holds"))) << run.err.toStdString();

    run = quorvelctl({QStringLiteral("data"), QStringLiteral("location")});
    // The order matters here: the location is asked for before set-location has stored one, so the
    // first query fails.
    EXPECT_EQ(run.exitCode, 1); // not set yet
    run = quorvelctl({QStringLiteral("data"), QStringLiteral("set-location"), location});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    run = quorvelctl({QStringLiteral("data"), QStringLiteral("location")});
    EXPECT_EQ(run.out.trimmed(), location);
    // With no location argument, check works on the location that set-location has just stored.
    run = quorvelctl({QStringLiteral("data"), QStringLiteral("check")}); // the workstation's own location
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}

TEST(Quorvelctl, ReportsWhatItCannotDo)
{
    // A port bound here but not listening: a connection to it is refused, and
    // no other program can take the port while this socket holds it.
    QTcpSocket closedPort;
    // Port 0 lets the system choose a free port; localPort() reads it back to build the URI.
    ASSERT_TRUE(closedPort.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress))
        << closedPort.errorString().toStdString();
    const QString unreachable = QStringLiteral("postgresql://nobody@127.0.0.1:%1/none").arg(closedPort.localPort());

    // Each case gives the arguments, the expected exit code and a piece of standard error. In
    // these cases, 1 is for an operation that fails and 2 is for a command line that is not
    // understood.
    struct Case { QStringList args; int exitCode; QString error; };
    const Case cases[] = {
        {{"data", "check", "/no/such/folder"}, 1, "does not exist"},
        {{"data", "create", unreachable}, 1, "cannot be reached"},
        {{"data", "frobnicate"}, 2, "unknown data command"},
        {{"report"}, 2, "unknown report command"},
        {{"frobnicate"}, 2, "unknown command"},
    };
    for (const Case &c : cases) {
        const CtlRun run = quorvelctl(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        // contains() checks only a part of the message, so the wording around it may change
        // without failing the case.
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
    }
    const CtlRun help = quorvelctl({QStringLiteral("--help")});
    // The help text lists the usage line for each command, including data create.
    EXPECT_TRUE(help.out.contains(QStringLiteral("data create LOCATION")));
}

TEST(Quorvelctl, InspectsReportFilesWithoutALogon)
{
    const QString samples = QStringLiteral(QV_SAMPLES_DIR "/reports/");
    // No input is given, so standard input reaches end-of-file at once; the command succeeding
    // shows that inspect asks for no name or password.
    CtlRun run = quorvelctl({QStringLiteral("report"), QStringLiteral("inspect"), samples + QStringLiteral("sales-by-region.rpt")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Each piece is one line or a run of lines in the text form, with its indentation. Order
    // matters inside a piece, but the pieces may appear in any order in the output.
    for (const char *line : {"Title: Sales by Region", "  Orders: ", "    field Amount: currency",
                             "  Orders.CustomerId -> Customers.CustomerId (inner)", "  Quorvel Ini:\n    [Report]\n    GroupAccessList=1,2\n",
                             "  8025 Region graph (visible)\n    graph \"", "  #1 in section 8025 at 0: type 0 (bar), subtype 0",
                             "  #1 Region: {@GroupBy1}, condition 0, ascending", "  {Orders.OrderDate} descending",
                             "    default: 2024-01-01", "    value: 2024-07-01 (Mid year)",
                             "Page: A4 portrait, 595 × 842 points, margins 36 36 36 36 (top bottom left right)\nFont: DejaVu Sans 9 pt\n"}) {
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(line))) << line << "\n" << run.out.toStdString();
    }
    // The ini text shown inside the report output keeps plain \n line ends: no carriage return
    // reaches the text form.
    EXPECT_FALSE(run.out.contains(QLatin1Char('\r')));

    run = quorvelctl({QStringLiteral("report"), QStringLiteral("inspect"), samples + QStringLiteral("customer-list.rpt")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const char *line : {"  2000 Page Header (visible)\n    text: Customers", "    query:\n      SELECT customer_id, name, region\n",
                             "  Quorvel Ini:", "    default: North", "    value: South (Southern offices)"}) {
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(line))) << line << "\n" << run.out.toStdString();
    }

    run = quorvelctl({QStringLiteral("report"), QStringLiteral("inspect"), samples + QStringLiteral("sales-by-region.rpt"),
                      QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError parseError;
    // object() of a failed parse is empty, so the parse error is asserted before any field is
    // read.
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8(), &parseError).object();
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << run.out.toStdString();
    EXPECT_EQ(json[QStringLiteral("title")].toString(), QStringLiteral("Sales by Region"));
    EXPECT_EQ(json[QStringLiteral("tables")].toArray().size(), 2);
    EXPECT_TRUE(json[QStringLiteral("formulas")].toArray().first()[QStringLiteral("text")].toString().startsWith(
        QStringLiteral("[Report]\nGroupAccessList=1,2\n")));
    EXPECT_EQ(json[QStringLiteral("parameters")].toArray().first()[QStringLiteral("default")].toString(), QStringLiteral("2024-01-01"));
    EXPECT_EQ(json[QStringLiteral("page")][QStringLiteral("orientation")].toString(), QStringLiteral("portrait"));
    // The JSON margins hold the same 36 points as the text form's margins line.
    EXPECT_EQ(json[QStringLiteral("page")][QStringLiteral("margins")][QStringLiteral("left")].toDouble(), 36);
    EXPECT_EQ(json[QStringLiteral("font")][QStringLiteral("face")].toString(), QStringLiteral("DejaVu Sans"));

    // Names as report files write them.
    const QString riser = qv::test::scratchDir() + QStringLiteral("/riser.rpt");
    // A small report written in the file's own names: a graph typed 3dRiser, a field with its own
    // column, a page with a custom size and a single margin, and a bold font of size 10.5.
    ASSERT_TRUE(qv::test::writeText(riser, QStringLiteral("format: 1\n"
                                                          "tables: [{name: T, file: t.sqlite, table: t, fields: [{name: A, type: datetime}, {name: B, type: number, column: b_col}]}]\n"
                                                          "page: {width: 400.5, height: 600, orientation: landscape, margins: {left: 10}}\n"
                                                          "font: {face: DejaVu Serif, size: 10.5, bold: true}\n"
                                                          "sections:\n"
                                                          "  - code: 8000\n"
                                                          "    objects:\n"
                                                          "      - {type: graph, x: 0, y: 0, graph: {type: 3dRiser, subtype: 51}}\n")));
    run = quorvelctl({QStringLiteral("report"), QStringLiteral("inspect"), riser});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Worked example: width 400.5 and height 600 in landscape are shown as 600 × 400.5, with the
    // longer side as the width. Only the left margin is given, as 10; the others take 36, giving
    // 36 36 10 36 in the order top, bottom, left, right. The type named 3dRiser is shown as number
    // 5.
    for (const char *line : {"  #1 in section 8000 at 0: type 5 (3dRiser), subtype 51", "    field A: datetime", "    field B: number, column b_col",
                             "    graph: graph 1 (3dRiser)",
                             "Page: custom landscape, 600 × 400.5 points, margins 36 36 10 36 (top bottom left right)\n"
                             "Font: DejaVu Serif 10.5 pt, bold\n"}) {
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(line))) << line << "\n" << run.out.toStdString();
    }
    run = quorvelctl({QStringLiteral("report"), QStringLiteral("inspect"), riser, QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject riserJson = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(riserJson[QStringLiteral("graphs")].toArray().first()[QStringLiteral("typeName")].toString(), QStringLiteral("3dRiser"));
    // A field's column is shown where the file names one.
    const QJsonArray riserFields = riserJson[QStringLiteral("tables")].toArray().first()[QStringLiteral("fields")].toArray();
    ASSERT_EQ(riserFields.size(), 2);
    // Field A names no column, so its JSON object lacks the key instead of holding an empty value.
    EXPECT_FALSE(riserFields[0].toObject().contains(QStringLiteral("column")));
    EXPECT_EQ(riserFields[1][QStringLiteral("column")].toString(), QStringLiteral("b_col"));

    const QString broken = qv::test::scratchDir() + QStringLiteral("/broken.rpt");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text ends inside an open "[" sequence, so parsing fails partway through the file.
    file.write("format: 1\ntitle: Broken\ntables: [\n");
    file.close();
    run = quorvelctl({QStringLiteral("report"), QStringLiteral("inspect"), broken});
    EXPECT_EQ(run.exitCode, 1);
    // A file that cannot be parsed prints nothing to standard output, not even the parts read
    // before the error.
    EXPECT_TRUE(run.out.isEmpty());
    // The error begins with path:line:column: and a space. escape() makes every character of the
    // path match literally, so a path holding pattern characters still works.
    EXPECT_TRUE(run.err.contains(QRegularExpression(QStringLiteral("^%1:\\d+:\\d+: ").arg(QRegularExpression::escape(broken)))))
        << run.err.toStdString();
}

TEST(Quorvelctl, ChecksTheFormulasOfAReport)
{
    const QString samples = QStringLiteral(QV_SAMPLES_DIR "/reports/");
    // Every sample report must pass the check, and each output includes the record selection line.
    for (const char *name : {"sales-by-region.rpt", "customer-list.rpt", "order-detail.rpt", "product-summary.rpt"}) {
        const CtlRun run = quorvelctl({QStringLiteral("report"), QStringLiteral("check"), samples + QLatin1String(name)});
        EXPECT_EQ(run.exitCode, 0) << name << "\n" << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("record selection: ok\n"))) << run.out.toStdString();
        // The initialization formula is never listed among the checked formulas.
        EXPECT_FALSE(run.out.contains(QStringLiteral("Quorvel Ini")));
    }

    const QString broken = qv::test::scratchDir() + QStringLiteral("/bad-formula.rpt");
    QString text = qv::test::readText(samples + QStringLiteral("sales-by-region.rpt"));
    // Misspells a field name inside the formula that groups by region. The check must name the
    // formula and the wrong field, and still report the other formulas.
    text.replace(QStringLiteral("text: \"{Customers.Region}\""), QStringLiteral("text: \"UpperCase({Customers.Regoin})\""));
    ASSERT_TRUE(qv::test::writeText(broken, text));
    CtlRun run = quorvelctl({QStringLiteral("report"), QStringLiteral("check"), broken});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("{@GroupBy1}: "))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Customers.Regoin"))) << run.out.toStdString();
    // Net is still reported as ok, so one failing formula does not stop the check of the others.
    EXPECT_TRUE(run.out.contains(QStringLiteral("{@Net}: ok")));

    // Naming a formula limits the check to that formula alone: the broken one is skipped, the exit
    // code is 0, and the output is exactly one line.
    run = quorvelctl({QStringLiteral("report"), QStringLiteral("check"), broken, QStringLiteral("Net")});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("{@Net}: ok\n"));

    // A report file that does not exist fails with exit code 1 and some message on standard error.
    run = quorvelctl({QStringLiteral("report"), QStringLiteral("check"), samples + QStringLiteral("none.rpt")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.err.isEmpty());
}

TEST(Quorvelctl, ChecksIniTextAndListsTheDroppedLines)
{
    const QString text = QStringLiteral("x=1\n[Report]\n; note\nbare\nSelectReportDates=0 // why\n");
    CtlRun run = quorvelctl({QStringLiteral("ini"), QStringLiteral("check")}, text);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(),
              "[Report]\nSelectReportDates=0\n"
              "--- dropped lines: 4\n"
              "line 1 (before the first section header): x=1\n"
              "line 3 (a comment): ; note\n"
              "line 4 (no \"=\"): bare\n"
              "line 5 (kept, but cut at \"//\"): SelectReportDates=0 // why\n");

    // "-" names standard input explicitly. --stored prints only the kept text as it is stored,
    // with CRLF line ends and no list of dropped lines.
    run = quorvelctl({QStringLiteral("ini"), QStringLiteral("check"), QStringLiteral("-"), QStringLiteral("--stored")}, text);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("[Report]\r\nSelectReportDates=0\r\n"));

    const QString missing = qv::test::scratchDir() + QStringLiteral("/no such.ini");
    // The missing file's name contains a space and must appear whole in the message.
    run = quorvelctl({QStringLiteral("ini"), QStringLiteral("check"), missing});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot read %1").arg(missing))) << run.err.toStdString();
}

TEST(Quorvelctl, RefusesHostileInputAtOnceWithAReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo.rpt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0); // nobody writes: opening it to read would block
    const QString zeroLink = dir.filePath(QStringLiteral("zero.rpt"));
    // A symbolic link to /dev/zero is judged by the file it points to, so it is refused as a
    // character device.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zeroLink));
    const QString folder = dir.filePath(QStringLiteral("folder.rpt"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString huge = dir.filePath(QStringLiteral("huge.rpt"));
    {
        QFile file(huge);
        // 17 × 1024 × 1024 = 17825792 bytes. That is 1 MB over the 16 MB report limit of 16777216
        // bytes, and far over the 2 MB ini limit.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(qint64(17) * 1024 * 1024)); // sparse: costs nothing
    }
    // A valid report is used where the file itself must not be at fault, so that only the extra
    // argument is refused.
    const QString report = QStringLiteral(QV_SAMPLES_DIR "/reports/customer-list.rpt");
    // This database is never made: every case that names it must fail before the file appears, and
    // that is checked after the loop.
    const QString sample = dir.filePath(QStringLiteral("sales.sqlite"));

    struct Case { QStringList args; int exitCode; QString error; };
    // The FIFO has no writer, so opening it to read would block until the 30-second wait gave up,
    // which would give exit code -1. Every case instead expects a prompt refusal. The last
    // --orders case has 20 digits and exceeds any 64-bit integer, so it must be refused rather
    // than wrap around.
    const Case cases[] = {
        {{"report", "inspect", fifo}, 1, fifo + ": cannot be opened: is a FIFO, not a regular file"},
        {{"report", "inspect", "/dev/zero"}, 1, "/dev/zero: cannot be opened: is a character device, not a regular file"},
        {{"report", "inspect", zeroLink}, 1, "is a character device, not a regular file"},
        {{"report", "inspect", folder}, 1, "is a directory, not a regular file"},
        {{"report", "inspect", huge}, 1, "is 17825792 bytes, more than the limit of 16777216 bytes (16 MB)"},
        {{"report", "check", fifo}, 1, "is a FIFO, not a regular file"},
        {{"ini", "check", fifo}, 1, "cannot read " + fifo + ": is a FIFO, not a regular file"},
        {{"ini", "check", zeroLink}, 1, "is a character device, not a regular file"},
        {{"ini", "check", huge}, 1, "more than the limit of 2097152 bytes (2 MB)"},
        // Empty and extra arguments are usage faults that say what is wrong.
        {{"report", "inspect", ""}, 2, "FILE is empty (usage: report inspect FILE)"},
        {{"report", "check", ""}, 2, "FILE is empty"},
        {{"ini", "check", ""}, 2, "FILE is empty"},
        {{"samples", "create", ""}, 2, "PATH is empty"},
        {{"data", "create", ""}, 2, "LOCATION is empty"},
        {{"report", "inspect", report, "extra"}, 2, "unexpected argument \"extra\" (usage: report inspect FILE)"},
        {{"report", "inspect"}, 2, "FILE is missing"},
        {{"ini", "check", "-", "extra"}, 2, "unexpected argument \"extra\""},
        {{"samples", "create", sample, "extra"}, 2, "unexpected argument \"extra\""},
        {{"data", "location", "extra"}, 2, "unexpected argument \"extra\""},
        {{"passwd", "extra"}, 2, "unexpected argument \"extra\" (usage: passwd)"},
        {{"sessions", "kill", "1", "2"}, 2, "unexpected argument \"2\""},
        // The number of sample orders is a whole number within bounds.
        {{"samples", "create", sample, "--orders", ""}, 2, "--orders needs a whole number from 1 to 10000000, not \"\""},
        {{"samples", "create", sample, "--orders", "many"}, 2, "not \"many\""},
        // Unknown options and options without their value too.
        {{"report", "inspect", "x.rpt", "--jsn"}, 2, "Unknown option 'jsn'"},
        {{"samples", "create", sample, "--orders"}, 2, "Missing value after '--orders'"},
        {{"samples", "create", sample, "--orders", "0"}, 2, "not \"0\""},
        {{"samples", "create", sample, "--orders", "10000001"}, 2, "not \"10000001\""},
        {{"samples", "create", sample, "--orders", "99999999999999999999"}, 2, "not \"99999999999999999999\""},
    };
    for (const Case &c : cases) {
        const CtlRun run = quorvelctl(c.args);
        // Arguments are joined with '|', so an empty argument still shows in the failure message.
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join('|').toStdString() << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.error)) << c.args.join('|').toStdString() << ": " << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("QFSFileEngine"))) << run.err.toStdString(); // no Qt warning line
        // A refusal writes nothing to standard output; only standard error holds the reason.
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    // Even the sample cases that failed on their options left no database file behind.
    EXPECT_FALSE(QFile::exists(sample));

    // Standard input that is closed or a directory is a failure, not an empty text.
    struct Redirected { QString redirection; QString error; };
    // Each redirection gives standard input in a different state: closed, a directory, or an
    // endless stream of zero bytes. The endless stream hits the same 2 MB limit that files have.
    const Redirected redirected[] = {
        {"<&-", "cannot read standard input: is closed"},
        {"< '" + folder + "'", "cannot read standard input: is a directory"},
        {"< /dev/zero", "cannot read standard input: is larger than the limit of 2097152 bytes (2 MB)"},
    };
    for (const Redirected &r : redirected) {
        // "-" makes the tool read standard input, which the shell has already set up through the
        // redirection.
        const CtlRun run = quorvelctlRedirected({QStringLiteral("ini"), QStringLiteral("check"), QStringLiteral("-")}, r.redirection);
        EXPECT_EQ(run.exitCode, 1) << r.redirection.toStdString();
        EXPECT_TRUE(run.err.contains(r.error)) << r.redirection.toStdString() << ": " << run.err.toStdString();
    }
}

TEST(Quorvelctl, PrintsControlCharactersOfItsInputVisibly)
{
    // ESC, BEL, DEL and a C1 character in a kept value and in a dropped line.
    const QString text = QStringLiteral("[Report]\nTitle=\x1b[31mred\x07 \x7f\u0085end\nno\x1b]0;owned\x07sign\n");
    CtlRun run = quorvelctl({QStringLiteral("ini"), QStringLiteral("check")}, text);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // In the display form, each control character becomes \x followed by two hex digits; the C1
    // character U+0085 is shown as \x85.
    EXPECT_TRUE(run.out.contains(QStringLiteral("Title=\\x1b[31mred\\x07 \\x7f\\x85end\n"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("line 3 (no \"=\"): no\\x1b]0;owned\\x07sign\n"))) << run.out.toStdString();
    // Every character of the display output is either a newline or printable: nothing below 0x20,
    // no DEL at 0x7f, and nothing in the C1 range 0x80 to 0x9f.
    for (const QChar c : run.out)
        EXPECT_TRUE(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() != 0x7f && !(c.unicode() >= 0x80 && c.unicode() <= 0x9f)))
            << "raw control character " << int(c.unicode());

    // Stored text is for files and pipes: byte for byte, control characters and all.
    run = quorvelctl({QStringLiteral("ini"), QStringLiteral("check"), QStringLiteral("--stored")}, text);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The stored form keeps the raw characters and ends the line with CRLF.
    EXPECT_TRUE(run.out.contains(QStringLiteral("Title=\x1b[31mred\x07 \x7f\u0085end\r\n"))) << run.out.toStdString();

    // A report's title with ESC and the C1 character NEL, as YAML escapes write them.
    const QString report = qv::test::scratchDir() + QStringLiteral("/escapes.rpt");
    // A name may hold a character that reorders the text after it: it is shown by its code.
    ASSERT_TRUE(qv::test::writeText(report, QStringLiteral("format: 1\ntitle: \"red\\e[31m\\N\\a\"\n"
                                                           "formulas:\n  - {name: \"abc\\u202Etxt.exe\", text: \"1\"}\n"
                                                           "  - {name: \"a\\u034Fb\\U000E0041\", text: \"1\"}\n")));
    // The title uses the YAML escapes \e, \N and \a for ESC, NEL and BEL. The display form writes
    // them as \x1b, \x85 and \x07, in the order they appear in the file.
    run = quorvelctl({QStringLiteral("report"), QStringLiteral("inspect"), report});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Title: red\\x1b[31m\\x85\\x07\n"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("abc<U+202E>txt.exe:"))) << run.out.toStdString();
    // A format character such as U+034F, and a character beyond the 16-bit range such as U+E0041,
    // are each shown as one <U+…> code rather than as raw text or a surrogate pair.
    EXPECT_TRUE(run.out.contains(QStringLiteral("a<U+034F>b<U+E0041>:"))) << run.out.toStdString();
    // The raw character U+202E must not appear anywhere in the display output.
    EXPECT_FALSE(run.out.contains(QChar(0x202e))) << run.out.toStdString();
    run = quorvelctl({QStringLiteral("report"), QStringLiteral("inspect"), report, QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("\"red\\u001b[31m\\u0085\\u0007\""))) << run.out.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(run.out.toUtf8()).object()[QStringLiteral("title")].toString(),
              QStringLiteral("red\x1b[31m\u0085\x07"));

    // A byte that is not UTF-8 is refused where it is, in either form, rather than lost.
    for (const QStringList &args : {QStringList{"ini", "check"}, QStringList{"ini", "check", "-", "--stored"}}) {
        QProcess process;
        process.start(qv::test::program(QStringLiteral("quorvelctl")), args);
        process.write("[Report]\nA=caf\xe9\n");
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 1);
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
        EXPECT_TRUE(process.readAllStandardError().contains("standard input:2:6: expected UTF-8 text, found the byte 0xe9"));
    }
}

TEST(Quorvelctl, AnInterruptedSampleDatabaseLeavesNothingBehind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sales.sqlite"));
    for (const int signal : {SIGINT, SIGTERM}) {
        QProcess process;
        process.start(qv::test::program(QStringLiteral("quorvelctl")),
                      {QStringLiteral("samples"), QStringLiteral("create"), path, QStringLiteral("--orders"), QStringLiteral("10000000")});
        // The temporary file appears once the signals are taken; then the signal comes.
        const auto temporaryMade = [&] { return !QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty(); };
        ASSERT_TRUE(qv::test::waitUntil(temporaryMade, std::chrono::seconds(60)));
        ASSERT_EQ(::kill(pid_t(process.processId()), signal), 0);
        ASSERT_TRUE(process.waitForFinished(60000));
        // The tool exits on its own with 128 plus the signal number.
        EXPECT_EQ(process.exitCode(), 128 + signal);
        EXPECT_TRUE(process.readAllStandardError().contains("interrupted"));
        // The folder is empty again: neither a temporary file nor sales.sqlite is left.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

namespace {

// Each test starts with a demo location that has been made and stored as this workstation's
// location. The demo administrator logs on as admin with password quorvel1, and that password has
// expired.
class QuorvelctlUsers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString location = qv::test::scratchDir() + QStringLiteral("/demo");
        // An ASSERT in SetUp stops the test before its body runs, so every test below can rely on
        // the stored location.
        ASSERT_EQ(quorvelctl({QStringLiteral("data"), QStringLiteral("create"), location, QStringLiteral("--demo")}).exitCode, 0);
        ASSERT_EQ(quorvelctl({QStringLiteral("data"), QStringLiteral("set-location"), location}).exitCode, 0);
    }
};

} // namespace

TEST_F(QuorvelctlUsers, ActAsALoggedOnUserUnderTheLogonRules)
{
    // The demo administrator's password has expired: only passwd takes it.
    CtlRun run = quorvelctl({QStringLiteral("users"), QStringLiteral("list")}, QStringLiteral("admin\nquorvel1\n"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Your password has expired"))) << run.err.toStdString();

    // After the logon, each attempt takes three lines: the old password, the new one and its
    // confirmation. The first attempt, with the wrong old password, fails as attempt 1 of 3; the
    // second, with quorvel1, succeeds.
    run = quorvelctl({QStringLiteral("passwd")}, QStringLiteral("adgij\nazsncjw7\ndfnhi\nsxd1fjfz\nqfg5kcht\nmacntkg0\nfdr8ghot\nsrw9pyvz\n"));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("ERROR: password wrong (attempt 1 of 3)")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("New password accepted")));

    run = quorvelctl({QStringLiteral("users"), QStringLiteral("list")}, QStringLiteral("admin\nnew2pass\n"));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Demo Administrator")));

    struct Case { QStringList args; QString input; int exitCode; QString says; };
    // The cases change shared state and must run in order. The reset sets reset9me and marks it
    // expired, so the next list is refused and passwd must change it. The rules shown: an
    // all-letter password is refused, 13 characters are too many, and trailing blanks are ignored,
    // so "reset9me " matches "reset9me" and twelve characters followed by blanks are accepted.
    const Case cases[] = {
        {{"users", "list"}, "Admin\nnew2pass\n", 1, "Please check the Name and Password"}, // names compare exactly
        {{"users", "list"}, "", 1, "a name and a password are needed"},
        {{"sessions", "list"}, "admin\nnew2pass\n", 0, "Next Update Due"},
        {{"sessions", "kill", "999"}, "admin\nnew2pass\n", 1, "there is no session 999"},
        {{"users", "reset-password", "nobody"}, "admin\nnew2pass\n", 1, "there is no user 'nobody'"},
        {{"users", "reset-password", "admin"}, "admin\nnew2pass\nabcdefg\nabcdefg\n", 1, "password cannot be all letters"},
        {{"users", "reset-password", "admin"}, "admin\nnew2pass\nabcdefg12345X\nabcdefg12345X\n", 1, "at most 12 characters"},
        {{"users", "reset-password", "admin"}, "admin\nnew2pass\nreset9me \nreset9me\n", 0, "must be changed at the next logon"},
        {{"users", "list"}, "admin\nreset9me\n", 1, "Your password has expired"},
        {{"passwd"}, "admin\nreset9me\nreset9me\nabcdefg12345X\nabcdefg12345X\n", 1, "at most 12 characters"},
        {{"passwd"}, "admin\nreset9me\nreset9me\nabcdefg1234X  \nabcdefg1234X\n", 0, "New password accepted"}, // twelve, then blanks
        {{"users", "frobnicate"}, "", 2, "unknown users command"},
    };
    for (const Case &c : cases) {
        run = quorvelctl(c.args, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        // Standard output and standard error are searched together, since a message may go to
        // either.
        EXPECT_TRUE((run.out + run.err).contains(c.says)) << c.args.join(' ').toStdString() << ": " << (run.out + run.err).toStdString();
    }

    // Every logon, refused or accepted, is in the program log, with no password.
    const QString log = qv::test::readText(qEnvironmentVariable("QUORVEL_HOME") + QStringLiteral("/logs/quorvelctl.log"));
    const QString where = QStringLiteral("host \"%1\", QUORVEL_HOME \"%2\"")
                              .arg(QSysInfo::machineHostName(), qEnvironmentVariable("QUORVEL_HOME"));
    for (const QString &line : {QStringLiteral("logon refused: name \"Admin\", %1: Please check the Name and Password").arg(where),
                                QStringLiteral("logon refused: name \"admin\", %1: Your password has expired").arg(where),
                                QStringLiteral("logon accepted: name \"admin\", %1: on the command line").arg(where)})
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << log.toStdString();
    // None of the three passwords used in this test appears anywhere in the log.
    for (const char *password : {"quorvel1", "new2pass", "reset9me"})
        EXPECT_FALSE(log.contains(QString::fromLatin1(password))) << password;
}

TEST_F(QuorvelctlUsers, ProvisionDatabaseAliasesAndShowTheReportSettings)
{
    // The expired demo password is changed first, so every case below can log on with new2pass.
    ASSERT_EQ(quorvelctl({QStringLiteral("passwd")}, QStringLiteral("admsf\nfymtwpo1\ndmzlrbk4\ndmb4repv\nyqp5qbuv\n")).exitCode, 0);
    const QString logon = QStringLiteral("admin\nnew2pass\n");
    struct Case { QStringList args; QString input; int exitCode; QString says; QString never; };
    // set reads the alias password twice after the logon, and different entries are refused. A
    // non-empty never field holds text that must not appear in the output, here the stored
    // password.
    const Case cases[] = {
        {{"dbalias", "set", "Sales DB"}, logon + "db-Pass1\ndb-Pass2\n", 1, "Sorry, passwords must be the same", ""},
        {{"dbalias", "set", "Sales DB"}, logon + "db-Pass1\ndb-Pass1\n", 0, "Alias 'Sales DB': stored", ""},
        {{"dbalias", "list"}, logon, 0, "Sales DB", "db-Pass1"},
        {{"dbalias", "disable", "Sales DB"}, logon, 0, "stored", ""},
        {{"dbalias", "list"}, logon, 0, "disabled Ok", ""},
        {{"dbalias", "delete", "Nobody"}, logon, 1, "there is no alias 'Nobody'", ""},
        {{"dbalias", "delete", "Sales DB"}, logon, 0, "deleted", ""},
        {{"constants", "show"}, logon, 0, "Quarter 1 start", ""},
        {{"headers", "show"}, logon, 0, "$CoName:", ""},
        {{"dbalias", "list"}, "admin\nwrong\n", 1, "Please check the Name and Password", ""},
    };
    for (const Case &c : cases) {
        const CtlRun run = quorvelctl(c.args, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString() << ": " << run.err.toStdString();
        EXPECT_TRUE((run.out + run.err).contains(c.says)) << c.args.join(' ').toStdString() << ": " << (run.out + run.err).toStdString();
        // The absence check runs only for cases that name forbidden text.
        if (!c.never.isEmpty()) {
            EXPECT_FALSE((run.out + run.err).contains(c.never)); // never a password
        }
    }
}

TEST_F(QuorvelctlUsers, DatabaseAliasNamesAreTrimmedForEveryVerbAndNeverBlank)
{
    ASSERT_EQ(quorvelctl({QStringLiteral("passwd")}, QStringLiteral("admsf\nfymtwpo1\ndmzlrbk4\ndmb4repv\nyqp5qbuv\n")).exitCode, 0);
    const QString logon = QStringLiteral("admin\nnew2pass\n");
    const QString tooLong = QString(20, QChar(0xe9)); // 20 characters, 40 bytes stored
    struct Case { QStringList args; QString input; int exitCode; QString says; };
    // Names are trimmed before use, so " lead", "lead  " and "  lead " all mean one alias. Blank
    // names are refused by every verb. For the password, 17 two-byte characters (34 bytes) are
    // accepted, while 20 (40 bytes) are refused.
    const Case cases[] = {
        {{"dbalias", "set", " lead"}, logon + "pw1\npw1\n", 0, "Alias 'lead': stored"},
        {{"dbalias", "set", "lead  "}, logon + "pw2\npw2\n", 0, "Alias 'lead': stored"}, // the same alias, not a second one
        {{"dbalias", "list"}, logon, 0, "lead "},
        {{"dbalias", "disable", "  lead "}, logon, 0, "Alias 'lead': stored"},
        {{"dbalias", "list"}, logon, 0, "disabled Ok"},
        {{"dbalias", "set", "   "}, logon + "pw3\npw3\n", 1, "Sorry, blank entries not allowed"},
        {{"dbalias", "enable", ""}, logon, 1, "Sorry, blank entries not allowed"},
        {{"dbalias", "delete", " "}, logon, 1, "Sorry, blank entries not allowed"},
        {{"dbalias", "set", "wide"}, logon + tooLong + "\n" + tooLong + "\n", 1, "Sorry, password too long"},
        {{"dbalias", "set", "wide"}, logon + QString(17, QChar(0xe9)) + "\n" + QString(17, QChar(0xe9)) + "\n", 0, "stored"},
        {{"dbalias", "delete", " lead"}, logon, 0, "Alias 'lead': deleted"},
    };
    for (const Case &c : cases) {
        const CtlRun run = quorvelctl(c.args, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join('|').toStdString() << ": " << run.err.toStdString();
        EXPECT_TRUE((run.out + run.err).contains(c.says)) << c.args.join('|').toStdString() << ": " << (run.out + run.err).toStdString();
    }
    const CtlRun list = quorvelctl({QStringLiteral("dbalias"), QStringLiteral("list")}, logon);
    EXPECT_EQ(list.out.trimmed().split(QLatin1Char('\n')).size(), 1) << list.out.toStdString(); // only "wide" is left
    // Each list line starts with the alias name followed by a space; the concurrency test below
    // relies on this too.
    EXPECT_TRUE(list.out.startsWith(QStringLiteral("wide "))) << list.out.toStdString();
}

TEST_F(QuorvelctlUsers, ConcurrentDatabaseAliasWritersLoseNothing)
{
    // The demo password is changed once here, so the concurrent writers do not each need to change
    // it.
    ASSERT_EQ(quorvelctl({QStringLiteral("passwd")}, QStringLiteral("admsf\nfymtwpo1\ndmzlrbk4\ndmb4repv\nyqp5qbuv\n")).exitCode, 0);
    // Six writers at once, each storing five aliases of its own one after another.
    constexpr int kWriters = 6;
    // kRuns must match the five values, 0 to 4, in the script's loop; the expected list is built
    // from it.
    constexpr int kRuns = 5;
    // $0 is the tool's path and $1 the writer's number. Writer i stores Alias<i>_0 to Alias<i>_4,
    // each with the logon and the same password twice, and "|| exit 1" ends the writer at its
    // first failure so its exit code reports it.
    const QString script = QStringLiteral("for j in 0 1 2 3 4; do printf 'admin\\nnew2pass\\npw\\npw\\n' | \"$0\" dbalias set \"Alias$1_$j\" || exit 1; done");
    // Each QProcess is a QObject that can be neither copied nor moved, so the writers are held
    // through unique_ptr.
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int i = 0; i < kWriters; ++i) {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, qv::test::program(QStringLiteral("quorvelctl")), QString::number(i)});
        writers.push_back(std::move(process));
    }
    for (int i = 0; i < kWriters; ++i) {
        // Each writer gets 120 seconds, since its five runs may wait on the other writers.
        ASSERT_TRUE(writers[size_t(i)]->waitForFinished(120000)) << i;
        EXPECT_EQ(writers[size_t(i)]->exitCode(), 0) << i << ": " << writers[size_t(i)]->readAllStandardError().toStdString();
    }
    const CtlRun list = quorvelctl({QStringLiteral("dbalias"), QStringLiteral("list")}, QStringLiteral("admin\nnew2pass\n"));
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    QStringList names;
    for (const QString &line : list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names << line.section(QLatin1Char(' '), 0, 0);
    names.sort();
    QStringList expected;
    for (int i = 0; i < kWriters; ++i) {
        for (int j = 0; j < kRuns; ++j)
            expected << QStringLiteral("Alias%1_%2").arg(i).arg(j);
    }
    // Both lists are sorted, so the order of writes does not matter. Equality means all 6 × 5 = 30
    // aliases are present and no others.
    expected.sort();
    EXPECT_EQ(names, expected);
}

namespace {

//! A folder with shop.sqlite (table items: two rows), a second database
//! other.sqlite with three, and report.rpt over the first; out/ for output.
class QuorvelctlReportRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(outFolder()));
        // The sqlite3 shell is part of the project's tool set; it keeps this test off Qt SQL.
        for (const auto &[file, rows] : {std::pair{"shop.sqlite", "('plain'), ('a,\"b\"')"},
                                         std::pair{"other.sqlite", "('x'), ('y'), ('z')"}}) {
            QProcess sqlite;
            // The SQL is passed as one argument after the database path, and sqlite3 runs it and
            // exits.
            sqlite.start(QStringLiteral("sqlite3"),
                         {dir.filePath(QLatin1String(file)),
                          QStringLiteral("CREATE TABLE items (item_name TEXT); INSERT INTO items VALUES %1;").arg(QLatin1String(rows))});
            ASSERT_TRUE(sqlite.waitForFinished(30000));
            ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
        }
        // The report reads Items.ItemName from shop.sqlite. It also has a Label formula and a
        // number parameter Limit, which the tests set from the command line, and a text object
        // that must appear in the output.
        ASSERT_TRUE(qv::test::writeText(report(), QStringLiteral(
            "format: 1\n"
            "tables:\n"
            "  - {name: Items, file: shop.sqlite, table: items, fields: [{name: ItemName, type: string}]}\n"
            "formulas:\n"
            "  - {name: Label, text: '\"items\"'}\n"
            "parameters:\n"
            "  - {name: Limit, type: number, prompt: Limit}\n"
            "sections:\n"
            "  - code: 1000\n"
            "    objects:\n"
            "      - {type: text, x: 0, y: 0, width: 200, height: 14, text: Item list}\n"
            "  - code: 4000\n"
            "    objects:\n"
            "      - {type: field, field: Items.ItemName, x: 0, y: 0, width: 200, height: 14}\n")));

        // A run of endless.rpt never ends on its own: it streams a count that
        // does not stop, until it is cancelled.
        ASSERT_TRUE(qv::test::writeText(endlessReport(), QStringLiteral(
            "format: 1\n"
            "tables:\n"
            "  - {name: Counter, file: shop.sqlite, query: 'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)"
            " SELECT x FROM c', fields: [{name: X, type: number}]}\n"
            "sections:\n"
            "  - code: 4000\n"
            "    objects:\n"
            "      - {type: field, field: Counter.X, x: 0, y: 0, width: 200, height: 14}\n")));
    }

    QString report() const { return dir.filePath(QStringLiteral("report.rpt")); }
    QString endlessReport() const { return dir.filePath(QStringLiteral("endless.rpt")); }
    QString outFolder() const { return dir.filePath(QStringLiteral("out")); }
    QString outFile(const QString &name) const { return outFolder() + QLatin1Char('/') + name; }
    // Hidden files are listed too, so a leftover temporary output file would be counted.
    QStringList outputFiles() const { return QDir(outFolder()).entryList(QDir::Files | QDir::Hidden); }
    CtlRun run(const QStringList &more) const
    {
        // Prepends "report run" and the fixture's report path, so the callers pass only the
        // options.
        return quorvelctl(QStringList{QStringLiteral("report"), QStringLiteral("run"), report()} + more);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(QuorvelctlReportRun, RefusesAMalformedCommandLine)
{
    const QString csv = outFile(QStringLiteral("a.csv"));
    // Each fault is a command line that is refused with exit code 2 before any report is run.
    const struct
    {
        const char *name;
        QStringList args;
        const char *says;
    } faults[] = {
        {"no file", {QStringLiteral("report"), QStringLiteral("run")}, "FILE is missing"},
        {"no output", {QStringLiteral("report"), QStringLiteral("run"), report()}, "--out FILE.csv|FILE.txt is missing"},
        {"unknown output kind", {QStringLiteral("report"), QStringLiteral("run"), report(), QStringLiteral("--out"), outFile(QStringLiteral("a.pdf"))}, "ending in .csv or .txt"},
        {"param without value", {QStringLiteral("report"), QStringLiteral("run"), report(), QStringLiteral("--out"), csv, QStringLiteral("--param"), QStringLiteral("Limit")}, "--param needs NAME=VALUE"},
        {"formula without name", {QStringLiteral("report"), QStringLiteral("run"), report(), QStringLiteral("--out"), csv, QStringLiteral("--formula"), QStringLiteral("=1")}, "--formula needs NAME=TEXT"},
        {"location without table", {QStringLiteral("report"), QStringLiteral("run"), report(), QStringLiteral("--out"), csv, QStringLiteral("--location"), QStringLiteral("x.sqlite")}, "--location needs TABLE=LOCATION"},
        {"two outputs", {QStringLiteral("report"), QStringLiteral("run"), report(), QStringLiteral("--out"), csv, QStringLiteral("--out"), csv}, "given once"},
        {"run option elsewhere", {QStringLiteral("report"), QStringLiteral("inspect"), report(), QStringLiteral("--out"), csv}, "--out is only for report run"},
    };
    // Neither a refused command line nor an option given to the wrong command may create a file in
    // out/.
    for (const auto &c : faults) {
        const CtlRun r = quorvelctl(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << c.name << ": " << r.err.toStdString();
    }
    EXPECT_TRUE(outputFiles().isEmpty());
}

TEST_F(QuorvelctlReportRun, RunsAReportToCsvAndText)
{
    const QString csv = outFile(QStringLiteral("items.csv"));
    // Limit=3 sets the parameter and Label="things" replaces the formula's text. Both are
    // accepted, and shop.sqlite's two rows are read and selected.
    CtlRun r = run({QStringLiteral("--out"), csv, QStringLiteral("--param"), QStringLiteral("Limit=3"),
                    QStringLiteral("--formula"), QStringLiteral("Label=\"things\"")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Records read: 2, selected: 2; written to %1").arg(csv))) << r.out.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << "no progress when standard error is not a terminal: " << r.err.toStdString();
    const QString text = qv::test::readText(csv);
    EXPECT_TRUE(text.contains(QStringLiteral("Item list"))) << text.toStdString();
    // CSV worked example: a,"b" has a comma, so it is quoted, and its inner quotes are doubled,
    // giving "a,""b"""; lines end with CRLF.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n\"a,\"\"b\"\"\"\r\n"))) << text.toStdString();

    // Another database by location, to a text file.
    const QString txt = outFile(QStringLiteral("items.txt"));
    // --location points the Items table at other.sqlite, so its three rows are read instead.
    r = run({QStringLiteral("--out"), txt, QStringLiteral("--location"),
             QStringLiteral("Items=") + dir.filePath(QStringLiteral("other.sqlite"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Records read: 3, selected: 3"))) << r.out.toStdString();
    EXPECT_TRUE(qv::test::readText(txt).contains(QStringLiteral("z")));
    // Exactly the two requested files exist, with no temporary file left beside them.
    EXPECT_EQ(outputFiles(), (QStringList{QStringLiteral("items.csv"), QStringLiteral("items.txt")}));
}

TEST_F(QuorvelctlReportRun, FailsWithTheReasonAndNoOutput)
{
    const QString csv = outFile(QStringLiteral("items.csv"));
    const struct
    {
        const char *name;
        QStringList args;
        const char *says;
    } failures[] = {
        {"unknown parameter", {QStringLiteral("--param"), QStringLiteral("Nope=1")}, "Nope"},
        {"value of the wrong type", {QStringLiteral("--param"), QStringLiteral("Limit=many")}, "Parameter Limit: \"many\" is not"},
        {"unknown formula", {QStringLiteral("--formula"), QStringLiteral("Nope=1")}, "Nope"},
        {"unknown table", {QStringLiteral("--location"), QStringLiteral("Nope=x.sqlite")}, "no table \"Nope\""},
        {"missing database", {QStringLiteral("--location"), QStringLiteral("Items=") + dir.filePath(QStringLiteral("gone.sqlite"))}, "gone.sqlite"},
        {"URI without a database", {QStringLiteral("--location"), QStringLiteral("Items=postgresql://user@localhost:5432")}, "not a PostgreSQL URI"},
        {"output folder missing", {QStringLiteral("--out"), dir.filePath(QStringLiteral("nowhere/x.csv"))}, "does not exist"},
    };
    for (const auto &c : failures) {
        // Cases that give their own --out keep it; the others write to items.csv.
        QStringList args = c.args;
        if (!args.contains(QStringLiteral("--out")))
            args << QStringLiteral("--out") << csv;
        const CtlRun r = run(args);
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << c.name << ": " << r.err.toStdString();
        // out/ is checked after every case, so each failure must stop before leaving any file
        // there.
        EXPECT_TRUE(outputFiles().isEmpty()) << c.name;
    }
}

namespace {

using qv::test::TerminalRun;

//! quorvelctl running endless.rpt, with its standard error on a pseudo-terminal,
//! shows its progress line there: the run is under way once it counts records read.
bool reading(TerminalRun &run)
{
    // The leading \r shows the line being redrawn in place; [1-9][0-9]* requires at least one
    // record read.
    return run.shows(QStringLiteral("\rRecords read: [1-9][0-9]*, selected: "));
}

} // namespace

TEST_F(QuorvelctlReportRun, AnInterruptedRunLeavesNoOutput)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        // TerminalRun puts the tool's standard error on a pseudo-terminal, which is where the
        // progress line is shown.
        TerminalRun run({QStringLiteral("report"), QStringLiteral("run"), endlessReport(), QStringLiteral("--out"),
                         outFile(QStringLiteral("items.csv"))});
        // The progress line shows records read once the run writes, after the signals are taken.
        ASSERT_TRUE(reading(run)) << run.shown.toStdString();
        // The signal goes only after records have been read, so it interrupts a run that is
        // already writing.
        ASSERT_EQ(::kill(pid_t(run.process.processId()), signal), 0);
        ASSERT_TRUE(run.process.waitForFinished(60000));
        // NormalExit means the tool caught the signal and exited by itself; QProcess would report
        // CrashExit had the signal killed it.
        EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process.exitCode(), 128 + signal);
        EXPECT_TRUE(run.shows(QStringLiteral("cancelled"))) << run.shown.toStdString();
        // The output file is removed, or never appears, after the cancelled run.
        EXPECT_EQ(outputFiles(), QStringList());
    }
}

TEST_F(QuorvelctlReportRun, ShowsProgressOnATerminal)
{
    // Standard error on a pseudo-terminal: the counters are shown in place.
    TerminalRun run({QStringLiteral("report"), QStringLiteral("run"), endlessReport(), QStringLiteral("--out"),
                     outFile(QStringLiteral("items.csv"))});
    // The first pattern accepts any counter value, including zero. The reading() check that
    // follows needs a nonzero count, which shows the counters change over time.
    EXPECT_TRUE(run.shows(QStringLiteral("\rRecords read: .*, selected: "))) << run.shown.toStdString();
    EXPECT_TRUE(reading(run)) << "the counters move: " << run.shown.toStdString();
    ASSERT_EQ(::kill(pid_t(run.process.processId()), SIGINT), 0);
    ASSERT_TRUE(run.process.waitForFinished(60000));
    // 130 is 128 plus SIGINT's number, 2.
    EXPECT_EQ(run.process.exitCode(), 130);
    EXPECT_EQ(outputFiles(), QStringList());
}

namespace {

//! Reports to initialize, made from the customer list sample: without its
//! initialization formula, and with one that lacks the mandatory [Report].
class QuorvelctlReportInit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString sample = qv::test::readText(QStringLiteral(QV_SAMPLES_DIR "/reports/customer-list.rpt"));
        // The cut removes everything from the initialization formula's entry up to the Region
        // Filter entry. This relies on Region Filter following it in the sample.
        const qsizetype start = sample.indexOf(QStringLiteral("  - name: Quorvel Ini\n"));
        const qsizetype end = sample.indexOf(QStringLiteral("  - name: Region Filter\n"));
        // start must be past the file's beginning and end past start; otherwise the sample no
        // longer has this layout.
        ASSERT_TRUE(start > 0 && end > start);
        QString without = sample;
        without.remove(start, end - start);
        ASSERT_TRUE(qv::test::writeText(path(QStringLiteral("no-ini.rpt")), without));
        QString noReport = sample;
        // The replacement formula holds only a [Headers] section, so the mandatory [Report]
        // section is missing.
        noReport.replace(start, end - start, QStringLiteral("  - name: Quorvel Ini\n    text: |\n      [Headers]\n"
                                                            "      Header1={@Title Header}\n"));
        ASSERT_TRUE(qv::test::writeText(path(QStringLiteral("no-report-section.rpt")), noReport));
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    // Prepends "report init" to the given arguments; init sends nothing on standard input.
    static CtlRun init(const QStringList &more) { return quorvelctl(QStringList{QStringLiteral("report"), QStringLiteral("init")} + more); }

    //! The run ended as its log says: 1 with an error line or a failure
    //! message, 0 with neither; piped, its output has no escape sequence.
    static void expectConsistent(const CtlRun &run, const char *what)
    {
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << what << ": " << run.exitCode;
        // A run counts as failed if its output has an "Error: " line or if anything at all went to
        // standard error.
        const bool failed = run.out.contains(QStringLiteral("Error: ")) || !run.err.isEmpty();
        EXPECT_EQ(run.exitCode == 1, failed) << what << "\n" << run.out.toStdString() << run.err.toStdString();
        // ESC (0x1b) would begin a colour sequence; none may appear when the output is a pipe.
        EXPECT_FALSE(run.out.contains(QChar(0x1b))) << what << ": no colours when piped";
        EXPECT_FALSE(run.err.contains(QChar(0x1b))) << what;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(QuorvelctlReportInit, RefusesAReportWithoutItsFormulaUnlessTheDefaultSetupIsAsked)
{
    const QString report = path(QStringLiteral("no-ini.rpt"));
    CtlRun run = init({report});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("%1 has no initialization formula {@Quorvel Ini}").arg(report)))
        << run.err.toStdString();
    // The refusal names the option that would allow the run anyway.
    EXPECT_TRUE(run.err.contains(QStringLiteral("--default-setup"))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();

    // With --default-setup the missing formula is no longer a refusal. The result may still be 0
    // or 1, but it must agree with the log.
    run = init({report, QStringLiteral("--default-setup")});
    EXPECT_FALSE(run.err.contains(QStringLiteral("no initialization formula"))) << run.err.toStdString();
    expectConsistent(run, "default setup");
}

TEST_F(QuorvelctlReportInit, FailsWhenTheLogHoldsAnError)
{
    const CtlRun run = init({path(QStringLiteral("no-report-section.rpt"))});
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString() << run.err.toStdString();
    expectConsistent(run, "no [Report]");

    // The samples are checked only for agreement between the exit code and the log, not for a
    // fixed exit code.
    for (const char *sample : {"customer-list.rpt", "sales-by-region.rpt"}) {
        const CtlRun r = init({QStringLiteral(QV_SAMPLES_DIR "/reports/") + QLatin1String(sample)});
        expectConsistent(r, sample);
    }
}

TEST_F(QuorvelctlReportInit, RefusesBadInputWithAReason)
{
    const QString report = path(QStringLiteral("no-report-section.rpt"));
    const QString fifo = path(QStringLiteral("fifo.rpt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = path(QStringLiteral("folder.rpt"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString latin1 = path(QStringLiteral("latin1.ini"));
    {
        QFile file(latin1);
        // The file has CRLF lines and the byte 0xe9, so it is read but refused as not UTF-8.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("[Report]\r\nName=Caf\xe9\r\n") > 0);
    }
    const QString missing = path(QStringLiteral("none.rpt"));

    struct Case { QStringList args; int exitCode; QString error; };
    // Exit code 1 is for files that cannot be read or are of the wrong kind, and 2 for misused
    // arguments. --old-setup errors carry the option's name in front of the reason.
    const Case cases[] = {
        {{missing}, 1, missing},
        {{fifo}, 1, "is a FIFO, not a regular file"},
        {{folder}, 1, "is a directory, not a regular file"},
        {{report, "--old-setup", fifo}, 1, "--old-setup: cannot read " + fifo + ": is a FIFO, not a regular file"},
        {{report, "--old-setup", missing}, 1, "--old-setup: cannot read " + missing},
        {{report, "--old-setup", latin1}, 1, "--old-setup: " + latin1 + " is not UTF-8 text"},
        {{report, "--old-setup", ""}, 2, "--old-setup FILE is empty"},
        {{report, "--old-setup", latin1, "--old-setup", latin1}, 2, "--old-setup is given once"},
        {{""}, 2, "FILE is empty (usage: report init FILE)"},
        {{}, 2, "FILE is missing"},
        {{report, "extra"}, 2, "unexpected argument \"extra\""},
    };
    for (const Case &c : cases) {
        const CtlRun run = init(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join('|').toStdString() << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.error)) << c.args.join('|').toStdString() << ": " << run.err.toStdString();
        // Whatever the reason, a refusal prints nothing to standard output.
        EXPECT_TRUE(run.out.isEmpty()) << c.args.join('|').toStdString() << ": " << run.out.toStdString();
    }

    // The options of report init belong to it alone.
    for (const QStringList &args : {QStringList{"report", "inspect", report, "--default-setup"},
                                    QStringList{"report", "check", report, "--old-setup", latin1}}) {
        // Giving an init-only option to inspect or check is a usage error with exit code 2.
        const CtlRun run = quorvelctl(args);
        EXPECT_EQ(run.exitCode, 2) << args.join('|').toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("is only for report init"))) << run.err.toStdString();
    }
}

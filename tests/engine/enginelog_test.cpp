// The log model: the lines the engine writes, and the log as text, HTML and
// terminal text.
#include "engine/enginelog.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using qv::EngineLog;
using qv::LogLine;
using qv::LogModel;

namespace {

// The HTML and terminal expectations below depend on these exact values, and black is also what an
// invalid colour becomes at a reset.
const QColor red(255, 0, 0), maroon(128, 0, 0), navy(0, 0, 128), blue(0, 0, 255), black(0, 0, 0);

//! The start of a log as initialization writes it: the reset, a title and a
//! few lines of each kind.
LogModel initializationLog()
{
    LogModel log;
    log.addLine({}, {}, true, 8, 0, 0, true, false);
    log.addLine(u"Processing {@Quorvel Ini}"_s, navy, true, 4, 0, 1, false, false);
    log.addLine(u"Checking for presence of mandatory sections"_s, maroon, true, 2, 0, 0, false, false);
    log.addLine(u"\tFound: '[Report]'"_s, blue, true, 2, 0, 0, false, false, EngineLog::Found);
    log.addLine(u"\tError: 'x' <not> & \"quoted\""_s, red, true, 2, 0, 0, false, false, EngineLog::Error);
    log.addLine(u"Key=<not found>"_s, {}, true, 2, 0, 0, false, false);
    return log;
}

} // namespace

TEST(LogModel, KeepsEachLineWithItsKindAndStyle)
{
    const LogModel log = initializationLog();
    ASSERT_EQ(log.lines().size(), 6);
    EXPECT_EQ(log.baseSize(), 8);
    EXPECT_TRUE(log.baseBold());
    EXPECT_EQ(log.baseColour(), black) << "an invalid colour at reset is black";

    // Sizes are stored as offsets from the base: "Processing" keeps 4 and is later shown at 8 + 4
    // = 12 points. The reset line's 8 went into the base, so the line itself stores 0, and a
    // missing colour is stored as black.
    const LogLine expected[] = {
        {EngineLog::Plain, {}, black, true, 0, 0, 0},
        {EngineLog::Plain, u"Processing {@Quorvel Ini}"_s, navy, true, 4, 0, 1},
        {EngineLog::Plain, u"Checking for presence of mandatory sections"_s, maroon, true, 2, 0, 0},
        {EngineLog::Found, u"\tFound: '[Report]'"_s, blue, true, 2, 0, 0},
        {EngineLog::Error, u"\tError: 'x' <not> & \"quoted\""_s, red, true, 2, 0, 0},
        {EngineLog::Plain, u"Key=<not found>"_s, black, true, 2, 0, 0},
    };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(log.lines()[i], expected[i]) << i << ": " << log.lines()[i].text.toStdString();
    EXPECT_TRUE(log.hasErrors());
}

TEST(LogModel, KindsOutsideTheKnownOnesArePlainAndOnlyErrorsCount)
{
    LogModel log;
    const struct { int kind; int stored; } kinds[] = {
        {EngineLog::Error, EngineLog::Error}, {EngineLog::Warning, EngineLog::Warning},
        {EngineLog::NotFound, EngineLog::NotFound}, {EngineLog::Found, EngineLog::Found},
        {EngineLog::Plain, EngineLog::Plain}, {7, EngineLog::Plain}, {-1, EngineLog::Plain},
    };
    for (const auto &k : kinds) {
        // Every line here is a reset, so each one replaces the last and exactly one line is left.
        // That lets the stored kind and hasErrors be checked for each kind alone.
        log.addLine(u"line"_s, {}, false, 0, 0, 0, true, false, k.kind);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_EQ(log.lines()[0].kind, k.stored) << k.kind;
        EXPECT_EQ(log.hasErrors(), k.stored == EngineLog::Error) << k.kind;
    }
    // A warning does not make hasErrors true; the error line before it does.
    log.addLine(u"bad"_s, red, true, 2, 0, 0, false, false, EngineLog::Error);
    log.addLine(u"warned"_s, maroon, true, 2, 0, 0, false, false, EngineLog::Warning);
    EXPECT_TRUE(log.hasErrors());
    log.addLine(u"fresh"_s, {}, false, 10, 0, 0, true, false);
    EXPECT_FALSE(log.hasErrors()) << "a reset clears the lines";
    EXPECT_EQ(log.text(), u"fresh"_s);
}

TEST(LogModel, ResetSetsTheBaseAndReplaceTheWholeText)
{
    LogModel log;
    EXPECT_EQ(log.baseSize(), LogModel::defaultBaseSize);
    log.addLine(u"before"_s, {}, false, 0, 0, 0, false, false);
    EXPECT_EQ(log.lines()[0].colour, black) << "the default base colour";

    // A reset with navy and not bold changes the base, so later lines given no colour take navy
    // rather than black.
    log.addLine(u"base"_s, navy, false, 12, 0, 0, true, false);
    EXPECT_EQ(log.baseColour(), navy);
    EXPECT_FALSE(log.baseBold());
    EXPECT_EQ(log.baseSize(), 12);
    log.addLine(u"default colour"_s, {}, true, 3, 0, 0, false, false);
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_EQ(log.lines()[1].colour, navy) << "no colour given: the base colour";
    EXPECT_EQ(log.lines()[1].size, 3);
    EXPECT_EQ(log.text(), u"base\r\ndefault colour"_s);

    // The eighth argument replaces every line with this one, whose own CR LF stays in the text.
    // The base from the earlier reset is kept.
    log.addLine(u"[Report]\r\nA=1"_s, black, true, 10, 0, 0, false, true);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.baseSize(), 12) << "replace keeps the base";
    EXPECT_EQ(log.text(), u"[Report]\r\nA=1"_s);
}

TEST(LogModel, WritesPlainTextWithCrLfLineEnds)
{
    // Only the text and the blank-line counts are set, so colour, size and kind keep LogLine's
    // defaults.
    const auto piece = [](const QString &text, int before = 0, int after = 0) {
        LogLine line;
        line.text = text;
        line.linesBefore = before;
        line.linesAfter = after;
        return line;
    };
    struct Case { const char *name; QList<LogLine> lines; QString text; };
    // As the cases show, linesBefore 2 adds two empty lines on top of the normal break. linesAfter
    // 1 adds nothing beyond the break the next piece gets anyway.
    const Case cases[] = {
        {"each piece on its own line", {piece(u"a"_s), piece(u"b"_s)}, u"a\r\nb"_s},
        {"breaks before and after", {piece(u"a"_s), piece(u"b"_s, 2, 1), piece(u"c"_s)}, u"a\r\n\r\n\r\nb\r\nc"_s},
        {"a piece ending in a line end needs no break", {piece(u"a\r\n"_s), piece(u"b"_s)}, u"a\r\nb"_s},
        {"leading line ends stay", {piece(u"a"_s), piece(u"\r\nFinished"_s)}, u"a\r\n\r\nFinished"_s},
        {"lone line feeds become CR LF", {piece(u"x\ny\r\nz"_s)}, u"x\r\ny\r\nz"_s},
        {"an empty piece ends the line once", {piece(u"a"_s), piece({}), piece(u"b"_s)}, u"a\r\nb"_s},
        {"tabs are kept", {piece(u"\tOk"_s)}, u"\tOk"_s},
    };
    for (const Case &c : cases) {
        LogModel log;
        for (const LogLine &l : c.lines)
            log.addLine(l.text, l.colour, l.bold, l.size, l.linesBefore, l.linesAfter, false, false, l.kind);
        EXPECT_EQ(log.text(), c.text) << c.name << ": " << log.text().toStdString();
    }

    // The saved file is exactly the UTF-8 of text(), and the empty reset line puts no line end in
    // front.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LogModel log = initializationLog();
    const QString path = dir.filePath(u"Progress.log"_s);
    ASSERT_TRUE(log.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_EQ(saved, log.text().toUtf8());
    EXPECT_TRUE(saved.startsWith("Processing {@Quorvel Ini}\r\nChecking for presence")) << saved.toStdString();
    // Saving into a folder that does not exist answers false.
    EXPECT_FALSE(log.save(dir.filePath(u"no such folder/Progress.log"_s)));
}

TEST(LogModel, WritesHtmlWithColoursSizesBreaksAndEscapedText)
{
    // The body carries the base style from the reset: 8pt, black and bold. Each span adds its
    // offset to the base, so size 4 shows as 12pt and size 2 as 10pt; <, >, & and double quotes
    // are escaped.
    const QString html = initializationLog().html();
    EXPECT_TRUE(html.startsWith(u"<html><body style=\"font-size:8pt; color:#000000; font-weight:bold\">"_s))
        << html.toStdString();
    EXPECT_TRUE(html.contains(u"white-space:pre"_s)) << "tabs and runs of spaces are kept";
    const QString expected[] = {
        u"margin:0\"><span style=\"color:#000080; font-weight:bold; font-size:12pt\">Processing {@Quorvel Ini}</span><br>"_s,
        u"<span style=\"color:#0000ff; font-weight:bold; font-size:10pt\">\tFound: '[Report]'</span>"_s,
        u"<span style=\"color:#ff0000; font-weight:bold; font-size:10pt\">\tError: 'x' &lt;not&gt; &amp; &quot;quoted&quot;</span>"_s,
        u"<span style=\"color:#000000; font-weight:bold; font-size:10pt\">Key=&lt;not found&gt;</span>"_s,
    };
    for (const QString &piece : expected)
        EXPECT_TRUE(html.contains(piece)) << piece.toStdString() << "\n" << html.toStdString();
    EXPECT_FALSE(html.contains(u"<not>"_s));

    LogModel log;
    // A base of -2 and an offset of -20 would fall below one point, and both are clamped to 1pt.
    // The CR LF in the text becomes <br>, one linesBefore puts one <br> ahead of the span, and two
    // linesAfter put two after it.
    log.addLine(u"a\r\nb</p><script>"_s, {}, false, -2, 1, 2, true, false);
    log.addLine(u"c"_s, QColor(0, 128, 0), false, -20, 0, 0, false, false);
    EXPECT_EQ(log.html(), u"<html><body style=\"font-size:1pt; color:#000000; font-weight:normal\">"
                          "<p style=\"white-space:pre; margin:0\"><br>"
                          "<span style=\"color:#000000; font-weight:normal; font-size:1pt\">a<br>b&lt;/p&gt;&lt;script&gt;</span>"
                          "<br><br><span style=\"color:#008000; font-weight:normal; font-size:1pt\">c</span></p></body></html>"_s)
        << "sizes never fall below one point";
}

TEST(LogModel, WritesTerminalTextWithOrWithoutColours)
{
    const LogModel log = initializationLog();
    // Without colours, the terminal text is text() with each CR LF made a single LF and no escape
    // character anywhere.
    EXPECT_EQ(log.terminalText(false), log.text().replace(u"\r\n"_s, u"\n"_s));
    EXPECT_FALSE(log.terminalText(false).contains(QChar(0x1b)));

    const QString coloured = log.terminalText(true);
    // Navy maps to 34, maroon to 31, blue to 94 and red to 91, each after a 1 for bold. The black
    // Key line gets only the bold code.
    EXPECT_TRUE(coloured.startsWith(u"\x1b[1;34mProcessing"_s)) << coloured.toStdString();
    const QString expected[] = {
        u"\x1b[1;34mProcessing {@Quorvel Ini}\x1b[0m\n"_s,
        u"\x1b[1;31mChecking for presence of mandatory sections\x1b[0m\n"_s,
        u"\x1b[1;94m\tFound: '[Report]'\x1b[0m\n"_s,
        u"\x1b[1;91m\tError: 'x' <not> & \"quoted\"\x1b[0m\n"_s,
        u"\x1b[1mKey=<not found>\x1b[0m"_s,
    };
    for (const QString &piece : expected)
        EXPECT_TRUE(coloured.contains(piece)) << piece.toStdString() << "\n" << coloured.toStdString();

    // Each line is coloured on its own; what the text holds is passed through
    // the caller's filter before the sequences are added.
    LogModel multi;
    multi.addLine({}, {}, false, 8, 0, 0, true, false);
    // The colour 0x12, 0x34, 0x56 is written as the 24-bit sequence 38;2;18;52;86, with no 1
    // because the line is not bold. The next line has the default colour and is not bold, so it
    // gets no sequence at all.
    multi.addLine(u"one\r\n\x1b[2Jtwo"_s, QColor(0x12, 0x34, 0x56), false, 0, 0, 0, false, false);
    multi.addLine(u"plain"_s, {}, false, 0, 0, 0, false, false);
    const auto shown = [](const QString &text) { return QString(text).replace(QChar(0x1b), u"\\x1b"_s); };
    EXPECT_EQ(multi.terminalText(true, shown),
              u"\x1b[38;2;18;52;86mone\x1b[0m\n\x1b[38;2;18;52;86m\\x1b[2Jtwo\x1b[0m\nplain"_s);
    // The filter still applies without colours, so the escape inside the text appears as the four
    // characters \x1b.
    EXPECT_EQ(multi.terminalText(false, shown), u"one\n\\x1b[2Jtwo\nplain"_s);
}

TEST(LogModel, IsTheLogMadeWhenNoWindowIsSet)
{
    // With no window in the settings, create answers a LogModel whose settings keep the save file
    // and position names passed in.
    const auto log = EngineLog::create({u"Checking: 'x"_s, u"Progress.log"_s, u"iniProcessing"_s, 81800});
    const auto *model = dynamic_cast<const LogModel *>(log.get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->settings().saveFileName, u"Progress.log"_s);
    EXPECT_EQ(model->settings().positionName, u"iniProcessing"_s);
}

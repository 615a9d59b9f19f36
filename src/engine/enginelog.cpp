/*
 * Keeps a log as a list of styled lines and renders it as CRLF text (what save writes), HTML, or
 * terminal text with optional ANSI codes. addLine appends lines; a reset line sets the base
 * colour, weight and size the others are measured against. Each renderer first asks
 * freshLineBreaks where a line must start a new row. create builds a log through an installed
 * factory, else a LogModel.
 */
#include "enginelog.h"

#include <QSaveFile>

#include <algorithm>

namespace qv {

namespace {
// A function-local static, so the factory exists on first use, whether setFactory or create comes
// first.
EngineLog::Factory &factory()
{
    static EngineLog::Factory f;
    return f;
}

const QString crlf = QStringLiteral("\r\n");

//! \a text with every line end, CR LF or a lone LF, as \a lineEnd; a lone CR is dropped.
QString withLineEnds(const QString &text, const QString &lineEnd)
{
    QString result;
    result.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A CR counts only when an LF follows, which is then consumed; e.g. "a\r\r\nb\n" with
        // "<br>" gives "a<br>b<br>".
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
                result += lineEnd;
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char('\n'))
            result += lineEnd;
        else
            result += c;
    }
    return result;
}

//! The ANSI foreground code of \a colour: the terminal's own colours for the
//! log's fixed colours, so the lines stay readable on a dark background too.
QString ansiColour(const QColor &colour)
{
    // Alpha is masked off so only the colour decides; any other colour becomes a 24-bit code, e.g.
    // (1,2,3) gives 38;2;1;2;3.
    const QRgb rgb = colour.rgb() & 0xFFFFFF;
    switch (rgb) {
    case 0xFF0000: return QStringLiteral("91"); // red: errors
    case 0x800000: return QStringLiteral("31"); // maroon: warnings, headings
    case 0x000080: return QStringLiteral("34"); // navy: not found, titles
    case 0x0000FF: return QStringLiteral("94"); // blue: found, Ok
    case 0x008000: return QStringLiteral("32");
    case 0x000000: return QStringLiteral("39");
    default: break;
    }
    return QStringLiteral("38;2;%1;%2;%3").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}
} // namespace

std::unique_ptr<EngineLog> EngineLog::create(const EngineLogSettings &settings)
{
    // An installed factory may still answer null; the built-in LogModel is used then.
    if (factory())
        if (std::unique_ptr<EngineLog> log = factory()(settings))
            return log;
    return std::make_unique<LogModel>(settings);
}

void EngineLog::setFactory(Factory f)
{
    factory() = std::move(f);
}

LogModel::LogModel(EngineLogSettings settings) : m_settings(std::move(settings)) {}

void LogModel::addLine(const QString &text, const QColor &colour, bool bold, int size, int linesBefore,
                       int linesAfter, bool reset, bool replace, int kind)
{
    LogLine line;
    // A kind outside the Error to Found range is kept as Plain.
    line.kind = kind >= Error && kind <= Found ? kind : Plain;
    line.text = text;
    line.bold = bold;
    line.linesBefore = qMax(0, linesBefore);
    line.linesAfter = qMax(0, linesAfter);
    // A reset line sets the base style the later lines are drawn relative to and clears earlier
    // lines; its own size offset is 0 because its size became the base.
    if (reset) {
        m_baseColour = colour.isValid() ? colour : QColor(Qt::black);
        m_baseBold = bold;
        m_baseSize = size;
        line.size = 0;
    } else {
        line.size = size;
    }
    line.colour = colour.isValid() ? colour : m_baseColour;
    if (reset || replace)
        m_lines.clear();
    m_lines.append(std::move(line));
}

// For each line, whether a break must come before it: true when something was written and the
// output does not end at a row start. Text ending in LF or linesAfter ends a row; empty text with
// linesBefore starts one; empty text with neither changes nothing. E.g. lines "a" then "b" give
// false, true, so text() yields "a\r\nb".
QList<bool> LogModel::freshLineBreaks() const
{
    QList<bool> breaks;
    breaks.reserve(m_lines.size());
    bool empty = true;
    bool atLineStart = true;
    for (const LogLine &line : m_lines) {
        const bool fresh = !empty && !atLineStart;
        breaks.append(fresh);
        if (fresh)
            atLineStart = true;
        if (line.linesAfter > 0 || (!line.text.isEmpty() && line.text.endsWith(QLatin1Char('\n')))) {
            empty = false;
            atLineStart = true;
        } else if (!line.text.isEmpty()) {
            empty = false;
            atLineStart = false;
        } else if (line.linesBefore > 0) {
            empty = false;
            atLineStart = true;
        }
    }
    return breaks;
}

QString LogModel::text() const
{
    const QList<bool> breaks = freshLineBreaks();
    QString text;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const LogLine &line = m_lines[i];
        text += crlf.repeated((breaks[i] ? 1 : 0) + line.linesBefore) + withLineEnds(line.text, crlf)
              + crlf.repeated(line.linesAfter);
    }
    return text;
}

bool LogModel::hasErrors() const
{
    return std::any_of(m_lines.cbegin(), m_lines.cend(), [](const LogLine &line) { return line.kind == Error; });
}

QString LogModel::html() const
{
    const QString br = QStringLiteral("<br>");
    const QList<bool> breaks = freshLineBreaks();
    QString html = QStringLiteral("<html><body style=\"font-size:%1pt; color:%2; font-weight:%3\">"
                                  "<p style=\"white-space:pre; margin:0\">")
                       .arg(qMax(1, m_baseSize))
                       .arg(m_baseColour.name(), m_baseBold ? QStringLiteral("bold") : QStringLiteral("normal"));
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const LogLine &line = m_lines[i];
        html += br.repeated((breaks[i] ? 1 : 0) + line.linesBefore);
        // Text is escaped before line ends become <br>, so the tags are not escaped; the size is
        // the base plus the line's offset, at least 1pt.
        if (!line.text.isEmpty())
            html += QStringLiteral("<span style=\"color:%1; font-weight:%2; font-size:%3pt\">%4</span>")
                        .arg(line.colour.name(), line.bold ? QStringLiteral("bold") : QStringLiteral("normal"))
                        .arg(qMax(1, m_baseSize + line.size))
                        .arg(withLineEnds(line.text.toHtmlEscaped(), br));
        html += br.repeated(line.linesAfter);
    }
    html += QStringLiteral("</p></body></html>");
    return html;
}

QString LogModel::terminalText(bool colours, const std::function<QString(const QString &)> &shown) const
{
    const QString lf = QStringLiteral("\n");
    const QList<bool> breaks = freshLineBreaks();
    QString out;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const LogLine &line = m_lines[i];
        out += lf.repeated((breaks[i] ? 1 : 0) + line.linesBefore);
        const QStringList parts = withLineEnds(line.text, lf).split(lf);
        QString start;
        if (colours) {
            QStringList codes;
            if (line.bold)
                codes << QStringLiteral("1");
            // Only a colour differing from the base gets a code, so base-coloured lines keep the
            // terminal's own colour.
            if (line.colour.rgb() != m_baseColour.rgb())
                codes << ansiColour(line.colour);
            if (!codes.isEmpty())
                start = QStringLiteral("\x1b[") + codes.join(QLatin1Char(';')) + QLatin1Char('m');
        }
        // Each row of a multi-line text gets its own start and reset codes, so no colour spans a
        // newline; empty rows get none, and shown, when given, transforms each row.
        for (qsizetype p = 0; p < parts.size(); ++p) {
            if (p > 0)
                out += lf;
            if (parts[p].isEmpty())
                continue;
            const QString piece = shown ? shown(parts[p]) : parts[p];
            out += start.isEmpty() ? piece : start + piece + QStringLiteral("\x1b[0m");
        }
        out += lf.repeated(line.linesAfter);
    }
    return out;
}

void LogModel::show(bool)
{
    // The argument is ignored; the model only notes that it was shown.
    m_shown = true;
}

bool LogModel::save(const QString &path)
{
    // QSaveFile replaces path only on commit, so a failed open or commit answers false and leaves
    // any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text().toUtf8());
    return file.commit();
}

} // namespace qv

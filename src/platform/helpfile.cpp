/*
 * Parses the line-based help text into topics, kept both by number and in file order, and renders
 * the contents, how-to and topic pages as HTML. parse keeps a pointer to the body that receives
 * free lines, and each directive moves it. Errors are collected with line numbers and do not stop
 * the parse. An unreadable file becomes an error that is also shown on an otherwise empty contents
 * page.
 */
#include "helpfile.h"

#include <QFile>

#include <algorithm>

namespace qv {

namespace {

const QString kDefaultHowTo = QStringLiteral(
    "<p>Press F1 in any window to open the topic about it. <b>Contents</b> lists every topic; "
    "<b>Search</b> lists the keywords: type the first letters of a word to move to it, then "
    "choose a topic. Links in a topic lead to related topics; <b>Back</b> returns.</p>");

QString page(const QString &title, const QString &body)
{
    // Only the title is escaped; the body is HTML from the file and is inserted as it stands.
    return QStringLiteral("<h2>%1</h2>\n%2").arg(title.toHtmlEscaped(), body);
}

} // namespace

HelpFile HelpFile::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        HelpFile help;
        help.m_errors << QStringLiteral("The help file %1 cannot be read: %2").arg(path, file.errorString());
        help.m_contentsBody = QStringLiteral("<p>%1</p>").arg(help.m_errors.first().toHtmlEscaped());
        return help;
    }
    return parse(QString::fromUtf8(file.readAll()));
}

HelpFile HelpFile::parse(const QString &text)
{
    HelpFile help;
    QString *body = nullptr; // the body that free lines belong to
    HelpTopic *current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        // Strips the carriage return of CRLF line ends, so "@topic 5\r" still parses as topic 5.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1Char('#')))
            continue; // a comment, between topics or inside a body alike
        if (!line.startsWith(QLatin1Char('@'))) {
            if (body)
                *body += line + QLatin1Char('\n');
            else if (!line.trimmed().isEmpty())
                help.m_errors << QStringLiteral("line %1: text outside a topic").arg(n + 1);
            continue;
        }
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        const QString directive = blank < 0 ? line : line.left(blank);
        const QString rest = blank < 0 ? QString() : line.mid(blank + 1).trimmed();
        if (directive == u"@contents") {
            // With current cleared, a later @keywords line falls through to the unknown-directive
            // error because there is no topic to attach it to.
            current = nullptr;
            if (!rest.isEmpty())
                help.m_contentsTitle = rest;
            body = &help.m_contentsBody;
        } else if (directive == u"@howto") {
            current = nullptr;
            if (!rest.isEmpty())
                help.m_howToTitle = rest;
            body = &help.m_howToBody;
        } else if (directive == u"@topic") {
            // For rest "42  Title" the number is "42" and the trimmed title is "Title"; with no
            // space, the title becomes "Topic 42".
            const qsizetype gap = rest.indexOf(QLatin1Char(' '));
            bool ok = false;
            const int context = (gap < 0 ? rest : rest.left(gap)).toInt(&ok);
            // Zero, negative, non-numeric and repeated numbers are rejected; an earlier topic with
            // the same number keeps its body.
            if (!ok || context <= 0 || help.m_topics.contains(context)) {
                help.m_errors << QStringLiteral("line %1: \"%2\" is not a new topic number")
                                     .arg(n + 1)
                                     .arg(gap < 0 ? rest : rest.left(gap));
                current = nullptr;
                body = nullptr;
                continue;
            }
            HelpTopic &topic = help.m_topics[context];
            topic.context = context;
            topic.title = gap < 0 ? QStringLiteral("Topic %1").arg(context) : rest.mid(gap + 1).trimmed();
            // m_order keeps file order for the contents list and keyword topics, because the map
            // iterates by number.
            help.m_order.append(context);
            current = &topic;
            body = &topic.body;
        } else if (directive == u"@keywords" && current) {
            for (const QString &k : rest.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                // "a; ;b" gives "a" and "b": empty parts are skipped, and parts that are blank
                // after trimming are dropped.
                if (!k.trimmed().isEmpty())
                    current->keywords << k.trimmed();
            }
        } else {
            help.m_errors << QStringLiteral("line %1: unknown directive %2").arg(n + 1).arg(directive);
        }
    }
    return help;
}

const HelpTopic *HelpFile::topic(int context) const
{
    auto it = m_topics.constFind(context);
    return it == m_topics.constEnd() ? nullptr : &it.value();
}

QString HelpFile::contentsHtml() const
{
    QString list = QStringLiteral("<ul>\n");
    for (int context : m_order) {
        list += QStringLiteral("<li><a href=\"topic:%1\">%2</a></li>\n")
                    .arg(context)
                    .arg(m_topics[context].title.toHtmlEscaped());
    }
    list += QStringLiteral("</ul>\n");
    return page(m_contentsTitle, m_contentsBody + list);
}

QString HelpFile::howToHtml() const
{
    // A how-to body made only of blank lines counts as none, so the built-in text is shown.
    return page(m_howToTitle, m_howToBody.trimmed().isEmpty() ? kDefaultHowTo : m_howToBody);
}

QString HelpFile::topicHtml(int context) const
{
    const HelpTopic *t = topic(context);
    return t ? page(t->title, t->body) : contentsHtml();
}

QStringList HelpFile::keywords() const
{
    QStringList all;
    for (const HelpTopic &t : m_topics) {
        for (const QString &k : t.keywords) {
            // Keywords that differ only in case are kept once, in the spelling of the
            // lowest-numbered topic that has them.
            if (!all.contains(k, Qt::CaseInsensitive))
                all << k;
        }
    }
    std::sort(all.begin(), all.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return all;
}

QList<int> HelpFile::topicsForKeyword(const QString &keyword) const
{
    QList<int> found;
    for (int context : m_order) {
        if (m_topics[context].keywords.contains(keyword, Qt::CaseInsensitive))
            found << context;
    }
    return found;
}

int HelpFile::keywordIndexFor(const QString &key) const
{
    const QStringList all = keywords();
    // This uses the same case-insensitive order as the sort in keywords(), which lower_bound
    // requires; a key after every keyword gives the list's size.
    const auto it = std::lower_bound(all.begin(), all.end(), key, [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return int(it - all.begin());
}

} // namespace qv

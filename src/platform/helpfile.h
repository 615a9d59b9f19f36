#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace qv {

struct HelpTopic
{
    int context = 0;
    QString title;
    QStringList keywords;
    QString body; //!< HTML; links to other topics are written href="topic:NNNN"
};

//! The program's help file. Its text form (docs/help-format.md):
//!
//!     @contents Quorvel Help           intro of the contents page
//!     @howto How to Use Help           the page on using help
//!     @topic 10000 The main window     a numbered topic
//!     @keywords main window; menus     its keywords, separated by ';'
//!     <p>HTML body lines ...</p>
//!
//! A line whose first character is "#" is a comment wherever it stands, inside
//! a body too; a body line that must start with "#" is written "&#35;...".
class HelpFile
{
public:
    //! Reads \a path; problems (unreadable file, broken directive lines) are
    //! listed in errors() and what could be read is kept.
    static HelpFile load(const QString &path);
    static HelpFile parse(const QString &text);

    bool hasTopic(int context) const { return m_topics.contains(context); }
    const HelpTopic *topic(int context) const;
    QList<int> contexts() const { return m_order; }

    QString contentsTitle() const { return m_contentsTitle; }
    //! The contents page: its intro, then a link to every topic in file order.
    QString contentsHtml() const;
    QString howToTitle() const { return m_howToTitle; }
    QString howToHtml() const;
    //! A topic page, or the contents page when \a context does not exist.
    QString topicHtml(int context) const;

    //! Every keyword, sorted without regard to case.
    QStringList keywords() const;
    //! The topics listed under \a keyword (exact, case-insensitive).
    QList<int> topicsForKeyword(const QString &keyword) const;
    //! Index of the first keyword at or after \a key in keywords() order.
    int keywordIndexFor(const QString &key) const;

    QStringList errors() const { return m_errors; }

private:
    QMap<int, HelpTopic> m_topics;
    QList<int> m_order;
    QString m_contentsTitle = QStringLiteral("Contents");
    QString m_contentsBody;
    QString m_howToTitle = QStringLiteral("How to Use Help");
    QString m_howToBody;
    QStringList m_errors;
};

} // namespace qv

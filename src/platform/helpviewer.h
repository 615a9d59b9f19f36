#pragma once

#include "helpfile.h"
#include "helpsystem.h"

#include <QWidget>

QT_BEGIN_NAMESPACE
class QLineEdit;
class QListWidget;
class QTextBrowser;
class QUrl;
class QWidget;
QT_END_NAMESPACE

namespace qv {

//! The help window: topics in a text browser with links, back and forward, the
//! contents page, the keyword search and the page on using help.
class HelpViewer final : public QWidget, public HelpSystem
{
    Q_OBJECT
public:
    explicit HelpViewer(const QString &helpFilePath, QWidget *parent = nullptr);
    ~HelpViewer() override;

    void showTopic(int context) override;
    void showContents() override;
    void showSearch(const QString &key) override;
    void showHelpOnHelp() override;

    const HelpFile &helpFile() const { return m_help; }
    //! What is shown: a topic number, or 0 for the contents, -1 for help on help.
    int currentPage() const { return m_current; }
    bool isSearchShown() const;
    QTextBrowser *browser() const { return m_browser; }
    QLineEdit *searchEdit() const { return m_searchEdit; }
    QListWidget *keywordList() const { return m_keywordList; }
    QListWidget *keywordTopics() const { return m_keywordTopics; }

    //! Makes F1 in any window open the topic of the nearest widget (or window)
    //! that carries a help context set with setHelpContext().
    static void installHelpKey();
    static void setHelpContext(QWidget *widget, int context);
    static int helpContextOf(const QWidget *widget);

private:
    void showPage(int page);
    void keywordChosen();
    void searchTextEdited(const QString &text);
    void bringUp();

    HelpFile m_help;
    int m_current = 0;
    QTextBrowser *m_browser = nullptr;
    QWidget *m_searchPane = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    QListWidget *m_keywordList = nullptr;
    QListWidget *m_keywordTopics = nullptr;
};

} // namespace qv

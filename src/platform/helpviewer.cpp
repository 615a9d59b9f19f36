/*
 * Implements the help window: a text browser whose pages are generated from the loaded help file,
 * a keyword search pane, and an application-wide F1 filter. Pages are named by numbers: topic
 * numbers above zero, 0 for the contents and -1 for the how-to page. pageUrl and pageOf turn these
 * numbers into URLs and back, so links, Back and Forward work on them. Every show request goes
 * through showPage and then bringUp.
 */
#include "helpviewer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtDebug>

namespace qv {

namespace {

const char *const kHelpContextProperty = "qvHelpContext";
constexpr int kContentsPage = 0;
constexpr int kHowToPage = -1;

QUrl pageUrl(int page)
{
    if (page == kContentsPage)
        return QUrl(QStringLiteral("help:contents"));
    if (page == kHowToPage)
        return QUrl(QStringLiteral("help:howto"));
    return QUrl(QStringLiteral("topic:%1").arg(page));
}

int pageOf(const QUrl &url)
{
    // "topic:42" has the path "42" and gives 42; any other URL except the how-to page, the empty
    // one included, maps to the contents.
    if (url.scheme() == u"topic")
        return url.path().toInt();
    if (url.toString() == u"help:howto")
        return kHowToPage;
    return kContentsPage;
}

// A browser whose documents are the help file's pages, so links, Back and
// Forward work on topic numbers.
class HelpBrowser final : public QTextBrowser
{
public:
    HelpBrowser(const HelpFile &help, QWidget *parent)
        : QTextBrowser(parent)
        , m_help(help)
    {}

    QVariant loadResource(int type, const QUrl &url) override
    {
        // Non-HTML resources go to the base class; only HTML documents are generated from the help
        // file.
        if (type != QTextDocument::HtmlResource)
            return QTextBrowser::loadResource(type, url);
        const int page = pageOf(url);
        return page == kContentsPage ? m_help.contentsHtml()
               : page == kHowToPage  ? m_help.howToHtml()
                                     : m_help.topicHtml(page);
    }

private:
    const HelpFile &m_help;
};

class HelpKeyFilter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1
            || static_cast<QKeyEvent *>(event)->modifiers() != Qt::NoModifier)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget != QApplication::focusWidget())
            return false; // the key travels through the parents too: answer it once
        // The nearest number set on the widget or one of its ancestors is used; if there is none,
        // the contents are opened.
        const int context = HelpViewer::helpContextOf(widget);
        if (context > 0)
            HelpSystem::instance().showTopic(context);
        else
            HelpSystem::instance().showContents();
        // Returning true consumes the key, so the focus widget's own F1 handling does not run.
        return true;
    }
};

} // namespace

HelpViewer::HelpViewer(const QString &helpFilePath, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_help(HelpFile::load(helpFilePath))
{
    for (const QString &problem : m_help.errors())
        qWarning().noquote() << "Help file" << helpFilePath << ":" << problem;

    setWindowTitle(QStringLiteral("Quorvel Help"));
    resize(720, 540);

    auto *toolBar = new QToolBar(this);
    toolBar->addAction(QStringLiteral("Contents"), this, &HelpViewer::showContents);
    toolBar->addAction(QStringLiteral("Search"), this, [this] { showSearch(m_searchEdit->text()); });
    m_browser = new HelpBrowser(m_help, this);
    toolBar->addAction(QStringLiteral("Back"), m_browser, &QTextBrowser::backward);
    toolBar->addAction(QStringLiteral("Forward"), m_browser, &QTextBrowser::forward);
    toolBar->addAction(QStringLiteral("How to Use Help"), this, &HelpViewer::showHelpOnHelp);

    m_searchPane = new QWidget(this);
    auto *searchLayout = new QVBoxLayout(m_searchPane);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->addWidget(new QLabel(QStringLiteral("Type the first letters of a word:"), m_searchPane));
    m_searchEdit = new QLineEdit(m_searchPane);
    searchLayout->addWidget(m_searchEdit);
    m_keywordList = new QListWidget(m_searchPane);
    m_keywordList->addItems(m_help.keywords());
    searchLayout->addWidget(m_keywordList, 2);
    searchLayout->addWidget(new QLabel(QStringLiteral("Topics:"), m_searchPane));
    m_keywordTopics = new QListWidget(m_searchPane);
    searchLayout->addWidget(m_keywordTopics, 1);
    m_searchPane->hide();

    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_searchPane);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    layout->addWidget(splitter);

    // Escape and Ctrl+W close the help, from any of its panes.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }

    connect(m_browser, &QTextBrowser::sourceChanged, this, [this](const QUrl &url) {
        const int page = pageOf(url);
        // This also follows Back, Forward and link clicks, so m_current matches what is shown; a
        // link to a missing topic counts as the contents.
        m_current = page > 0 && !m_help.hasTopic(page) ? kContentsPage : page;
    });
    connect(m_searchEdit, &QLineEdit::textEdited, this, &HelpViewer::searchTextEdited);
    connect(m_keywordList, &QListWidget::currentRowChanged, this, &HelpViewer::keywordChosen);
    connect(m_keywordTopics, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        // Both activation (Enter or double-click) and a single click open the topic number stored
        // in the item's data.
        showPage(item->data(Qt::UserRole).toInt());
    });
    connect(m_keywordTopics, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        showPage(item->data(Qt::UserRole).toInt());
    });
}

HelpViewer::~HelpViewer()
{
    // The process-wide pointer is cleared only when it points at this viewer, so instance() does
    // not return a destroyed viewer.
    if (&HelpSystem::instance() == this)
        HelpSystem::setInstance(nullptr);
}

bool HelpViewer::isSearchShown() const
{
    return !m_searchPane->isHidden();
}

void HelpViewer::bringUp()
{
    // A modal window blocks every window shown before it, so help asked for
    // from a dialog would open behind it and take no input. Shown modal
    // itself, the help is above that dialog and usable at once; the dialog
    // takes input again when the help closes.
    const QWidget *modal = QApplication::activeModalWidget();
    const Qt::WindowModality modality = modal && modal != this ? Qt::ApplicationModal : Qt::NonModal;
    // This is skipped when the help is itself the active modal window. Help first opened non-modal
    // and then asked for from a dialog is hidden and shown again as application-modal.
    if (windowModality() != modality && modal != this) {
        hide(); // modality takes effect when a window is shown
        setWindowModality(modality);
    }
    // Sizing only when the window is hidden keeps any size the user gave the window while it was
    // open.
    if (isHidden()) {
        // The help's size is fixed in device-independent pixels: on a small or
        // highly scaled screen it is cut down to what the screen shows.
        if (const QScreen *where = modal ? modal->screen() : QGuiApplication::primaryScreen()) {
            // The room is nine tenths of the available area: an 800x500 area gives 720x450, so a
            // 720x540 window shrinks to 720x450.
            const QSize room = where->availableGeometry().size() * 9 / 10;
            if (!room.isEmpty())
                resize(size().boundedTo(room));
        }
    }
    show();
    raise();
    activateWindow();
}

void HelpViewer::showPage(int page)
{
    if (page > 0 && !m_help.hasTopic(page))
        page = kContentsPage;
    // Asking for the page already shown reloads it in place; any other page goes through
    // setSource, which Back and Forward follow.
    if (m_browser->source() == pageUrl(page))
        m_browser->reload();
    else
        m_browser->setSource(pageUrl(page), QTextDocument::HtmlResource);
    m_current = page;
    bringUp();
}

void HelpViewer::showTopic(int context)
{
    // Zero and negative numbers would name the contents or how-to page, so they are mapped to the
    // contents here.
    showPage(context > 0 ? context : kContentsPage);
}

void HelpViewer::showContents()
{
    showPage(kContentsPage);
}

void HelpViewer::showHelpOnHelp()
{
    showPage(kHowToPage);
}

void HelpViewer::showSearch(const QString &key)
{
    m_searchPane->show();
    m_searchEdit->setText(key);
    // This is called directly because setText does not emit textEdited, and the keyword list must
    // still move to the key.
    searchTextEdited(key);
    if (m_browser->source().isEmpty())
        showPage(kContentsPage);
    bringUp();
    m_searchEdit->setFocus();
}

void HelpViewer::searchTextEdited(const QString &text)
{
    if (m_keywordList->count() == 0)
        return;
    // keywordIndexFor returns the list size for a key after every keyword, and the min then
    // selects the last row: "zz" with 40 keywords selects row 39.
    const int index = std::min(m_help.keywordIndexFor(text), m_keywordList->count() - 1);
    m_keywordList->setCurrentRow(index);
    m_keywordList->scrollToItem(m_keywordList->item(index), QAbstractItemView::PositionAtTop);
}

void HelpViewer::keywordChosen()
{
    m_keywordTopics->clear();
    const QListWidgetItem *item = m_keywordList->currentItem();
    if (!item)
        return;
    for (int context : m_help.topicsForKeyword(item->text())) {
        // topicsForKeyword yields only numbers taken from the help file's own topics, so topic()
        // is not null here.
        auto *topicItem = new QListWidgetItem(m_help.topic(context)->title, m_keywordTopics);
        topicItem->setData(Qt::UserRole, context);
    }
}

void HelpViewer::installHelpKey()
{
    // One filter serves the whole process; it is parented to the application and installed on the
    // first call only, so later calls do nothing.
    static HelpKeyFilter *filter = nullptr;
    if (!filter) {
        filter = new HelpKeyFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

void HelpViewer::setHelpContext(QWidget *widget, int context)
{
    widget->setProperty(kHelpContextProperty, context);
}

int HelpViewer::helpContextOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        // A missing property converts to 0, so the search climbs to the parent: a line edit
        // without a number inside a dialog set to 300 gives 300.
        const int context = w->property(kHelpContextProperty).toInt();
        if (context > 0)
            return context;
    }
    return 0;
}

} // namespace qv

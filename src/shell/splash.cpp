/*
 * Holds the logon step of the desktop program. SplashLogon::logOn opens the user table and stops
 * when it is empty. It then builds a LogonService and gives it two callbacks: one shows
 * TPasswordChange over the active window and reports whether it was accepted, the other shows
 * TkillSessionF with the user's sessions. TsplashF passes each name and password to the service,
 * then either closes or shows the refusal in its caption line, growing to fit. The user and access
 * tables are closed after the logon window returns.
 */
#include "splash.h"

#include "errorreport.h"
#include "mainform.h"
#include "passwordchange.h"

#include "platform/clock.h"
#include "platform/gradientcaption.h"
#include "platform/helpsystem.h"
#include "platform/helpviewer.h"
#include "platform/promptservice.h"
#include "platform/textboxes.h"
#include "store/datamodules.h"
#include "store/storeerror.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace qv {

namespace {
const QString kLogonCaption = QStringLiteral("Please logon");
}

TsplashF::TsplashF(LogonService &logon, QWidget *parent)
    : QDialog(parent)
    , m_logon(logon)
{
    setObjectName(QStringLiteral("splashF"));
    setWindowTitle(kLogonCaption);
    HelpViewer::setHelpContext(this, 81600);
    m_caption = new GradientCaption(kLogonCaption, this); // its caption line, with the design's look
    m_caption->setObjectName(QStringLiteral("captionLine"));
    m_caption->setWordWrap(true); // refusals are longer than the window is wide
    auto *picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(48, 48));
    auto *product = new QLabel(QStringLiteral("<b>Quorvel Reports</b>"), this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("splashName"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("splashPassword"));
    TextBoxes::makePasswordBox(m_password); // typed characters show as "*"
    auto *ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setDefault(true);
    auto *exit = new QPushButton(QStringLiteral("Exit"), this);
    connect(ok, &QPushButton::clicked, this, &TsplashF::splashOkClick);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Name"), m_name);
    form->addRow(QStringLiteral("Password"), m_password);
    auto *top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(product, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
    layout->addLayout(top);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void TsplashF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    QTimer::singleShot(0, this, &TsplashF::fillFromScript);
}

void TsplashF::fillFromScript()
{
    // The script is looked up by the fixed logon caption, not by windowTitle(), because
    // showRefusal replaces the title with the refusal text.
    const std::optional<QStringList> values = PromptService::instance().fill(kLogonCaption);
    // Nothing is typed when no script answers, or when the window has closed before the queued
    // call ran.
    if (!values || !isVisible())
        return;
    m_name->setText(values->value(0));
    m_password->setText(values->value(1));
    // This fill does not queue itself again; a refusal queues the next one in splashOkClick.
    splashOkClick();
}

QString TsplashF::captionLine() const
{
    return m_caption->text();
}

void TsplashF::splashOkClick()
{
    LogonService::Result result;
    try {
        result = m_logon.attempt(m_name->text(), m_password->text());
    } catch (const StoreError &e) {
        // A store error leaves the window open with the typed values, ready for another try.
        reportError(e);
        return;
    }
    switch (result.outcome) {
    case LogonService::Outcome::LoggedOn: accept(); return;
    case LogonService::Outcome::Cancelled: reject(); return;
    // A refusal keeps the name, clears only the password and queues another script fill, so a
    // script can try its next pair of values.
    case LogonService::Outcome::Refused:
        showRefusal(result.caption);
        m_password->clear();
        m_password->setFocus();
        QTimer::singleShot(0, this, &TsplashF::fillFromScript);
        return;
    }
}

void TsplashF::showRefusal(const QString &text)
{
    m_caption->setText(text);
    setWindowTitle(text);
    // activate() applies the new caption text to the layout before totalHeightForWidth measures
    // the height the wrapped text needs at the current width.
    layout()->activate();
    const int needed = layout()->totalHeightForWidth(width());
    // The window only grows: a shorter refusal after a long one leaves the height as it is.
    if (needed > height())
        resize(width(), needed);
}

// --- TkillSessionF ---

TkillSessionF::TkillSessionF(TableCursor &sessions, int limit, int count, QWidget *parent)
    : QDialog(parent)
    , m_sessions(sessions)
{
    setObjectName(QStringLiteral("killSessionF"));
    setWindowTitle(QStringLiteral("Too Many Logons"));
    HelpViewer::setHelpContext(this, 50200);
    m_grid = new QTableWidget(0, 1, this);
    m_grid->setObjectName(QStringLiteral("sessionGrid"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Session Start")});
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new GradientCaption(windowTitle(), this));
    layout->addWidget(m_grid);
    layout->addWidget(new QLabel(QStringLiteral("You have reached your session limit of %1.").arg(limit), this));
    // count - limit + 1 is how many sessions must go. For example, limit 3 with 4 sessions open
    // gives 2, which leaves 2 sessions, so this logon becomes the third.
    layout->addWidget(new QLabel(QStringLiteral("To logon terminate at least %1 of the above sessions.").arg(count - limit + 1), this));
    auto *how = new QLabel(QStringLiteral("<b>How?</b><br>To terminate any session select it<br>and press Ctrl-Del."), this);
    auto *care = new QLabel(QStringLiteral("<b>CARE</b><br>Terminating sessions may cause data loss.<br>"
                                           "If possible logoff in the normal way."),
                            this);
    auto *texts = new QHBoxLayout;
    texts->addWidget(how);
    texts->addWidget(care);
    layout->addLayout(texts);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    auto *help = new QPushButton(QStringLiteral("Help"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, [] { HelpSystem::instance().showTopic(50200); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    fill();
}

void TkillSessionF::fill()
{
    // The grid is rebuilt from scratch on each call by walking the cursor from findFirst through
    // findNext until it reports no more rows.
    m_grid->setRowCount(0);
    for (bool row = m_sessions.findFirst(); row; row = m_sessions.findNext()) {
        const int at = m_grid->rowCount();
        m_grid->insertRow(at);
        auto *item = new QTableWidgetItem(m_sessions[QStringLiteral("Session Start")].asString());
        // The session's Validation # is kept in the item, so terminateRow can locate the table row
        // from the grid row.
        item->setData(Qt::UserRole, m_sessions[QStringLiteral("Validation #")].asInteger());
        m_grid->setItem(at, 0, item);
    }
    if (m_grid->rowCount() > 0)
        m_grid->selectRow(0);
}

int TkillSessionF::rowCount() const
{
    return m_grid->rowCount();
}

bool TkillSessionF::terminateRow(int row)
{
    // currentRow() is -1 when there are no rows or none is current; item() then returns null and
    // nothing is removed.
    const QTableWidgetItem *item = m_grid->item(row, 0);
    if (!item)
        return false;
    // The default answer is No, and any answer but Yes leaves the session in place.
    if (PromptService::instance().yesNo(QStringLiteral("Terminate the session started %1?").arg(item->text()),
                                        QStringLiteral("Confirm"), 50200, PromptAnswer::No)
        != PromptAnswer::Yes)
        return false;
    bool done = false;
    try {
        // The row is located by Validation #, not by grid position. When it is already gone, done
        // stays false, but the grid is still refilled to match the table.
        if (m_sessions.locate(QStringLiteral("Validation #"), item->data(Qt::UserRole).toInt())) {
            m_sessions.remove();
            done = true;
        }
        fill();
    } catch (const StoreError &e) {
        reportError(e); // reached from a key press: nothing may escape
    }
    return done;
}

bool TkillSessionF::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The modifiers must be exactly Ctrl: a plain Del or Ctrl+Shift+Del goes on to the grid's
        // usual handling.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            terminateRow(m_grid->currentRow());
            // The key is consumed whether or not a session was ended, so the grid never receives
            // it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// --- SplashLogon ---

bool SplashLogon::logOn(TBaseData &data, TrptFormData &, SessionContext &session, TMainForm &)
{
    // The table must be open for the empty check; it is closed again after the logon window
    // returns.
    data.UserTbl.open();
    if (data.UserTbl.isEmpty()) {
        // The first-run set-up makes the first administrator; until it exists, an
        // empty installation is made with "quorvelctl data create".
        reportError(QStringLiteral("There are no users in the internal data (%1).\n\nMake the first administrator with "
                                   "\"quorvelctl data create LOCATION --demo\" or restore the user table.")
                        .arg(data.dataDirectory()));
        return false;
    }
    LogonService logon(data, session, Clock::instance());
    logon.setPasswordChange([&](TableCursor &userRow) {
        TPasswordChange change(userRow, Clock::instance(), QApplication::activeWindow()); // over the logon window
        return change.exec() == QDialog::Accepted;
    });
    logon.setExcessSessions([&](TableCursor &sessions, int limit, int count) {
        // The callback returns nothing, so the result of this window is not passed back to the
        // service.
        TkillSessionF kill(sessions, limit, count, QApplication::activeWindow());
        kill.exec();
    });
    TsplashF splash(logon);
    const bool loggedOn = splash.exec() == QDialog::Accepted;
    // Both tables are closed whether the logon succeeded or not, before the result is returned.
    data.UserTbl.close();
    data.AccessTbl.close();
    return loggedOn;
}

} // namespace qv

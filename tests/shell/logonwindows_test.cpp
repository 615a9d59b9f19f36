// The logon, excess-session and password windows, driven offscreen.
#include "platform/clock.h"
#include "platform/gradientcaption.h"
#include "platform/scriptedpromptservice.h"
#include "platform/textboxes.h"
#include "prefs/passwordentrydialog.h"
#include "settings/aliaslisteditor.h"
#include "session/sessioncontext.h"
#include "shell/passwordchange.h"
#include "shell/printersetup.h"
#include "shell/splash.h"
#include "shell/userinfo.h"
#include "store/datamodules.h"
#include "store/passwordencoder.h"
#include "shellfixture.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace qv;

namespace {

// Seeds one Sales group and its user ann, with password "secret1", on the fixture's store; tests
// run against a manual clock, so times are fixed.
class LogonWindowsTest : public test::ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        TableCursor groups(data.ownSession, InternalTables::access());
        groups.open();
        groups.insert();
        groups[QStringLiteral("Access Group")].setString(QStringLiteral("Sales"));
        groups[QStringLiteral("Description")].setString(QStringLiteral("Sales"));
        groups[QStringLiteral("Max Password Days")].setInteger(60);
        groups[QStringLiteral("Min Password Days")].setInteger(0);
        // A limit of 1, so a single row from addLiveSession is enough to reach it.
        groups[QStringLiteral("Max Current Logons")].setInteger(1);
        groups[QStringLiteral("Suspended")].setBoolean(false);
        groups.post();
        users.open();
        users.insert();
        users[QStringLiteral("User Name")].setString(QStringLiteral("ann"));
        users[QStringLiteral("Password")].setString(PasswordEncoder::encode(QStringLiteral("secret1")));
        users[QStringLiteral("Access Group")].setString(QStringLiteral("Sales"));
        users[QStringLiteral("Full Name")].setString(QStringLiteral("Ann Example"));
        users[QStringLiteral("Password Last Changed")].setDate(clock.today());
        users[QStringLiteral("Suspended")].setBoolean(false);
        users.post();
    }

    // Adds a row for ann that started a minute ago and whose next update is due a minute after the
    // manual clock's time; the Validation # is read back after post, where the store has given it.
    int addLiveSession()
    {
        TableCursor sessions(data.ownSession, InternalTables::session());
        sessions.open();
        sessions.insert();
        sessions[QStringLiteral("User Name")].setString(QStringLiteral("ann"));
        sessions[QStringLiteral("Access Group")].setString(QStringLiteral("Sales"));
        sessions[QStringLiteral("Session Start")].setDateTime(clock.now().addSecs(-60));
        sessions[QStringLiteral("Next Update Due")].setDateTime(clock.now().addSecs(60));
        sessions.post();
        return sessions[QStringLiteral("Validation #")].asInteger();
    }

    // today() and now() both come from this clock, so ann's password was changed 0 days ago.
    ManualClock clock{QDateTime(QDate(2026, 12, 12), QTime(9, 0))};
    // Opened in SetUp; tests locate ann's row on it before passing it to TPasswordChange.
    TableCursor users{data.ownSession, InternalTables::user()};
};

} // namespace

TEST_F(LogonWindowsTest, TheLogonWindowShowsRefusalsInItsCaptionLine)
{
    LogonService logon(data, session, clock);
    TsplashF splash(logon);
    EXPECT_EQ(splash.windowTitle(), QStringLiteral("Please logon"));
    EXPECT_EQ(splash.splashPassword()->echoMode(), QLineEdit::Password);
    splash.show();
    splash.splashName()->setText(QStringLiteral("ann"));
    splash.splashPassword()->setText(QStringLiteral("nope"));
    // A wrong password leaves the dialog open with the refusal in the caption line, clears the
    // password box and makes one beep through the scripted prompt service.
    splash.splashOkClick();
    EXPECT_EQ(splash.captionLine(), QStringLiteral("Please check the Name and Password"));
    EXPECT_TRUE(splash.splashPassword()->text().isEmpty());
    EXPECT_EQ(prompts.beeps(), 1);
    // The right password on the next try closes the dialog as Accepted and puts ann into the
    // session.
    splash.splashPassword()->setText(QStringLiteral("secret1"));
    splash.splashOkClick();
    EXPECT_EQ(splash.result(), QDialog::Accepted);
    EXPECT_EQ(session.userName, QStringLiteral("ann"));
}

TEST_F(LogonWindowsTest, EveryRefusalShowsWholeInTheCaptionLine)
{
    addLiveSession(); // the limit of the group is 1
    LogonService logon(data, session, clock);
    TsplashF splash(logon);
    splash.show();
    // Lets the shown window lay out, so the caption's size can be measured.
    QApplication::processEvents();
    auto *caption = splash.findChild<GradientCaption *>(QStringLiteral("captionLine"));
    ASSERT_NE(caption, nullptr);
    struct Case { const char *password; const char *refusal; };
    // Order matters: the right password first meets the session limit, and the second wrong
    // password is the one that brings "Last try".
    const Case cases[] = {
        {"secret1", "Sorry, you are only allowed 1 active session"},
        {"nope", "Please check the Name and Password"},
        {"nope", "Last try. Check your Name and Password"},
    };
    bool wrapped = false;
    for (const Case &c : cases) {
        splash.splashName()->setText(QStringLiteral("ann"));
        splash.splashPassword()->setText(QString::fromLatin1(c.password));
        splash.splashOkClick();
        QApplication::processEvents();
        const QString refusal = QString::fromLatin1(c.refusal);
        ASSERT_EQ(splash.captionLine(), refusal);
        ASSERT_TRUE(splash.isVisible()) << c.refusal;
        // The text, wrapped at the caption's width inside its margins, fits its height, and the caption is inside the window.
        const QFontMetrics metrics(caption->font());
        // 12 across and 8 down are the margins this test allows inside the caption; the height of
        // 10000 keeps the measurement from being cut off vertically.
        const QRect text = metrics.boundingRect(QRect(0, 0, caption->width() - 12, 10000), Qt::TextWordWrap, refusal);
        EXPECT_LE(text.width(), caption->width() - 12) << c.refusal;
        EXPECT_LE(text.height() + 8, caption->height()) << c.refusal;
        EXPECT_TRUE(splash.rect().contains(caption->geometry())) << c.refusal;
        // Set once any refusal needs more than one line's height.
        wrapped |= text.height() > metrics.height();
    }
    EXPECT_TRUE(wrapped) << "the window is narrower than the longest refusal: it takes more than one line";
}

TEST_F(LogonWindowsTest, TheExcessSessionWindowEndsASessionWithCtrlDelAfterConfirmation)
{
    const int live = addLiveSession();
    // The window works on the fixture's SessTimerTbl cursor, filtered to ann's rows, so its grid
    // shows the one live row.
    TableCursor &sessions = data.SessTimerTbl;
    sessions.open();
    sessions.setFilter(QStringLiteral("[User Name] = 'ann'"));
    sessions.setFiltered(true);
    TkillSessionF kill(sessions, 1, 1);
    EXPECT_EQ(kill.windowTitle(), QStringLiteral("Too Many Logons"));
    ASSERT_EQ(kill.rowCount(), 1);
    QLabel *limitLine = nullptr;
    for (QLabel *label : kill.findChildren<QLabel *>()) {
        // The label is found by its exact text.
        if (label->text() == QStringLiteral("You have reached your session limit of 1."))
            limitLine = label;
    }
    EXPECT_NE(limitLine, nullptr);
    kill.show();
    auto *grid = kill.findChild<QTableWidget *>(QStringLiteral("sessionGrid"));
    // Answers are queued before each Ctrl+Del: No leaves the row in place, while Yes removes it
    // from both the grid and the store, as a separate cursor confirms.
    prompts.addAnswer(PromptAnswer::No);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(kill.rowCount(), 1); // not confirmed
    prompts.addAnswer(PromptAnswer::Yes);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(kill.rowCount(), 0);
    TableCursor reader(data.ownSession, InternalTables::session());
    reader.open();
    EXPECT_FALSE(reader.locate(QStringLiteral("Validation #"), live));
    // One question for each Ctrl+Del.
    EXPECT_EQ(prompts.asked().size(), 2);
}

TEST_F(LogonWindowsTest, ThePasswordWindowBeepsShowsErrorsAndLocksCancelAfterAcceptance)
{
    // TPasswordChange works on the row the cursor is on, so ann's row must be located first.
    ASSERT_TRUE(users.locate(QStringLiteral("User Name"), QStringLiteral("ann")));
    TPasswordChange change(users, clock);
    EXPECT_EQ(change.statusLine()->text(), QStringLiteral("Please enter both your existing password and your new one"));
    EXPECT_EQ(change.newEdit()->maxLength(), 12);
    change.existingEdit()->setText(QStringLiteral("secret1"));
    change.newEdit()->setText(QStringLiteral("new2pass"));
    // Differs from the new password only in its last character.
    change.checkEdit()->setText(QStringLiteral("new2pasX"));
    change.okClick();
    EXPECT_EQ(change.statusLine()->text(), QStringLiteral("ERROR: password and check are different"));
    change.checkEdit()->setText(QStringLiteral("new2pass"));
    change.okClick();
    EXPECT_EQ(change.statusLine()->text(), QStringLiteral("New password accepted - press 'Ok' to continue"));
    EXPECT_FALSE(change.cancelButton()->isEnabled());
    // The two OK clicks made two beeps in all.
    EXPECT_EQ(prompts.beeps(), 2);
    change.reject(); // closed any other way, a stored password still ends with OK
    EXPECT_EQ(change.result(), QDialog::Accepted);
}

TEST_F(LogonWindowsTest, WhoAmIShowsTheDaysLeftOfTheLogon)
{
    // The session is filled in by hand here; no logon takes place.
    session.userName = QStringLiteral("ann");
    session.fullName = QStringLiteral("Ann Example");
    session.accessGroup = QStringLiteral("Sales");
    session.passwordDaysLeft = 49;
    TuserInfoF info(session);
    EXPECT_EQ(info.windowTitle(), QStringLiteral("Who Am I?"));
    EXPECT_EQ(info.findChild<QLineEdit *>(QStringLiteral("password"))->text(), QStringLiteral("Expires in 49 days"));
    EXPECT_EQ(info.findChild<QLineEdit *>(QStringLiteral("fullName"))->text(), QStringLiteral("Ann Example"));
    EXPECT_TRUE(info.findChild<QLineEdit *>(QStringLiteral("name"))->isReadOnly());

    // A long full name shows its start, and the whole of it as the tool tip.
    session.fullName = QStringLiteral("Annabel ") + QString(92, QLatin1Char('y'));
    TuserInfoF longName(session);
    longName.show();
    auto *fullName = longName.findChild<QLineEdit *>(QStringLiteral("fullName"));
    EXPECT_TRUE(fullName->isReadOnly());
    // Cursor at 0 keeps the start of the name in view.
    EXPECT_EQ(fullName->cursorPosition(), 0);
    EXPECT_EQ(fullName->toolTip(), session.fullName);
}

TEST_F(LogonWindowsTest, EveryPasswordBoxMasksWithAStar)
{
    LogonService logon(data, session, clock);
    ASSERT_TRUE(users.locate(QStringLiteral("User Name"), QStringLiteral("ann")));
    // One alias, Sales, with an empty password; the alias entry window is opened on row 0 of the
    // editor.
    dbPwrdFolderT folder;
    folder.aliases.append({QStringLiteral("Sales"), QString(), true, dbPasswordT::NotSet});
    AliasListEditor editor(folder);

    struct Window
    {
        const char *name;
        // A factory, so each dialog is built in its own loop turn and destroyed at the end of it.
        std::function<std::unique_ptr<QDialog>()> open;
        int passwordBoxes;
    };
    const Window windows[] = {
        {"logon", [&] { return std::make_unique<TsplashF>(logon); }, 1},
        {"password change", [&] { return std::make_unique<TPasswordChange>(users, clock); }, 3},
        {"alias password entry", [&] { return std::make_unique<TpasswordEntryF>(editor, 0); }, 2},
    };
    for (const Window &w : windows) {
        const std::unique_ptr<QDialog> dialog = w.open();
        dialog->show();
        int masked = 0;
        for (QLineEdit *edit : dialog->findChildren<QLineEdit *>()) {
            // Boxes that echo normally are skipped; any other echo mode is counted and must be
            // Password.
            if (edit->echoMode() == QLineEdit::Normal)
                continue;
            ++masked;
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << w.name;
            edit->setText(QStringLiteral("s3cret"));
            // Six characters typed show as six stars.
            EXPECT_EQ(edit->displayText(), QStringLiteral("******")) << w.name;
            // The style's password character must match TextBoxes::passwordCharacter, which is
            // where the star comes from.
            EXPECT_EQ(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit),
                      int(TextBoxes::passwordCharacter().unicode()))
                << w.name;
        }
        // Counts for each window: logon 1, password change 3, alias entry 2.
        EXPECT_EQ(masked, w.passwordBoxes) << w.name;
    }
}

TEST_F(LogonWindowsTest, PrinterSetupSaysWhenNoPrinterIsSetUp)
{
    // With an empty printer list, only Cancel is usable.
    TprinterSetupF none(PrinterList{}, QString());
    EXPECT_EQ(none.windowTitle(), QStringLiteral("Printer Setup"));
    EXPECT_EQ(none.statusText(), QStringLiteral("No printer is set up."));
    EXPECT_FALSE(none.printers()->isEnabled());
    EXPECT_FALSE(none.buttons()->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_TRUE(none.buttons()->button(QDialogButtonBox::Cancel)->isEnabled());
    EXPECT_TRUE(none.printerName().isEmpty());

    // With printers, the current one (else the system's default) is chosen.
    const PrinterList two{{QStringLiteral("Office"), QStringLiteral("Labels")}, QStringLiteral("Labels")};
    struct Case
    {
        const char *current;
        const char *chosen;
    };
    // An empty current name falls back to Labels, Office is found and kept, and Gone, which is not
    // in the list, also falls back to Labels.
    for (const Case c : {Case{"", "Labels"}, Case{"Office", "Office"}, Case{"Gone", "Labels"}}) {
        TprinterSetupF setup(two, QString::fromLatin1(c.current));
        EXPECT_TRUE(setup.statusText().isEmpty()) << c.current;
        EXPECT_TRUE(setup.buttons()->button(QDialogButtonBox::Ok)->isEnabled()) << c.current;
        EXPECT_EQ(setup.printerName(), QString::fromLatin1(c.chosen)) << c.current;
    }

    // No button says "Print": the window sets up, it does not print.
    TprinterSetupF setup(two, QString());
    // Both windows are checked; removing '&' keeps a mnemonic marker from hiding a "Print" at the
    // start of a label.
    for (const TprinterSetupF *window : {&none, &setup}) {
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
            EXPECT_FALSE(button->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("Print"))) << button->text().toStdString();
    }
}

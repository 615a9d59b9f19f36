// The dialogs of the fiscal constants, the report headers and the database password aliases.
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/scriptedpromptservice.h"
#include "prefs/databasealiasesdialog.h"
#include "prefs/passwordentrydialog.h"
#include "prefs/reportconstantsdialog.h"
#include "prefs/reportheadersdialog.h"
#include "session/sessioncontext.h"
#include "settings/reportsettings.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace qv;

namespace {

// Fixture for every test here. It puts a scripted prompt service and a fixed clock into the
// process-wide instances, turns on both rights, and gives each test a registry stored in a file in
// the scratch folder.
class ReportSettingsDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before any window is built, so beeps and yes/no questions from the dialogs go
        // to the script, where the test can count or answer them.
        PromptService::setInstance(&prompts);
        Clock::setInstance(&clock);
        // Both rights are on by default; a test that needs a view-only window turns one off before
        // it builds the window.
        session.rights.manageReports = true;
        session.rights.manageUsers = true;
    }
    // Clears the global pointers so that no later test reaches this fixture's prompt service or
    // clock after they are destroyed.
    void TearDown() override
    {
        Clock::setInstance(nullptr);
        PromptService::setInstance(nullptr);
    }

    const QString constants = SessionContext::constantsKey();
    const QString aliases = SessionContext::databasePasswordsKey();
    // Saving the constants builds the session copy from this date, so the quarter years expected
    // in the first test depend on it.
    ManualClock clock{QDateTime(QDate(2024, 5, 15), QTime(10, 0))};
    ScriptedPromptService prompts;
    Registry registry{test::scratchDir() + QStringLiteral("/registry.txt")};
    SessionContext session;
};

} // namespace

// Covers two refused saves, first two starts in one month and then empty half titles, followed by
// an accepted save with its stored and session values.
TEST_F(ReportSettingsDialogs, TheConstantsWindowChecksShowsInItsCaptionAndSaves)
{
    TrValuesF window(session, registry);
    // The first two starts, 1 July and 20 July, fall in the same month, which is the case the
    // first check refuses.
    const QDate starts[] = {QDate(2000, 7, 1), QDate(2000, 7, 20), QDate(2000, 10, 1), QDate(2001, 1, 1)};
    for (int i = 0; i < 4; ++i)
        window.quarterStart(i)->setDate(starts[i]);
    window.okClick();
    EXPECT_EQ(window.captionText(), QStringLiteral("Dates must be in different months"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Dates must be in different months"));
    // A refused OK beeps once and writes nothing, so the constants key does not exist yet.
    EXPECT_EQ(prompts.beeps(), 1);
    EXPECT_FALSE(registry.keyExists(constants));

    // From here the four starts fall one in each of the months July, October, January and April.
    window.quarterStart(1)->setDate(QDate(2000, 10, 1));
    window.quarterStart(2)->setDate(QDate(2001, 1, 1));
    window.quarterStart(3)->setDate(QDate(2001, 4, 1));
    window.halfTitle(0)->clear();
    window.halfTitle(1)->clear();
    window.okClick(); // empty titles are not in order
    EXPECT_EQ(window.captionText(), QStringLiteral("Half year titles are not in ascending alphnumeric order"));
    // With the titles set to Q1..Q4 and H1, H2 they are in ascending order, so the record passes.
    const char *const quarters[] = {"Q1", "Q2", "Q3", "Q4"};
    for (int i = 0; i < 4; ++i)
        window.quarterTitle(i)->setText(QString::fromLatin1(quarters[i]));
    window.halfTitle(0)->setText(QStringLiteral("H1"));
    window.halfTitle(1)->setText(QStringLiteral("H2"));
    window.okClick();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(registry.readString(constants, QStringLiteral("OwnQuarter1")), QStringLiteral("36708"));
    EXPECT_EQ(registry.valueNames(constants).size(), 13); // every value of the record
    // Each stored value, dates included, is written as a string value.
    for (const QString &name : registry.valueNames(constants))
        EXPECT_EQ(registry.valueKind(constants, name), RegistryValueKind::String) << name.toStdString();
    // The session copy is made on save: 15 May 2024.
    EXPECT_EQ(session.constants.quarterStarts,
              (std::array<QDate, 4>{QDate(2023, 7, 1), QDate(2023, 10, 1), QDate(2024, 1, 1), QDate(2024, 4, 1)}));
}

// With no constants key the window fills in defaults that already pass validation, and its date
// boxes accept a typed day, month name and year.
TEST_F(ReportSettingsDialogs, OnAFreshInstallationTheConstantsWindowStartsUsableAndTakesTypedDates)
{
    TrValuesF window(session, registry); // no key yet
    EXPECT_EQ(window.quarterStart(0)->date(), QDate(1990, 1, 1));
    EXPECT_EQ(window.quarterStart(3)->date(), QDate(1990, 10, 1));
    EXPECT_EQ(window.quarterTitle(0)->text(), QStringLiteral("1st Qtr"));
    EXPECT_EQ(window.halfTitle(1)->text(), QStringLiteral("Second Half"));
    EXPECT_EQ(window.record().validate(), QString());

    // A click into a date box and typing replaces the part under the mouse.
    window.show();
    // The window must be active for the mouse click and the keys to reach the line edit inside the
    // date box.
    QApplication::setActiveWindow(&window);
    QDateEdit *box = window.quarterStart(1); // "01 Apr 1990"
    auto *text = box->findChild<QLineEdit *>();
    ASSERT_NE(text, nullptr);
    // Gives the x to click at: the content's left edge, plus the 2 pixel margin, plus the width of
    // the text before the click, plus half a '0'. The click then lands inside the next character
    // rather than on its edge.
    const auto xOf = [&](const QString &before) {
        // The middle of the character that follows the text "before" (after QLineEdit's own margin).
        return text->contentsRect().left() + 2 + text->fontMetrics().horizontalAdvance(before)
               + text->fontMetrics().horizontalAdvance(QLatin1Char('0')) / 2;
    };
    struct Case
    {
        const char *before; // the text left of the click
        const char *typed;
        QDate date;
    };
    // The cases run in order on the same box, each starting from the text the previous one left:
    // "01 Apr 1990", then "15 Apr 1990", then "15 May 1990". For example, after "15 A" the click
    // falls in the month section, so typing "May" replaces the month.
    const Case cases[] = {
        {"0", "15", QDate(1990, 4, 15)},        // the day
        {"15 A", "May", QDate(1990, 5, 15)},    // the month, by its name
        {"15 May 19", "1995", QDate(1995, 5, 15)}, // the year
    };
    for (const Case &c : cases) {
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(xOf(QString::fromLatin1(c.before)), text->height() / 2));
        QTest::keyClicks(text, QString::fromLatin1(c.typed));
        EXPECT_EQ(box->date(), c.date) << c.typed << " " << box->text().toStdString();
    }

    // Puts the default start back, so OK checks the four defaults rather than the typed 1995 date.
    box->setDate(QDate(1990, 4, 1));
    window.okClick(); // the defaults pass the window's checks
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(ReportSettings::loadConstants(registry).quarterTitles[3], QStringLiteral("4th Qtr"));
}

// Without manageReports both windows open read-only with OK turned off, yet a long header can
// still be read.
TEST_F(ReportSettingsDialogs, WithoutManageReportsTheWindowsOnlyShow)
{
    session.rights.manageReports = false;
    // A 16-character prefix plus 239 'x' gives the 255 characters that the End key check expects.
    const QString longHeader = QStringLiteral("Quarterly sales ") + QString(239, QLatin1Char('x')); // 255 characters
    registry.writeString(constants, QStringLiteral("Header3Text"), longHeader);
    TrValuesF constantsWindow(session, registry);
    // Date boxes are disabled outright, while text boxes stay enabled but read-only, so they can
    // still take focus and scroll.
    EXPECT_FALSE(constantsWindow.quarterStart(0)->isEnabled());
    EXPECT_TRUE(constantsWindow.quarterTitle(2)->isReadOnly());
    ThdrValsF headersWindow(session, registry);
    EXPECT_TRUE(headersWindow.header(9)->isReadOnly());

    // A text box only shows its value, greyed, but a long one can still be read:
    // it starts at its beginning, scrolls, and holds the whole text as its tool tip.
    headersWindow.show();
    QLineEdit *box = headersWindow.header(2);
    QApplication::setActiveWindow(&headersWindow);
    box->setFocus();
    // Focus arrives through the event loop, so the test waits for it instead of checking at once.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == box; }));
    EXPECT_EQ(box->cursorPosition(), 0);
    // The active text colour matches the disabled one, which is what makes the read-only box look
    // greyed.
    EXPECT_EQ(box->palette().color(QPalette::Active, QPalette::Text), box->palette().color(QPalette::Disabled, QPalette::Text));
    EXPECT_EQ(box->toolTip(), longHeader);
    QTest::keyClick(box, Qt::Key_End);
    EXPECT_EQ(box->cursorPosition(), 255);
    // The read-only box ignores the typed keys and the Backspace, so the text stays unchanged.
    QTest::keyClicks(box, QStringLiteral("more"));
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), longHeader);
    EXPECT_TRUE(headersWindow.header(0)->toolTip().isEmpty()); // an empty text fits
    EXPECT_FALSE(headersWindow.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled());
}

// Headers are read from the constants key and shown in the window; on OK they are written to the
// registry and to the session together.
TEST_F(ReportSettingsDialogs, HeadersAreStoredAndAppliedAtOnce)
{
    // An empty registry loads as a default-constructed header record.
    EXPECT_EQ(ReportSettings::loadHeaders(registry), reportHeadersT());
    // Header 2 is stored as an integer rather than a string, and the window shows it as empty
    // text.
    registry.writeInteger(constants, QStringLiteral("Header2Text"), 5); // another kind reads as empty
    // The quotes and the $RunDate token are shown exactly as stored, without expansion.
    registry.writeString(constants, QStringLiteral("Header1Text"), QStringLiteral("Sales \"Q\" $RunDate"));
    ThdrValsF window(session, registry);
    EXPECT_EQ(window.header(0)->text(), QStringLiteral("Sales \"Q\" $RunDate"));
    EXPECT_TRUE(window.header(1)->text().isEmpty());
    // Header box 9 holds the company name, which is saved under $CoNameText.
    window.header(9)->setText(QStringLiteral("O'Neil & Sons"));
    window.okClick();
    EXPECT_EQ(session.headers.companyName, QStringLiteral("O'Neil & Sons"));
    EXPECT_EQ(ReportSettings::loadHeaders(registry).companyName, QStringLiteral("O'Neil & Sons"));
    EXPECT_EQ(registry.readString(constants, QStringLiteral("$CoNameText")), QStringLiteral("O'Neil & Sons"));
}

// Covers adding with trimming and the refusal of blanks, the password dialog's checks, reordering,
// saving under position-prefixed names, and deleting down to an empty list.
TEST_F(ReportSettingsDialogs, TheAliasWindowEditsAndRewritesTheList)
{
    // Each value name carries a two-digit position before the comma, so this single alias sits at
    // position 0.
    registry.writeString(aliases, QStringLiteral("00,Sales"), PasswordScrambler::scramble(QStringLiteral("s3cret"), true, 1));
    TdbPwordF window(session, registry);
    std::optional<QString> typed = QStringLiteral("  Stock  ");
    // The callback stands in for the text entry dialog, so each add takes the current value of
    // typed.
    window.setTextEntry([&](const QString &, const QString &) { return typed; });
    EXPECT_EQ(window.passwordStatus(), QStringLiteral("Ok"));

    window.addClick();
    EXPECT_EQ(window.list()->count(), 2);
    // The surrounding spaces are trimmed, and the new alias becomes the current item.
    EXPECT_EQ(window.list()->currentItem()->text(), QStringLiteral("Stock"));
    EXPECT_EQ(window.passwordStatus(), QStringLiteral("Not Set - empty"));
    // A name of only spaces trims to empty, and it is refused with a status message instead of
    // being added.
    typed = QStringLiteral("   ");
    window.addClick();
    EXPECT_EQ(window.statusBar(), QStringLiteral("Sorry, blank entries not allowed"));

    // The callback drives the password dialog in place of a user. It tries a pair that is too
    // long, then a mismatched pair, then a pair the test expects to be accepted.
    window.setPasswordEntry([](TpasswordEntryF &dialog) {
        // 20 characters fit the boxes, but their 40 bytes would be cut when stored.
        dialog.first()->setText(QString(20, QChar(0xe9)));
        dialog.second()->setText(QString(20, QChar(0xe9)));
        EXPECT_EQ(dialog.first()->text().size(), 20);
        dialog.okClick();
        EXPECT_TRUE(dialog.statusText().startsWith(QStringLiteral("Sorry, password too long"))) << dialog.statusText().toStdString();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        dialog.first()->setText(QStringLiteral("abc"));
        dialog.second()->setText(QStringLiteral("abd"));
        dialog.okClick();
        EXPECT_EQ(dialog.statusText(), QStringLiteral("Sorry, passwords must be the same"));
        // The second box now differs from the first only by a trailing space. The test expects
        // this to be accepted, and the stored password later reads back as abc.
        dialog.second()->setText(QStringLiteral("abc "));
        dialog.okClick();
    });
    window.passwordClick();
    EXPECT_EQ(window.passwordStatus(), QStringLiteral("Ok"));

    // Row 0 is Sales. Unchecking it leaves its status unchanged, but after the save its password
    // reads back empty.
    window.setChecked(0, false); // unchecked: no password for runs, though it is still "Ok"
    window.list()->setCurrentRow(0);
    EXPECT_EQ(window.passwordStatus(), QStringLiteral("Ok"));
    // Moving row 1 to row 0 puts Stock first, and the current row follows the moved item.
    window.moveAlias(1, 0);
    EXPECT_EQ(window.list()->item(0)->text(), QStringLiteral("Stock"));
    EXPECT_EQ(window.list()->currentRow(), 0);
    window.okClick();
    // On OK the values are rewritten with prefixes taken from the new order, so Stock becomes 00
    // and Sales 01.
    EXPECT_EQ(registry.valueNames(aliases), (QStringList{"00,Stock", "01,Sales"}));
    EXPECT_EQ(session.passwordAliases.aliasPassword(QStringLiteral("Stock")), QStringLiteral("abc"));
    EXPECT_EQ(session.passwordAliases.aliasPassword(QStringLiteral("Sales")), QString());

    // Deleting every alias leaves no key.
    TdbPwordF again(session, registry);
    // One scripted Yes for each of the two delete confirmations.
    prompts.addAnswer(PromptAnswer::Yes);
    prompts.addAnswer(PromptAnswer::Yes);
    again.deleteClick();
    again.deleteClick();
    EXPECT_EQ(again.list()->count(), 0);
    again.okClick();
    // Saving an empty list removes the key rather than leaving an empty one.
    EXPECT_FALSE(registry.keyExists(aliases));
}

// The alias menu opens only for Shift+F10 and for the bare Menu key, with its actions enabled
// according to the selection. The empty list shows a hint that disappears once an alias exists.
TEST_F(ReportSettingsDialogs, TheAliasMenuOpensFromTheKeyboardAndTheEmptyListSaysHow)
{
    TdbPwordF window(session, registry);
    window.setTextEntry([](const QString &, const QString &) { return std::optional<QString>(QStringLiteral("Sales")); });
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    EXPECT_TRUE(window.emptyHint()->isVisible());
    EXPECT_EQ(window.emptyHint()->text(), QStringLiteral("Right-click or press Shift+F10 to add an alias"));
    EXPECT_GE(window.emptyHint()->width(), window.emptyHint()->sizeHint().width()); // the whole line shows

    // Closes the alias menu as soon as it is up, noting what it offered.
    QStringList offered;
    // An interval of 0 fires on every pass of the event loop, including the loop run by the open
    // menu, so the menu is read and closed without blocking the test.
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // Any other popup, or no popup at all, is left alone; only the menu named aliasMenu is
        // recorded.
        if (!menu || menu->objectName() != u"aliasMenu")
            return;
        for (const QAction *action : menu->actions())
            offered << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        menu->close();
    });
    closer.start();
    // Clears the record, sends the key to the list and returns what the timer saw; an empty list
    // means no alias menu opened.
    const auto menuFor = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        offered.clear();
        QTest::keyClick(window.list(), key, modifiers);
        return offered;
    };

    struct Case
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    };
    const Case cases[] = {
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, true},
        {"Menu", Qt::Key_Menu, Qt::NoModifier, true},
        {"F10 alone", Qt::Key_F10, Qt::NoModifier, false},
        {"Ctrl+Menu", Qt::Key_Menu, Qt::ControlModifier, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing selected in the empty list: only Add is on.
        EXPECT_EQ(menuFor(c.key, c.modifiers),
                  c.opens ? QStringList({"Add", "Rename (off)", "Delete (off)", "Set/Change Password (off)"}) : QStringList());
    }

    // The scripted entry adds Sales, and while it is selected every action in the menu is enabled.
    window.addClick();
    ASSERT_EQ(window.list()->count(), 1);
    EXPECT_FALSE(window.emptyHint()->isVisible());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(menuFor(c.key, c.modifiers),
                  c.opens ? QStringList({"Add", "Rename", "Delete", "Set/Change Password"}) : QStringList());
    }

    // The Yes confirms the delete, and the hint shows again once the list is empty.
    prompts.addAnswer(PromptAnswer::Yes);
    window.deleteClick();
    EXPECT_EQ(window.list()->count(), 0);
    EXPECT_TRUE(window.emptyHint()->isVisible());
}

// With 50 aliases stored, Add refuses at once with a status message and a beep.
TEST_F(ReportSettingsDialogs, FiftyAliasesAreTheMost)
{
    dbPwrdFolderT full;
    for (int i = 0; i < 50; ++i)
        full.aliases.append({QStringLiteral("A%1").arg(i), QString(), true, dbPasswordT::NotSet});
    ReportSettings::saveAliases(registry, full);
    TdbPwordF window(session, registry);
    int asked = 0;
    // Counts the calls, so the test can show that the limit is checked before any entry dialog
    // appears.
    window.setTextEntry([&](const QString &, const QString &) { ++asked; return std::optional<QString>(QStringLiteral("X")); });
    window.addClick();
    EXPECT_EQ(asked, 0); // no dialog
    EXPECT_EQ(window.statusBar(), QStringLiteral("Sorry, entry max (50) reached"));
    EXPECT_EQ(prompts.beeps(), 1);
}

/*
 * Exercises the report windows: the add/edit report dialog, the report group window, the link
 * picker list box and the log window, each built over a scratch store and a registry file of the
 * test's own. Tests drive the widgets with Qt Test clicks and key presses, then check widget
 * state, table rows, registry keys, the fixture's prompts and the file chooser requests. A chooser
 * handler installed in SetUp records every request and returns chooserAnswer, so a test sets
 * chooserAnswer before it triggers a browse or save. An empty answer stands for a cancelled
 * chooser.
 */
#include "access/rgrouplboxf.h"
#include "platform/helpviewer.h"
#include "platform/registry.h"
#include "reports/addreportdialog.h"
#include "reports/reportgroupdialog.h"
#include "reports/filechooser.h"
#include "reports/progresswindow.h"
#include "shell/shellfixture.h"
#include "store/tableschema.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QValidator>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>

#include <optional>

namespace qv::test {
namespace {

// Registry root passed to every window; tests check that subkeys such as AddReport, AddRGroup and
// RGroupSelect exist under it after the windows have run.
const QString baseKey = QStringLiteral("\\Software\\Quorvel\\U7");

//! A scratch store with report groups, a user "ann" (number 7), a registry of
//! the test's own, and file choosers answered by the test.
class ReportWindowsTest : public ShellFixture
{
protected:
    // The base SetUp must run first because session, data and scratchDir() come from it. The
    // registry lives in the scratch folder, so no test sees another's stored settings.
    void SetUp() override
    {
        ShellFixture::SetUp();
        session.userName = QStringLiteral("ann");
        session.fullName = QStringLiteral("Ann");
        session.userNumber = 7;
        // Held in an optional because its file path comes from scratchDir(), which is only usable
        // after the base SetUp.
        registry.emplace(scratchDir() + QStringLiteral("/registry.txt"));
        reports.emplace(data.ownSession);
        // Only the report table is opened here; the group test opens RGroupTbl itself.
        reports->ReportTbl.open();
        // Every request is kept in order so tests can assert how many choosers opened and with
        // what kind, title, filters and suffix.
        FileChooser::setHandler([this](const FileChooserRequest &request) {
            chooserRequests.append(request);
            return chooserAnswer;
        });
    }
    void TearDown() override
    {
        // The handler captures this, so it is cleared before the fixture goes away and before the
        // base TearDown runs.
        FileChooser::setHandler({});
        ShellFixture::TearDown();
    }

    // Inserts and posts one report group row through a cursor of its own, so the dialogs and
    // pickers opened later read it from the store.
    void addGroup(const QString &key, const QString &description, bool disabled = false)
    {
        TableCursor groups(data.ownSession, InternalTables::reportGroup());
        groups.open();
        groups.insert();
        groups.field(QStringLiteral("Report Group")).setString(key);
        groups.field(QStringLiteral("Description")).setString(description);
        groups.field(QStringLiteral("Disabled")).setBoolean(disabled);
        groups.post();
    }

    std::optional<Registry> registry;
    std::optional<TrptFormData> reports;
    QList<FileChooserRequest> chooserRequests;
    QString chooserAnswer;
};

// Returns the combo's entries in display order, so a whole list can be compared with one
// EXPECT_EQ.
QStringList itemTexts(const QComboBox &box)
{
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts << box.itemText(i);
    return texts;
}

// --- The report dialog ----------------------------------------------------------

TEST_F(ReportWindowsTest, ReportDialogFieldsFollowTheMode)
{
    // Seeds one disabled report "Monthly" in group Sales whose file exists, giving the edit and
    // save-as modes a record to load.
    addGroup(QStringLiteral("Sales"), QStringLiteral("Sales reports"));
    const QString file = scratchDir() + QStringLiteral("/sales.rpt");
    ASSERT_TRUE(writeText(file, QStringLiteral("x")));
    reports->ReportTbl.insert();
    reports->ReportTbl.field(QStringLiteral("Description")).setString(QStringLiteral("Monthly"));
    reports->ReportTbl.field(QStringLiteral("Report Group")).setString(QStringLiteral("Sales"));
    reports->ReportTbl.field(QStringLiteral("Report File")).setString(file);
    reports->ReportTbl.field(QStringLiteral("Disabled")).setBoolean(true);
    reports->ReportTbl.post();

    // One dialog mode with the caption, field contents, group entries and enabled or checked
    // states that mode must show.
    struct Case
    {
        const char *what;
        std::function<ReportDialogRules()> rules;
        QString caption;
        QString name;
        QString path;
        QStringList groups;
        bool groupEnabled;
        bool fileEnabled;
        bool disabledEnabled;
        bool disabledChecked;
    };
    // Traced: adding with the group key "prv7" offers only PRIVATE with the combo locked; editing
    // offers only the record's own group and locks the file; save-as keeps the name and path but
    // offers PRIVATE and locks the Disabled box.
    const Case cases[] = {
        {"add to a private group",
         [&] { return ReportDialogRules::forAdd(session, data.ownSession, reports->ReportTbl, QStringLiteral("prv7")); },
         QStringLiteral("Add Report"), QString(), QString(), {QStringLiteral("PRIVATE")}, false, true, true, false},
        {"edit without Manage Reports",
         [&] { return ReportDialogRules::forEdit(session, data.ownSession, reports->ReportTbl, QStringLiteral("Sales")); },
         QStringLiteral("Edit Report"), QStringLiteral("Monthly"), file, {QStringLiteral("Sales")}, false, false, true,
         true},
        {"save-as without Manage Reports",
         [&] {
             return ReportDialogRules::forSaveAs(session, data.ownSession, reports->ReportTbl, file, QStringLiteral("s"));
         },
         QStringLiteral("Add Report"), QStringLiteral("Monthly"), file, {QStringLiteral("PRIVATE")}, false, false,
         false, false},
    };
    // Rules are built inside the loop through the lambda, after the locate below, so each mode
    // reads the table as it stands at that moment.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Edit and save-as take their values from the current row, so the cursor is put back on
        // Monthly before each dialog is built.
        ASSERT_TRUE(reports->ReportTbl.locate(QStringLiteral("Description"), QStringLiteral("Monthly")));
        TaddReportF dialog(c.rules(), *registry, baseKey);
        EXPECT_EQ(dialog.windowTitle(), c.caption);
        EXPECT_EQ(HelpViewer::helpContextOf(&dialog), 12600);
        EXPECT_EQ(dialog.nameEdit()->text(), c.name);
        // One character past the 30 the name field allows; the validator must reject it outright.
        QString tooLong(31, QLatin1Char('x'));
        int position = 0;
        ASSERT_TRUE(dialog.nameEdit()->validator());
        EXPECT_EQ(dialog.nameEdit()->validator()->validate(tooLong, position), QValidator::Invalid);
        EXPECT_EQ(dialog.fileEdit()->text(), c.path);
        EXPECT_EQ(itemTexts(*dialog.groupBox()), c.groups);
        // Every case has exactly one entry, so the first entry is always selected.
        EXPECT_EQ(dialog.groupBox()->currentIndex(), 0);
        EXPECT_EQ(dialog.groupBox()->isEnabled(), c.groupEnabled);
        EXPECT_EQ(dialog.fileEdit()->isEnabled(), c.fileEnabled);
        EXPECT_EQ(dialog.browseButton()->isEnabled(), c.fileEnabled);
        EXPECT_EQ(dialog.disabledBox()->isEnabled(), c.disabledEnabled);
        EXPECT_EQ(dialog.disabledBox()->isChecked(), c.disabledChecked);
        EXPECT_EQ(dialog.disabledBox()->text(), QStringLiteral("Disabled"));
    }
}

// One dialog runs through a failed OK, a browse, the length limits and finally an accepted OK that
// writes the row.
TEST_F(ReportWindowsTest, ReportDialogOkShowsTheErrorBeepsAndStaysOpenThenWrites)
{
    addGroup(QStringLiteral("Sales"), QStringLiteral("Sales reports"));
    const QString file = scratchDir() + QStringLiteral("/daily.rpt");
    ASSERT_TRUE(writeText(file, QStringLiteral("x")));
    TaddReportF dialog(ReportDialogRules::forAdd(session, data.ownSession, reports->ReportTbl, QStringLiteral("Sales")),
                       *registry, baseKey);
    dialog.show();
    // A name made only of spaces counts as empty, which produces the error below.
    dialog.nameEdit()->setText(QStringLiteral("   "));
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.statusLine()->text(), QStringLiteral("Error: Description cannot be empty"));
    EXPECT_EQ(prompts.beeps(), 1);
    EXPECT_TRUE(dialog.isVisible());
    // A failed OK leaves the dialog neither accepted nor closed.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // The chooser asks for an existing report file and fills the path.
    chooserAnswer = file;
    // The browse button opens the chooser once; its answer is copied into the file field.
    QTest::mouseClick(dialog.browseButton(), Qt::LeftButton);
    ASSERT_EQ(chooserRequests.size(), 1);
    EXPECT_EQ(chooserRequests[0].kind, FileChooserRequest::Kind::Open);
    EXPECT_EQ(chooserRequests[0].filters, (QStringList{QStringLiteral("Reports (*.rpt)"), QStringLiteral("All files (*.*)")}));
    EXPECT_EQ(chooserRequests[0].defaultSuffix, QStringLiteral("rpt"));
    EXPECT_EQ(dialog.fileEdit()->text(), file);

    // Typing is cut at the field's limit.
    dialog.nameEdit()->clear();
    // Thirty-five key presses leave thirty characters, the same limit the validator enforces.
    QTest::keyClicks(dialog.nameEdit(), QString(35, QLatin1Char('d')));
    EXPECT_EQ(dialog.nameEdit()->text(), QString(30, QLatin1Char('d')));
    // Thirty characters outside the basic plane fit as well; a thirty-first does not.
    const QString clef = QString::fromUcs4(U"\U0001D11E", 1);
    dialog.nameEdit()->clear();
    for (int i = 0; i < 31; ++i) // typed one by one, as the keyboard does
        dialog.nameEdit()->insert(clef);
    EXPECT_EQ(dialog.nameEdit()->text(), clef.repeated(30));
    dialog.nameEdit()->clear();
    // Refills the name with thirty characters so the final OK passes validation.
    QTest::keyClicks(dialog.nameEdit(), QString(35, QLatin1Char('d')));
    dialog.disabledBox()->setChecked(true);
    // With a valid name and an existing file, OK accepts, hides the dialog and posts the row.
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    // The report cursor is left on the row just posted, so its fields can be read directly.
    EXPECT_EQ(reports->ReportTbl.field(QStringLiteral("Description")).asString(), QString(30, QLatin1Char('d')));
    EXPECT_EQ(reports->ReportTbl.field(QStringLiteral("Report File")).asString(), file);
    EXPECT_TRUE(reports->ReportTbl.field(QStringLiteral("Disabled")).asBoolean());
    // The dialog stores its settings under its own subkey of the base key.
    EXPECT_TRUE(registry->keyExists(baseKey + QStringLiteral("\\AddReport")));
}

//! A double-click as a person makes it: a click, then the second press that
//! the window system reports as a double-click.
void doubleClick(QWidget *widget, const QPoint &at)
{
    // The first click makes the item current as a real first press would, before the double-click
    // event arrives at the same point.
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
}

// --- The link picker -------------------------------------------------------------

TEST_F(ReportWindowsTest, ReportGroupWindowAddsThenEditsWithTheNameFixed)
{
    // The form data's own group cursor; the add and edit windows below both work on it.
    TableCursor &groups = reports->RGroupTbl;
    groups.open();
    {
        TaddRGrpF window(ReportGroupRules::forAdd(data.ownSession, groups), *registry, baseKey);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Add Report Group"));
        EXPECT_EQ(HelpViewer::helpContextOf(&window), 12800);
        EXPECT_TRUE(window.nameEdit()->isEnabled());
        QTest::keyClicks(window.nameEdit(), QStringLiteral("NORTHERNSALES")); // cut at 12
        EXPECT_EQ(window.nameEdit()->text(), QStringLiteral("NORTHERNSALE"));
        QTest::mouseClick(window.okButton(), Qt::LeftButton);
        // A key alone is not enough: without a description OK reports the error and the window
        // stays unaccepted.
        EXPECT_EQ(window.statusLine()->text(), QStringLiteral("Error: Description cannot be empty"));
        EXPECT_EQ(window.result(), QDialog::Rejected);
        QTest::keyClicks(window.descriptionEdit(), QStringLiteral("Northern sales"));
        QTest::mouseClick(window.okButton(), Qt::LeftButton);
        EXPECT_EQ(window.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(registry->keyExists(baseKey + QStringLiteral("\\AddRGroup")));
    // forEdit loads the current row, so the cursor is moved onto the group just added.
    ASSERT_TRUE(groups.locate(QStringLiteral("Report Group"), QStringLiteral("NORTHERNSALE")));
    TaddRGrpF window(ReportGroupRules::forEdit(data.ownSession, groups), *registry, baseKey);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Edit Report Group"));
    // In edit mode the key cannot change; only description and Disabled are editable.
    EXPECT_FALSE(window.nameEdit()->isEnabled());
    EXPECT_EQ(window.descriptionEdit()->text(), QStringLiteral("Northern sales"));
    window.descriptionEdit()->setText(QStringLiteral("North"));
    window.disabledBox()->setChecked(true);
    QTest::mouseClick(window.okButton(), Qt::LeftButton);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    // The edit window posts back to the same row, which the cursor still holds.
    EXPECT_EQ(groups[QStringLiteral("Description")].asString(), QStringLiteral("North"));
    EXPECT_TRUE(groups[QStringLiteral("Disabled")].asBoolean());
}

// With no rows the picker shows one placeholder item that carries no key and no icon, and choosing
// it must do nothing.
TEST_F(ReportWindowsTest, LinkPickerOverAnEmptyTableShowsEmptyAndChoosesNothing)
{
    TableCursor groups(data.ownSession, InternalTables::reportGroup());
    groups.open();
    // Arguments are the table, the key field, the icon for each item, the window position, the
    // registry and the base key.
    TrGroupLBoxF picker(groups, QStringLiteral("Report Group"), QIcon(), QPoint(40, 50), *registry, baseKey);
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Link with..."));
    EXPECT_EQ(HelpViewer::helpContextOf(&picker), 82200);
    ASSERT_EQ(picker.listWidget()->count(), 1);
    QListWidgetItem *item = picker.listWidget()->item(0);
    EXPECT_EQ(item->text(), QStringLiteral("<empty>"));
    EXPECT_FALSE(item->data(Qt::UserRole).isValid());
    EXPECT_TRUE(item->icon().isNull());
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    const QRect rect = picker.listWidget()->visualItemRect(item);
    // Double-clicking the placeholder neither chooses nor closes the window.
    doubleClick(picker.listWidget()->viewport(), rect.center());
    EXPECT_FALSE(picker.isChosen());
    EXPECT_TRUE(picker.isVisible());
    picker.close();
    EXPECT_FALSE(picker.isChosen());
    // Closing without a choice leaves the dialog rejected.
    EXPECT_EQ(picker.result(), QDialog::Rejected);
}

TEST_F(ReportWindowsTest, LinkPickerChoosesByDoubleClickOrEnterAndTheTableSitsOnTheRow)
{
    // The first two keys differ only by a trailing asterisk and both contain a quote, so choosing
    // one must land the cursor on that exact key and not on its neighbour.
    addGroup(QStringLiteral("A'1*"), QStringLiteral("First"));
    addGroup(QStringLiteral("A'1"), QStringLiteral("Second"));
    // Disabled, so the filter below keeps it out of the list.
    addGroup(QStringLiteral("Hidden"), QStringLiteral("Filtered out"), true);
    addGroup(QStringLiteral("Zed"), QStringLiteral("Last"));
    enum class How { DoubleClick, Enter };
    struct Case { How how; int row; QString key; };
    // Traced: items show descriptions in key order, A'1 (Second), A'1* (First), Zed (Last), so row
    // 1 holds A'1*, row 0 holds A'1 and row 2 holds Zed.
    const Case cases[] = {
        {How::DoubleClick, 1, QStringLiteral("A'1*")},
        {How::Enter, 0, QStringLiteral("A'1")},
        {How::DoubleClick, 2, QStringLiteral("Zed")},
    };
    // A solid pixmap gives a non-null icon, so every item can be checked for carrying it.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // A fresh filtered cursor per case, so each picker reads the table from scratch and no
        // earlier choice leaves it positioned.
        TableCursor groups(data.ownSession, InternalTables::reportGroup());
        groups.setFilter(QStringLiteral("NOT [Disabled]"));
        groups.setFiltered(true);
        groups.open();
        TrGroupLBoxF picker(groups, QStringLiteral("Report Group"), QIcon(pixmap), QPoint(30, 40), *registry, baseKey);
        QListWidget *list = picker.listWidget();
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) {
            texts << list->item(i)->text();
            EXPECT_FALSE(list->item(i)->icon().isNull());
        }
        EXPECT_EQ(texts, (QStringList{QStringLiteral("Second"), QStringLiteral("First"), QStringLiteral("Last")}));
        // The item's UserRole data is the key that choosing it will locate.
        EXPECT_EQ(list->item(c.row)->data(Qt::UserRole).toString(), c.key);
        groups.findLast(); // wherever the table stands, choosing moves it
        picker.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
        // The picker opens at the point it was given.
        EXPECT_EQ(picker.pos(), QPoint(30, 40));
        if (c.how == How::DoubleClick) {
            doubleClick(list->viewport(), list->visualItemRect(list->item(c.row)).center());
        } else {
            // The Enter path makes the row current first, since Return chooses the current item.
            list->setCurrentRow(c.row);
            QTest::keyClick(list, Qt::Key_Return);
        }
        // Choosing accepts and hides the picker in both paths.
        EXPECT_TRUE(picker.isChosen());
        EXPECT_EQ(picker.result(), QDialog::Accepted);
        EXPECT_FALSE(picker.isVisible());
        // The picker moves the caller's cursor onto the chosen row, away from the last row it was
        // put on.
        EXPECT_EQ(groups.field(QStringLiteral("Report Group")).asString(), c.key);
    }
    // The picker stores its settings under its own subkey once it has been used.
    EXPECT_TRUE(registry->keyExists(baseKey + QStringLiteral("\\RGroupSelect")));
}

// --- The log window --------------------------------------------------------------

//! The text area's text with the model's line ends.
QString shownText(TprogressF &window)
{
    // QTextEdit separates blocks with \n while the model uses \r\n, so converting lets the two
    // texts be compared directly.
    return window.textArea()->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

//! The format of the text area's character at the first occurrence of \a text.
QTextCharFormat formatAt(TprogressF &window, const QString &text)
{
    QTextDocument *document = window.textArea()->document();
    const QTextCursor found = document->find(text);
    // EXPECT rather than ASSERT, since an ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor at(document);
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

TEST_F(ReportWindowsTest, LogWindowIsTheModelShownAsReadOnlyUnwrappedText)
{
    EngineLogSettings settings;
    settings.title = QStringLiteral("Initialization");
    settings.saveFileName = QStringLiteral("Progress.log");
    TprogressF window(settings, *registry, baseKey);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Initialization"));
    EXPECT_EQ(HelpViewer::helpContextOf(&window), 81800);
    // The log is shown read-only, unwrapped and with a vertical scroll bar always on.
    EXPECT_TRUE(window.textArea()->isReadOnly());
    EXPECT_EQ(window.textArea()->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_EQ(window.textArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const QMenuBar *bar = window.findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), QStringLiteral("&File"));
    QStringList items;
    for (const QAction *action : bar->actions()[0]->menu()->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // The File menu holds Save To, Print, a separator and Exit, in that order.
    EXPECT_EQ(items, (QStringList{QStringLiteral("&Save To"), QStringLiteral("&Print"), QStringLiteral("-"),
                                  QStringLiteral("E&xit")}));

    // One call to addLine: text, colour, bold, size step relative to the base size, blank lines
    // before and after, whether to reset the log, and whether to replace it.
    struct Step
    {
        QString text;
        QColor colour;
        bool bold;
        int size;
        int before;
        int after;
        bool reset;
        bool replace;
    };
    // Traced: the reset on Title drops "old" and sets the base size to 12; the red line asks for
    // +2 and shows at 14 points, the dark red line asks for -2 and shows at 10.
    const Step steps[] = {
        {QStringLiteral("old"), QColor(), false, 0, 0, 0, false, false},
        {QStringLiteral("Title"), QColor(), true, 12, 0, 1, true, false},  // reset: base black, bold, 12
        {QStringLiteral("a\tb"), QColor(Qt::red), false, 2, 1, 0, false, false},
        {QStringLiteral("<tag> & more"), QColor(0x80, 0, 0), false, -2, 0, 0, false, false},
    };
    window.show(false);
    for (const Step &s : steps)
        window.addLine(s.text, s.colour, s.bold, s.size, s.before, s.after, s.reset, s.replace);
    // Only the reset step changes the base size, so it stays 12 after the later steps.
    EXPECT_EQ(window.model().baseSize(), 12);
    EXPECT_EQ(window.text(), window.model().text());
    // Only one blank line separates Title and the tab line although one step asks for a line after
    // and the next for a line before; markup-like text is kept literally.
    EXPECT_EQ(window.text(), QStringLiteral("Title\r\n\r\na\tb\r\n<tag> & more"));
    EXPECT_EQ(shownText(window), window.model().text());
    struct Expect { QString text; QColor colour; bool bold; int points; };
    const Expect expects[] = {
        {QStringLiteral("Title"), QColor(Qt::black), true, 12},
        {QStringLiteral("a\tb"), QColor(Qt::red), false, 14},
        {QStringLiteral("<tag>"), QColor(0x80, 0, 0), false, 10},
    };
    for (const Expect &e : expects) {
        SCOPED_TRACE(e.text.toStdString());
        const QTextCharFormat format = formatAt(window, e.text);
        // Compared as RGB so an invalid colour on the reset step must have become black.
        EXPECT_EQ(format.foreground().color().rgb(), e.colour.rgb());
        // Any weight at or above Bold counts as bold.
        EXPECT_EQ(format.fontWeight() >= QFont::Bold, e.bold);
        // Rounded, since the point size is a qreal.
        EXPECT_EQ(qRound(format.fontPointSize()), e.points);
    }

    // Replace makes the text the whole content; the window follows while it is shown.
    window.addLine(QStringLiteral("only"), QColor(), false, 0, 0, 0, false, true);
    // Polled rather than checked at once, so the shown text may follow the model after a delay.
    EXPECT_TRUE(waitUntil([&] { return window.textArea()->toPlainText() == QStringLiteral("only"); }));
    EXPECT_EQ(window.text(), QStringLiteral("only"));
    // Hides the window before it is destroyed at the end of the test.
    window.hide();
}

TEST_F(ReportWindowsTest, LogWindowSaveToAsksBeforeReplacingAndRefusesReadOnlyFiles)
{
    EngineLogSettings settings;
    settings.saveFileName = QStringLiteral("Setup.log");
    settings.positionName = QStringLiteral("iniProcessing");
    // A help topic in the settings overrides the window's default help context.
    settings.helpTopic = 82613;
    TprogressF window(settings, *registry, baseKey);
    EXPECT_EQ(HelpViewer::helpContextOf(&window), 82613);
    // The embedded \n is saved as \r\n, giving logText below.
    window.addLine(QStringLiteral("line one\nline two"), QColor(), true, 10, 0, 0, true, false);
    const QString logText = QStringLiteral("line one\r\nline two");
    const QString path = scratchDir() + QStringLiteral("/out.log");
    const QString readOnly = scratchDir() + QStringLiteral("/locked.log");
    ASSERT_TRUE(writeText(readOnly, QStringLiteral("locked")));
    // Owner and group may only read the file, so saving over it must fail.
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup));

    struct Case
    {
        const char *what;
        QString chosen;
        std::optional<QString> before;        //!< the file's content before; none: no file
        std::optional<PromptAnswer> answer;   //!< the answer to the overwrite question, none: not asked
        QString errorPart;                    //!< part of the error shown, empty: none
        QString after;                        //!< the file's content after
        bool written;
    };
    // Traced: a new path is written without a question; an existing path asks once and writes only
    // on Yes; a read-only file and a missing folder each show one error; an empty answer writes
    // nothing and asks nothing.
    const Case cases[] = {
        {"new file", path, std::nullopt, std::nullopt, QString(), logText, true},
        {"overwrite answered No", path, QStringLiteral("old"), PromptAnswer::No, QString(), QStringLiteral("old"), false},
        {"overwrite answered Yes", path, QStringLiteral("old"), PromptAnswer::Yes, QString(), logText, true},
        {"read-only file", readOnly, QStringLiteral("locked"), std::nullopt, QStringLiteral("read-only"),
         QStringLiteral("locked"), false},
        {"folder that does not exist", scratchDir() + QStringLiteral("/no/such/x.log"), std::nullopt, std::nullopt,
         QStringLiteral("does not exist"), QString(), false},
        {"cancelled", QString(), std::nullopt, std::nullopt, QString(), QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        prompts.clear();
        chooserRequests.clear();
        // Restores the target to the case's starting state; the read-only file and the missing
        // folder are never touched here.
        if (c.before && c.chosen == path)
            ASSERT_TRUE(writeText(path, *c.before));
        else if (c.chosen == path)
            QFile::remove(path);
        if (c.answer)
            prompts.addAnswer(*c.answer, QStringLiteral("already exists"));
        chooserAnswer = c.chosen;
        // saveTo returns the path written, or an empty string when nothing was written.
        const QString written = window.saveTo();
        ASSERT_EQ(chooserRequests.size(), 1);
        EXPECT_EQ(chooserRequests[0].kind, FileChooserRequest::Kind::Save);
        EXPECT_EQ(chooserRequests[0].title, QStringLiteral("Save To..."));
        EXPECT_EQ(chooserRequests[0].file, QStringLiteral("Setup.log"));
        EXPECT_EQ(chooserRequests[0].filters, QStringList{QStringLiteral("Log Files (*.log)")});
        EXPECT_EQ(written, c.written ? c.chosen : QString());
        QStringList questions;
        QStringList errors;
        for (const PromptRequest &request : prompts.asked())
            (request.buttons == PromptButtons::YesNo ? questions : errors) << request.text;
        EXPECT_EQ(questions.size(), c.answer ? 1 : 0) << questions.join(QLatin1Char('|')).toStdString();
        if (c.errorPart.isEmpty()) {
            EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
        } else {
            EXPECT_TRUE(errors.size() == 1 && errors[0].contains(c.errorPart))
                << errors.join(QLatin1Char('|')).toStdString();
        }
        // Contents are only checked when a file exists, either from before the case or because it
        // was written.
        if (!c.chosen.isEmpty() && (c.before || c.written)) {
            EXPECT_EQ(readText(c.chosen), c.after);
        }
    }
}

// Printing to a PDF file checks that a document was produced and that the printer's document name
// was cleared.
TEST_F(ReportWindowsTest, LogWindowPrintsItsTextWithoutADocumentTitle)
{
    EngineLogSettings settings;
    settings.title = QStringLiteral("Window title");
    TprogressF window(settings, *registry, baseKey);
    window.addLine(QStringLiteral("printed line"), QColor(), false, 10, 0, 0, true, false);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = scratchDir() + QStringLiteral("/log.pdf");
    printer.setOutputFileName(pdf);
    printer.setDocName(QStringLiteral("something"));
    window.printOn(printer);
    // The name set above is replaced with an empty one rather than the window title.
    EXPECT_EQ(printer.docName(), QString());
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The output starts with the PDF header, so something was actually printed.
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
}

TEST_F(ReportWindowsTest, ReportDialogCancelWritesNothing)
{
    // Rejecting after typing a name must leave the report table without any row, as this test adds
    // none itself.
    addGroup(QStringLiteral("Sales"), QStringLiteral("Sales reports"));
    TaddReportF dialog(ReportDialogRules::forAdd(session, data.ownSession, reports->ReportTbl, QStringLiteral("Sales")),
                       *registry, baseKey);
    dialog.show();
    dialog.nameEdit()->setText(QStringLiteral("Monthly"));
    dialog.reject();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(reports->ReportTbl.recordCount(), 0);
}

TEST_F(ReportWindowsTest, InstalledFactoryMakesLogWindows)
{
    // Installs a factory so EngineLog::create returns a log window using this registry and base
    // key.
    installProgressWindows(*registry, [] { return baseKey; });
    EngineLogSettings settings;
    settings.title = QStringLiteral("Stored Setup For 'x'");
    std::unique_ptr<EngineLog> log = EngineLog::create(settings);
    // The factory is cleared straight away so later tests do not get windows; the log already
    // created keeps working.
    EngineLog::setFactory({});
    auto *window = dynamic_cast<TprogressF *>(log.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), settings.title);
    // A log created without a position name is named generalLog.
    EXPECT_EQ(window->objectName(), QStringLiteral("generalLog"));
    window->addLine(QStringLiteral("x"), QColor(), false, 0, 0, 0, false, false);
    // A line added through the window is what the log interface reports as its text.
    EXPECT_EQ(log->text(), QStringLiteral("x"));
}

} // namespace
} // namespace qv::test

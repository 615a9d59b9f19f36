/*
 * Decides what the report dialog shows and writes, without a window. The three factory functions
 * fill the initial fields, the group list and which controls are enabled, using the caller's
 * report cursor and the user's rights. okClick() then checks the input, asks ensureGroup() for the
 * target group outside edit mode, and writes one report row through writeRow(). Length checks use
 * characterCount(), which counts a surrogate pair once. Store errors from either cursor become a
 * message, and any pending insert or edit on that cursor is cancelled first.
 */
#include "reportdialogrules.h"

#include "session/sessioncontext.h"
#include "store/filterexpression.h"
#include "store/storeerror.h"
#include "store/tablecursor.h"
#include "store/tableschema.h"

#include <QFileInfo>

#include <algorithm>

namespace qv {

namespace {
// Column names used on both the report and the report group table, so one name serves each cursor.
const QString groupField = QStringLiteral("Report Group");
const QString descriptionField = QStringLiteral("Description");
const QString disabledField = QStringLiteral("Disabled");
const QString fileField = QStringLiteral("Report File");
// The number a posted row gets; keepFirstOfTwins() compares it to tell its own group row from
// another.
const QString numberField = QStringLiteral("Validation #");

//! The failure of a store operation as the dialog shows it.
QString storeFailure(const QString &what, const StoreError &error)
{
    // E.g. "The report could not be saved: " followed by the store's text; the dialog puts "Error:
    // " in front through statusText().
    return what + QStringLiteral(": ") + error.message();
}
} // namespace

qsizetype ReportDialogRules::characterCount(const QString &text)
{
    // QString counts UTF-16 units, so each low surrogate is taken off once: "a" plus one emoji is
    // 3 units, one of them a low surrogate, giving 2 characters.
    return text.size() - std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLowSurrogate(); });
}

QString ReportDialogRules::leftCharacters(const QString &text, qsizetype limit)
{
    // Counts a character at each unit that is not a low surrogate, so a pair's second half never
    // starts a new character.
    qsizetype characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isLowSurrogate())
            continue;
        // The cut is made only when another character would start, so a pair stays whole: limit 1
        // on "a" plus an emoji stops at i=1 (count 1) and returns "a". A limit of 0 on a non-empty
        // text returns an empty text.
        if (characters == limit)
            return text.left(i);
        ++characters;
    }
    // A text of at most limit characters comes back whole.
    return text;
}

// Only references are kept, so the session context, store and report cursor must outlive the rules
// object.
ReportDialogRules::ReportDialogRules(Mode mode, const SessionContext &user, StoreSession &store, TableCursor &reports)
    : m_mode(mode), m_user(user), m_store(store), m_reports(reports)
{}

ReportDialogRules ReportDialogRules::forAdd(const SessionContext &user, StoreSession &store, TableCursor &reports,
                                            const QString &group)
{
    ReportDialogRules rules(Mode::Add, user, store, reports);
    rules.m_group = group;
    // One fixed entry: the private group shows its label, any other group its key. The list is
    // disabled, and chosenGroup() ignores it in this mode.
    rules.m_groups = {{user.isPrivateGroup(group) ? SessionContext::privateGroupLabel() : group, group}};
    rules.m_groupsEnabled = false;
    return rules;
}

ReportDialogRules ReportDialogRules::forEdit(const SessionContext &user, StoreSession &store, TableCursor &reports,
                                             const QString &group)
{
    ReportDialogRules rules(Mode::Edit, user, store, reports);
    rules.m_group = group;
    // The initial fields are read once from the row the cursor stands on; later moves of the
    // cursor don't change them.
    rules.m_initialName = reports.field(descriptionField).asString();
    rules.m_initialFile = reports.field(fileField).asString();
    rules.m_initialDisabled = reports.field(disabledField).asBoolean();
    rules.m_groups = {{user.isPrivateGroup(group) ? SessionContext::privateGroupLabel() : group, group}};
    rules.m_groupsEnabled = false;
    // Only users allowed to manage reports may change the file; okClick() then looks on disk for a
    // changed one.
    rules.m_fileEnabled = user.rights.manageReports;
    return rules;
}

ReportDialogRules ReportDialogRules::forSaveAs(const SessionContext &user, StoreSession &store,
                                               TableCursor &reports, const QString &reportFile,
                                               const QString &setupText)
{
    ReportDialogRules rules(Mode::SaveAs, user, store, reports);
    rules.m_setupText = setupText;
    rules.m_initialFile = reportFile;
    rules.m_fileEnabled = false;
    // Without a current row the name stays empty and no stamp is copied, so writeRow() leaves the
    // stamp unset.
    if (reports.hasRow()) {
        rules.m_initialName = reports.field(descriptionField).asString();
        rules.m_stamp = reports.field(QStringLiteral("File Time Stamp")).value();
    }
    // The private group is the first entry, which is why initialGroupIndex() of 0 selects it.
    rules.m_groups = {{SessionContext::privateGroupLabel(), user.privateGroupName()}};
    if (user.rights.manageReports) {
        TableCursor groups(store, InternalTables::reportGroup());
        groups.open();
        // Each group that isPrivateGroup() does not match is appended as its description and key,
        // in the order the cursor finds them.
        for (bool found = groups.findFirst(); found; found = groups.findNext()) {
            const QString key = groups.field(groupField).asString();
            if (!user.isPrivateGroup(key))
                rules.m_groups.append({groups.field(descriptionField).asString(), key});
        }
        rules.m_groupsEnabled = true;
    } else {
        // Without the right the report goes to the private group and is written enabled, whatever
        // the input holds.
        rules.m_groupsEnabled = false;
        rules.m_disabledEnabled = false;
        rules.m_initialDisabled = false;
    }
    return rules;
}

QString ReportDialogRules::caption() const
{
    // Save-as shares the add caption.
    return m_mode == Mode::Edit ? QStringLiteral("Edit Report") : QStringLiteral("Add Report");
}

QString ReportDialogRules::chosenGroup(const ReportDialogInput &input) const
{
    if (m_mode != Mode::SaveAs)
        return m_group;
    // An index outside the list, e.g. -1 for no selection, falls back to the private group instead
    // of failing.
    if (input.groupIndex < 0 || input.groupIndex >= m_groups.size())
        return m_user.privateGroupName();
    return m_groups[input.groupIndex].key;
}

QString ReportDialogRules::okClick(const ReportDialogInput &input)
{
    // Name and file are trimmed before any check, so blanks alone count as empty.
    const QString name = input.name.trimmed();
    const QString group = chosenGroup(input);
    if (name.isEmpty())
        return QStringLiteral("Description cannot be empty");
    if (characterCount(name) > descriptionLimit)
        return QStringLiteral("Description cannot be longer than %1 characters").arg(descriptionLimit);

    QString file = input.reportFile.trimmed();
    // A typed or shown no-file marker means no file; the marker is written back at the end.
    if (file == noFile())
        file.clear();
    if (characterCount(file) > reportFileLimit)
        return QStringLiteral("The report file name cannot be longer than %1 characters").arg(reportFileLimit);
    // A file the user chose must exist; what the row already held (or the open
    // report's own file) is kept as it is.
    const bool chosenNow = m_fileEnabled && file != m_initialFile;
    // An empty file passes here and is stored as the no-file marker.
    if (chosenNow && !file.isEmpty() && !QFileInfo(file).isFile())
        return QStringLiteral("The report file '%1' does not exist").arg(file);

    // Edit mode keeps the row's own group, so only a new row needs its group to exist. The group
    // is made before the report, so a failing group leaves no report behind.
    if (m_mode != Mode::Edit) {
        const QString message = ensureGroup(group);
        if (!message.isEmpty())
            return message;
    }
    // With the box disabled, the value read when the rules were made is written, not the input.
    const bool disabled = m_disabledEnabled ? input.disabled : m_initialDisabled;
    // If writeRow() fails, its insert or edit is cancelled, but a private group created just above
    // stays.
    return writeRow(name, file.isEmpty() ? noFile() : file, group, disabled);
}

namespace {
//! After \a groups posted a new row for \a group: removes it again when another
//! row of that group was written before it.
void keepFirstOfTwins(TableCursor &groups, const QString &group)
{
    // Nothing in the table keeps a key unique, so two sessions that found no
    // private group at the same moment both write one. Each then looks again:
    // the row written first stays, and a session whose row came later takes
    // its own back, so the group is listed once whatever the timing.
    const int mine = groups.field(numberField).asInteger();
    // The filter shows only rows of this key, so findFirst() lands on the first such row; if its
    // number differs from ours, another row came before.
    groups.setFilter(filterEquals(groupField, group));
    groups.setFiltered(true);
    const bool earlier = groups.findFirst() && groups.field(numberField).asInteger() != mine;
    // The filter is dropped before locating by number, so the own row is found by its number
    // alone.
    groups.setFiltered(false);
    // Only the own row is removed; with no earlier row, or with the own row already gone, the
    // table is left alone.
    if (earlier && groups.locate(numberField, mine))
        groups.remove();
}
} // namespace

QString ReportDialogRules::ensureGroup(const QString &group)
{
    TableCursor groups(m_store, InternalTables::reportGroup());
    try {
        groups.open();
        // An existing group, private or not, needs nothing more.
        if (groups.locate(groupField, group))
            return {};
        // Only the private group is created here; any other missing key is reported instead.
        if (group != m_user.privateGroupName())
            return QStringLiteral("the group '") + group + QStringLiteral("' is missing (deleted elsewhere?)");
        groups.insert();
        groups.field(groupField).setString(group);
        // A full name may be longer than the description leaves room for.
        const TableDef &table = InternalTables::reportGroup();
        // The cut is made at the column's declared size, and leftCharacters() keeps a surrogate
        // pair whole there.
        groups.field(descriptionField)
            .setString(leftCharacters(group + QStringLiteral(" - ") + m_user.fullName,
                                      table.fields[table.fieldIndex(descriptionField)].size));
        groups.field(disabledField).setBoolean(false);
        groups.post();
        // Runs after post(), when the cursor stands on the new row and its number is known.
        keepFirstOfTwins(groups, group);
    } catch (const StoreError &error) {
        // Only a pending insert is cancelled; a cursor that failed to open, or one already back in
        // browse, is left as it is.
        if (groups.isOpen() && groups.state() != TableCursor::State::Browse)
            groups.cancel();
        return storeFailure(QStringLiteral("The report group could not be written"), error);
    }
    return {};
}

QString ReportDialogRules::writeRow(const QString &name, const QString &file, const QString &group, bool disabled)
{
    try {
        // Edit changes only description, disabled and file; group, configuration, current flag and
        // stamp stay as stored.
        if (m_mode == Mode::Edit) {
            m_reports.edit();
        } else {
            m_reports.insert();
            m_reports.field(groupField).setString(group);
            if (m_mode == Mode::SaveAs) {
                // The setup is stored behind the marker, and the new row is marked current.
                m_reports.field(QStringLiteral("Configuration")).setString(configMarker() + m_setupText);
                m_reports.field(QStringLiteral("Current")).setBoolean(true);
                // A stamp read from a null field is skipped, so the new row's stamp stays empty.
                if (m_stamp.isValid() && !m_stamp.isNull())
                    m_reports.field(QStringLiteral("File Time Stamp")).setDateTime(m_stamp.toDateTime());
            } else {
                // Add mode starts a row with no setup, not current and with no stamp.
                m_reports.field(QStringLiteral("Configuration")).setString(QString());
                m_reports.field(QStringLiteral("Current")).setBoolean(false);
                m_reports.field(QStringLiteral("File Time Stamp")).clear();
            }
        }
        m_reports.field(descriptionField).setString(name);
        m_reports.field(disabledField).setBoolean(disabled);
        m_reports.field(fileField).setString(file);
        // All fields are set before this single post(), so a throw anywhere above leaves the
        // pending change to the catch below.
        m_reports.post();
    } catch (const StoreError &error) {
        // Cancelling restores the row as it was before okClick().
        if (m_reports.isOpen() && m_reports.state() != TableCursor::State::Browse)
            m_reports.cancel();
        return storeFailure(QStringLiteral("The report could not be saved"), error);
    }
    return {};
}

} // namespace qv

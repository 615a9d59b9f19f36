/*
 * Checks and writes one report group row for the add or edit window. okClick() checks the trimmed
 * input against the column limits. It then looks for a clash of key or description through a
 * lookup cursor of its own, and only then inserts or edits through the caller's group cursor. In
 * edit mode the key comes from the row read when the rules were made, never from the input, and
 * the cursor is moved back to that row before editing.
 */
#include "reportgrouprules.h"

#include "reportdialogrules.h"

#include "store/storeerror.h"
#include "store/tablecursor.h"
#include "store/tableschema.h"

namespace qv {

namespace {
const QString groupField = QStringLiteral("Report Group");
const QString descriptionField = QStringLiteral("Description");
const QString disabledField = QStringLiteral("Disabled");
} // namespace

ReportGroupRules::ReportGroupRules(Mode mode, StoreSession &store, TableCursor &groups)
    : m_mode(mode), m_store(store), m_groups(groups)
{
}

ReportGroupRules ReportGroupRules::forAdd(StoreSession &store, TableCursor &groups)
{
    return ReportGroupRules(Mode::Add, store, groups);
}

ReportGroupRules ReportGroupRules::forEdit(StoreSession &store, TableCursor &groups)
{
    ReportGroupRules rules(Mode::Edit, store, groups);
    // This key is the one okClick() writes to; the window's name field is ignored in edit mode.
    rules.m_initialName = groups.field(groupField).asString();
    rules.m_initialDescription = groups.field(descriptionField).asString();
    rules.m_initialDisabled = groups.field(disabledField).asBoolean();
    return rules;
}

QString ReportGroupRules::caption() const
{
    return m_mode == Mode::Add ? QStringLiteral("Add Report Group") : QStringLiteral("Edit Report Group");
}

QString ReportGroupRules::groupWithDescription(const QString &description) const
{
    // A fresh unfiltered cursor on each call, so any group's description is found; a null string
    // means none has it.
    TableCursor lookup(m_store, InternalTables::reportGroup());
    lookup.open();
    return lookup.locate(descriptionField, description) ? lookup.field(groupField).asString() : QString();
}

QString ReportGroupRules::okClick(const ReportGroupInput &input)
{
    // Edit mode keeps the original key whatever the name field holds.
    const QString name = m_mode == Mode::Add ? input.name.trimmed() : m_initialName;
    const QString description = input.description.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Group name cannot be empty");
    if (description.isEmpty())
        return QStringLiteral("Description cannot be empty");
    // The window's fields hold no more; a longer text could come only from elsewhere.
    if (ReportDialogRules::characterCount(name) > nameLimit)
        return QStringLiteral("Group name cannot be longer than %1 characters").arg(nameLimit);
    if (ReportDialogRules::characterCount(description) > descriptionLimit)
        return QStringLiteral("Description cannot be longer than %1 characters").arg(descriptionLimit);
    try {
        if (m_mode == Mode::Edit) {
            // An unchanged description skips the lookup, so changing only the disabled flag never
            // clashes with the group's own row.
            if (description != m_initialDescription) {
                const QString other = groupWithDescription(description);
                // Another group with the same description blocks; finding the group itself does
                // not.
                if (!other.isNull() && other != m_initialName)
                    return QStringLiteral("Some other group has the same description");
            }
        } else {
            TableCursor lookup(m_store, InternalTables::reportGroup());
            lookup.open();
            // The key is checked before the description, so a duplicate key is the message shown
            // when both clash.
            if (lookup.locate(groupField, name))
                return QStringLiteral("The group '%1' already exists").arg(name);
            if (!groupWithDescription(description).isNull())
                return QStringLiteral("Some other group has the same description");
        }
    } catch (const StoreError &error) {
        // A failed lookup returns the store's text alone, without the prefix the report dialog
        // adds.
        return error.message();
    }

    try {
        if (m_mode == Mode::Add) {
            m_groups.insert();
            m_groups.field(groupField).setString(name);
        } else {
            // Back to the group's own row: the cursor may have moved meanwhile.
            const bool filtered = m_groups.isFiltered();
            // The caller's filter may hide the row, so it is switched off for the lookup and
            // restored whether or not the row is found.
            m_groups.setFiltered(false);
            const bool found = m_groups.locate(groupField, m_initialName);
            m_groups.setFiltered(filtered);
            if (!found)
                return QStringLiteral("The group '%1' is missing (deleted elsewhere?)").arg(m_initialName);
            m_groups.edit();
        }
        m_groups.field(descriptionField).setString(description);
        m_groups.field(disabledField).setBoolean(input.disabled);
        m_groups.post();
    } catch (const StoreError &error) {
        // Only a pending edit or insert is cancelled; a cursor in browse is left untouched.
        if (m_groups.state() == TableCursor::State::Edit || m_groups.state() == TableCursor::State::Insert)
            m_groups.cancel();
        return error.message();
    }
    return QString();
}

} // namespace qv

#include "linkpickerlist.h"

#include "store/tablecursor.h"

namespace qv {

LinkPickerList::LinkPickerList(TableCursor &table, QString keyField, QString textField)
    : m_table(table), m_keyField(std::move(keyField)), m_textField(std::move(textField))
{}

void LinkPickerList::load()
{
    m_entries.clear();
    m_chosen = false;
    if (!m_table.isOpen())
        m_table.open();
    for (bool found = m_table.findFirst(); found; found = m_table.findNext())
        m_entries.append({m_table.field(m_textField).asString(), m_table.field(m_keyField).value()});
    if (m_entries.isEmpty())
        m_entries.append({emptyText(), QVariant()});
}

bool LinkPickerList::choose(int index)
{
    if (index < 0 || index >= m_entries.size() || !m_entries[index].hasKey())
        return false;
    m_chosen = m_table.locate(m_keyField, m_entries[index].key);
    return m_chosen;
}

} // namespace qv

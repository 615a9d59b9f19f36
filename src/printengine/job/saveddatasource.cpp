/*
 * Serves a report's records from the rows saved with it instead of from its databases. open()
 * plans the joins over the tables the slots read, then builds every combination of saved rows in
 * memory as one flat array of row indices, one entry per join step. next() walks those
 * combinations in order and converts each slot's cell with sourceValue, so the values match those
 * of the database path. open() works once; next() opens on first use, and a cancel is seen only at
 * the next call.
 */
#include "printengine/job/saveddatasource.h"

#include "printengine/job/reportrunner.h"
#include "printengine/job/sourcevalue.h"

#include <QHash>

namespace qv::pe {

namespace {

//! The key under which linked values match: equal keys for values a
//! database finds equal (1 and 1.0, a date and its text), none for a null.
std::optional<QString> matchKey(const FormulaValue &v)
{
    // A null has no key, so a row whose linked field is null matches nothing, on either side of a
    // link.
    if (v.isNull())
        return std::nullopt;
    if (v.kind() == ValueKind::String)
        return QLatin1Char('s') + v.text();
    // Any value that is not a String keys by toNumber() with 17 significant digits, so 1 and 1.0
    // both give "n1". The 's' and 'n' prefixes keep a text apart from a number with the same
    // digits.
    return QLatin1Char('n') + QString::number(v.toNumber(), 'g', 17);
}

} // namespace

SavedDataSource::SavedDataSource(const ReportDefinition &report, std::vector<SourceField> fields, std::vector<ValueKind> kinds)
    : m_report(report)
    , m_slots(std::move(fields))
    , m_kinds(slotKinds(m_report, m_slots, std::move(kinds)))
{
}

const QVariant &SavedDataSource::cell(size_t combination, size_t step, int field) const
{
    static const QVariant null;
    // Combinations are stored flat: step s of combination c sits at c * steps + s. With 3 steps,
    // the second table's row of combination 2 is at index 7.
    const int row = m_combinations[combination * m_steps.size() + step];
    // -1 marks a table that an outer link left without a match; all its fields read as null.
    if (row < 0)
        return null;
    const QList<QVariant> &values = m_rows[step]->at(row);
    // A saved row shorter than the table's field list gives null for the fields it lacks.
    return field < values.size() ? values.at(field) : null;
}

bool SavedDataSource::open()
{
    // A second call repeats the first call's outcome without joining again.
    if (m_opened)
        return m_errorCode == 0;
    m_opened = true;
    const auto fail = [this](int code, const QString &text) {
        m_errorCode = code;
        m_error = text;
        return false;
    };
    QList<int> used;
    for (const SourceField &s : m_slots)
        if (s.table >= 0 && s.table < m_report.tables.size())
            used << s.table;
    QString error;
    int code = 0;
    // The predicate accepts every table, so links may pass through any table of the report.
    std::optional<std::vector<JoinStep>> steps = planJoins(m_report, used, [](int) { return true; }, &error, &code);
    if (!steps)
        return fail(code, error);
    m_steps = std::move(*steps);
    // No table is read, so there are no combinations; m_count stays 0 and next() gives no records.
    if (m_steps.empty())
        return true;

    for (const JoinStep &step : m_steps) {
        const ReportTable &table = m_report.tables[step.table];
        const SavedTableData *saved = nullptr;
        // Names compare by nameKey. When several saved entries match, the last one wins.
        for (const SavedTableData &d : m_report.savedData)
            if (nameKey(d.table) == nameKey(table.name))
                saved = &d;
        if (!saved)
            return fail(RunValueError, QStringLiteral("table \"%1\": the report's saved data has no rows of it").arg(table.name));
        m_rows.push_back(&saved->rows);
    }
    const auto stepOf = [this](int table) {
        for (size_t i = 0; i < m_steps.size(); ++i)
            if (m_steps[i].table == table)
                return int(i);
        return -1;
    };
    const auto kindOf = [this](const SourceField &f) { return fieldValueKind(m_report.tables[f.table].fields[f.field].type); };

    // The first table's rows, then each further table's matches through a hash of its linked fields.
    const size_t width = m_steps.size();
    std::vector<int> current;
    // Seed: one combination per row of the first table, with that row in place 0 and -1 in the
    // places of the steps not yet joined.
    for (int r = 0; r < m_rows[0]->size(); ++r) {
        current.push_back(r);
        current.resize(current.size() + width - 1, -1);
    }
    for (size_t s = 1; s < width; ++s) {
        const JoinStep &step = m_steps[s];
        // Indexes this step's rows by the joined key of their linked fields. A row with any null
        // linked field stays out of the index, so it matches nothing.
        QHash<QString, QList<int>> index;
        for (int r = 0; r < m_rows[s]->size(); ++r) {
            QString key;
            bool usable = true;
            for (const auto &[before, here] : step.on) {
                const QList<QVariant> &row = m_rows[s]->at(r);
                const std::optional<QString> k =
                    matchKey(sourceValue(kindOf(here), here.field < row.size() ? row.at(here.field) : QVariant()));
                usable = usable && k.has_value();
                if (k)
                    key += *k + QChar(0);
            }
            if (usable)
                index[key] << r;
        }
        std::vector<int> joined;
        const size_t count = current.size() / width;
        for (size_t c = 0; c < count; ++c) {
            // Copies the combination's first s entries, appends the new row (or -1), then pads -1
            // for the later steps, so each combination stays exactly width long.
            const auto addRow = [&](int row) {
                joined.insert(joined.end(), current.begin() + qsizetype(c * width), current.begin() + qsizetype(c * width + s));
                joined.push_back(row);
                joined.resize(joined.size() + width - s - 1, -1);
            };
            // A step with no links is a cross join: every row of its table goes with each
            // combination.
            if (step.on.empty()) {
                for (int r = 0; r < m_rows[s]->size(); ++r)
                    addRow(r);
                continue;
            }
            QString key;
            bool usable = true;
            for (const auto &[before, here] : step.on) {
                const int beforeStep = stepOf(before.table);
                const int row = current[c * width + size_t(beforeStep)];
                QVariant value;
                if (row >= 0 && before.field < m_rows[size_t(beforeStep)]->at(row).size())
                    value = m_rows[size_t(beforeStep)]->at(row).at(before.field);
                const std::optional<QString> k = matchKey(sourceValue(kindOf(before), value));
                usable = usable && k.has_value();
                if (k)
                    key += *k + QChar(0);
            }
            // A key made unusable by a null finds nothing, even when another row has the same
            // partial key.
            const auto found = usable ? index.constFind(key) : index.constEnd();
            if (found != index.constEnd()) {
                for (const int r : *found)
                    addRow(r);
            } else if (step.outer) {
                addRow(-1);
            }
        }
        current = std::move(joined);
    }
    m_combinations = std::move(current);
    // For example, 2 orders joined on an inner link to 3 lines each give 6 combinations.
    m_count = m_combinations.size() / width;
    // A slot that names no table keeps -1 and reads as a null of its kind.
    m_slotStep.assign(m_slots.size(), -1);
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].table >= 0)
            m_slotStep[i] = stepOf(m_slots[i].table);
    return true;
}

bool SavedDataSource::next(std::vector<FormulaValue> &values)
{
    // Cancel is checked only between records, because the join itself runs inside open().
    if (isCancelled()) {
        m_error = QStringLiteral("cancelled");
        return false;
    }
    if (!m_opened && !open())
        return false;
    // A failed open leaves m_errorCode set, so every later call returns false.
    if (m_errorCode != 0 || m_next >= m_count)
        return false;
    if (values.size() != m_slots.size())
        values.resize(m_slots.size());
    for (size_t i = 0; i < m_slots.size(); ++i)
        values[i] = m_slotStep[i] >= 0 ? sourceValue(m_kinds[i], cell(m_next, size_t(m_slotStep[i]), m_slots[i].field))
                                      : FormulaValue::null(m_kinds[i]);
    ++m_next;
    return true;
}

} // namespace qv::pe

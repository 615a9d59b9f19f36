/*
 * Builds a fixed report definition and a fake evaluation context for formula tests. FakeContext
 * reads a field through the program's field slots: it rebuilds the slot's "Table.Field" name and
 * looks it up, ignoring case, among the values the test set. A field that was not set gives a null
 * of the slot's kind. Summaries are looked up the same way, by a key joining function, field,
 * group field and condition with '|'. Page, record and clock values are public fields the test may
 * overwrite. A program must be given before field() or summary() is called, since both index into
 * it.
 */
#pragma once

#include "printengine/formula/evaluationcontext.h"
#include "printengine/formula/formulaprogram.h"
#include "support/testsupport.h"

#include <QHash>

#include <map>

namespace qv::pe::test {

//! A small report for formula tests: Orders (Order Date, Amount, Order ID,
//! Ship Via, Paid, Shipped At, Ship Time), Customer (Name, Region), the
//! formula GroupBy1 and a number parameter "Min Amount" of 100.
inline ReportDefinition formulaReport()
{
    ReportDefinition r;
    ReportTable orders;
    orders.name = QStringLiteral("Orders");
    orders.fields = {{QStringLiteral("Order Date"), FieldType::Date, {}},   {QStringLiteral("Amount"), FieldType::Currency, {}},
                     {QStringLiteral("Order ID"), FieldType::Number, {}},   {QStringLiteral("Ship Via"), FieldType::String, {}},
                     {QStringLiteral("Paid"), FieldType::Boolean, {}},      {QStringLiteral("Shipped At"), FieldType::DateTime, {}},
                     {QStringLiteral("Ship Time"), FieldType::Time, {}}};
    ReportTable customer;
    customer.name = QStringLiteral("Customer");
    customer.fields = {{QStringLiteral("Name"), FieldType::String, {}}, {QStringLiteral("Region"), FieldType::String, {}}};
    r.tables = {orders, customer};
    r.formulas = {{QStringLiteral("GroupBy1"), QStringLiteral("{Customer.Region}")}};
    ReportParameter p;
    p.name = QStringLiteral("Min Amount");
    p.type = ReportParameter::ValueType::Number;
    p.defaultValue = QVariant(100.0);
    r.parameters = {p};
    return r;
}

//! An evaluation context whose record, summaries, pages and clock the test sets.
class FakeContext : public EvaluationContext
{
public:
    // The program may be left null here, but field() and summary() dereference it, so setProgram
    // must come first in that case.
    explicit FakeContext(const FormulaProgram *program = nullptr) : m_program(program) {}
    void setProgram(const FormulaProgram *program) { m_program = program; }
    //! Sets a field by "Table.Field"; fields the program does not read are ignored.
    void set(const QString &field, const FormulaValue &v) { m_byName[field.toLower()] = v; }
    void clear() { m_byName.clear(); }

    const FormulaValue &field(int slot) const override
    {
        static const FormulaValue none;
        const FieldUse &use = m_program->fields()[size_t(slot)];
        // The key is lowercased just as set() lowercases it, so "Orders.Amount" and
        // "orders.amount" name the same value.
        auto it = m_byName.find((use.table + QLatin1Char('.') + use.field).toLower());
        if (it == m_byName.end()) {
            // The null is kept in a member so the returned reference outlives this call. std::map
            // nodes do not move on insert, so a reference handed out for one slot stays valid
            // while other slots are filled.
            m_nulls[slot] = FormulaValue::null(use.kind);
            return m_nulls[slot];
        }
        // A later set() for the same field changes the value this reference points to.
        return it->second;
    }
    FormulaValue summary(int id) const override
    {
        // The id indexes the program's summary list. The key built below must match the test's
        // entries exactly, in case and in spacing; a miss gives a null of the summary's kind.
        const SummaryUse &s = m_program->summaries()[size_t(id)];
        return summaries.value(s.functionName + QLatin1Char('|') + s.field + QLatin1Char('|') + s.groupField
                                   + QLatin1Char('|') + s.condition,
                               FormulaValue::null(s.type.kind));
    }
    int pageNumber() const override { return page; }
    int totalPageCount() const override { return pages; }
    int recordNumber() const override { return record; }
    QDateTime currentDateTime() const override { return now; }

    QHash<QString, FormulaValue> summaries; //!< "Sum|{Orders.Amount}|{@GroupBy1}|Monthly"
    // Defaults a test can read back: page 3 of 7, record 42.
    int page = 3, pages = 7, record = 42;
    QDateTime now = QDateTime(QDate(2024, 3, 5), QTime(13, 4, 0));

private:
    const FormulaProgram *m_program;
    std::map<QString, FormulaValue> m_byName;
    // Mutable because field() is const yet must store the nulls it hands out by reference.
    mutable std::map<int, FormulaValue> m_nulls;
};

} // namespace qv::pe::test

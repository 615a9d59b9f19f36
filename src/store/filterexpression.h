#pragma once

#include <QString>
#include <QVariantList>

namespace qv {

struct TableDef;

//! A row filter of a table cursor, written in the filter language and compiled
//! to an SQL condition with '?' placeholders and the values bound to them.
//!
//! The language:
//!   - fields in square brackets, matched without regard to case: [User Name]
//!   - comparisons  [field] OP value  with OP one of = <> < > <= >=
//!   - values: 'quoted text' ('' inside stands for one quote, ** for one star),
//!     integers (optionally negative), TRUE and FALSE
//!   - a single * ending a quoted text makes = and <> a prefix match:
//!     [Report Group] <> 'prv12*' keeps the rows whose group does not start with "prv12"
//!   - a Boolean field on its own is a condition: [Disabled], NOT [Disabled]
//!   - AND, OR, NOT in any case, and parentheses; NOT binds tighter than AND,
//!     AND tighter than OR
//!   - empty or blank text keeps every row
//! Dates are written 'YYYY-MM-DD', time stamps 'YYYY-MM-DD hh:mm:ss' (or with a
//! T between date and time, and optionally .zzz milliseconds).
//!
//! A filter that does not parse, names an unknown field or compares a field
//! with a value of the wrong kind throws StoreError(FilterSyntax) naming the
//! filter and the 1-based position of the fault.
class FilterExpression
{
public:
    //! Keeps every row.
    FilterExpression();

    //! Parses \a text against the fields of \a table; throws StoreError.
    static FilterExpression parse(const QString &text, const TableDef &table);

    //! True when it keeps every row.
    bool isEmpty() const { return m_sql.isEmpty(); }
    //! The text it was parsed from.
    QString text() const { return m_text; }
    //! An SQL condition over the table's columns with '?' placeholders, "1=1"
    //! when empty. Column names are in double quotes ("User Name"); the same
    //! text works on SQLite and PostgreSQL.
    QString sql() const;
    //! The values of the placeholders in order: QString for text, int for
    //! numbers, bool for Booleans, QDate and QDateTime for dates and time stamps.
    QVariantList bindValues() const { return m_values; }

private:
    QString m_text;
    QString m_sql;
    QVariantList m_values;
};

//! \a value as a quoted text that reads back as exactly \a value and never as a
//! prefix match: quotes and stars doubled, wrapped in single quotes.
QString filterQuote(const QString &value);

//! "[field] = 'value'" with the value quoted by filterQuote.
QString filterEquals(const QString &field, const QString &value);

} // namespace qv

#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariant>

#include <memory>

namespace qv::pe {

//! The kinds of value a formula handles. None is the "no value" of a
//! statement such as a declaration without a value; it is never stored.
enum class ValueKind : quint8 { None, Number, Currency, Boolean, String, Date, Time, DateTime };

//! A formula's static type: a kind, as a single value, an array or a range.
struct FormulaType
{
    ValueKind kind = ValueKind::None;
    bool array = false;
    bool range = false;

    bool isScalar() const { return !array && !range && kind != ValueKind::None; }
    bool isNumeric() const { return !array && !range && (kind == ValueKind::Number || kind == ValueKind::Currency); }
    bool operator==(const FormulaType &) const = default;
    //! "number", "string array", "date range"...
    QString name() const;
    static FormulaType scalar(ValueKind kind) { return FormulaType{kind, false, false}; }
};

//! The English name of a kind ("number", "date-time"...).
QString kindName(ValueKind kind);

//! A value in a formula: small and cheap to copy for numbers, booleans, dates
//! and times (no allocation); strings are implicitly shared QStrings; arrays
//! and ranges share their element list.
//!
//! Dates are held as Julian day numbers, times as seconds after midnight and
//! date-times as Julian day * 86400 + seconds, so that comparing and ordering
//! them is comparing numbers. A null value (a database null or the null date
//! Date(0,0,0)) keeps its kind.
class FormulaValue
{
public:
    FormulaValue() = default;
    static FormulaValue number(double v) { return FormulaValue(ValueKind::Number, v); }
    static FormulaValue currency(double v) { return FormulaValue(ValueKind::Currency, v); }
    static FormulaValue boolean(bool v) { return FormulaValue(ValueKind::Boolean, v ? 1.0 : 0.0); }
    static FormulaValue string(const QString &s)
    {
        FormulaValue v(ValueKind::String, 0);
        v.m_text = s;
        return v;
    }
    static FormulaValue date(const QDate &d);
    //! The calendar of formulas: the Julian days of 1 January of the year 1
    //! and of 31 December 9999. Date arithmetic, DateAdd, Date and DateTime
    //! refuse what falls outside it.
    static constexpr qint64 firstDay = 1721426;
    static constexpr qint64 lastDay = 5373484;
    static bool inCalendar(double julianDay) { return julianDay >= double(firstDay) && julianDay < double(lastDay + 1); }
    static FormulaValue dateFromDay(qint64 julianDay) { return FormulaValue(ValueKind::Date, double(julianDay)); }
    static FormulaValue time(const QTime &t);
    static FormulaValue timeFromSeconds(double s) { return FormulaValue(ValueKind::Time, s); }
    static FormulaValue dateTime(const QDateTime &dt);
    static FormulaValue dateTimeFromSeconds(double s) { return FormulaValue(ValueKind::DateTime, s); }
    static FormulaValue null(ValueKind kind)
    {
        FormulaValue v(kind, 0);
        v.m_null = true;
        return v;
    }
    static FormulaValue array(ValueKind kind, QList<FormulaValue> items);
    static FormulaValue range(const FormulaValue &low, const FormulaValue &high);
    //! The default value a declared variable starts with: 0, "", FALSE, the
    //! null date or time, an empty array.
    static FormulaValue initial(FormulaType type);
    //! A database value of a field of \a kind; a null QVariant gives null.
    static FormulaValue fromVariant(ValueKind kind, const QVariant &v);

    ValueKind kind() const { return m_kind; }
    FormulaType type() const { return FormulaType{m_kind, m_array, m_range}; }
    bool isNull() const { return m_null; }
    bool isArray() const { return m_array; }
    bool isRange() const { return m_range; }

    double toNumber() const { return m_number; }
    bool toBool() const { return !m_null && m_number != 0; }
    const QString &text() const { return m_text; }
    QDate toDate() const;
    QTime toTime() const;
    QDateTime toDateTime() const;
    //! The elements of an array, or low and high of a range.
    const QList<FormulaValue> &items() const;
    //! The value as a QVariant (double, bool, QString, QDate, QTime,
    //! QDateTime, or a QVariantList for an array); null gives a null QVariant.
    QVariant toVariant() const;
    //! A readable form for messages and tests: 12.5, "text", Date(2000,7,1),
    //! [1, 2], 1 to 5, null.
    QString display() const;

    bool operator==(const FormulaValue &other) const;

private:
    FormulaValue(ValueKind kind, double n) : m_kind(kind), m_number(n) {}

    ValueKind m_kind = ValueKind::None;
    bool m_null = false;
    bool m_array = false;
    bool m_range = false;
    double m_number = 0;
    QString m_text;
    std::shared_ptr<const QList<FormulaValue>> m_items;
};

//! Orders two scalar values of comparable kinds (numbers with currency, dates
//! with date-times): <0, 0 or >0. Strings compare by their UTF-16 code units,
//! case-sensitively. Neither may be null.
int compareValues(const FormulaValue &a, const FormulaValue &b);

} // namespace qv::pe

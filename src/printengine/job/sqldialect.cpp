/*
 * Maps a Qt SQL driver name to a dialect, and builds that dialect's SQL for the first day of a
 * date group and for summary aggregates. Each builder returns an empty string for anything the
 * dialect cannot express; callers take that as a refusal to group in the database.
 */
#include "printengine/job/sqldialect.h"

namespace qv::pe {

SqlDialect sqlDialect(const QString &driverName)
{
    // Driver names must match exactly, so only these two drivers get database grouping.
    if (driverName == QLatin1String("QSQLITE"))
        return SqlDialect::Sqlite;
    if (driverName == QLatin1String("QPSQL"))
        return SqlDialect::Postgres;
    return SqlDialect::Other;
}

QString dateGroupStart(SqlDialect dialect, int condition, const QString &column)
{
    // A condition out of range gives an empty string, whatever the dialect.
    if (condition < 0 || condition >= dateConditionCount)
        return {};
    const QString &c = column;
    if (dialect == SqlDialect::Sqlite) {
        // date() with modifiers; a null column gives a null modifier and so a null day.
        switch (condition) {
        case 0: return QStringLiteral("date(%1)").arg(c);
        // strftime('%w') is 0 on Sunday, so subtracting it reaches the week's Sunday. A Wednesday,
        // with %w 3, goes back 3 days.
        case 1: return QStringLiteral("date(%1, '-' || strftime('%w', %1) || ' days')").arg(c);
        // julianday + 0.5 cut to an integer is the date's Julian day number; (number + 1) % 14 is
        // how far the date lies into its two-week group. For 7 January 2024 that is 0, so the date
        // stays; for 10 January it is 3.
        case 2: return QStringLiteral("date(%1, '-' || ((CAST(julianday(%1) + 0.5 AS INTEGER) + 1) % 14) || ' days')").arg(c);
        case 3:
            // From the 16th on, +15 days moves the month's 1st to its 16th: the 20th gives the
            // 16th, and the 3rd gives the 1st.
            return QStringLiteral("date(%1, 'start of month', CASE WHEN CAST(strftime('%d', %1) AS INTEGER) >= 16"
                                  " THEN '+15 days' ELSE '+0 days' END)")
                .arg(c);
        case 4: return QStringLiteral("date(%1, 'start of month')").arg(c);
        case 5:
            // Goes back (month - 1) % 3 months from the month's first day. May (5) goes back 1
            // month, to 1 April.
            return QStringLiteral("date(%1, 'start of month', '-' || ((CAST(strftime('%m', %1) AS INTEGER) - 1) % 3) || ' months')")
                .arg(c);
        case 6:
            // The same with 6: October (10) goes back (10 - 1) % 6 = 3 months, to 1 July.
            return QStringLiteral("date(%1, 'start of month', '-' || ((CAST(strftime('%m', %1) AS INTEGER) - 1) % 6) || ' months')")
                .arg(c);
        case 7: return QStringLiteral("date(%1, 'start of year')").arg(c);
        }
    }
    if (dialect == SqlDialect::Postgres) {
        // On a timestamp without time zone, so no session time zone shifts a day.
        const QString ts = QStringLiteral("CAST(%1 AS timestamp)").arg(c);
        switch (condition) {
        case 0: return QStringLiteral("CAST(%1 AS date)").arg(c);
        // EXTRACT(DOW) is 0 on Sunday, as in SQLite. Subtracting an integer from a date gives a
        // date.
        case 1: return QStringLiteral("(CAST(%1 AS date) - CAST(EXTRACT(DOW FROM %2) AS integer))").arg(c, ts);
        // to_char with 'J' gives the Julian day number, the same number the SQLite branch
        // computes, so both dialects start their two-week groups on the same Sundays.
        case 2: return QStringLiteral("(CAST(%1 AS date) - ((CAST(to_char(%2, 'J') AS integer) + 1) % 14))").arg(c, ts);
        case 3:
            return QStringLiteral("(CAST(date_trunc('month', %1) AS date) + CASE WHEN EXTRACT(DAY FROM %1) >= 16 THEN 15 ELSE 0 END)")
                .arg(ts);
        case 4: return QStringLiteral("CAST(date_trunc('month', %1) AS date)").arg(ts);
        case 5: return QStringLiteral("CAST(date_trunc('quarter', %1) AS date)").arg(ts);
        case 6:
            // make_date builds the day directly: 1 January for months 1..6 and 1 July for months
            // 7..12.
            return QStringLiteral("make_date(CAST(EXTRACT(YEAR FROM %1) AS integer), CASE WHEN EXTRACT(MONTH FROM %1) >= 7"
                                  " THEN 7 ELSE 1 END, 1)")
                .arg(ts);
        case 7: return QStringLiteral("CAST(date_trunc('year', %1) AS date)").arg(ts);
        }
    }
    return {};
}

QString summaryAggregate(SqlDialect dialect, SummaryFunction function, const QString &argument)
{
    // Other gets no aggregate at all, so even sum and count are refused.
    if (dialect == SqlDialect::Other)
        return {};
    const char *name = nullptr;
    switch (function) {
    case SummaryFunction::Sum: name = "sum"; break;
    case SummaryFunction::Count: name = "count"; break;
    case SummaryFunction::DistinctCount: return QStringLiteral("count(DISTINCT %1)").arg(argument);
    case SummaryFunction::Average: name = "avg"; break;
    case SummaryFunction::Minimum: name = "min"; break;
    case SummaryFunction::Maximum: name = "max"; break;
    // The variance and deviation functions get a name only for PostgreSQL. For SQLite the name
    // stays null and the result is empty.
    case SummaryFunction::Variance: name = dialect == SqlDialect::Postgres ? "var_samp" : nullptr; break;
    case SummaryFunction::PopulationVariance: name = dialect == SqlDialect::Postgres ? "var_pop" : nullptr; break;
    case SummaryFunction::StdDev: name = dialect == SqlDialect::Postgres ? "stddev_samp" : nullptr; break;
    case SummaryFunction::PopulationStdDev: name = dialect == SqlDialect::Postgres ? "stddev_pop" : nullptr; break;
    }
    if (!name)
        return {};
    return QString::fromLatin1(name) + QLatin1Char('(') + argument + QLatin1Char(')');
}

} // namespace qv::pe

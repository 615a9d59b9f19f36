#pragma once

#include "printengine/model/reportdefinition.h"

#include <QString>

namespace qv::pe {

//! The SQL a database needs for grouping and summing in the database.
enum class SqlDialect { Other, Sqlite, Postgres };

//! The dialect of a Qt SQL driver ("QSQLITE", "QPSQL"; any other is Other).
SqlDialect sqlDialect(const QString &driverName);

//! The number of date group conditions: Daily 0, Weekly, BiWeekly,
//! SemiMonthly, Monthly, Quarterly, SemiAnnually, Annually 7.
constexpr int dateConditionCount = 8;

//! The SQL expression giving the first day of the group that the date in
//! \a column falls in under the date condition \a condition (0..7); null for
//! a null date. SQLite gives the day as a "yyyy-MM-dd" text (its date columns
//! hold such texts; a time of day after the date is ignored), PostgreSQL as
//! a date (the column may be a date or a timestamp). Empty for Other or a
//! condition out of range.
//!
//! The groups: Daily the day; Weekly the week from Sunday to Saturday;
//! BiWeekly two such weeks, the one starting on a Sunday whose Julian day
//! number + 1 is a multiple of 14 (so 7 January 2024 starts one, and every
//! 14th day before and after); SemiMonthly the 1st to the 15th and the 16th
//! to the month's end; Monthly, Quarterly (from January, April, July,
//! October), SemiAnnually (from January and July) and Annually from the
//! first of their first month.
QString dateGroupStart(SqlDialect dialect, int condition, const QString &column);

//! The SQL aggregate computing \a function over \a argument: "sum(x)",
//! "count(x)", "count(DISTINCT x)", "avg(x)", "min(x)", "max(x)"; the variance
//! kinds only where the database has them (PostgreSQL var_samp, var_pop,
//! stddev_samp, stddev_pop; SQLite has none). Empty when the database cannot
//! compute it. Like the summaries, they leave nulls out.
QString summaryAggregate(SqlDialect dialect, SummaryFunction function, const QString &argument);

} // namespace qv::pe

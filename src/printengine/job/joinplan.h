#pragma once

#include "printengine/job/recordsource.h"
#include "printengine/model/reportdefinition.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qv::pe {

//! One table of a join, in the order the tables are read.
struct JoinStep
{
    int table = -1;     //!< the report's table
    bool outer = false; //!< LEFT OUTER: the rows before it are kept when it has no match
    //! The fields that must be equal: a field of a table before this one, and
    //! a field of this table. Empty: the first table, or one no link leads
    //! to (every combination of rows).
    std::vector<std::pair<SourceField, SourceField>> on;
};

//! How the report's tables \a used are read together: these tables, and the
//! tables on the shortest link paths between them, starting from one that no
//! outer link leads to, each further table joined on its links to the tables
//! before it. Links are followed only between tables \a joinable accepts.
//! Without used tables the first table of the report is read (a report that
//! reads no field still has its records). Nothing, with \a error, when a
//! link names a field its table does not have (RunSchemaError), or when an
//! outer link would have to be read backwards (RunDatabaseError); \a code
//! tells which.
std::optional<std::vector<JoinStep>> planJoins(const ReportDefinition &report, QList<int> used,
                                               const std::function<bool(int table)> &joinable, QString *error, int *code);

} // namespace qv::pe

#pragma once

// Report files the print engine and engine tests write for themselves, so a
// delivered sample can change without breaking them.

#include <QString>

namespace qv::test {

//! A sales report: tables Customers and Orders of sales.sqlite beside it
//! (a file not made: nothing reads their rows), linked on CustomerId; seven formulas ("Quorvel Ini", GroupBy1, GroupBy2,
//! Net, "Date Range", "Title Header", "Date Header"); the record selection
//! {@Date Range}; groups Region on {@GroupBy1} and Period on {@GroupBy2}
//! (monthly); the detail sort on {Orders.OrderDate} descending; the date
//! parameter "From Date" (default 2024-01-01, two pick-list values); ten
//! sections (1000, 2000, 3000, 3001, 4000, 5001, 5000, 7000, 8000, 8025) and
//! one bar graph, "Sales chart", in section 8025.
QString salesReportText();
//! A customer list: one table Customers read by a query, the string
//! parameter Region (default North, four pick-list values, two with
//! descriptions), a detail sort on {Customers.Name} and sections 2000, 4000
//! and 7000. Without \a iniFormula it has no "Quorvel Ini" formula.
QString customerReportText(bool iniFormula = true);

//! The reports above written once per test process into the scratch folder.
QString salesReport();
QString customerReport();

//! Writes \a text as the file \a name into a folder of its own under the
//! scratch folder and answers its path.
QString writeReport(const QString &name, const QString &text);

} // namespace qv::test

/*
 * Builds two report definitions as YAML-style text and writes them into the scratch folder for
 * tests. salesReportText and customerReportText only return text. writeReport puts a text into a
 * fresh numbered subfolder and returns its path, or an empty string when the write fails.
 * salesReport and customerReport each call writeReport once through a function-local static, so
 * every later call in the same process returns the same path and never rewrites the file.
 */
#include "reportfixture.h"

#include "support/testsupport.h"

#include <QDir>

namespace qv::test {

// The text is a raw string literal, so the quotes, braces and backslash-free formula bodies reach
// the report exactly as typed; only the closing )rpt" delimiter ends it.
QString salesReportText()
{
    // The "Quorvel Ini" formula holds an INI-style block inside a YAML block scalar (text: |), so
    // its lines must stay indented deeper than the name key to belong to that formula.
    return QStringLiteral(R"rpt(format: 1
title: Sales by Region
description: Order amounts per region and month.

tables:
  - name: Customers
    file: sales.sqlite
    table: customers
    fields:
      - {name: CustomerId, type: number}
      - {name: Name, type: string}
      - {name: City, type: string}
      - {name: Region, type: string}
      - {name: ShopId, type: number}
  - name: Orders
    file: sales.sqlite
    table: orders
    logon: {database: sales}
    fields:
      - {name: OrderId, type: number}
      - {name: CustomerId, type: number}
      - {name: OrderDate, type: date}
      - {name: Amount, type: currency}
      - {name: Paid, type: boolean}

links:
  - {from: Orders.CustomerId, to: Customers.CustomerId, join: inner}

formulas:
  - name: Quorvel Ini
    text: |
      [Report]
      GroupAccessList=1,2
      GraphAccessList=1
      SelectReportDates=1
      DetailSortFormula=[Detail Sort]
      [Headers]
      Header1={@Title Header}
      Header2={@Date Header}
      [Group 1]
      Name=Region
      [Group 2]
      Name=Period
      [Detail Sort]
      {Orders.OrderDate} // Order date
      {Customers.Name} // Customer
  - name: GroupBy1
    text: "{Customers.Region}"
  - name: GroupBy2
    text: "{Orders.OrderDate}"
  - name: Net
    text: |
      // amount without tax
      {Orders.Amount} / 1.2
  - name: Date Range
    text: "{Orders.OrderDate} >= {?From Date}"
  - name: Title Header
    text: '"Sales by Region"'
  - name: Date Header
    text: '"Orders from " & ToText({?From Date}, "yyyy-MM-dd")'

recordSelection: "{@Date Range}"
groupSelection: ""

groups:
  - {name: Region, field: "{@GroupBy1}", direction: ascending, keepTogether: true, repeatHeader: true}
  - {name: Period, field: "{@GroupBy2}", condition: 4, direction: ascending}

sort:
  - {field: "{Orders.OrderDate}", direction: descending}

parameters:
  - name: From Date
    prompt: Orders from which date?
    type: date
    default: 2024-01-01
    values:
      - {value: 2024-01-01, description: Start of 2024}
      - {value: 2024-07-01, description: Mid year}
    pickList: {sort: alphaAscending}

sections:
  - code: 1000
    objects:
      - {type: text, name: Title, x: 0, y: 0, width: 400, height: 24, text: Sales by Region}
      - {type: formula, formula: Date Header, x: 0, y: 26, width: 400, height: 14}
  - code: 2000
    objects:
      - {type: text, x: 0, y: 0, width: 100, height: 14, text: Date}
  - code: 3000
    objects:
      - {type: field, field: Customers.Region, x: 0, y: 0, width: 200, height: 14}
  - code: 3001
    objects:
      - {type: field, field: Orders.OrderDate, format: MMMM yyyy, x: 10, y: 0, width: 200, height: 14}
  - code: 4000
    objects:
      - {type: field, field: Orders.OrderDate, format: yyyy-MM-dd, x: 0, y: 0, width: 100, height: 14}
      - {type: field, field: Orders.Amount, format: "#,##0.00", x: 320, y: 0, width: 100, height: 14, align: right}
  - code: 5001
    objects:
      - {type: summary, function: sum, field: Orders.Amount, group: 1, x: 320, y: 0, width: 100, height: 14}
  - code: 5000
    objects:
      - {type: summary, function: sum, field: Orders.Amount, group: 0, x: 320, y: 0, width: 100, height: 14}
  - code: 7000
    objects:
      - {type: special, special: pageNOfM, x: 220, y: 0, width: 100, height: 14, align: center}
  - code: 8000
    objects:
      - {type: summary, function: sum, field: Orders.Amount, x: 320, y: 0, width: 100, height: 14}
  - code: 8025
    name: Region graph
    objects:
      - type: graph
        name: Sales chart
        x: 0
        y: 0
        width: 500
        height: 300
        graph:
          type: bar
          subtype: 0
          on: "{Customers.Region}"
          values: ["Sum({Orders.Amount}, {Customers.Region})"]
          options: {showLegend: true, legendPosition: 3, dataPoints: 2, dataValueFormat: 4}
          axes:
            groupGridLines: none
            y: {gridLines: major, autoRange: true, numberFormat: 3}
          texts: {title: Sales by Region, yAxisTitle: Amount}
          fonts:
            title: {face: Sans, size: 14, bold: true}
)rpt");
}

// %1 stands at the very start of a line inside formulas, so whatever is inserted must bring its
// own two-space list indent and end with a newline; an empty replacement leaves "Region Filter" as
// the first formula.
QString customerReportText(bool iniFormula)
{
    // Begins with the "  - name:" list item and ends with a newline after its last line, which is
    // exactly the shape the %1 slot below needs.
    const QString ini = QStringLiteral(R"rpt(  - name: Quorvel Ini
    text: |
      [Report]
      GroupAccessList=None
      GraphAccessList=None
      SelectReportDates=0
      UseSavedData=Never
      DetailSortFormula=[Detail Sort]
      [Headers]
      Header1={@Title Header}
      [Detail Sort]
      {Customers.Name} // Name
      {Customers.CustomerId} // Customer number
)rpt");
    // arg replaces only %1, and no other percent-number sequence appears in the text, so nothing
    // else in the report is substituted.
    return QStringLiteral(R"rpt(format: 1
title: Customer List

tables:
  - name: Customers
    file: sales.sqlite
    query: |
      SELECT customer_id, name, region
      FROM customers
    fields:
      - {name: CustomerId, type: number}
      - {name: Name, type: string}
      - {name: Region, type: string}

formulas:
%1  - name: Region Filter
    text: "{Customers.Region} = {?Region}"
  - name: Title Header
    text: '"Customers of the region " & {?Region}'

recordSelection: "{@Region Filter}"

sort:
  - {field: "{Customers.Name}"}

parameters:
  - name: Region
    prompt: Which region?
    type: string
    default: North
    values:
      - {value: North, description: Northern offices}
      - {value: South, description: Southern offices}
      - East
      - West
    pickList: {showDescriptionsOnly: false, sort: alphaAscending}

sections:
  - code: 2000
    objects:
      - {type: text, x: 0, y: 0, width: 300, height: 18, text: Customers}
  - code: 4000
    objects:
      - {type: field, field: Customers.Name, x: 0, y: 0, width: 200, height: 14}
  - code: 7000
    objects:
      - {type: special, special: pageNumber, x: 0, y: 0, width: 60, height: 14}
)rpt").arg(iniFormula ? ini : QString());
}

// The static serial gives each call its own folder, so two reports with the same name never
// overwrite each other: the first call writes into reports-1, the second into reports-2.
QString writeReport(const QString &name, const QString &text)
{
    static int serial = 0;
    const QString folder = scratchDir() + QStringLiteral("/reports-%1").arg(++serial);
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    // The result of mkpath is not checked separately; a folder that could not be made makes
    // writeText fail, and then the caller gets an empty QString instead of a path.
    return writeText(path, text) ? path : QString();
}

QString salesReport()
{
    // A function-local static is initialised once, and C++11 makes that initialisation
    // thread-safe, so the file is written on the first call only; later calls return the path even
    // if the file was changed since.
    static const QString path = writeReport(QStringLiteral("sales.rpt"), salesReportText());
    return path;
}

QString customerReport()
{
    // customerReportText runs with its default argument (true), so this file includes the "Quorvel
    // Ini" formula.
    static const QString path = writeReport(QStringLiteral("customers.rpt"), customerReportText());
    return path;
}

} // namespace qv::test

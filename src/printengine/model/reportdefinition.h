#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>

namespace qv::pe {

//! The type of a table field or of a parameter value.
enum class FieldType { String, Number, Currency, Boolean, Date, Time, DateTime, Memo };

//! Where a table's rows come from: an SQLite file or a Qt SQL connection.
struct TableLocation
{
    enum class Kind { SqliteFile, Connection };
    Kind kind = Kind::SqliteFile;
    QString file;      //!< SQLite: absolute path (a relative path in the file is resolved against the report's folder)
    QString driver;    //!< Connection: Qt SQL driver name, e.g. "QPSQL"
    QString host;
    int port = -1;     //!< -1: the driver's default
    QString database;
    QString user;
    QString options;   //!< Qt SQL connect options
    QString table;     //!< the table's name in the database; empty when `query` is set
    QString query;     //!< an SQL query giving the rows (CR LF line ends); empty when `table` is set

    //! The location as one text: the file path, or "DRIVER://user@host:port/database".
    QString text() const;
};

struct TableField
{
    QString name;
    FieldType type = FieldType::String;
    //! The database column the field reads, as the file's `column:` gives it;
    //! empty: the column whose name matches the field's name compared by
    //! columnKey (OrderId reads order_id).
    QString column;

    //! Whether \a columnName is the column this field reads: with `column:`
    //! given, the same name without regard to case; else the same columnKey.
    bool readsColumn(const QString &columnName) const;
};

//! Logon information of a table (server, database, user, password).
struct TableLogon
{
    QString server;
    QString database;
    QString user;
    QString password;
};

//! Session information of a table (user, password).
struct TableSession
{
    QString user;
    QString password;
};

struct ReportTable
{
    QString name;          //!< the name formulas use: {Name.Field}
    TableLocation location;
    TableLogon logon;
    TableSession session;
    QList<TableField> fields;

    //! Index of the named field (case-insensitive), or -1.
    int fieldIndex(const QString &field) const;
};

struct TableLink
{
    enum class Join { Inner, LeftOuter };
    QString fromTable, fromField, toTable, toField;
    Join join = Join::Inner;
};

//! A named formula; its text is data only here, with CR LF line ends.
struct ReportFormula
{
    QString name;
    QString text;
};

//! The name a formula reference "{@Name}" names, as written between "{@" and
//! "}"; nothing when \a text is not a formula reference.
std::optional<QString> formulaReferenceName(const QString &text);
//! A formula's name given as "Name", "@Name" or "{@Name}", without the
//! spaces around it or around the name: "Name".
QString formulaName(const QString &name);

//! Sort and order directions: 1 ascending, 0 descending.
enum class SortDirection { Descending = 0, Ascending = 1 };

//! A group's options.
struct ReportGroup
{
    enum class Order { None = 0, Sort = 1, TopN = 2, BottomN = 3 };
    QString name;
    QString field;             //!< what the group is on: "{Table.Field}" or "{@Formula}"
    int condition = 0;         //!< 0..7: date groups daily..annually, yes/no groups as string..next is no
    SortDirection direction = SortDirection::Ascending;
    bool repeatHeader = true;
    bool keepTogether = true;
    Order order = Order::None;
    QString orderBy;           //!< summary text that orders the groups (sort, top N, bottom N)
    int topN = 40;
    bool discardOthers = false;
    bool hierarchical = false;
    QString instanceField, parentField;
    int indent = 0;
};

//! A detail or group sort field: the field text and its direction.
struct SortField
{
    QString field;
    SortDirection direction = SortDirection::Ascending;
};

//! Section areas, numbered in print order. Area 6 is not used.
enum class Area {
    ReportHeader = 1,
    PageHeader = 2,
    GroupHeader = 3,
    Details = 4,
    GroupFooter = 5,
    PageFooter = 7,
    ReportFooter = 8,
};

//! Section code = area × 1000 + section in area × 25 + group number (from 0).
inline int sectionCode(Area area, int sectionNo, int groupNo = 0)
{
    return int(area) * 1000 + sectionNo * 25 + groupNo;
}
inline int areaOfCode(int code) { return code / 1000; }
inline int sectionNoOfCode(int code) { return (code / 25) % 40; }
inline int groupNoOfCode(int code) { return code % 25; }
//! Whether \a code fits the scheme for a report with \a groupCount groups.
bool isValidSectionCode(int code, int groupCount);

struct Rect
{
    double x = 0, y = 0, width = 0, height = 0; //!< points (1/72 inch) from the section's top left
};

enum class SpecialField { PageNumber, TotalPages, PageNOfM, PrintDate, PrintTime, RecordNumber, GroupNumber, ReportTitle };
enum class SummaryFunction {
    Sum = 1, Count, DistinctCount, Average, Minimum, Maximum, Variance, PopulationVariance, StdDev, PopulationStdDev
};

struct GraphFont
{
    QString face;       //!< at most 63 characters
    int pitch = 0;
    int charset = 0;
    int pointSize = 10;
    int colour = 0;     //!< 0xBBGGRR as a decimal number
    int weight = 400;   //!< 700 bold
    int twips = 0;
    bool italic = false, underline = false, strikeOut = false;

    bool operator==(const GraphFont &) const = default;
};

//! One value axis (Y, Y2 or series) of a graph.
struct GraphAxis
{
    int gridLines = 0;        //!< 0 none, 1 minor, 2 major, 3 both; -1 (set by a run) the default
    double min = 0, max = 100;
    int numberFormat = 0;     //!< 0..7; -1 (set by a run) the default
    bool autoRange = true;
    bool manualDivision = false;
    int divisions = 10;       //!< 0 or fewer (set by a run) divide automatically
    bool autoScale = true;

    //! Whether the axis is divided into `divisions` parts rather than automatically.
    bool dividesManually() const { return manualDivision && divisions > 0; }

    bool operator==(const GraphAxis &) const = default;
};

//! The subtype codes of a graph type, in table order (the first is the
//! type's default); empty for a code that is not a graph type.
QList<int> graphSubtypes(int type);

struct ReportGraph
{
    QString name;
    int type = 0;             //!< 0 bar, 1 line, 2 area, 3 pie, 4 doughnut, 5 3D riser, 6 3D surface, 345 XY scatter, 8 radar, 9 bubble, 10 stock
    int subtype = 0;          //!< e.g. 0 bar side by side, 32 multiple pie, 72 XY scatter with label
    //! The thirteen options in record order: colour (0 colour, 1 black and white), show legend,
    //! legend position, pie size, detached pie slice, bar size, vertical bars, marker size,
    //! marker shape, data points, data value number format, viewing angle, legend layout.
    std::array<int, 13> options{0, 1, 0, 32, 0, 2, 1, 2, 1, 0, 0, 1, 0};
    int groupGridLines = 0;   //!< the group (X) axis
    GraphAxis y, y2, series;
    //! Text types 0 title, 1 subtitle, 2 footnote, 3 series title, 4 groups title, 5 X, 6 Y, 7 Z axis title.
    std::array<QString, 8> texts;
    //! Font types 0 title, 1 subtitle, 2 footnote, 3 groups title, 4 data title, 5 legend, 6 group labels, 7 data labels.
    std::array<GraphFont, 8> fonts;
    QString on;               //!< what the graph's groups are: a field or formula reference
    QStringList values;       //!< what it shows: summary texts
    int sectionCode = 0;      //!< the section it sits in
    int position = 0;         //!< its place among the graphs of that section, from 0
};

//! The font of a report object, a section or the report. On an object or a
//! section an empty face, a size of 0 and an unset bold or italic take the
//! section's, else the report's (effectiveFont()).
struct ObjectFont
{
    QString face;
    double pointSize = 0;
    std::optional<bool> bold, italic;

    bool operator==(const ObjectFont &) const = default;
};

//! The report's default font when the file gives none.
inline constexpr const char *defaultFontFace = "DejaVu Sans";
inline constexpr double defaultFontSize = 9;

//! The paper a report is laid out on, in points (1/72 inch).
struct PageSetup
{
    enum class Orientation { Portrait, Landscape };
    //! The paper's name as the file gives it ("A4", "Letter"), empty when it
    //! gives a width and height; width and height are the portrait sides.
    QString size = QStringLiteral("A4");
    double width = 595, height = 842;
    Orientation orientation = Orientation::Portrait;
    double marginTop = 36, marginBottom = 36, marginLeft = 36, marginRight = 36;

    //! The page's sides as laid out: portrait sides swapped in landscape.
    double pageWidth() const { return orientation == Orientation::Landscape ? height : width; }
    double pageHeight() const { return orientation == Orientation::Landscape ? width : height; }

    bool operator==(const PageSetup &) const = default;
};

struct ReportObject
{
    enum class Kind { Text, Field, Formula, Summary, Special, Graph };
    enum class Align { Left, Center, Right };
    Kind kind = Kind::Text;
    QString name;
    Rect rect;
    Align align = Align::Left;
    QString format;                   //!< display format of values (e.g. "#,##0.00", "yyyy-MM-dd")
    QString text;                     //!< Text
    QString table, field;             //!< Field, Summary over a field
    QString formula;                  //!< Formula, Summary over a formula
    SummaryFunction function = SummaryFunction::Sum; //!< Summary
    int group = -1;                   //!< Summary: group number, -1 for the whole report
    SpecialField special = SpecialField::PageNumber; //!< Special
    int graph = -1;                   //!< Graph: index in ReportDefinition::graphs
    ObjectFont font;                  //!< unset parts: the section's, else the report's
};

struct ReportSection
{
    int code = 0;
    QString name;            //!< display name ("Group Header #1 a" when none given)
    bool visible = true;
    bool showArea = true;    //!< on an area's first section: the area's flag
    bool newPageBefore = false, newPageAfter = false, keepTogether = false, suppressBlank = false;
    double height = 0;       //!< points
    QList<ReportObject> objects;
    QList<int> graphs;       //!< indexes in ReportDefinition::graphs, in their order in the section
    ObjectFont font;         //!< unset parts: the report's

    Area area() const { return Area(areaOfCode(code)); }
    int sectionNo() const { return sectionNoOfCode(code); }
    int groupNo() const { return groupNoOfCode(code); }
};

//! A typed parameter value with its description.
struct ParameterValue
{
    QVariant value;          //!< double, bool, QDate, QTime, QDateTime or QString by the value type
    QString description;
};

//! A current range of a parameter. A missing bound is an open end.
struct ParameterRange
{
    std::optional<QVariant> start, end;
    bool includeStart = true, includeEnd = true;
};

struct ReportParameter
{
    //! Value types as the parameter records number them.
    enum class ValueType { Number = 0, Currency = 1, Boolean = 2, Date = 3, String = 4, DateTime = 5, Time = 6 };
    //! 1 discrete only; any other kind takes ranges.
    enum class ValueKind { Range = 0, Discrete = 1, DiscreteAndRange = 2 };
    enum class PickListSort { None = 0, AlphaAscending = 1, AlphaDescending = 2, NumericAscending = 3, NumericDescending = 4 };

    QString name;
    QString prompt;          //!< at most 255 characters
    QString reportName;      //!< empty for the main report
    ValueType type = ValueType::String;
    ValueKind kind = ValueKind::Discrete;
    std::optional<QVariant> defaultValue;
    std::optional<QVariant> currentValue;  //!< the file's "current" value (also the first of currentValues)
    QList<QVariant> currentValues;         //!< discrete current values, typed as defaultValue
    QList<ParameterRange> currentRanges;
    QList<ParameterValue> defaults; //!< the pick-list values with their descriptions
    bool needsCurrentValue = true;
    bool limited = false;
    double minimum = 0, maximum = 0;
    QString editMask;
    bool hidden = false;
    bool allowsNull = false;
    bool allowsEditing = true;
    bool allowsMultiple = false;
    bool partOfGroup = false;
    int groupNumber = 0;
    bool mutuallyExclusiveGroup = false;
    bool showDescriptionsOnly = false;
    PickListSort pickListSort = PickListSort::None;
    bool sortOnDescriptions = false;
};

//! Rows kept with the report for one table, in the table's field order.
struct SavedTableData
{
    QString table;
    QList<QList<QVariant>> rows;   //!< null QVariant for a null value
};

//! Everything a report file holds.
struct ReportDefinition
{
    QString fileName;        //!< absolute path of the file it was read from
    QString title;
    QString description;
    QList<ReportTable> tables;
    QList<TableLink> links;
    QList<ReportFormula> formulas;
    QString recordSelection; //!< CR LF line ends
    QString groupSelection;  //!< CR LF line ends
    QList<ReportGroup> groups;
    QList<SortField> sortFields;      //!< detail sort
    QList<SortField> groupSortFields; //!< summaries that order groups
    QList<ReportSection> sections;    //!< in print order, every area with at least one section
    QList<ReportParameter> parameters;
    QList<ReportGraph> graphs;        //!< numbered over the report, section by section
    QList<SavedTableData> savedData;
    PageSetup page;
    //! The report's default font: every part set (DejaVu Sans 9 pt, neither bold nor italic, by default).
    ObjectFont font{QLatin1String(defaultFontFace), defaultFontSize, false, false};

    int tableIndex(const QString &name) const;
    int formulaIndex(const QString &name) const;
    int parameterIndex(const QString &name) const;
    int sectionIndex(int code) const;
    const ReportFormula *formula(const QString &name) const;
    bool hasSavedData() const { return !savedData.isEmpty(); }
};

//! The font \a object of \a section prints with: its own parts, else the
//! section's, else the report's.
ObjectFont effectiveFont(const ReportDefinition &report, const ReportSection &section, const ReportObject &object);

//! The key under which two names are equal exactly when QString::compare
//! with Qt::CaseInsensitive finds them equal (the rule of tableIndex,
//! fieldIndex and the other lookups by name): each character folded on its
//! own, an unpaired surrogate kept as it is. For hashing names.
QString nameKey(const QString &name);

//! The key a field's name and a database column's name are compared by when
//! the field names no `column:`: the nameKey without underscores, so
//! "OrderId", "order_id" and "ORDER_ID" have the same key.
QString columnKey(const QString &name);

//! Default display name of a section ("Page Header", "Group Footer #2 b"...).
QString defaultSectionName(int code, int sectionsInArea);

} // namespace qv::pe

#pragma once

// The report's limits and names, in one place: the report loader, the
// engine's setters and `quorvelctl report inspect` all read them from here, so
// a value a report file may hold is a value the engine accepts and the other
// way round, and a name is written the same everywhere.

#include "printengine/model/reportdefinition.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>

namespace qv::pe {

//! A bound on a whole number or on the length of a text, with the phrase that
//! names it in messages: "top N takes whole numbers from 0 to 999", "a group
//! text holds at most 511 characters".
struct Limit
{
    enum class Kind { Number, Length };

    Kind kind = Kind::Number;
    const char *what = "";  //!< the subject of the phrase: "top N", "a group text"
    qint64 min = 0;
    qint64 max = 0;
    //! A value outside min..max that a run may set but a report file cannot
    //! hold (-1 "no choice" of a graph option); none for most limits.
    std::optional<qint64> runValue = std::nullopt;
    const char *runMeaning = ""; //!< what runValue (or a value below min) stands for: "no choice"
    //! Every value below min is one a run may set (0 or fewer divisions:
    //! automatic division), meaning runMeaning.
    bool runBelowMin = false;
    //! Where the range has gaps, the only values in it that are taken (the
    //! sizes of a pie: 0, 16, 32, 48, 64); empty for a range without gaps.
    std::span<const qint64> values = {};

    //! Whether a report file may hold \a value (a number, or a text's length).
    constexpr bool holds(qint64 value) const
    {
        if (value < min || value > max)
            return false;
        if (values.empty())
            return true;
        for (const qint64 v : values)
            if (v == value)
                return true;
        return false;
    }
    //! Whether a run may set \a value: what a file may hold, runValue, and
    //! with runBelowMin anything below min.
    constexpr bool holdsForRun(qint64 value) const
    {
        return holds(value) || (runValue && value == *runValue) || (runBelowMin && value < min);
    }

    //! "top N takes whole numbers from 0 to 999", "a group text holds at most 511 characters",
    //! "the graph option pieSize takes one of 0, 16, 32, 48, 64".
    QString phrase() const;
    //! The phrase with the run's own values where there are any:
    //! "... from 0 to 5, or -1 (no choice)", "... or 0 or fewer (automatic division)".
    QString runPhrase() const;
};

//! A name as report files write it, and the value it stands for.
template<typename T>
struct NamedValue
{
    T value;
    const char *name;
};

//! The names of an enum's values (or of numbered codes) as report files
//! write them, in the order the format lists them.
template<typename T, std::size_t N>
struct NameTable
{
    std::array<NamedValue<T>, N> entries;

    //! The name of \a value; empty when it has none.
    QString name(T value) const
    {
        for (const NamedValue<T> &e : entries)
            if (e.value == value)
                return QLatin1String(e.name);
        return {};
    }
    //! The value \a name stands for (names compare exactly, as files are read).
    std::optional<T> value(QStringView name) const
    {
        for (const NamedValue<T> &e : entries)
            if (name == QLatin1String(e.name))
                return e.value;
        return std::nullopt;
    }
    constexpr bool contains(T value) const
    {
        for (const NamedValue<T> &e : entries)
            if (e.value == value)
                return true;
        return false;
    }
    //! Every name in table order.
    QStringList names() const
    {
        QStringList list;
        for (const NamedValue<T> &e : entries)
            list << QLatin1String(e.name);
        return list;
    }
};

namespace limits {

constexpr qint64 noUpperBound = std::numeric_limits<int>::max();

// Groups.
inline constexpr int maxGroups = 25; //!< a section code holds the group number in 0..24
inline constexpr Limit groupText{Limit::Kind::Length, "a group text", 0, 511}; //!< field, orderBy, instanceField, parentField
inline constexpr Limit groupCondition{Limit::Kind::Number, "a group condition", 0, 7};
inline constexpr Limit topN{Limit::Kind::Number, "top N", 0, 999};
inline constexpr Limit groupIndent{Limit::Kind::Number, "a group indent", 0, 10000};

// Tables and parameters.
//! A run may leave the port to the driver (-1), as a file does by giving none.
inline constexpr Limit port{Limit::Kind::Number, "a port", 1, 65535, -1, "the driver's default"};
inline constexpr Limit prompt{Limit::Kind::Length, "a prompt", 0, 255};
inline constexpr Limit parameterGroup{Limit::Kind::Number, "a parameter group number", 0, 32767};

// Graphs.
inline constexpr Limit graphText{Limit::Kind::Length, "a graph text", 0, 2047};
//! A run writes -1 for an axis value left to the graph's default; divisions
//! of 0 or fewer (an invalid unit typed by a user reads 0) mean automatic
//! division, whatever the axis's manual flag says.
inline constexpr Limit gridLines{Limit::Kind::Number, "grid lines", 0, 3, -1, "no choice"};
inline constexpr Limit numberFormat{Limit::Kind::Number, "a number format", 0, 7, -1, "no choice"};
inline constexpr Limit divisions{Limit::Kind::Number, "divisions", 1, 1000000, std::nullopt, "automatic division", true};
inline constexpr Limit fontFace{Limit::Kind::Length, "a font face", 0, 63};
//! A run sets a record of zeros for a font left unset; a file gives a size or none.
inline constexpr Limit fontSize{Limit::Kind::Number, "a font size", 1, 1638, 0, "an unset font"};
inline constexpr Limit fontWeight{Limit::Kind::Number, "a font weight", 0, 1000};
inline constexpr Limit colour{Limit::Kind::Number, "a colour", 0, 0xFFFFFF};
inline constexpr Limit pitch{Limit::Kind::Number, "a pitch", 0, 255};
inline constexpr Limit charset{Limit::Kind::Number, "a character set", 0, 255};
inline constexpr Limit twips{Limit::Kind::Number, "twips", 0, noUpperBound};

//! The values of the graph options whose range has gaps, as the options
//! dialog lists them: pie sizes (64 minimum, 48 small, 32 medium, 16 large,
//! 0 maximum) and marker shapes (1 rectangle, 4 circle, 5 diamond, 8 triangle).
inline constexpr qint64 pieSizes[] = {0, 16, 32, 48, 64};
inline constexpr qint64 markerShapes[] = {1, 4, 5, 8};

//! The thirteen graph options in record order (GraphOptions, ReportGraph::options),
//! each with its key in report files. A run may also set -1, no choice made.
struct GraphOption
{
    const char *key;
    bool isBool; //!< written true or false in a file
    Limit limit;
};
inline constexpr std::array<GraphOption, 13> graphOptions{{
    {"blackAndWhite", true, {Limit::Kind::Number, "the graph option blackAndWhite", 0, 1, -1, "no choice"}},
    {"showLegend", true, {Limit::Kind::Number, "the graph option showLegend", 0, 1, -1, "no choice"}},
    {"legendPosition", false, {Limit::Kind::Number, "the graph option legendPosition", 0, 5, -1, "no choice"}},
    {"pieSize", false, {Limit::Kind::Number, "the graph option pieSize", 0, 64, -1, "no choice", false, pieSizes}},
    {"detachedSlice", false, {Limit::Kind::Number, "the graph option detachedSlice", 0, 2, -1, "no choice"}},
    {"barSize", false, {Limit::Kind::Number, "the graph option barSize", 0, 4, -1, "no choice"}},
    {"verticalBars", true, {Limit::Kind::Number, "the graph option verticalBars", 0, 1, -1, "no choice"}},
    {"markerSize", false, {Limit::Kind::Number, "the graph option markerSize", 0, 4, -1, "no choice"}},
    {"markerShape", false, {Limit::Kind::Number, "the graph option markerShape", 1, 8, -1, "no choice", false, markerShapes}},
    {"dataPoints", false, {Limit::Kind::Number, "the graph option dataPoints", 0, 2, -1, "no choice"}},
    {"dataValueFormat", false, {Limit::Kind::Number, "the graph option dataValueFormat", 0, 7, -1, "no choice"}},
    {"viewingAngle", false, {Limit::Kind::Number, "the graph option viewingAngle", 1, 16, -1, "no choice"}},
    {"legendLayout", false, {Limit::Kind::Number, "the graph option legendLayout", 0, 2, -1, "no choice"}},
}};

// Page setup and object fonts (points; a file may give fractions of a point).
//! From one inch to 200 inches a side.
inline constexpr Limit pageSide{Limit::Kind::Number, "a page side in points", 72, 14400};
inline constexpr Limit margin{Limit::Kind::Number, "a margin in points", 0, 7200};
inline constexpr Limit objectFontSize{Limit::Kind::Number, "an object font size in points", 1, 1638};

// Report files.
//! The largest report file read: far above any report written by hand (the
//! samples are a few kilobytes), yet small enough to hold in memory.
inline constexpr qint64 reportFileBytes = qint64(16) << 20;
//! Bytes of text a report file's YAML may expand to, each alias counted at
//! the size of what it refers to (plus YamlDocument::kNodeCost a node): a
//! file cannot make the loader walk more than this however it nests aliases.
inline constexpr qint64 expandedYaml = qint64(64) << 20;

} // namespace limits

namespace names {

inline constexpr NameTable<FieldType, 8> fieldType{{{
    {FieldType::String, "string"}, {FieldType::Number, "number"}, {FieldType::Currency, "currency"},
    {FieldType::Boolean, "boolean"}, {FieldType::Date, "date"}, {FieldType::Time, "time"},
    {FieldType::DateTime, "datetime"}, {FieldType::Memo, "memo"},
}}};

inline constexpr NameTable<SortDirection, 2> sortDirection{{{
    {SortDirection::Ascending, "ascending"}, {SortDirection::Descending, "descending"},
}}};

inline constexpr NameTable<TableLink::Join, 2> join{{{
    {TableLink::Join::Inner, "inner"}, {TableLink::Join::LeftOuter, "leftOuter"},
}}};

inline constexpr NameTable<ReportGroup::Order, 4> groupOrder{{{
    {ReportGroup::Order::None, "none"}, {ReportGroup::Order::Sort, "sort"},
    {ReportGroup::Order::TopN, "topN"}, {ReportGroup::Order::BottomN, "bottomN"},
}}};

inline constexpr NameTable<ReportParameter::ValueType, 7> parameterType{{{
    {ReportParameter::ValueType::Number, "number"}, {ReportParameter::ValueType::Currency, "currency"},
    {ReportParameter::ValueType::Boolean, "boolean"}, {ReportParameter::ValueType::Date, "date"},
    {ReportParameter::ValueType::String, "string"}, {ReportParameter::ValueType::DateTime, "datetime"},
    {ReportParameter::ValueType::Time, "time"},
}}};

inline constexpr NameTable<ReportParameter::ValueKind, 3> parameterKind{{{
    {ReportParameter::ValueKind::Discrete, "discrete"}, {ReportParameter::ValueKind::Range, "range"},
    {ReportParameter::ValueKind::DiscreteAndRange, "discreteAndRange"},
}}};

inline constexpr NameTable<ReportParameter::PickListSort, 5> pickListSort{{{
    {ReportParameter::PickListSort::None, "none"},
    {ReportParameter::PickListSort::AlphaAscending, "alphaAscending"},
    {ReportParameter::PickListSort::AlphaDescending, "alphaDescending"},
    {ReportParameter::PickListSort::NumericAscending, "numericAscending"},
    {ReportParameter::PickListSort::NumericDescending, "numericDescending"},
}}};

inline constexpr NameTable<ReportObject::Kind, 6> objectKind{{{
    {ReportObject::Kind::Text, "text"}, {ReportObject::Kind::Field, "field"},
    {ReportObject::Kind::Formula, "formula"}, {ReportObject::Kind::Summary, "summary"},
    {ReportObject::Kind::Special, "special"}, {ReportObject::Kind::Graph, "graph"},
}}};

inline constexpr NameTable<ReportObject::Align, 3> align{{{
    {ReportObject::Align::Left, "left"}, {ReportObject::Align::Center, "center"}, {ReportObject::Align::Right, "right"},
}}};

inline constexpr NameTable<SummaryFunction, 10> summaryFunction{{{
    {SummaryFunction::Sum, "sum"}, {SummaryFunction::Count, "count"},
    {SummaryFunction::DistinctCount, "distinctCount"}, {SummaryFunction::Average, "average"},
    {SummaryFunction::Minimum, "minimum"}, {SummaryFunction::Maximum, "maximum"},
    {SummaryFunction::Variance, "variance"}, {SummaryFunction::PopulationVariance, "populationVariance"},
    {SummaryFunction::StdDev, "stdDev"}, {SummaryFunction::PopulationStdDev, "populationStdDev"},
}}};

inline constexpr NameTable<SpecialField, 8> specialField{{{
    {SpecialField::PageNumber, "pageNumber"}, {SpecialField::TotalPages, "totalPages"},
    {SpecialField::PageNOfM, "pageNOfM"}, {SpecialField::PrintDate, "printDate"},
    {SpecialField::PrintTime, "printTime"}, {SpecialField::RecordNumber, "recordNumber"},
    {SpecialField::GroupNumber, "groupNumber"}, {SpecialField::ReportTitle, "reportTitle"},
}}};

//! Graph types by their codes (graphSubtypes() gives each type's subtypes).
inline constexpr NameTable<int, 11> graphType{{{
    {0, "bar"}, {1, "line"}, {2, "area"}, {3, "pie"}, {4, "doughnut"}, {5, "3dRiser"},
    {6, "3dSurface"}, {345, "xyScatter"}, {8, "radar"}, {9, "bubble"}, {10, "stock"},
}}};

//! Grid lines of a graph axis by their codes.
inline constexpr NameTable<int, 4> gridLines{{{{0, "none"}, {1, "minor"}, {2, "major"}, {3, "both"}}}};

//! The keys of a graph's texts and fonts, by text type and font type (0..7).
inline constexpr std::array<const char *, 8> graphTextKeys{
    "title", "subtitle", "footnote", "seriesTitle", "groupsTitle", "xAxisTitle", "yAxisTitle", "zAxisTitle"};
inline constexpr std::array<const char *, 8> graphFontKeys{
    "title", "subtitle", "footnote", "groupsTitle", "dataTitle", "legend", "groupLabels", "dataLabels"};

inline constexpr NameTable<PageSetup::Orientation, 2> orientation{{{
    {PageSetup::Orientation::Portrait, "portrait"}, {PageSetup::Orientation::Landscape, "landscape"},
}}};

//! A named paper size with its portrait sides in points.
struct PaperSize
{
    const char *name;
    double width, height;
};
inline constexpr std::array<PaperSize, 5> paperSizes{{
    {"A3", 842, 1191}, {"A4", 595, 842}, {"A5", 420, 595}, {"Letter", 612, 792}, {"Legal", 612, 1008},
}};

} // namespace names

} // namespace qv::pe

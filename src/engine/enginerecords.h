#pragma once

// The records in which the engine object keeps what a report contains and
// what its setup makes of it: sections, tables, parameters, groups, graphs.

#include "printengine/api/printengine.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

//! One section of the report.
struct sectionInfoT
{
    std::uint16_t code = 0;
    int area = 0;       //!< code / 1000
    int sectionNo = 0;  //!< (code / 25) mod 40: number within its area, 0 for the first
    int groupNo = 0;    //!< code mod 25: group of a group header or footer, else 0
    bool shown = false; //!< visible, and its area shown
    int graphCount = 0;

    //! The fields computed from \a sectionCode; shown and graphCount stay.
    void setCode(int sectionCode)
    {
        code = std::uint16_t(sectionCode);
        area = sectionCode / 1000;
        sectionNo = (sectionCode / 25) % 40;
        groupNo = sectionCode % 25;
    }
};

//! One table of the report, with the logon the setup gives it.
struct dbaseItemT
{
    std::uint16_t index = 0;
    int kind = 0; //!< 1 when read from the report
    bool setLogon = false, openSession = false, propagateLogon = false, propagateSession = false;
    QString location;    //!< where the report reads the table
    QString newLocation; //!< where to read it at run time; empty: unchanged
    QString server, database, userId;
    QString password;    //!< names a database password alias, never a password
    QString sessionUserId;
    QString sessionPassword; //!< names a database password alias
};

//! One parameter field.
struct paramInfoT
{
    static constexpr QChar itemSeparator = QChar(31);
    static constexpr QChar descriptionSeparator = QChar(30);

    bool active = false;
    int index = 0;
    int defaultCount = 0;
    int currentCount = 0;
    QString defaultList; //!< value text, char 30, description (or " "), items joined by char 31
    QString currentList; //!< chosen bounds, items joined by char 31
    pe::ParameterValueInfo valueInfo;
    pe::PickListOptions pickList;
    pe::ParameterFieldInfo fieldInfo;
    pe::TypedValue value;
};

//! One group of the report, as the setup uses it.
struct groupInfoT
{
    QString Name;
    QString GroupNameFormula;
    int groupNo = 0; //!< from 0
    QString ByListFormula, ByListFields, ByListNames, ByListNameFormulas;
    QString SortListFields, SortListNames;
    // Set by the run's group step, read by the macros.
    int byIndex = 0;       //!< chosen position in the "by" lists
    QString typeText;      //!< name of the chosen group type
    QString orderText;     //!< summary ordering the groups, "<none>" without order
    QString orderTypeText; //!< "None", "Sort", "TopN" or "BotN"
    pe::GroupOptions options;
};

//! One view configuration of [Run Options]: a name, whether it is offered,
//! and one visibility flag per report section, in section order.
struct viewConfigT
{
    QString name;
    bool enabled = false;
    std::vector<bool> flags; //!< one per section (TotalSections)
};

//! One item of [Record Restrictions] or [Initialization Code].
struct restrictionItemT
{
    QString name;
    QString code; //!< may hold line breaks (CR LF)
    bool checked = true;
};

//! One graph the setup makes accessible.
struct graphInfoT
{
    QString name;
    int graphNo = 0; //!< over the whole report, from 0
    pe::GraphTypeInfo type;
    std::array<QString, 8> texts;        //!< by graph text type 0..7
    std::array<pe::GraphFont, 8> fonts;  //!< by graph font type 0..7
    pe::GraphOptions options;
    pe::GraphAxisInfo axes;
};

} // namespace qv

#pragma once

// The sections and entries of a report's setup: which sections an
// initialization formula holds and in what order they are processed, and
// which keys each section has, whether an author may give them, whether the
// stored setup keeps them, and how their stored values read.

#include <QString>
#include <QStringView>

#include <span>

namespace qv::setup {

enum SectionId : int {
    ReportSection = 0,
    DateSelectionSection = 1,
    HeadersSection = 2,
    RunOptionsSection = 3,
    RecordRestrictionsSection = 4,
    InitializationCodeSection = 5,
    DatabaseSetupSection = 6,
    ParameterSetupSection = 7,
    AllGroupsSection = 128, //!< no section of its own: one "Group n" per active group
};

struct SectionDef
{
    const char *name; //!< "Report", "Date Selection", ...
    SectionId id;
    bool mandatory;   //!< the initialization formula must contain it
    bool runTime;     //!< the run options window reads and writes it too
};

//! The nine sections in processing order.
std::span<const SectionDef> sections();
const SectionDef *sectionById(int id);

//! How an entry's stored value reads.
enum class StoredValue {
    None,      //!< not stored as a value of its own (init-only, or not stored)
    Boolean,   //!< "1" or "0"
    Number,    //!< decimal integer
    Text,
    List,      //!< items joined by character 127
    CommaList, //!< items joined by ","
};

struct EntryDef
{
    const char *key;
    SectionId section;
    int id;        //!< shown in messages
    bool settable; //!< given in the initialization formula and checked by initialization
    bool stored;   //!< kept in the stored setup and read back from it
    bool initOnly; //!< used by initialization only: removed when written, skipped when read
    bool runTime;  //!< edited by the run options window
    StoredValue value;
};

//! The fifty-five entries in table order (the order every section's entries
//! are visited in). Header1 .. Header9 are nine entries.
std::span<const EntryDef> entries();
//! The entry of \a key in \a section (keys compare without regard to case).
const EntryDef *entry(SectionId section, QStringView key);

//! "Group " followed by \a groupNo + 1: the section of the group numbered
//! \a groupNo from 0.
QString groupSectionName(int groupNo);
//! A section name that is a group section: "Group " (any case) followed by a
//! digit from 1 to 9.
bool isGroupSectionName(QStringView name);
//! A section of an initialization formula that holds formula lines: neither
//! in the section table nor a group section ("All Groups" is one).
bool isFormulaSectionName(QStringView name);

//! The character that joins the items of a stored list.
inline constexpr QChar listSeparator = QChar(127);

} // namespace qv::setup

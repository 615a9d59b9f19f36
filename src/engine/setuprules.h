#pragma once

// The rules of each setup section: how initialization checks what the
// report's author wrote (init), how the engine's values are written into the
// stored setup (write), and how a stored setup is read back (read). All work
// on engine.setupDoc and log through the engine; print engine failures inside
// a rule are caught there and logged (TcrwEngine::logEngineError).

#include <QString>
#include <QStringView>

#include <functional>
#include <limits>
#include <optional>

namespace qv {

class TcrwEngine;
struct groupInfoT;

namespace setup {

struct EntryDef;

//! The capacity every setup value and key list is read with: whole. A value
//! the writers wrote is read back as it was written, however long, and an
//! author's value is judged as the author wrote it, never cut.
inline constexpr int wholeValue = std::numeric_limits<int>::max();
//! A stored setup is text anyone may edit: the arrays, records and flags a
//! reader makes from one of its counts stay within this many.
inline constexpr int maxStoredCount = 4096;

// [Report], [Date Selection], [Headers] and the group sections ("Group n").
// Initialization rules: reportrules.cpp. Writers and readers: reportsections.cpp.
void initReport(TcrwEngine &engine);
void initDateSelection(TcrwEngine &engine);
void initHeaders(TcrwEngine &engine);
void initGroups(TcrwEngine &engine);
void writeReport(TcrwEngine &engine);
void writeDateSelection(TcrwEngine &engine);
void writeHeaders(TcrwEngine &engine);
void writeGroups(TcrwEngine &engine);
void readReport(TcrwEngine &engine);
void readDateSelection(TcrwEngine &engine);
void readHeaders(TcrwEngine &engine);
void readGroups(TcrwEngine &engine);

// [Run Options], [Record Restrictions], [Initialization Code], [Database
// Setup], [Parameter Setup]: datasections.cpp. The init rules of the last two
// read the report's tables and parameters instead of the formula.
void initRunOptions(TcrwEngine &engine);
void initRestrictions(TcrwEngine &engine);
void initInitCode(TcrwEngine &engine);
void initDatabaseSetup(TcrwEngine &engine);
void initParameterSetup(TcrwEngine &engine);
void writeRunOptions(TcrwEngine &engine);
void writeRestrictions(TcrwEngine &engine);
void writeInitCode(TcrwEngine &engine);
void writeDatabaseSetup(TcrwEngine &engine);
void writeParameterSetup(TcrwEngine &engine);
void readRunOptions(TcrwEngine &engine);
void readRestrictions(TcrwEngine &engine);
void readInitCode(TcrwEngine &engine);
void readDatabaseSetup(TcrwEngine &engine);
void readParameterSetup(TcrwEngine &engine);

// The generic rules (initprocessing.cpp) that the writers and readers of
// [Report], [Date Selection], [Headers] and the group sections build on.
//! Writes every stored entry of \a sectionId in table order into the section
//! \a sectionName of setupDoc (made when missing): booleans "1"/"0", numbers
//! in decimal, texts as they are; init-only entries and empty texts delete
//! their key. \a group gives the values of a group section. \a value, when
//! set, gives an entry's text itself (a stored form of its own) instead.
void writeEntries(TcrwEngine &engine, int sectionId, const QString &sectionName, const groupInfoT *group,
                  const std::function<std::optional<QString>(const EntryDef &)> &value = {});
//! Reads every stored, not init-only entry of \a sectionId in table order
//! from \a sectionName with logValue (\a capacity) into the engine (or
//! \a group): booleans true only for "1", numbers like atol. A missing value
//! logs "\r\nUnknown [section] section entry identifier [#=id]" as an error
//! unless \a allowMissing says it may be missing. \a take, when set, takes an
//! entry's text itself and answers true (a stored form of its own).
void readEntries(TcrwEngine &engine, int sectionId, const QString &sectionName, groupInfoT *group, int capacity,
                 const std::function<bool(const EntryDef &)> &allowMissing = {},
                 const std::function<bool(const EntryDef &, const QString &)> &take = {});
//! A stored number read as atol reads it: leading blanks, a sign, the digits
//! up to the first other character; 0 without digits. Saturated at the
//! bounds of an int.
long readNumber(QStringView text);

} // namespace setup
} // namespace qv

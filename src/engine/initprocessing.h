#pragma once

#include "engine/inifile.h"
#include "engine/setupprocessing.h"

#include <QStringView>

#include <optional>

namespace qv {

//! The program's setup processing: initialization of a report from its
//! "Quorvel Ini" formula and reading a stored setup back, by the section and
//! entry tables and the rules of each section.
class IniProcessing final : public SetupProcessing
{
public:
    std::optional<iniFile> formulaSections(QStringView formulaText) override;
    bool processInit(TcrwEngine &engine) override;
    bool loadStoredSetup(TcrwEngine &engine) override;

    //! Installs one IniProcessing as the program's processing.
    static void install();
};

namespace setup {

//! The rules of one section of the section table.
struct SectionRules
{
    void (*init)(TcrwEngine &);
    void (*write)(TcrwEngine &);
    void (*read)(TcrwEngine &);
};

//! The rules of the section \a id; nothing for an id without rules.
const SectionRules *sectionRules(int id);

//! A section of a previous stored setup that a new one keeps: its name holds
//! "Defaults" (exact case) or is, in any case, the name of a run-time section.
bool isCarriedOverSection(QStringView name);

} // namespace setup

//! The formula sections of an initialization formula's text: the raw lines of
//! each section that is not a setup section, in a document that starts as
//! "; <empty>"; nothing when no formula section has lines.
std::optional<iniFile> extractFormulaSections(QStringView formulaText);

} // namespace qv

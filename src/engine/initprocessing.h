#pragma once

#include "engine/inifile.h"
#include "engine/setupprocessing.h"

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

//! The formula sections of an initialization formula's text: the raw lines of
//! each section that is not a setup section, in a document that starts as
//! "; <empty>"; nothing when no formula section has lines.
std::optional<iniFile> extractFormulaSections(QStringView formulaText);

} // namespace qv

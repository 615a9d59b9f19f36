#pragma once

#include "engine/inifile.h"

#include <QStringView>

#include <optional>

namespace qv {

class TcrwEngine;

//! What the engine object does with a report's setup: initialization from the
//! report's own "Quorvel Ini" formula and reading a stored setup. The engine's
//! constructors call it; the setup rules implement it and install themselves
//! as the program's processing.
class SetupProcessing
{
public:
    virtual ~SetupProcessing();

    //! The raw lines of the initialization formula's own sections; nothing
    //! when it has none with lines.
    virtual std::optional<iniFile> formulaSections(QStringView formulaText) = 0;
    //! Initializes engine.setupDoc from the report, with the engine's print job
    //! open; answers the engine's ok. Print engine failures are raised.
    virtual bool processInit(TcrwEngine &engine) = 0;
    //! Reads the stored setup engine.setupDoc into the engine; answers its ok.
    virtual bool loadStoredSetup(TcrwEngine &engine) = 0;

    //! The program's processing.
    static SetupProcessing &instance();
    //! Installs the program's processing (not owned); nullptr restores the default,
    //! which cannot read setups and says so in an error line.
    static void setInstance(SetupProcessing *processing);
};

} // namespace qv

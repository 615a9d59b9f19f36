#pragma once

#include "printengine/api/printengine.h"

#include <QString>

namespace qv {

//! The program's one print engine session: opened once, when first needed
//! (after logon, or by the first report that needs it), and closed at exit
//! when it was opened. Only the engine object calls the print engine's job
//! functions; the session functions are here.
class PrintSession
{
public:
    //! The process's session.
    static PrintSession &instance();

    //! The engine, whether or not it is open.
    pe::PrintEngine &engine() { return m_engine; }

    //! PEOpenEngine: opens the engine unless it is open; raises TcrwException
    //! when it cannot be opened.
    void PEOpenEngine();
    bool isOpen() const { return m_engine.isOpen(); }
    //! PECloseEngine, only when the engine is open; closes every job. Raises
    //! TcrwException when the close fails.
    void PECloseEngine();

    //! PEGetVersion: the version of the library (100) or the engine (200) as
    //! major "." minor in two digits; "??.??" before the engine is open.
    QString PEGetVersion(pe::Component which);
    //! "Engine " + engine version + ",  DLL " + library version.
    QString versionsText();

private:
    pe::PrintEngine m_engine;
};

} // namespace qv

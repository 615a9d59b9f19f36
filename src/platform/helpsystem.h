#pragma once

#include <QString>

namespace qv {

//! Opens the help file at a numbered topic, its contents, its keyword search or
//! its page on using help. Windows ask the process-wide instance; the desktop
//! program installs the help viewer.
class HelpSystem
{
public:
    virtual ~HelpSystem();

    //! Shows topic \a context; a number the help file does not have shows the contents.
    virtual void showTopic(int context) = 0;
    virtual void showContents() = 0;
    //! The keyword search, starting at \a key (empty: the whole keyword list).
    virtual void showSearch(const QString &key) = 0;
    virtual void showHelpOnHelp() = 0;

    static HelpSystem &instance();
    //! Replaces the process-wide help (not owned); nullptr restores the default,
    //! which only notes the request in the log.
    static void setInstance(HelpSystem *help);

    //! The help file of a program: its own file name with the extension ".hlp".
    static QString helpFileFor(const QString &programPath);
};

} // namespace qv

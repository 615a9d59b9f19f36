#pragma once

#include <QString>

#include <exception>

namespace qv {

//! The record of the last print engine call, and the exception every wrapper
//! raises when a call fails (a copy of the engine's record at that moment).
class TcrwException : public std::exception
{
public:
    static constexpr int notReturned = 998; //!< code until a call has returned
    static constexpr int errorHelpContext = 70140;

    QString function;                  //!< the print engine function last called, e.g. "PEOpenPrintJob"
    QString detail;                    //!< a ready-made message; empty unless opening a job crashed
    int code = notReturned;            //!< the value the function returned
    int helpContext = errorHelpContext; //!< help topic of the message box
    bool show = true;                  //!< a message box may be shown for it

    TcrwException() = default;
    explicit TcrwException(QString functionName) : function(std::move(functionName)) {}

    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

} // namespace qv

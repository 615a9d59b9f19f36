#pragma once

#include <QString>

#include <memory>

namespace qv {

class Clock;
class DialogPromptService;
class HelpViewer;
class ScriptedPromptService;

//! The OS services of a desktop program run, installed as the process-wide
//! instances for as long as this object lives: the clock (with the test aids
//! QUORVEL_CLOCK_OFFSET and QUORVEL_CLOCK_SPEED), the prompt service (message
//! boxes, or the answers of QUORVEL_PROMPT_SCRIPT logged to QUORVEL_PROMPT_LOG)
//! and the help viewer on the program's help file.
class DesktopServices
{
public:
    explicit DesktopServices(const QString &helpFilePath);
    ~DesktopServices();
    DesktopServices(const DesktopServices &) = delete;
    DesktopServices &operator=(const DesktopServices &) = delete;

    HelpViewer &help() { return *m_help; }

private:
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<ScriptedPromptService> m_scriptedPrompts;
    std::unique_ptr<DialogPromptService> m_dialogPrompts;
    std::unique_ptr<HelpViewer> m_help;
};

} // namespace qv

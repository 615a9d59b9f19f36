/*
 * Builds the desktop clock, prompt service and help viewer and installs each as the process-wide
 * instance while this object lives. The destructor clears every instance before the member it
 * points to is destroyed.
 */
#include "desktopservices.h"

#include "clock.h"
#include "dialogpromptservice.h"
#include "helpviewer.h"
#include "scriptedpromptservice.h"

#include <QProcessEnvironment>
#include <QtDebug>

namespace qv {

DesktopServices::DesktopServices(const QString &helpFilePath)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString warning;
    m_clock = SystemClock::fromEnvironment(env, &warning);
    if (!warning.isEmpty())
        qWarning().noquote() << warning;
    Clock::setInstance(m_clock.get());

    m_scriptedPrompts = ScriptedPromptService::fromEnvironment(env, &warning);
    // When the environment names a prompt script, its answers take the place of message boxes;
    // otherwise the dialog service is installed with the prompt log path from the environment.
    if (m_scriptedPrompts) {
        if (!warning.isEmpty())
            qWarning().noquote() << warning;
        qInfo().noquote() << "prompts are answered from" << env.value(QStringLiteral("QUORVEL_PROMPT_SCRIPT"));
        PromptService::setInstance(m_scriptedPrompts.get());
    } else {
        m_dialogPrompts = std::make_unique<DialogPromptService>();
        m_dialogPrompts->setLogFile(env.value(QStringLiteral("QUORVEL_PROMPT_LOG")));
        PromptService::setInstance(m_dialogPrompts.get());
    }

    m_help = std::make_unique<HelpViewer>(helpFilePath);
    HelpSystem::setInstance(m_help.get());
    HelpViewer::installHelpKey();
}

DesktopServices::~DesktopServices()
{
    // The instances are cleared first, so that no caller reaches the viewer, the prompt services
    // or the clock through them once the members are gone.
    HelpSystem::setInstance(nullptr);
    m_help.reset();
    PromptService::setInstance(nullptr);
    Clock::setInstance(nullptr);
}

} // namespace qv

/*
 * Keeps the process-wide help as a plain pointer. Until one is set, or after it is cleared,
 * instance() returns a function-local object that only logs each request.
 */
#include "helpsystem.h"

#include <QFileInfo>
#include <QtDebug>

namespace qv {

namespace {

HelpSystem *g_help = nullptr;

class LoggedHelp final : public HelpSystem
{
public:
    void showTopic(int context) override { qInfo() << "help requested: topic" << context; }
    void showContents() override { qInfo() << "help requested: contents"; }
    void showSearch(const QString &key) override { qInfo() << "help requested: search" << key; }
    void showHelpOnHelp() override { qInfo() << "help requested: help on help"; }
};

} // namespace

HelpSystem::~HelpSystem() = default;

HelpSystem &HelpSystem::instance()
{
    if (g_help)
        return *g_help;
    static LoggedHelp fallback;
    return fallback;
}

void HelpSystem::setInstance(HelpSystem *help)
{
    g_help = help;
}

QString HelpSystem::helpFileFor(const QString &programPath)
{
    const QFileInfo info(programPath);
    // For "/opt/q/app.bin", path() is "/opt/q" and completeBaseName() is "app", which gives
    // "/opt/q/app.hlp"; only the last suffix is replaced.
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".hlp");
}

} // namespace qv

/*
 * Answers the build's version string and the compiler's build date and time as QStrings.
 */
#include "appinfo.h"

#include "platform/version.h"

namespace qv::AppInfo {

QString version()
{
    return QStringLiteral(QUORVEL_VERSION);
}

QString buildDate()
{
    return QStringLiteral(__DATE__);
}

QString buildTime()
{
    return QStringLiteral(__TIME__);
}

} // namespace qv::AppInfo

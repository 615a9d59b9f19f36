/*
 * Handles a start whose only job is to point the internal data alias at a location. locationFrom
 * finds the location in the command line, and run applies it, logging the result and warning on
 * failure.
 */
#include "dataaliasmode.h"

#include "platform/promptservice.h"
#include "store/storelocation.h"

#include <QtDebug>

namespace qv::DataAliasMode {

namespace {
const QString kOption = QStringLiteral("SetDataAlias=");
}

std::optional<QString> locationFrom(const QStringList &arguments)
{
    const QString joined = arguments.join(QLatin1Char(' '));
    // Something must follow the option: ["SetDataAlias=D:\My", "Data"] gives "D:\My Data", while
    // "setdataalias=" alone gives nothing.
    if (joined.size() <= kOption.size() || !joined.startsWith(kOption, Qt::CaseInsensitive))
        return std::nullopt;
    return joined.mid(kOption.size());
}

bool run(const QString &location)
{
    const QString alias = StoreAliases::internalDataAlias();
    QString error;
    if (StoreAliases::set(alias, location, &error)) {
        qInfo().noquote() << "data alias" << alias << "set to" << location;
        return true;
    }
    qWarning().noquote() << "data alias" << alias << "cannot be set to" << location << ":" << error;
    PromptService::instance().warning(QStringLiteral("Alias: '%1'\nPath: '%2'\n\nRead 'install.txt' for causes and solutions")
                                          .arg(alias, location),
                                      QStringLiteral("Warning - Data Alias Setup ERROR"));
    return false;
}

} // namespace qv::DataAliasMode

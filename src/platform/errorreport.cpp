#include "errorreport.h"

#include "platform/promptservice.h"

#include <QtDebug>

namespace qv {

void reportError(const QString &message)
{
    qWarning().noquote() << "error:" << message;
    PromptService::instance().error(message, applicationTitle());
}

} // namespace qv

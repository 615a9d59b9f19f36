/*
 * Passes a store error's message to the shared error report, or logs the error in full and shows
 * it in a warning box.
 */
#include "errorreport.h"

#include "platform/promptservice.h"
#include "store/storeerror.h"

#include <QtDebug>

namespace qv {

void reportError(const StoreError &error)
{
    reportError(error.message());
}

void showStoreErrorBox(const QString &operation, const StoreError &error)
{
    qWarning().noquote() << operation << "store error" << error.number() << error.message() << error.context();
    PromptService::instance().warning(error.boxText(), operation + QStringLiteral(" - Store Error"));
}

} // namespace qv

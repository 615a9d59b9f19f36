/*
 * Turns a failure into a log line and an error box: reportUnexpectedException names the caught
 * exception, logs it, and then hands it to reportError, which shows it through the prompt service.
 */
#include "errorreport.h"

#include "platform/promptservice.h"

#include <QtDebug>

#include <cstdio>
#include <exception>
#include <new>

namespace qv {

void reportError(const QString &message)
{
    qWarning().noquote() << "error:" << message;
    PromptService::instance().error(message, applicationTitle());
}

QString currentExceptionText()
{
    try {
        // Rethrows the exception being handled so that its type can be tested; if no exception is
        // being handled, this calls std::terminate.
        throw;
    } catch (const std::bad_alloc &) {
        return QStringLiteral("out of memory");
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("a failure of an unknown kind");
    }
}

void reportUnexpectedException(const QString &where) noexcept
{
    try {
        const QString message = QStringLiteral("Unexpected failure in %1: %2").arg(where, currentExceptionText());
        qCritical().noquote() << message;
        reportError(message);
    } catch (...) {
        std::fputs("quorvel: unexpected failure; it could not be reported\n", stderr);
    }
}

} // namespace qv

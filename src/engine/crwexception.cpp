/*
 * Builds the exception's message: its detail, else function name and code.
 */
#include "crwexception.h"

namespace qv {

const char *TcrwException::what() const noexcept
{
    m_what = (detail.isEmpty() ? function + QStringLiteral(": ") + QString::number(code) : detail).toUtf8();
    return m_what.constData();
}

} // namespace qv

/*
 * Builds store errors and formats them for the error box, keeping at most three non-blank context
 * lines.
 */
#include "storeerror.h"

namespace qv {

StoreError::StoreError(StoreErrorCode code, QString message, QStringList context)
    : m_code(code)
    , m_message(std::move(message))
{
    for (const QString &line : context) {
        // Blank or whitespace-only lines are skipped without taking one of the three places.
        if (!line.trimmed().isEmpty() && m_context.size() < 3)
            m_context << line;
    }
    m_what = m_message.toUtf8();
}

QString StoreError::boxText() const
{
    QString text = QStringLiteral("ERROR %1 '%2'").arg(number()).arg(m_message);
    for (const QString &line : m_context)
        text = QStringLiteral("%1\r\n    %2").arg(text, line);
    return text;
}

} // namespace qv

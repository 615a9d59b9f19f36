#include "formplacement.h"

#include "registry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qv {

namespace {
const QString kLeft = QStringLiteral("Left");
const QString kTop = QStringLiteral("Top");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");
const QString kState = QStringLiteral("State");
} // namespace

FormPlacement::FormPlacement(Registry &registry, QString section, QString baseKey)
    : m_registry(registry)
    , m_section(std::move(section))
    , m_baseKey(std::move(baseKey))
{}

QString FormPlacement::sectionKey() const
{
    return m_baseKey + QLatin1Char('\\') + m_section;
}

bool FormPlacement::save(const QWidget &window)
{
    if (!m_active)
        return false;
    const QRect r = window.isMaximized() || window.isMinimized() ? window.normalGeometry() : window.geometry();
    const qint32 state = window.isMinimized() ? 1 : window.isMaximized() ? 2 : 0;
    const QString key = sectionKey();
    bool ok = m_registry.writeInteger(key, kLeft, r.x());
    ok &= m_registry.writeInteger(key, kTop, r.y());
    ok &= m_registry.writeInteger(key, kWidth, r.width());
    ok &= m_registry.writeInteger(key, kHeight, r.height());
    ok &= m_registry.writeInteger(key, kState, state);
    return ok;
}

bool FormPlacement::restore(QWidget &window) const
{
    const QString key = sectionKey();
    const auto left = m_registry.readInteger(key, kLeft);
    const auto top = m_registry.readInteger(key, kTop);
    const auto width = m_registry.readInteger(key, kWidth);
    const auto height = m_registry.readInteger(key, kHeight);
    if (!left || !top || !width || !height)
        return false;
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QSize minimum = window.minimumSize();
    QRect stored(*left, *top, std::max(*width, minimum.width()), std::max(*height, minimum.height()));
    window.setGeometry(placeOnScreen(stored, screens));
    const qint32 state = m_registry.readInteger(key, kState).value_or(0);
    if (state == 2)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    // A window is never restored minimized: it would open out of sight.
    return true;
}

QRect FormPlacement::placeOnScreen(const QRect &stored, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return stored;
    const QRect grip(stored.topLeft(), QSize(std::min(40, stored.width()), std::min(40, stored.height())));
    for (const QRect &screen : screens) {
        if (screen.contains(grip))
            return stored;
    }
    const QRect &screen = screens.first();
    QRect placed(screen.topLeft(), stored.size().boundedTo(screen.size()));
    // Keep the stored position on whichever axis already fits.
    if (stored.x() >= screen.left() && stored.x() + placed.width() <= screen.right() + 1)
        placed.moveLeft(stored.x());
    if (stored.y() >= screen.top() && stored.y() + placed.height() <= screen.bottom() + 1)
        placed.moveTop(stored.y());
    return placed;
}

bool FormPlacement::writeInteger(const QString &name, qint32 value)
{
    return m_registry.writeInteger(sectionKey(), name, value);
}

std::optional<qint32> FormPlacement::readInteger(const QString &name) const
{
    return m_registry.readInteger(sectionKey(), name);
}

bool FormPlacement::writeString(const QString &name, const QString &value)
{
    return m_registry.writeString(sectionKey(), name, value);
}

std::optional<QString> FormPlacement::readString(const QString &name) const
{
    return m_registry.readString(sectionKey(), name);
}

} // namespace qv

/*
 * Stores a window's normal geometry and its state as integers under the base key plus the section,
 * and on restore fits the stored rectangle onto one of the current screens. restore needs all four
 * geometry values. It grows them to the window's minimum size, then passes them to placeOnScreen
 * together with the screens' available areas and the window's frame.
 */
#include "formplacement.h"

#include "registry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace qv {

namespace {
const QString kLeft = QStringLiteral("Left");
const QString kTop = QStringLiteral("Top");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");
const QString kState = QStringLiteral("State");
// The window manager's frame once the window has been shown; before that, a
// title bar and border as the style draws them, so the frame is not placed off
// the screen's top edge.
QMargins frameOf(const QWidget &window)
{
    if (const QWindow *handle = window.windowHandle(); handle && handle->isVisible())
        return handle->frameMargins();
    const int border = window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return QMargins(border, title, border, border);
}
} // namespace

FormPlacement::FormPlacement(Registry &registry, QString section, QString baseKey)
    : m_registry(registry)
    , m_section(std::move(section))
    , m_baseKey(std::move(baseKey))
{}

QString FormPlacement::sectionKey() const
{
    // With base key "A" and section "Main" the key is "A\Main"; an empty base key gives "\Main".
    return m_baseKey + QLatin1Char('\\') + m_section;
}

bool FormPlacement::save(const QWidget &window)
{
    if (!m_active)
        return false;
    // For a maximized or minimized window, the normal geometry is what it returns to, so that is
    // stored instead of its current geometry.
    const QRect r = window.isMaximized() || window.isMinimized() ? window.normalGeometry() : window.geometry();
    const qint32 state = window.isMinimized() ? 1 : window.isMaximized() ? 2 : 0;
    const QString key = sectionKey();
    // Every write is attempted even after one fails; ok ends false if any of the five writes
    // failed.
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
    // A placement that lacks any of the four values is not applied; a missing State on its own
    // falls back to normal.
    if (!left || !top || !width || !height)
        return false;
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QSize minimum = window.minimumSize();
    // A stored width of 300 under a minimum width of 400 becomes 400 before placement.
    QRect stored(*left, *top, std::max(*width, minimum.width()), std::max(*height, minimum.height()));
    window.setGeometry(placeOnScreen(stored, screens, frameOf(window)));
    const qint32 state = m_registry.readInteger(key, kState).value_or(0);
    if (state == 2)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    // A window is never restored minimized: it would open out of sight.
    return true;
}

QRect FormPlacement::placeOnScreen(const QRect &stored, const QList<QRect> &screens, const QMargins &frame)
{
    if (screens.isEmpty())
        return stored;
    // The screen is chosen by the outer rectangle, so the title bar and border count toward
    // overlap and distance.
    const QRect outer = stored.marginsAdded(frame);
    const auto overlap = [&](const QRect &screen) {
        const QRect common = screen.intersected(outer);
        return common.isEmpty() ? 0LL : qint64(common.width()) * common.height();
    };
    const auto distance = [&](const QRect &screen) {
        // The gap along each axis is zero where the rectangles overlap on that axis; comparing
        // squared distances avoids a square root.
        const qint64 dx = std::max({0, screen.left() - outer.right(), outer.left() - screen.right()});
        const qint64 dy = std::max({0, screen.top() - outer.bottom(), outer.top() - screen.bottom()});
        return dx * dx + dy * dy;
    };
    const QRect *target = &screens.first();
    for (const QRect &screen : screens) {
        const qint64 best = overlap(*target);
        const qint64 here = overlap(screen);
        // The largest overlap wins and the earlier screen keeps a tie; distance decides only while
        // no screen seen so far overlaps at all.
        if (here > best || (here == best && best == 0 && distance(screen) < distance(*target)))
            target = &screen;
    }
    const QRect area = target->marginsRemoved(frame);
    // Shrinking first keeps the clamp ranges valid: for an area 1000 wide and a stored width of
    // 1200 at x 50, the width becomes 1000 and x is clamped to area.left().
    QRect placed(stored.topLeft(), stored.size().boundedTo(area.size()));
    // QRect::right() is left + width - 1, hence the + 1: a 200-wide window on an area from 0 to
    // 1023 can start at 824 at most.
    placed.moveLeft(std::clamp(placed.left(), area.left(), area.right() + 1 - placed.width()));
    placed.moveTop(std::clamp(placed.top(), area.top(), area.bottom() + 1 - placed.height()));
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

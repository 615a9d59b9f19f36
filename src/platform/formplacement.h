#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>

#include <optional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace qv {

class Registry;

//! Keeps a window's position, size and state, and named extra properties,
//! under its own section name below a base key of the registry (the user's
//! key: "\Software\Quorvel\U7" + "\" + section).
class FormPlacement
{
public:
    FormPlacement(Registry &registry, QString section, QString baseKey = {});

    void setBaseKey(const QString &baseKey) { m_baseKey = baseKey; }
    QString baseKey() const { return m_baseKey; }
    QString section() const { return m_section; }
    QString sectionKey() const;

    //! Saving can be switched off (a window that is still being laid out).
    void setActive(bool active) { m_active = active; }
    bool isActive() const { return m_active; }

    //! Stores Left, Top, Width, Height (the normal geometry) and State
    //! (0 normal, 1 minimized, 2 maximized). False when not active or not written.
    bool save(const QWidget &window);
    //! Restores what save() stored; false when nothing is stored. The window
    //! opens wholly on the available area of the screen it lands on (moved, and
    //! shrunk when it is larger), whatever screens or scale the placement was
    //! stored under.
    bool restore(QWidget &window) const;

    bool writeInteger(const QString &name, qint32 value);
    std::optional<qint32> readInteger(const QString &name) const;
    bool writeString(const QString &name, const QString &value);
    std::optional<QString> readString(const QString &name) const;

    //! Where a stored rectangle goes given the screens' available areas: onto the
    //! screen it overlaps most (the one nearest to it when it overlaps none),
    //! shrunk to that screen's size where it is larger and moved the least
    //! distance that puts it wholly on it. \a frame is the window manager's
    //! frame around the rectangle, which must fit on the screen too.
    static QRect placeOnScreen(const QRect &stored, const QList<QRect> &screens, const QMargins &frame = {});

private:
    Registry &m_registry;
    QString m_section;
    QString m_baseKey;
    bool m_active = true;
};

} // namespace qv

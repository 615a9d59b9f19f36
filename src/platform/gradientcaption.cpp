#include "gradientcaption.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

namespace qv {

GradientCaption::GradientCaption(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    setObjectName(QStringLiteral("gradientCaption"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
}

void GradientCaption::setText(const QString &text)
{
    m_text = text;
    update();
}

void GradientCaption::setGradientActive(bool on)
{
    m_gradient = on;
    update();
}

void GradientCaption::setStartColour(const QColor &colour)
{
    m_start = colour;
    update();
}

void GradientCaption::setActiveTextColour(const QColor &colour)
{
    m_activeText = colour;
    update();
}

void GradientCaption::setInactiveTextColour(const QColor &colour)
{
    m_inactiveText = colour;
    update();
}

QColor GradientCaption::fromValue(quint32 value)
{
    return QColor(int(value & 0xff), int((value >> 8) & 0xff), int((value >> 16) & 0xff));
}

quint32 GradientCaption::toValue(const QColor &colour)
{
    return quint32(colour.red()) | quint32(colour.green()) << 8 | quint32(colour.blue()) << 16;
}

QSize GradientCaption::sizeHint() const
{
    return QSize(120, fontMetrics().height() + 8);
}

void GradientCaption::showEvent(QShowEvent *event)
{
    // Follow the window's activation to switch the text colour.
    if (QWidget *w = window(); w && w != this)
        w->installEventFilter(this);
    QWidget::showEvent(event);
}

bool GradientCaption::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        update();
    return QWidget::eventFilter(watched, event);
}

void GradientCaption::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor system = palette().color(QPalette::Active, QPalette::Highlight);
    if (m_gradient) {
        QLinearGradient gradient(rect().topLeft(), rect().topRight());
        gradient.setColorAt(0, m_start);
        gradient.setColorAt(1, system);
        painter.fillRect(rect(), gradient);
    } else {
        painter.fillRect(rect(), system);
    }
    const bool active = window() && window()->isActiveWindow();
    painter.setPen(active ? m_activeText : m_inactiveText);
    painter.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

} // namespace qv

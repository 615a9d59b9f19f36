/*
 * Paints a caption strip. The strip is a horizontal gradient from the start colour to the
 * palette's active highlight colour, or the highlight alone. The text is drawn in the active or
 * inactive colour, depending on whether the window is active. Each setter stores its value and
 * repaints. A wrapping caption reports a height for its width, so layouts give it more lines.
 */
#include "gradientcaption.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace qv {

GradientCaption::GradientCaption(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    setObjectName(QStringLiteral("gradientCaption"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont bold = font();
    bold.setBold(true);
    // The bold font is set on the widget itself, so fontMetrics() in the size methods measures the
    // same bold text that is painted.
    setFont(bold);
}

namespace {
constexpr int kTextMargin = 6;   // left and right of the text
constexpr int kLineSpacing = 8; // above and below it, together
} // namespace

void GradientCaption::setText(const QString &text)
{
    m_text = text;
    // Only a wrapping caption's height depends on its text, so only then is the layout asked to
    // recompute.
    if (m_wordWrap)
        updateGeometry();
    update();
}

void GradientCaption::setWordWrap(bool on)
{
    m_wordWrap = on;
    // A wrapping caption may be given the height of more lines than one.
    QSizePolicy policy(QSizePolicy::Expanding, on ? QSizePolicy::Minimum : QSizePolicy::Fixed);
    policy.setHeightForWidth(on);
    setSizePolicy(policy);
    updateGeometry();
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
    // Red sits in bits 0 to 7, green in 8 to 15 and blue in 16 to 23: 0x00FF8000 gives red 0,
    // green 128 and blue 255. The top byte is ignored, and toValue drops alpha.
    return QColor(int(value & 0xff), int((value >> 8) & 0xff), int((value >> 16) & 0xff));
}

quint32 GradientCaption::toValue(const QColor &colour)
{
    return quint32(colour.red()) | quint32(colour.green()) << 8 | quint32(colour.blue()) << 16;
}

QSize GradientCaption::sizeHint() const
{
    return QSize(120, fontMetrics().height() + kLineSpacing);
}

int GradientCaption::heightForWidth(int width) const
{
    if (!m_wordWrap)
        return sizeHint().height();
    // The width excludes both margins and is at least 1; the unbounded height lets the bounding
    // box hold every wrapped line.
    const QRect text(0, 0, std::max(1, width - 2 * kTextMargin), QWIDGETSIZE_MAX);
    const int lines = fontMetrics().boundingRect(text, Qt::TextWordWrap, m_text).height();
    // An empty text still reserves one line; wrapped text that measures 48 pixels asks for 56.
    return std::max(lines, fontMetrics().height()) + kLineSpacing;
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
    const int wrap = m_wordWrap ? Qt::TextWordWrap : 0;
    painter.drawText(rect().adjusted(kTextMargin, 0, -kTextMargin, 0), Qt::AlignVCenter | Qt::AlignLeft | wrap, m_text);
}

} // namespace qv

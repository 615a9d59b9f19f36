#pragma once

#include <QColor>
#include <QWidget>

namespace qv {

//! A window's caption drawn as a strip of its own at the top of the window: a
//! colour gradient from a start colour towards the system's caption colour,
//! with the caption text in the active or inactive text colour. (The window
//! manager draws the real title bar; this strip carries the user's look.)
class GradientCaption : public QWidget
{
    Q_OBJECT
public:
    explicit GradientCaption(const QString &text, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    //! A wrapping caption takes as many lines as its text needs at its width
    //! (a caption that carries messages); otherwise it is one line.
    void setWordWrap(bool on);
    bool wordWrap() const { return m_wordWrap; }
    void setGradientActive(bool on);
    bool isGradientActive() const { return m_gradient; }
    void setStartColour(const QColor &colour);
    QColor startColour() const { return m_start; }
    void setActiveTextColour(const QColor &colour);
    QColor activeTextColour() const { return m_activeText; }
    void setInactiveTextColour(const QColor &colour);
    QColor inactiveTextColour() const { return m_inactiveText; }

    //! A colour kept as a 32-bit value with red in the low byte, then green, then blue.
    static QColor fromValue(quint32 value);
    static quint32 toValue(const QColor &colour);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return m_wordWrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString m_text;
    bool m_wordWrap = false;
    bool m_gradient = true;
    QColor m_start = Qt::white;
    QColor m_activeText = Qt::black;
    QColor m_inactiveText = Qt::black;
};

} // namespace qv

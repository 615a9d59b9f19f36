/*
 * Gives line edits two shared behaviours. A read-only box is greyed like a disabled one, and its
 * tool tip carries the full text whenever that text overflows the box. A password box takes its
 * mask character from a proxy style. Each read-only box gets one watcher child, which is found
 * again by its object name, so a second call adds no other watcher. The watcher reruns textFits
 * when the text, size or font changes and when the box is shown. All password boxes share one
 * style object that the application owns.
 */
#include "textboxes.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionFrame>

namespace qv::TextBoxes {

namespace {

//! Keeps a read-only box's tool tip and cursor in step with its text and width.
class ReadOnlyWatcher : public QObject
{
public:
    explicit ReadOnlyWatcher(QLineEdit *edit)
        : QObject(edit)
        , m_edit(edit)
    {
        // The name lets showReadOnly find an existing watcher instead of adding a second one.
        setObjectName(name());
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textChanged, this, [this] {
            // Resetting the cursor scrolls the box back to the start of the new text.
            m_edit->setCursorPosition(0);
            update();
        });
        m_edit->setCursorPosition(0);
        update();
    }

    static QString name() { return QStringLiteral("readOnlyWatcher"); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_edit && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange
                                  || event->type() == QEvent::Show))
            update();
        // The events are only observed; the box still handles them itself.
        return false;
    }

private:
    void update() { m_edit->setToolTip(textFits(m_edit) ? QString() : m_edit->text()); }

    QLineEdit *m_edit;
};

//! The application's style, except that password boxes mask with passwordCharacter().
class PasswordStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return passwordCharacter().unicode();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle *passwordStyle()
{
    // QPointer clears itself if the style is destroyed, so a later call builds a new one.
    static QPointer<PasswordStyle> style;
    if (!style) {
        style = new PasswordStyle;
        style->setParent(qApp); // lives as long as the application
    }
    return style;
}

} // namespace

bool textFits(const QLineEdit *edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->contentsRect();
    // The frame width counts toward the style's content rectangle only when the box draws a frame.
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QRect inside = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                             .marginsRemoved(edit->textMargins());
    const int horizontalMargin = 2; // QLineEdit's own space on each side of the text
    // For example, with an inside width of 100 pixels, the text fits while its advance is at most
    // 96 pixels.
    return edit->fontMetrics().horizontalAdvance(edit->text()) <= inside.width() - 2 * horizontalMargin;
}

void showReadOnly(QLineEdit *edit)
{
    edit->setReadOnly(true);
    // The greyed look of a disabled box, for every state of the window.
    QPalette palette = edit->palette();
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::Base, QPalette::WindowText, QPalette::PlaceholderText}) {
        const QColor disabled = palette.color(QPalette::Disabled, role);
        palette.setColor(QPalette::Active, role, disabled);
        palette.setColor(QPalette::Inactive, role, disabled);
    }
    edit->setPalette(palette);
    if (!edit->findChild<QObject *>(ReadOnlyWatcher::name(), Qt::FindDirectChildrenOnly))
        new ReadOnlyWatcher(edit);
}

void makePasswordBox(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyle(passwordStyle());
}

} // namespace qv::TextBoxes

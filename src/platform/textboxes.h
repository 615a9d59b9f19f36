#pragma once

#include <QChar>

QT_BEGIN_NAMESPACE
class QLineEdit;
QT_END_NAMESPACE

namespace qv::TextBoxes {

//! A text box that only shows its value: it looks disabled (greyed) but can
//! take the focus, be scrolled with the cursor keys or the mouse and be copied
//! from; it shows the start of its text, and the whole text as its tool tip
//! while the text does not fit. Edits are refused.
void showReadOnly(QLineEdit *edit);

//! Whether \a edit's whole text fits in its visible width.
bool textFits(const QLineEdit *edit);

//! The one character every password box masks with.
constexpr QChar passwordCharacter() { return QLatin1Char('*'); }

//! Makes \a edit a password box: its text is masked with passwordCharacter()
//! whatever the style would choose. Every password box of the program uses it.
void makePasswordBox(QLineEdit *edit);

} // namespace qv::TextBoxes

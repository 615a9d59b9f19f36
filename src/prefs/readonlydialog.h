#pragma once

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QDialog;
class QDialogButtonBox;
QT_END_NAMESPACE

namespace qv::ReadOnlyDialog {

//! For a user without the right to change what a dialog shows: its text, date
//! and list boxes only show their values and OK is disabled; Cancel closes it.
//! Text boxes look disabled but stay read-only boxes (TextBoxes::showReadOnly),
//! so a text longer than the box can be scrolled and read; date and list boxes
//! are disabled.
void apply(QDialog *dialog, QDialogButtonBox *buttons);

} // namespace qv::ReadOnlyDialog

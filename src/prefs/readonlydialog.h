#pragma once

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QDialog;
class QDialogButtonBox;
QT_END_NAMESPACE

namespace qv::ReadOnlyDialog {

//! For a user without the right to change what a dialog shows: its text, date
//! and list boxes only show their values and OK is disabled; Cancel closes it.
void apply(QDialog *dialog, QDialogButtonBox *buttons);

} // namespace qv::ReadOnlyDialog

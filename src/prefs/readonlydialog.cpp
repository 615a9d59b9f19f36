#include "readonlydialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

namespace qv::ReadOnlyDialog {

void apply(QDialog *dialog, QDialogButtonBox *buttons)
{
    for (QWidget *child : dialog->findChildren<QWidget *>()) {
        if (qobject_cast<QLineEdit *>(child) || qobject_cast<QDateEdit *>(child) || qobject_cast<QComboBox *>(child))
            child->setEnabled(false);
    }
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
}

} // namespace qv::ReadOnlyDialog

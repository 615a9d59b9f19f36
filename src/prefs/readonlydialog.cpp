#include "readonlydialog.h"

#include "platform/textboxes.h"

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
        // Line edits that are part of a date or list box go with their box.
        if (auto *edit = qobject_cast<QLineEdit *>(child); edit && !qobject_cast<QAbstractSpinBox *>(edit->parentWidget())
                                                            && !qobject_cast<QComboBox *>(edit->parentWidget()))
            TextBoxes::showReadOnly(edit); // greyed, but it scrolls: a long text can still be read
        else if (qobject_cast<QDateEdit *>(child) || qobject_cast<QComboBox *>(child))
            child->setEnabled(false);
    }
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
}

} // namespace qv::ReadOnlyDialog

/*
 * Builds a dialog that shows four session values in read-only boxes: user name, full name, access
 * group, and the password's days left as text. A user caption taken from the session preferences
 * sits above the form, and a single Ok button accepts the dialog.
 */
#include "userinfo.h"

#include "platform/helpviewer.h"
#include "platform/textboxes.h"
#include "prefs/usercaption.h"
#include "session/sessioncontext.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qv {

TuserInfoF::TuserInfoF(const SessionContext &session, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("userInfoF"));
    setWindowTitle(QStringLiteral("Who Am I?"));
    HelpViewer::setHelpContext(this, 81200);
    auto *form = new QFormLayout;
    // Each row is a read-only line edit with its own object name, added to the form under its
    // label.
    const auto box = [&](const QString &label, const QString &value, const char *name) {
        auto *edit = new QLineEdit(value, this);
        edit->setObjectName(QString::fromLatin1(name));
        TextBoxes::showReadOnly(edit); // shows the start of a long name, the whole of it as the tool tip
        form->addRow(label, edit);
    };
    box(QStringLiteral("Name"), session.userName, "name");
    box(QStringLiteral("Full Name"), session.fullName, "fullName");
    box(QStringLiteral("Access Group"), session.accessGroup, "accessGroup");
    // The number is shown as given, so 5 days left reads "Expires in 5 days".
    box(QStringLiteral("Password"), expiryText(session.passwordDaysLeft), "password");
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    // Added first, so the caption sits above the form and the button.
    UserCaption::addTo(this, layout, session.preferences);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

} // namespace qv

#pragma once

#include <QDialog>

namespace qv {

class SessionContext;

//! "Who Am I?": the logged-on user's name, full name, access group and when
//! the password expires (days left as computed at logon).
class TuserInfoF : public QDialog
{
    Q_OBJECT
public:
    explicit TuserInfoF(const SessionContext &session, QWidget *parent = nullptr);

    static QString expiryText(int daysLeft) { return QStringLiteral("Expires in %1 days").arg(daysLeft); }
};

} // namespace qv

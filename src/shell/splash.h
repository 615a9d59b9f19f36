#pragma once

#include "logonservice.h"
#include "startup.h"

#include <QDialog>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QTableWidget;
QT_END_NAMESPACE

namespace qv {

class GradientCaption;

//! The logon window ("Please logon"): a name and a password; every refusal
//! shows in its caption line.
class TsplashF : public QDialog
{
    Q_OBJECT
public:
    TsplashF(LogonService &logon, QWidget *parent = nullptr);

    void splashOkClick();
    QLineEdit *splashName() const { return m_name; }
    QLineEdit *splashPassword() const { return m_password; }
    QString captionLine() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    //! Shows a refusal in the caption line, whole: the line wraps and the
    //! window grows to hold it.
    void showRefusal(const QString &text);
    //! A prompt script may type the name and password (a test aid).
    void fillFromScript();

    LogonService &m_logon;
    QLineEdit *m_name;
    QLineEdit *m_password;
    GradientCaption *m_caption;
};

//! "Too Many Logons": the user's sessions; Ctrl-Del ends one after confirmation.
class TkillSessionF : public QDialog
{
    Q_OBJECT
public:
    TkillSessionF(TableCursor &sessions, int limit, int count, QWidget *parent = nullptr);

    //! Ends the session on grid row \a row (after the confirmation); false when not confirmed or gone.
    bool terminateRow(int row);
    int rowCount() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill();

    TableCursor &m_sessions;
    QTableWidget *m_grid;
};

//! The logon step of the desktop program: the logon window, with the password
//! change window for an expired password and the excess-session window.
class SplashLogon final : public LogonStep
{
public:
    bool logOn(TBaseData &data, TrptFormData &reports, SessionContext &session, TMainForm &mainForm) override;
};

} // namespace qv

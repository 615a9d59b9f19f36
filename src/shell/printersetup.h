#pragma once

#include <QDialog>
#include <QStringList>

QT_BEGIN_NAMESPACE
class QComboBox;
class QDialogButtonBox;
class QLabel;
QT_END_NAMESPACE

namespace qv {

//! The printers the system knows, and which one it prints to unless told otherwise.
struct PrinterList
{
    QStringList names;
    QString defaultName;

    //! What the desktop's print system has set up now.
    static PrinterList installed();
};

//! "Printer Setup": chooses the printer from the ones set up on the system.
//! With none set up it says so (and OK is not offered) rather than showing an
//! empty list; its buttons set up, they do not print.
class TprinterSetupF : public QDialog
{
    Q_OBJECT
public:
    TprinterSetupF(const PrinterList &printers, const QString &current, QWidget *parent = nullptr);

    static QString noPrinterText() { return QStringLiteral("No printer is set up."); }

    //! The printer chosen (empty with none set up).
    QString printerName() const;
    QString statusText() const;
    QComboBox *printers() const { return m_printers; }
    QDialogButtonBox *buttons() const { return m_buttons; }

private:
    QComboBox *m_printers;
    QLabel *m_status;
    QDialogButtonBox *m_buttons;
};

} // namespace qv

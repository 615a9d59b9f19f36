/*
 * Builds the Printer Setup dialog from a PrinterList snapshot: a combo box of the installed
 * printer names, a status line, and OK and Cancel. The combo box starts on the current choice or
 * on the system default. With an empty list the combo box and OK are disabled, the status line
 * shows noPrinterText, and Cancel becomes the default button.
 */
#include "printersetup.h"

#include "platform/helpviewer.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

PrinterList PrinterList::installed()
{
    return {QPrinterInfo::availablePrinterNames(), QPrinterInfo::defaultPrinterName()};
}

TprinterSetupF::TprinterSetupF(const PrinterList &printers, const QString &current, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("printerSetupF"));
    setWindowTitle(QStringLiteral("Printer Setup"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_printers = new QComboBox(this);
    m_printers->setObjectName(QStringLiteral("printerName"));
    m_printers->addItems(printers.names);
    // A current name that is not in the list, such as an empty one before any choice, falls back
    // to the default. If the default is missing too, findText returns -1 and the combo box stays
    // on its first item.
    const QString chosen = printers.names.contains(current) ? current : printers.defaultName;
    if (const int index = m_printers->findText(chosen); index >= 0)
        m_printers->setCurrentIndex(index);
    form->addRow(QStringLiteral("Printer"), m_printers);
    layout->addLayout(form);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("printerStatus"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);

    const bool none = printers.names.isEmpty();
    m_printers->setEnabled(!none);
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!none);
    m_status->setText(none ? noPrinterText() : QString());
    m_status->setVisible(none);
    (none ? m_buttons->button(QDialogButtonBox::Cancel) : m_buttons->button(QDialogButtonBox::Ok))->setDefault(true);
}

QString TprinterSetupF::printerName() const
{
    return m_printers->currentText();
}

QString TprinterSetupF::statusText() const
{
    return m_status->text();
}

} // namespace qv

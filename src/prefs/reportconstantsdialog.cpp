/*
 * Report Constants dialog. It loads the stored constants from the registry. It shows four quarter
 * start dates, the quarter and half-year titles, and two year-format lists with a separator. On OK
 * it gathers the widgets with record(), validates the result and saves it. A refusal from
 * validate() appears in both the caption and the window title with a beep, and the dialog stays
 * open. Without the Manage Reports right the dialog is made read-only, so OK cannot be pressed.
 */
#include "reportconstantsdialog.h"

#include "readonlydialog.h"
#include "usercaption.h"

#include "platform/clock.h"
#include "platform/gradientcaption.h"
#include "platform/helpviewer.h"
#include "platform/promptservice.h"
#include "session/sessioncontext.h"
#include "settings/reportsettings.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace {

//! A date box that takes typing where it is clicked: a click selects the day,
//! month or year under the mouse, so the digits or letters typed next replace
//! it (a plain date box would insert them beside the old ones and refuse them).
class DateBox : public QDateEdit
{
public:
    DateBox(const QDate &date, QWidget *parent)
        : QDateEdit(date, parent)
    {
        lineEdit()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // By the release the press has placed the cursor, and currentSection() follows it.
        if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease && !lineEdit()->hasSelectedText())
            setSelectedSection(currentSection());
        return QDateEdit::eventFilter(watched, event);
    }
};

} // namespace

TrValuesF::TrValuesF(SessionContext &session, Registry &registry, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_registry(registry)
{
    setObjectName(QStringLiteral("rValuesF"));
    setWindowTitle(QStringLiteral("Report Constants"));
    HelpViewer::setHelpContext(this, 80400);
    // The dialog shows the values stored in the registry, not the session's copy.
    const reportConstantsT stored = ReportSettings::loadConstants(registry);
    auto *layout = new QVBoxLayout(this);
    // The caption returned here also shows validation refusals.
    m_caption = UserCaption::addTo(this, layout, session.preferences);

    auto *dates = new QGroupBox(QStringLiteral("Own Start Dates"), this);
    auto *datesLayout = new QFormLayout(dates);
    auto *dateRow = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        m_dates[size_t(i)] = new DateBox(stored.quarterStarts[size_t(i)], dates);
        m_dates[size_t(i)]->setCalendarPopup(true);
        // Dates before this minimum cannot be chosen, neither in the box nor in its calendar.
        m_dates[size_t(i)]->setMinimumDate(QDate(1899, 12, 30));
        m_dates[size_t(i)]->setDisplayFormat(QStringLiteral("dd MMM yyyy"));
        dateRow->addWidget(m_dates[size_t(i)]);
    }
    datesLayout->addRow(QStringLiteral("Quarters 1 - 4"), dateRow);
    layout->addWidget(dates);

    auto *titles = new QGroupBox(QStringLiteral("Grouping Titles"), this);
    auto *titlesLayout = new QFormLayout(titles);
    auto *quarterRow = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        m_quarters[size_t(i)] = new QLineEdit(stored.quarterTitles[size_t(i)], titles);
        quarterRow->addWidget(m_quarters[size_t(i)]);
    }
    titlesLayout->addRow(QStringLiteral("Quarters"), quarterRow);
    auto *halfRow = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        m_halves[size_t(i)] = new QLineEdit(stored.halfTitles[size_t(i)], titles);
        halfRow->addWidget(m_halves[size_t(i)]);
    }
    titlesLayout->addRow(QStringLiteral("Half Years"), halfRow);
    layout->addWidget(titles);

    auto *formats = new QFormLayout;
    m_fullYear = new QComboBox(this);
    m_fullYear->addItems(reportConstantsT::fullYearFormats());
    // The stored format is used as an index into the list that was just filled.
    m_fullYear->setCurrentIndex(stored.fullYearFormat);
    m_splitYear = new QComboBox(this);
    m_splitYear->addItems(reportConstantsT::splitYearFormats());
    m_splitYear->setCurrentIndex(stored.splitYearFormat);
    m_separator = new QLineEdit(stored.splitYearSeparator, this);
    formats->addRow(QStringLiteral("Full Year"), m_fullYear);
    formats->addRow(QStringLiteral("Split Year"), m_splitYear);
    formats->addRow(QStringLiteral("Separator"), m_separator);
    layout->addLayout(formats);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Ok"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TrValuesF::okClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Read-only mode is applied after every widget exists, because it walks the dialog's children.
    if (!session.rights.manageReports)
        ReadOnlyDialog::apply(this, buttons);
}

reportConstantsT TrValuesF::record() const
{
    reportConstantsT c;
    for (int i = 0; i < 4; ++i) {
        // record() reads the widgets as they stand, without validating them; okClick does the
        // validation.
        c.quarterStarts[size_t(i)] = m_dates[size_t(i)]->date();
        c.quarterTitles[size_t(i)] = m_quarters[size_t(i)]->text();
    }
    for (int i = 0; i < 2; ++i)
        c.halfTitles[size_t(i)] = m_halves[size_t(i)]->text();
    c.fullYearFormat = m_fullYear->currentIndex();
    c.splitYearFormat = m_splitYear->currentIndex();
    c.splitYearSeparator = m_separator->text();
    return c;
}

QString TrValuesF::captionText() const
{
    return m_caption->text();
}

void TrValuesF::okClick()
{
    // The whole record is validated before anything is written, so a refused OK changes neither
    // the session nor the registry.
    const reportConstantsT c = record();
    if (const QString refusal = c.validate(); !refusal.isEmpty()) {
        m_caption->setText(refusal);
        setWindowTitle(refusal);
        PromptService::instance().beep();
        return;
    }
    // The session gets a copy derived with today's date, while the registry keeps the constants as
    // entered.
    m_session.constants = c.sessionCopy(Clock::instance().today());
    ReportSettings::saveConstants(m_registry, c);
    accept();
}

} // namespace qv

/*
 * Set Preferences dialog. It edits the caption gradient and colours, the inactive report timeout,
 * whether the Report Centre opens automatically, and run-name prompting and format. The caption
 * sample from UserCaption holds the gradient and the three colours; pickColour changes them, and
 * record() reads them back along with the other widgets. On OK the record is saved under the
 * session's preferences key. If the registry refuses it, a warning is shown, but the session is
 * still updated and the m_applied callback runs if one is set. The colour picker is a replaceable
 * function that returns nothing when cancelled.
 */
#include "setpreferences.h"

#include "usercaption.h"

#include "platform/gradientcaption.h"
#include "platform/helpviewer.h"
#include "platform/promptservice.h"
#include "platform/registry.h"
#include "settings/userpreferences.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

namespace qv {

namespace {

// These values double as indexes into m_colourButtons and the captions array.
enum Colour { Background = 0, ActiveText = 1, InactiveText = 2 };

//! The "Special Caption" frame: its check box switches the sample's gradient
//! only, so the colour buttons inside stay usable either way (a plain checkable
//! group box disables its children when unchecked).
class CaptionGroupBox : public QGroupBox
{
public:
    CaptionGroupBox(const QString &title, QWidget *parent)
        : QGroupBox(title, parent)
    {
        setCheckable(true);
        // This runs after QGroupBox has changed its children's enabled state on a toggle, so the
        // colour buttons end up enabled.
        connect(this, &QGroupBox::toggled, this, [this] {
            for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                child->setEnabled(true);
        });
    }

protected:
    // QGroupBox::childEvent would disable a child added while the box is unchecked; calling
    // QWidget's version skips that.
    void childEvent(QChildEvent *event) override { QWidget::childEvent(event); } // no disabling of new children
};

//! The inactive report timeout: a number typed below the minimum is not
//! silently replaced by the last value; the box says why (through the prompt
//! service) when it is left or Enter is pressed.
class TimeoutSpinBox : public QSpinBox
{
public:
    explicit TimeoutSpinBox(QWidget *parent)
        : QSpinBox(parent)
    {
        connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
            if (m_refused.isEmpty())
                return;
            // The refused text is cleared before the warning, so each refused entry is warned
            // about once.
            const QString typed = std::exchange(m_refused, QString());
            // This flag tells keyPressEvent that the Enter just pressed produced a refusal.
            m_refusedOnEnter = true;
            PromptService::instance().warning(
                QStringLiteral("%1 seconds is too short: the timeout must be at least %2 seconds. It stays at %3.")
                    .arg(typed)
                    .arg(minimum())
                    .arg(value()),
                QStringLiteral("Set Preferences"));
        });
    }

protected:
    void fixup(QString &input) const override
    {
        // Called when the box is left with a text it cannot take; the last value
        // then comes back, and editingFinished says why.
        bool ok = false;
        const QString typed = input.trimmed();
        // Only a whole number below the minimum is remembered; any other unusable text is
        // corrected silently. Example: with a minimum of 15, typing 5 records "5", and the warning
        // then says 5 seconds is too short and names the value that stays.
        if (const int number = typed.toInt(&ok); ok && number < minimum())
            m_refused = typed;
        QSpinBox::fixup(input);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        m_refusedOnEnter = false;
        QSpinBox::keyPressEvent(event);
        // A refused Enter stays in the box: it does not also press OK.
        if (m_refusedOnEnter && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
            event->accept();
        m_refusedOnEnter = false;
    }

private:
    mutable QString m_refused;
    bool m_refusedOnEnter = false;
};

} // namespace

TusrPrefsF::TusrPrefsF(SessionContext &session, Registry &registry, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_registry(registry)
    , m_picker([](const QColor &initial, QWidget *owner) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(initial, owner);
        // An invalid colour means the colour dialog was cancelled.
        return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
    })
{
    setObjectName(QStringLiteral("usrPrefsF"));
    setWindowTitle(QStringLiteral("Set Preferences"));
    HelpViewer::setHelpContext(this, 81220);
    const UserPreferences &p = session.preferences;

    auto *layout = new QVBoxLayout(this);
    // With no top or side margins, the caption sample spans the dialog's width; the body layout
    // adds its own margins below it.
    layout->setContentsMargins(0, 0, 0, 6);
    m_sample = UserCaption::addTo(this, layout, p);

    m_specialCaption = new CaptionGroupBox(QStringLiteral("Special Caption"), this);
    m_specialCaption->setObjectName(QStringLiteral("gradientActive"));
    m_specialCaption->setChecked(p.gradientActive);
    connect(m_specialCaption, &QGroupBox::toggled, m_sample, &GradientCaption::setGradientActive);
    auto *colours = new QHBoxLayout(m_specialCaption);
    const char *const captions[3] = {"Background", "Active Text", "Inactive Text"};
    for (int i : {ActiveText, InactiveText, Background}) { // created in the order shown, so Tab follows it
        m_colourButtons[i] = new QPushButton(QString::fromLatin1(captions[i]), m_specialCaption);
        // Each button passes its own index, so the order of creation does not affect which colour
        // it picks.
        connect(m_colourButtons[i], &QPushButton::clicked, this, [this, i] { pickColour(i); });
        colours->addWidget(m_colourButtons[i]);
    }

    m_timeout = new TimeoutSpinBox(this);
    m_timeout->setObjectName(QStringLiteral("inactiveTimeLimit"));
    // This minimum of 15 is the figure TimeoutSpinBox quotes in its warning.
    m_timeout->setRange(15, 999);
    m_timeout->setValue(p.inactiveTimeLimit);
    m_openCentre = new QCheckBox(this);
    m_openCentre->setObjectName(QStringLiteral("openReportCentre"));
    m_openCentre->setChecked(p.openReportCentre);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Inactive Report"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Timeuot (secs)"), this), 1, 0);
    grid->addWidget(m_timeout, 0, 1, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Automatically open"), this), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("'Report Centre'"), this), 3, 0);
    grid->addWidget(m_openCentre, 2, 1, 2, 1);

    auto *runNames = new QGroupBox(QStringLiteral("Run Names"), this);
    m_promptUser = new QCheckBox(QStringLiteral("Prompt User"), runNames);
    m_promptUser->setChecked(p.promptForRunName);
    auto *defaults = new QGroupBox(QStringLiteral("Default"), runNames);
    auto *defaultsLayout = new QVBoxLayout(defaults);
    const char *const formats[3] = {"Run#, name", "Name, run#", "Name only"};
    // The buttons are created from 2 down to 0 so they appear in that order, while m_formats stays
    // indexed by format value.
    for (int value : {2, 1, 0}) {
        m_formats[value] = new QRadioButton(QString::fromLatin1(formats[value]), defaults);
        defaultsLayout->addWidget(m_formats[value]);
    }
    // Any stored value other than 1 or 2 selects Name only (0).
    m_formats[p.runNameFormatVal == 2 ? 2 : p.runNameFormatVal == 1 ? 1 : 0]->setChecked(true);
    auto *runLayout = new QVBoxLayout(runNames);
    runLayout->addWidget(m_promptUser);
    runLayout->addWidget(defaults);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TusrPrefsF::okClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(9, 3, 9, 0);
    body->addWidget(m_specialCaption);
    body->addLayout(grid);
    body->addWidget(runNames);
    body->addWidget(buttons);
    layout->addLayout(body);
}

QRadioButton *TusrPrefsF::format(int value) const
{
    return m_formats[value];
}

void TusrPrefsF::pickColour(int which)
{
    const QColor current = which == Background ? m_sample->startColour()
                           : which == ActiveText ? m_sample->activeTextColour()
                                                 : m_sample->inactiveTextColour();
    for (int i = 0; i < 3; ++i) {
        if (i != which)
            m_colourButtons[i]->setEnabled(false); // while the colour dialog is open
    }
    const std::optional<QColor> chosen = m_picker(current, this);
    // All three buttons are enabled again once the picker returns, whether or not a colour was
    // chosen.
    for (QPushButton *button : m_colourButtons)
        button->setEnabled(true);
    // A cancelled picker leaves the sample unchanged.
    if (!chosen)
        return;
    if (which == Background)
        m_sample->setStartColour(*chosen);
    else if (which == ActiveText)
        m_sample->setActiveTextColour(*chosen);
    else
        m_sample->setInactiveTextColour(*chosen);
}

void TusrPrefsF::backgroundClick()
{
    pickColour(Background);
}

void TusrPrefsF::activeTextClick()
{
    pickColour(ActiveText);
}

void TusrPrefsF::inactiveTextClick()
{
    pickColour(InactiveText);
}

UserPreferences TusrPrefsF::record() const
{
    UserPreferences p;
    p.gradientActive = m_sample->isGradientActive();
    p.backgroundColor = GradientCaption::toValue(m_sample->startColour());
    p.activeText = GradientCaption::toValue(m_sample->activeTextColour());
    p.inactiveText = GradientCaption::toValue(m_sample->inactiveTextColour());
    p.inactiveTimeLimit = m_timeout->value();
    p.openReportCentre = m_openCentre->isChecked();
    p.promptForRunName = m_promptUser->isChecked();
    // The index of the checked radio button is the stored value; if neither 2 nor 1 is checked,
    // the value is 0.
    p.runNameFormatVal = m_formats[2]->isChecked() ? 2 : m_formats[1]->isChecked() ? 1 : 0;
    return p;
}

void TusrPrefsF::okClick()
{
    const UserPreferences p = record();
    // A failed save is reported, but it does not stop the session from taking the new preferences.
    if (!UserPreferenceStore::savePreferences(m_registry, m_session.preferencesKey(), p))
        PromptService::instance().warning(QStringLiteral("Your preferences could not be stored: %1").arg(m_registry.errorString()),
                                          QStringLiteral("Set Preferences"));
    m_session.preferences = p;
    // m_applied may be empty. It is called after the session already holds the new values.
    if (m_applied)
        m_applied();
    accept();
}

} // namespace qv

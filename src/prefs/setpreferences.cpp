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
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qv {

namespace {
enum Colour { Background = 0, ActiveText = 1, InactiveText = 2 };
}

TusrPrefsF::TusrPrefsF(SessionContext &session, Registry &registry, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_registry(registry)
    , m_picker([](const QColor &initial, QWidget *owner) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(initial, owner);
        return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
    })
{
    setObjectName(QStringLiteral("usrPrefsF"));
    setWindowTitle(QStringLiteral("Set Preferences"));
    HelpViewer::setHelpContext(this, 81220);
    const UserPreferences &p = session.preferences;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    m_sample = UserCaption::addTo(this, layout, p);

    m_specialCaption = new QGroupBox(QStringLiteral("Special Caption"), this);
    m_specialCaption->setObjectName(QStringLiteral("gradientActive"));
    m_specialCaption->setCheckable(true);
    m_specialCaption->setChecked(p.gradientActive);
    connect(m_specialCaption, &QGroupBox::toggled, m_sample, &GradientCaption::setGradientActive);
    auto *colours = new QHBoxLayout(m_specialCaption);
    const char *const captions[3] = {"Background", "Active Text", "Inactive Text"};
    for (int i = 0; i < 3; ++i) {
        m_colourButtons[i] = new QPushButton(QString::fromLatin1(captions[i]), m_specialCaption);
        connect(m_colourButtons[i], &QPushButton::clicked, this, [this, i] { pickColour(i); });
    }
    colours->addWidget(m_colourButtons[ActiveText]);
    colours->addWidget(m_colourButtons[InactiveText]);
    colours->addWidget(m_colourButtons[Background]);

    m_timeout = new QSpinBox(this);
    m_timeout->setObjectName(QStringLiteral("inactiveTimeLimit"));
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
    for (int value : {2, 1, 0}) {
        m_formats[value] = new QRadioButton(QString::fromLatin1(formats[value]), defaults);
        defaultsLayout->addWidget(m_formats[value]);
    }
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
    for (QPushButton *button : m_colourButtons)
        button->setEnabled(true);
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
    p.runNameFormatVal = m_formats[2]->isChecked() ? 2 : m_formats[1]->isChecked() ? 1 : 0;
    return p;
}

void TusrPrefsF::okClick()
{
    const UserPreferences p = record();
    if (!UserPreferenceStore::savePreferences(m_registry, m_session.preferencesKey(), p))
        PromptService::instance().warning(QStringLiteral("Your preferences could not be stored: %1").arg(m_registry.errorString()),
                                          QStringLiteral("Set Preferences"));
    m_session.preferences = p;
    if (m_applied)
        m_applied();
    accept();
}

} // namespace qv

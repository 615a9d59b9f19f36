#pragma once

#include "session/sessioncontext.h"

#include <QDialog>

#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
QT_END_NAMESPACE

namespace qv {

class GradientCaption;
class Registry;

//! "Set Preferences": the caption look (with its own caption as the live
//! sample), the hung-report time, the Report Centre at start and run names.
class TusrPrefsF : public QDialog
{
    Q_OBJECT
public:
    //! Picks a colour starting from the given one; nothing when cancelled.
    using ColourPicker = std::function<std::optional<QColor>(const QColor &initial, QWidget *parent)>;

    TusrPrefsF(SessionContext &session, Registry &registry, QWidget *parent = nullptr);

    void setColourPicker(ColourPicker picker) { m_picker = std::move(picker); }
    //! Called after OK has stored and applied the preferences (the main window renews its caption).
    void setApplied(std::function<void()> applied) { m_applied = std::move(applied); }

    //! The record as the window shows it now.
    UserPreferences record() const;

    void okClick();
    void backgroundClick();
    void activeTextClick();
    void inactiveTextClick();

    GradientCaption *sample() const { return m_sample; }
    QGroupBox *specialCaption() const { return m_specialCaption; }
    QSpinBox *timeout() const { return m_timeout; }
    QCheckBox *openCentre() const { return m_openCentre; }
    QCheckBox *promptUser() const { return m_promptUser; }
    QRadioButton *format(int value) const;
    QPushButton *colourButton(int which) const { return m_colourButtons[which]; }

private:
    void pickColour(int which);

    SessionContext &m_session;
    Registry &m_registry;
    ColourPicker m_picker;
    std::function<void()> m_applied;
    GradientCaption *m_sample;
    QGroupBox *m_specialCaption;
    QPushButton *m_colourButtons[3];
    QSpinBox *m_timeout;
    QCheckBox *m_openCentre;
    QCheckBox *m_promptUser;
    QRadioButton *m_formats[3];
};

} // namespace qv

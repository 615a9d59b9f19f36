/*
 * Declares the Report Constants dialog. It keeps references to the session and registry it updates
 * on OK, so both must outlive it. quarterStart and quarterTitle take indexes 0 to 3, and halfTitle
 * takes 0 or 1. record() returns the values currently shown.
 */
#pragma once

#include "session/reportconstants.h"

#include <QDialog>

#include <array>

QT_BEGIN_NAMESPACE
class QComboBox;
class QDateEdit;
class QLineEdit;
QT_END_NAMESPACE

namespace qv {

class GradientCaption;
class Registry;
class SessionContext;

//! "Report Constants": the fiscal quarter starts, titles and year formats.
//! Read-only without Manage Reports.
class TrValuesF : public QDialog
{
    Q_OBJECT
public:
    TrValuesF(SessionContext &session, Registry &registry, QWidget *parent = nullptr);

    reportConstantsT record() const;
    void okClick();
    QDateEdit *quarterStart(int i) const { return m_dates[size_t(i)]; }
    QLineEdit *quarterTitle(int i) const { return m_quarters[size_t(i)]; }
    QLineEdit *halfTitle(int i) const { return m_halves[size_t(i)]; }
    QString captionText() const;

private:
    SessionContext &m_session;
    Registry &m_registry;
    GradientCaption *m_caption;
    std::array<QDateEdit *, 4> m_dates{};
    std::array<QLineEdit *, 4> m_quarters{};
    std::array<QLineEdit *, 2> m_halves{};
    QComboBox *m_fullYear;
    QComboBox *m_splitYear;
    QLineEdit *m_separator;
};

} // namespace qv

#pragma once

#include <QMainWindow>

QT_BEGIN_NAMESPACE
class QMenu;
class QToolButton;
class QTreeWidget;
QT_END_NAMESPACE

namespace qv {

//! The main window: a button bar with drop-down menus above the run list.
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);

    QToolButton *helpSpeedBtn() const { return m_helpSpeedBtn; }
    QMenu *helpMenu() const { return m_helpMenu; }

private:
    QToolButton *m_helpSpeedBtn = nullptr;
    QMenu *m_helpMenu = nullptr;
    QTreeWidget *m_runTView = nullptr;
};

} // namespace qv

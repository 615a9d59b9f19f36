#pragma once

#include <QApplication>

namespace qv {

//! The desktop program's application object. An exception that leaves an
//! event handler (a slot, a paint, a timer) ends at notify(): it is reported
//! through reportUnexpectedException and the event counts as not handled, so
//! the program goes on instead of aborting.
class GuardedApplication : public QApplication
{
public:
    GuardedApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace qv

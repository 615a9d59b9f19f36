/*
 * Installs the application style at startup and catches any exception that an event handler
 * throws, reporting it so that it does not leave the event loop.
 */
#include "guardedapplication.h"

#include "platform/appstyle.h"
#include "platform/errorreport.h"

namespace qv {

GuardedApplication::GuardedApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    AppStyle::install();
}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportUnexpectedException(QStringLiteral("an event handler"));
        return false;
    }
}

} // namespace qv

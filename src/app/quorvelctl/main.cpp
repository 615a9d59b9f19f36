#include "app/appinfo.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvelctl"));
    QCoreApplication::setApplicationVersion(qv::AppInfo::version());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Quorvel's command-line tool for administrators and report authors.\n"
        "It works on the same internal data and settings as the desktop program and keeps to its rules."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run."));
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty()) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    std::fprintf(stderr, "quorvelctl: unknown command \"%s\"; see quorvelctl --help\n", qPrintable(args.first()));
    return 2;
}

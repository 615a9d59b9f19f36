// Run by the platform tests as a separate program:
//   qv_platform_probe clock MS   prints the clock's time, waits MS of clock time
//                                on a clock timer, prints the time and the real
//                                milliseconds the timer was set to wait
//   qv_platform_probe prompt     asks the questions below through the prompt
//                                service of the environment and prints each answer
#include "platform/clock.h"
#include "platform/clocktimer.h"
#include "platform/scriptedpromptservice.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace qv;

static void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == u"clock") {
        Clock &clock = Clock::instance();
        print(clock.now().toString(Qt::ISODateWithMs));
        ClockTimer timer;
        timer.setSingleShot(true);
        int realWait = -1;
        QObject::connect(&timer, &ClockTimer::timeout, &app, [&] {
            print(clock.now().toString(Qt::ISODateWithMs));
            print(QString::number(realWait));
            app.quit();
        });
        timer.start(args[2].toInt());
        if (const QTimer *real = timer.findChild<QTimer *>())
            realWait = real->interval();
        return app.exec();
    }
    if (args.size() == 2 && args[1] == u"prompt") {
        QString error;
        const auto scripted = ScriptedPromptService::fromEnvironment(QProcessEnvironment::systemEnvironment(), &error);
        if (!error.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(error));
        PromptService::setInstance(scripted.get());
        PromptService &prompts = PromptService::instance();
        prompts.information(QStringLiteral("Report saved"), QStringLiteral("Saved"));
        print(toString(prompts.yesNo(QStringLiteral("Delete user 'ann'?"), QStringLiteral("Confirm Delete"), 10040)));
        prompts.beep();
        print(toString(prompts.yesNoCancel(QStringLiteral("Save changes?\nThey are lost otherwise."),
                                           QStringLiteral("Closing"))));
        print(toString(prompts.okCancel(QStringLiteral("Pack all tables?"), QStringLiteral("Need Exclusive Access"))));
        print(toString(prompts.yesNo(QStringLiteral("Unscripted?"), QStringLiteral("Extra"))));
        return 0;
    }
    std::fprintf(stderr, "usage: qv_platform_probe clock MS | prompt\n");
    return 2;
}

#include "inicommands.h"

#include "engine/inifile.h"

#include <QFile>

#include "console.h"

#include <cstdio>

using qv::iniFile;

namespace {

using qv::ctl::err;
using qv::ctl::out;

QString reasonText(iniFile::DropReason reason)
{
    switch (reason) {
    case iniFile::DropReason::Comment:
        return QStringLiteral("a comment");
    case iniFile::DropReason::TooShort:
        return QStringLiteral("one character or none (after any cut at \"//\")");
    case iniFile::DropReason::EmptySectionName:
        return QStringLiteral("an empty section name");
    case iniFile::DropReason::BeforeFirstSection:
        return QStringLiteral("before the first section header");
    case iniFile::DropReason::NoEquals:
        return QStringLiteral("no \"=\"");
    case iniFile::DropReason::EmptyKey:
        return QStringLiteral("no key before \"=\"");
    case iniFile::DropReason::CutAtSlashes:
        return QStringLiteral("kept, but cut at \"//\"");
    }
    return {};
}

void writeRaw(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int runIniCommand(const QStringList &args, bool storedOnly)
{
    if (args.value(1) != u"check" || args.size() > 3) {
        err(QStringLiteral("unknown ini command; see quorvelctl --help"));
        return 2;
    }
    const QString name = args.value(2, QStringLiteral("-"));
    QFile file;
    bool opened;
    if (name == u"-") {
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(name);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        err(QStringLiteral("cannot read %1: %2")
                .arg(name == u"-" ? QStringLiteral("standard input") : name, file.errorString()));
        return 1;
    }
    const QString text = QString::fromUtf8(file.readAll());
    const QString stored = iniFile(text).text();
    if (storedOnly) {
        writeRaw(stored.toUtf8());
        return 0;
    }
    writeRaw(QString(stored).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8());
    const QList<iniFile::DroppedLine> dropped = iniFile::droppedLines(text);
    out(QStringLiteral("--- dropped lines: %1").arg(dropped.size()));
    for (const iniFile::DroppedLine &d : dropped)
        out(QStringLiteral("line %1 (%2): %3").arg(d.line).arg(reasonText(d.reason), d.text));
    return 0;
}

// Reading a report-sized file (1 MB) and the largest file taken (16 MB) through
// the bounded reader, against QFile's readAll of the same file, the reader the
// program used before. The checks (the type, the size, the bound) should cost
// nothing measurable: the goal is a ratio within 1.2x.
#include "platform/inputfile.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 kLimit = 16 * 1024 * 1024;

QString makeFile(const QTemporaryDir &dir, qint64 size)
{
    const QString path = dir.filePath(QStringLiteral("input-%1").arg(size));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        QByteArray line = "key: a line of a report file, sixty-four bytes long, and so on\n";
        for (qint64 written = 0; written < size; written += line.size())
            file.write(line.left(int(std::min<qint64>(line.size(), size - written))));
    }
    return path;
}

QByteArray readBounded(const QString &path)
{
    QByteArray bytes;
    QString error;
    qv::InputFile::read(path, kLimit, &bytes, &error);
    return bytes;
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double msPerRead(QByteArray (*read)(const QString &), const QString &path, int rounds)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        benchmark::DoNotOptimize(read(path));
    return double(timer.nsecsElapsed()) / 1e6 / rounds;
}

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

void boundedRead1MB(benchmark::State &state)
{
    const QString path = makeFile(folder(), 1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(readBounded(path));
}

void qfileReadAll1MB(benchmark::State &state)
{
    const QString path = makeFile(folder(), 1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(readWhole(path));
}

BENCHMARK(boundedRead1MB)->Unit(benchmark::kMicrosecond);
BENCHMARK(qfileReadAll1MB)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char *argv[])
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    for (const qint64 size : {qint64(1024 * 1024), kLimit}) {
        const QString path = makeFile(folder(), size);
        const int rounds = size > 1024 * 1024 ? 20 : 200;
        readWhole(path); // in the page cache for both
        const double bounded = msPerRead(readBounded, path, rounds);
        const double whole = msPerRead(readWhole, path, rounds);
        std::printf("\nreading %lld bytes: %.3f ms bounded, %.3f ms QFile::readAll: %.2fx (goal: within 1.2x) - %s\n",
                    static_cast<long long>(size), bounded, whole, bounded / whole, bounded / whole <= 1.2 ? "met" : "NOT met");
    }
    return 0;
}

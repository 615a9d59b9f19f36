// libFuzzer target: any bytes as the contents of a report file. The loader
// either gives a report or refuses with a message; a refusal with a place has
// a line and column from 1. Built only with -DQV_FUZZ=ON and clang; see
// tests/fuzz/README.md.
#include "printengine/model/reportloader.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace qv::pe;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    LoadError error;
    const auto report = loadReportData(bytes, QStringLiteral("/fuzz/report.rpt"), &error);
    if (!report && (error.message.isEmpty() || error.line < 0 || error.column < 0 || (error.line > 0) != (error.column > 0)))
        std::abort(); // every refusal says why, and a place has both its line and column
    return 0;
}

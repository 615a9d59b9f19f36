// Reading a record source to its end in the record source tests.
#pragma once

#include "printengine/job/recordsource.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace qv::test {

//! Every row of \a source as text, one line a row, its values joined by " | ";
//! the source must end without an error.
inline QStringList readAll(qv::pe::RecordSource &source, size_t slotCount)
{
    QStringList rows;
    std::vector<qv::pe::FormulaValue> values(slotCount);
    while (source.next(values)) {
        QStringList cells;
        for (const qv::pe::FormulaValue &v : values)
            cells << v.display();
        rows << cells.join(QStringLiteral(" | "));
    }
    EXPECT_EQ(source.errorCode(), 0) << source.error().toStdString();
    return rows;
}

} // namespace qv::test

#pragma once

// Line ends at the boundaries where text enters the report engine: the
// engine and its callers hand texts around with CR LF line ends, while text
// widgets, YAML files and the terminal give LF or CR alone.

#include <QString>
#include <QStringView>

namespace qv::pe {

//! What becomes of the line ends at the end of a text.
enum class TrailingLineEnds {
    Keep, //!< kept, as CR LF: an INI text keeps its last line's end
    Drop, //!< dropped: a formula or a query ends with its last character
};

//! \a text with every line end (LF, CR alone or CR LF) as CR LF; existing CR
//! LF pairs stay. \a trailing says what becomes of the line ends at its end
//! (and a null text stays null when they are dropped).
QString toCrLf(QStringView text, TrailingLineEnds trailing);

} // namespace qv::pe

#pragma once

#include <QString>

namespace qv {

class iniFile;

//! What the engine object needs of a report's catalogue record: the report
//! file, its stored setup as a document that the engine reads and replaces,
//! and the record's status message. The catalogue implements it.
class EngineReportRecord
{
public:
    virtual ~EngineReportRecord() = default;

    //! The report file path.
    virtual QString reportFile() const = 0;
    //! The stored setup the engine works on.
    virtual iniFile &configDoc() = 0;
    //! Replaces the stored setup by \a doc (the engine points at the new one).
    virtual void setConfigDoc(const iniFile &doc) = 0;
    virtual QString status() const = 0;
    virtual void setStatus(const QString &status) = 0;
};

} // namespace qv

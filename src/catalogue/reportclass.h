#pragma once

// The report record: one use of a catalogue row. It judges whether the row's
// stored setup still fits its report file, initializes the row from the file
// when asked, verifies the stored setup with an engine, and writes the setup
// back to the row.

#include "engine/inifile.h"
#include "engine/reportrecord.h"
#include "engine/tcrwengine.h"
#include "store/tablecursor.h"

#include <QString>

#include <memory>
#include <optional>

namespace qv {

class PromptService;
class SetupProcessing;

//! What the user answers when a report being initialized still has a stored
//! setup with run sections.
enum class OldConfigChoice { Keep, Discard, Abandon };

//! Asks, through \a prompts, whether initialization keeps the carried-over
//! sections of the old stored setup: "&Use" keeps them, "&Discard" drops them,
//! Cancel (or any other answer) abandons the initialization.
OldConfigChoice askKeepOldConfiguration(PromptService &prompts);

class TReportClass : public EngineReportRecord
{
public:
    enum class Mode { VerifyOnly, ForceInitialise };

    //! The marker in front of every stored setup in the "Configuration" field.
    static QString configMarker() { return QStringLiteral("rCfg00"); }
    //! A configuration is well-formed when it begins with the marker (exact
    //! case) and holds more than the marker.
    static bool isWellFormed(const QString &configuration);
    //! The row's "Configuration" memo; empty when it cannot be read.
    static QString readConfiguration(TableCursor &reports);

    //! Judges the row \a reports is positioned on; \a reports must outlive the
    //! record. Afterwards ok() and status() tell the outcome. \a processing is the
    //! setup processing the engines use (the program's when none is given).
    //! Store failures while reading the row propagate as StoreError.
    TReportClass(TableCursor &reports, Mode mode, SetupProcessing *processing = nullptr);
    ~TReportClass() override;
    TReportClass(const TReportClass &) = delete;
    TReportClass &operator=(const TReportClass &) = delete;

    //! Rebuilds the stored setup from the report file and writes it to the
    //! row with the packed file time \a fileTime (not written when 0).
    bool initialise(quint32 fileTime);
    //! Makes an engine to verify configDoc(); on failure status() becomes the engine's.
    bool verify();
    //! Replaces the stored setup by \a text parsed ("; <Empty>" for an empty text).
    void setConfig(const QString &text);
    //! Writes configDoc() to the row: "Configuration", "Current" true and, when
    //! \a fileTime is greater than 0, "File Time Stamp". With \a reposition the
    //! cursor's filter is switched off while it goes back to the row; without
    //! it the cursor goes back to the row through its filter. Only the record's
    //! own row is ever written. A failure shows "Can't save data" and answers false.
    bool save(bool reposition, quint32 fileTime = 0);
    //! Only clears the row's "Configuration", as save() does first.
    bool clearConfig(bool reposition);

    // EngineReportRecord
    QString reportFile() const override { return m_reportFile; }
    iniFile &configDoc() override { return m_configDoc; }
    void setConfigDoc(const iniFile &doc) override;
    QString status() const override { return m_status; }
    void setStatus(const QString &status) override { m_status = status; }

    //! The row is usable: current and verified, or just initialized.
    bool ok = false;
    //! The engine of the last verification or initialization (none before).
    std::unique_ptr<TcrwEngine> engine;

    QString description() const { return m_description; }
    //! The stored setup read from the row, without its marker.
    QString configText() const { return m_configText; }
    //! The packed modification time of the report file (0 when not readable).
    quint32 fileTime() const { return m_fileTime; }
    const Bookmark &bookmark() const { return m_bookmark; }
    TableCursor &cursor() { return m_reports; }

private:
    //! The writing of save() and clearConfig(); throws StoreError.
    void writeRow(bool reposition, bool clearOnly, quint32 fileTime);
    //! Edits the row at the cursor: the configuration, "Current" true and the
    //! stamp when \a fileTime > 0; posts.
    void postConfiguration(quint32 fileTime);
    //! Puts the cursor back on the record's row when it has moved (through its
    //! filter); throws StoreError when the row is gone or filtered out.
    void returnToRow();
    void dropEdit() noexcept;

    TableCursor &m_reports;
    SetupProcessing *m_processing = nullptr;
    Bookmark m_bookmark;
    iniFile m_configDoc{iniFile::emptyTextCapital()};
    std::optional<iniFile> m_oldConfig; //!< initialization only; the engine reads it
    QString m_status;
    QString m_reportFile;
    QString m_description;
    QString m_configText;
    quint32 m_fileTime = 0;
};

} // namespace qv

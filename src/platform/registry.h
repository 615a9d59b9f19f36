#pragma once

#include "registryformat.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qv {

//! The per-user settings registry: keys addressed by paths such as
//! "\Software\Quorvel\U7\Main", each holding named values that are either
//! strings or 32-bit integers. A value keeps its kind: reading a string value
//! as an integer (or the reverse) finds nothing, as callers rely on.
//!
//! Every change is written to the file at once (atomically, under a lock file,
//! after taking in what other processes wrote), and every read first takes in
//! changes made by another process. A caller that reads, changes and writes
//! several values as one step holds an ExclusiveUse for the whole step, so no
//! other process writes in between. A damaged or unreadable file never stops
//! the program: what cannot be read counts as absent, and before the first
//! write over a damaged file it is kept beside it as "<file>.damaged".
class Registry
{
public:
    explicit Registry(QString filePath);
    ~Registry();
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    //! The registry of this workstation (Paths::registryFile()).
    static Registry &user();

    QString filePath() const { return m_filePath; }

    bool keyExists(const QString &key) const;
    //! True when \a key exists, or when \a canCreate and it could be created.
    bool openKey(const QString &key, bool canCreate);
    //! Deletes \a key with everything below it; false when absent or not written.
    bool deleteKey(const QString &key);
    QStringList subKeyNames(const QString &key) const;
    QStringList valueNames(const QString &key) const;

    RegistryValueKind valueKind(const QString &key, const QString &name) const;
    bool valueExists(const QString &key, const QString &name) const;
    std::optional<QString> readString(const QString &key, const QString &name) const;
    std::optional<qint32> readInteger(const QString &key, const QString &name) const;

    //! Writes create the key when needed; false when the file could not be written
    //! (the value is still held for this process).
    bool writeString(const QString &key, const QString &name, const QString &value);
    bool writeInteger(const QString &key, const QString &name, qint32 value);
    bool deleteValue(const QString &key, const QString &name);

    struct NamedValue
    {
        QString name;
        RegistryValueKind kind = RegistryValueKind::String;
        QString text;
        qint32 number = 0;
    };
    //! Replaces all values of \a key by \a values, in this order, in one write:
    //! another process sees either the old values or the new ones, never a part.
    //! The key is created when needed; with no values it is deleted, unless it
    //! has subkeys. False when the file could not be written (the new values are
    //! still held for this process).
    bool replaceValues(const QString &key, const QList<NamedValue> &values);

    //! The registry's lock (an flock on "<file>.lock", freed when the process
    //! dies) held from construction to destruction. Nested uses within one
    //! process share it, so the writes made meanwhile do not wait for it.
    class ExclusiveUse
    {
    public:
        explicit ExclusiveUse(Registry &registry);
        ~ExclusiveUse();
        ExclusiveUse(const ExclusiveUse &) = delete;
        ExclusiveUse &operator=(const ExclusiveUse &) = delete;
        //! False when the lock file could not be opened or locked.
        bool isHeld() const;

    private:
        Registry &m_registry;
    };

    //! Why the last write failed, or empty.
    QString errorString() const { return m_error; }
    //! True when the file held lines that could not be read at its last load.
    bool isDamaged() const { return m_damaged; }

private:
    struct FileStamp
    {
        qint64 size = -1;
        qint64 mtimeNs = -1;
        quint64 inode = 0;
        bool operator==(const FileStamp &) const = default;
    };

    FileStamp stampOfFile() const;
    void refresh() const;
    void load() const;
    const RegistryNode *find(const QString &key) const;
    const RegistryNode::Value *findValue(const QString &key, const QString &name) const; //!< of any kind
    template<typename Change>
    bool mutate(Change change);
    bool writeFile();
    void lock();
    void unlock();

    QString m_filePath;
    mutable std::unique_ptr<RegistryNode> m_root;
    mutable FileStamp m_stamp;
    mutable bool m_damaged = false;
    mutable bool m_loaded = false;
    QString m_error;
    int m_lockFd = -1;
    int m_lockDepth = 0;
};

} // namespace qv

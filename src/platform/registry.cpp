/*
 * Keeps a tree of keys and typed values mirrored from one registry file that several processes
 * share. Every read goes through find(), whose refresh() reloads the tree when the file's size,
 * modification time or inode differ from the stamp taken at the last load or write. Every change
 * goes through mutate(): it takes the lock file through ExclusiveUse, takes in another process's
 * writes, applies a change lambda to the in-memory root and then writes the whole tree with
 * writeFile(). lock() and unlock() count nesting, so only the outermost ExclusiveUse opens and
 * closes the lock file descriptor.
 */
#include "registry.h"

#include "paths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {


// The tree starts empty with m_loaded false, so the first read or change loads the file.
Registry::Registry(QString filePath)
    : m_filePath(std::move(filePath))
    , m_root(std::make_unique<RegistryNode>())
{}

// Closes a lock descriptor that is still held, which also releases its flock.
Registry::~Registry()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

void Registry::lock()
{
    // Only the outermost call opens and locks the file; nested calls just raise the depth, e.g.
    // depth 0→1 locks, while 1→2 returns at once.
    if (m_lockDepth++ > 0)
        return;
    const QByteArray path = QFile::encodeName(m_filePath + QStringLiteral(".lock"));
    m_lockFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // LOCK_EX blocks until other holders release it; on any failure m_lockFd stays -1, which
    // isHeld() reports, yet the depth still counts, so the matching unlock() balances it.
    if (m_lockFd >= 0 && ::flock(m_lockFd, LOCK_EX) != 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

void Registry::unlock()
{
    // Only the call that brings the depth back to zero releases the lock.
    if (--m_lockDepth > 0)
        return;
    if (m_lockFd >= 0)
        ::close(m_lockFd); // closing releases the lock
    m_lockFd = -1;
}

Registry::ExclusiveUse::ExclusiveUse(Registry &registry)
    : m_registry(registry)
{
    // The folder must exist before lock() can create the lock file inside it.
    Paths::ensureDirectory(QFileInfo(registry.m_filePath).absolutePath());
    m_registry.lock();
}

Registry::ExclusiveUse::~ExclusiveUse()
{
    m_registry.unlock();
}

// Reads the shared descriptor, so a nested ExclusiveUse reports the outermost one's result.
bool Registry::ExclusiveUse::isHeld() const
{
    return m_registry.m_lockFd >= 0;
}

Registry &Registry::user()
{
    // One instance per process, built on the first call; its file path is fixed from then on.
    static Registry registry(Paths::registryFile());
    return registry;
}

Registry::FileStamp Registry::stampOfFile() const
{
    struct stat st {};
    // A missing file gives the default stamp (size -1, time -1, inode 0), so a file that appears
    // later compares unequal and is loaded.
    if (::stat(QFile::encodeName(m_filePath).constData(), &st) != 0)
        return {};
    // Nanosecond modification time plus inode also catch a rewrite of equal size within the same
    // second and a replacement by a new file.
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            quint64(st.st_ino)};
}

void Registry::refresh() const
{
    // A change by another process replaces the whole tree, so values kept only in memory after a
    // failed write are lost once the file changes.
    if (!m_loaded || stampOfFile() != m_stamp)
        load();
}

void Registry::load() const
{
    m_loaded = true;
    m_stamp = stampOfFile();
    // Parses into a fresh tree and swaps it in at the end, so the old tree stays in place until
    // parsing is done.
    auto root = std::make_unique<RegistryNode>();
    m_damaged = false;
    QFile file(m_filePath);
    // A missing file is not damage: it loads as an empty tree.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << "Settings registry" << m_filePath
                                 << "cannot be read:" << file.errorString();
            // An unreadable file leaves the tree empty and marks it damaged, so the next write
            // first copies it aside.
            m_damaged = true;
        } else {
            QList<int> badLines;
            RegistryFormat::parse(QString::fromUtf8(file.readAll()), *root, &badLines);
            if (!badLines.isEmpty()) {
                m_damaged = true;
                qWarning().noquote() << "Settings registry" << m_filePath << "has"
                                     << badLines.size() << "unreadable line(s), first at line"
                                     << badLines.first() << "; they are ignored";
            }
        }
    }
    m_root = std::move(root);
}

const RegistryNode *Registry::find(const QString &key) const
{
    // Every lookup refreshes first, so a read never works on a tree older than the file's current
    // stamp.
    refresh();
    const RegistryNode *node = m_root.get();
    // An empty key or "\" splits into no segments and yields the root.
    for (const QString &segment : RegistryFormat::splitPath(key)) {
        node = node->child(segment);
        if (!node)
            return nullptr;
    }
    return node;
}

const RegistryNode::Value *Registry::findValue(const QString &key, const QString &name) const
{
    const RegistryNode *node = find(key);
    return node ? node->findValue(name) : nullptr;
}

template<typename Change>
bool Registry::mutate(Change change)
{
    // The lock is taken before refresh(), so no other process can write between taking in its
    // changes and writing this one's.
    ExclusiveUse exclusive(*this);
    refresh();
    // A change that returns false leaves the file unwritten and makes mutate() return false,
    // though the lock was still taken.
    if (!change(*m_root))
        return false;
    // The whole tree is written, not only the changed key.
    return writeFile();
}

bool Registry::writeFile()
{
    // Cleared first so errorString() describes only this write.
    m_error.clear();
    const QFileInfo info(m_filePath);
    if (!Paths::ensureDirectory(info.absolutePath())) {
        m_error = QStringLiteral("cannot create the folder %1").arg(info.absolutePath());
        return false;
    }
    // Only the first write after a damaged load makes the copy, since a successful write clears
    // m_damaged; an older ".damaged" copy is replaced.
    if (m_damaged && QFile::exists(m_filePath)) {
        // Keep what could not be read instead of silently overwriting it.
        const QString keep = m_filePath + QStringLiteral(".damaged");
        QFile::remove(keep);
        if (QFile::copy(m_filePath, keep))
            qWarning().noquote() << "Settings registry: the damaged file was kept as" << keep;
    }
    // The file holds the scrambled database passwords: for this account only,
    // whatever the umask, and also when an older file was readable by others.
    // QSaveFile gives the new file the mode of the one it replaces.
    const QByteArray path = QFile::encodeName(m_filePath);
    // O_CREAT without O_TRUNC leaves existing content intact, and the fchmod then applies even to
    // an older file whose mode the create flags would not change.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        ::close(fd);
    }
    // A short write (a full disk, a file size limit) must not be committed as
    // the whole file: the count is checked as well as the flush.
    const QByteArray bytes = RegistryFormat::serialize(*m_root).toUtf8();
    QSaveFile out(m_filePath);
    // Each step short-circuits; the error falls back to a fixed message when QSaveFile gives none,
    // as for a short write count.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush() || !out.commit()) {
        m_error = out.errorString().isEmpty() ? QStringLiteral("the file could not be written whole") : out.errorString();
        out.cancelWriting();
        qWarning().noquote() << "Settings registry" << m_filePath << "cannot be written:" << m_error;
        return false;
    }
    m_damaged = false;
    // Taking the stamp of the file just written keeps the next refresh() from reloading this
    // process's own write.
    m_stamp = stampOfFile();
    return true;
}

bool Registry::keyExists(const QString &key) const
{
    return find(key) != nullptr;
}

bool Registry::openKey(const QString &key, bool canCreate)
{
    // An existing key returns true without taking the lock or writing.
    if (keyExists(key))
        return true;
    if (!canCreate)
        return false;
    // The result of mutate() is ignored: the key is in the in-memory tree either way.
    mutate([&](RegistryNode &root) {
        RegistryNode *node = &root;
        for (const QString &segment : RegistryFormat::splitPath(key))
            node = &node->ensureChild(segment);
        return true;
    });
    return true; // the key exists for this process even if the file could not be written
}

bool Registry::deleteKey(const QString &key)
{
    const QStringList path = RegistryFormat::splitPath(key);
    // The root (no segments) cannot be deleted; this first check avoids taking the lock for an
    // absent key, and the lambda looks the key up again under the lock in case another process
    // removed it.
    if (path.isEmpty() || !keyExists(key))
        return false;
    bool found = false;
    const bool written = mutate([&](RegistryNode &root) {
        RegistryNode *parent = &root;
        // Walks to the parent of the last segment; a missing ancestor ends the walk with null.
        for (qsizetype i = 0; i + 1 < path.size() && parent; ++i)
            parent = parent->child(path[i]);
        found = parent && parent->removeChild(path.last());
        return found;
    });
    // False both when the key was gone once the lock was held and when the file could not be
    // written.
    return found && written;
}

QStringList Registry::subKeyNames(const QString &key) const
{
    QStringList names;
    if (const RegistryNode *node = find(key)) {
        // Children come in the order of their folded names (std::map), each giving the name case
        // it was created with.
        for (const auto &entry : node->children)
            names.append(entry.second->name);
    }
    return names;
}

QStringList Registry::valueNames(const QString &key) const
{
    QStringList names;
    if (const RegistryNode *node = find(key)) {
        for (const RegistryNode::Value &v : node->values)
            names.append(v.name);
    }
    return names;
}

RegistryValueKind Registry::valueKind(const QString &key, const QString &name) const
{
    const RegistryNode::Value *value = findValue(key, name);
    // A value of any kind counts; None stands only for a missing value.
    return value ? value->kind : RegistryValueKind::None;
}

bool Registry::valueExists(const QString &key, const QString &name) const
{
    return valueKind(key, name) != RegistryValueKind::None;
}

std::optional<QString> Registry::readString(const QString &key, const QString &name) const
{
    const RegistryNode::Value *value = findValue(key, name);
    // A value of the other kind reads as absent, e.g. an Integer value read with readString gives
    // nullopt.
    if (!value || value->kind != RegistryValueKind::String)
        return std::nullopt;
    return value->text;
}

std::optional<qint32> Registry::readInteger(const QString &key, const QString &name) const
{
    const RegistryNode::Value *value = findValue(key, name);
    if (!value || value->kind != RegistryValueKind::Integer)
        return std::nullopt;
    return value->number;
}

namespace {

template<typename Assign>
auto setValue(const QString &key, const QString &name, Assign assign)
{
    // Key and name are captured by value, since the lambda runs later inside mutate().
    return [=](RegistryNode &root) {
        RegistryNode *node = &root;
        for (const QString &segment : RegistryFormat::splitPath(key))
            node = &node->ensureChild(segment);
        RegistryNode::Value *value = node->findValue(name);
        if (!value) {
            // A new value starts with kind None and is appended, so values keep their
            // first-written order; an existing one, matched without regard to case, keeps its
            // place and its stored name.
            node->values.push_back({name, RegistryValueKind::None, {}, 0});
            value = &node->values.back();
        }
        assign(*value);
        return true;
    };
}

} // namespace

bool Registry::writeString(const QString &key, const QString &name, const QString &text)
{
    // The text is captured by reference, which holds because mutate() runs the change before
    // returning.
    return mutate(setValue(key, name, [&](RegistryNode::Value &v) {
        v.kind = RegistryValueKind::String;
        v.text = text;
        // Clearing the other field leaves the kind as the only thing that says which field counts.
        v.number = 0;
    }));
}

bool Registry::writeInteger(const QString &key, const QString &name, qint32 number)
{
    return mutate(setValue(key, name, [&](RegistryNode::Value &v) {
        v.kind = RegistryValueKind::Integer;
        v.text.clear();
        v.number = number;
    }));
}

bool Registry::deleteValue(const QString &key, const QString &name)
{
    bool found = false;
    // A missing key or value makes the change return false, so nothing is written.
    const bool written = mutate([&](RegistryNode &root) {
        RegistryNode *node = &root;
        for (const QString &segment : RegistryFormat::splitPath(key)) {
            node = node->child(segment);
            if (!node)
                return false;
        }
        found = node->removeValue(name);
        return found;
    });
    return found && written;
}

bool Registry::replaceValues(const QString &key, const QList<NamedValue> &values)
{
    const QStringList path = RegistryFormat::splitPath(key);
    // The root cannot take values through this call.
    if (path.isEmpty())
        return false;
    // Separates "nothing to do" from a failed write, since both leave written false.
    bool unchanged = false;
    const bool written = mutate([&](RegistryNode &root) {
        if (values.isEmpty()) {
            RegistryNode *parent = &root;
            for (qsizetype i = 0; i + 1 < path.size() && parent; ++i)
                parent = parent->child(path[i]);
            RegistryNode *node = parent ? parent->child(path.last()) : nullptr;
            if (!node) {
                unchanged = true; // no key, no values: nothing to write
                return false;
            }
            // A key with subkeys stays with its values cleared; a leaf key is removed entirely,
            // e.g. emptying \A\B when B has a child C keeps B as an empty inner key.
            if (node->children.empty())
                parent->removeChild(path.last());
            else
                node->values.clear();
            return true;
        }
        RegistryNode *node = &root;
        for (const QString &segment : path)
            node = &node->ensureChild(segment);
        // Old values are dropped first, so the new list alone sets the order.
        node->values.clear();
        for (const NamedValue &v : values) {
            // A name repeated in values, e.g. "Size" then "size", keeps one entry at the first
            // position with the later content and name.
            if (RegistryNode::Value *same = node->findValue(v.name))
                *same = {v.name, v.kind, v.text, v.number}; // names are one value whatever their case
            else
                node->values.push_back({v.name, v.kind, v.text, v.number});
        }
        return true;
    });
    // True when the file was written or nothing needed writing.
    return written || unchanged;
}

} // namespace qv

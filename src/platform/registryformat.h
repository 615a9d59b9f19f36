#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace qv {

enum class RegistryValueKind { None, String, Integer };

//! One key of the settings registry: its values in the order they were first
//! written, and its subkeys. Names keep their letter case but are looked up
//! without regard to it, as the system's key paths and value names expect.
struct RegistryNode
{
    struct Value
    {
        QString name;
        RegistryValueKind kind = RegistryValueKind::None;
        QString text;
        qint32 number = 0;
    };

    QString name;
    std::vector<Value> values;
    std::map<QString, std::unique_ptr<RegistryNode>> children; // keyed by folded name

    Value *findValue(const QString &valueName);
    const Value *findValue(const QString &valueName) const;
    RegistryNode *child(const QString &childName) const;
    RegistryNode &ensureChild(const QString &childName);
    bool removeChild(const QString &childName);
    bool removeValue(const QString &valueName);

    static QString fold(const QString &name) { return name.toLower(); }
};

//! The text form of the registry file.
//!
//! Every key is a line "[\Software\Quorvel\U7]" followed by its values, one per
//! line: "name"=str:"text" or "name"=int:-12. Inside brackets and quotes the
//! characters '%', '"', ']' and control characters are written as %XX (and an
//! unpaired surrogate as %uXXXX), so names may hold '/', '\' and ',' and
//! values any character.
namespace RegistryFormat {

QString escape(const QString &text, bool inKeyPath);
//! Undoes escape(); false on a malformed escape.
bool unescape(QStringView text, QString *out);

QString serialize(const RegistryNode &root);

//! Parses \a text into \a root (which should be empty). Lines that cannot be
//! read are skipped and reported through \a badLines (1-based line numbers).
void parse(const QString &text, RegistryNode &root, QList<int> *badLines);

//! Splits a key path at '\' and drops empty segments.
QStringList splitPath(const QString &path);

} // namespace RegistryFormat
} // namespace qv

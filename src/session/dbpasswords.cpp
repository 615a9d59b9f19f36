/*
 * Turns a password and its enabled flag into a stored text and back, and looks up aliases by name.
 * scramble fills 40 cells, reorders them through the fixed permutation and writes each 8-byte
 * group as base-241 digits offset by 10. Each group is closed by a code below 10. unscramble
 * reverses these steps and reports Damaged when the length or the filler does not fit. The seed
 * changes only the filler start and the closers, so one password has many texts.
 */
#include "dbpasswords.h"

#include "platform/clock.h"

#include <array>
#include <random>

namespace qv {

QString dbPasswordT::statusText(int status)
{
    switch (status) {
    case Set: return QStringLiteral("Ok");
    case NotSet: return QStringLiteral("Not Set - empty");
    default: return QStringLiteral("Error - set but damaged");
    }
}

namespace PasswordScrambler {

namespace {

constexpr int kSlots = 40;
constexpr int kGroups = 5;
constexpr int kRadix = 241;
constexpr int kDigitBase = 10;
constexpr int kMaxRead = 99;

// Which byte of the block holds each slot (cell): a fixed permutation of our own.
constexpr std::array<int, kSlots> kPosition = {24, 28, 36, 30, 21, 27, 33, 2,  22, 35, 1,  26, 4,  32,
                                               20, 34, 38, 25, 39, 13, 16, 3,  37, 9,  12, 15, 29, 7,
                                               14, 23, 11, 8,  5,  0,  31, 10, 6,  18, 19, 17};

} // namespace

QByteArray passwordBytes(const QString &password)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < password.size();) {
        const qsizetype width = password.at(i).isHighSurrogate() && i + 1 < password.size() ? 2 : 1;
        const QByteArray character = password.mid(i, width).toUtf8();
        // Example: with 34 bytes taken, a 3-byte character would make 37, over kMaxBytes of 35, so
        // the loop stops at 34.
        if (bytes.size() + character.size() > kMaxBytes)
            break; // never half a character
        bytes += character;
        i += width;
    }
    return bytes;
}

QString scramble(const QString &password, bool enabled, quint32 seed)
{
    std::minstd_rand random(seed);
    const QByteArray p = passwordBytes(password);
    std::array<quint8, kSlots> cells{};
    // The filler starts between 10 and 159 and rises by one per cell; quint8 wraps it past 255,
    // and unscramble checks the same wrapped step.
    const int start = int(random() % 150) + 10;
    for (int k = 0; k < kSlots; ++k)
        cells[size_t(k)] = quint8(start + k);
    for (int k = 0; k < p.size(); ++k)
        cells[size_t(k + 1)] = quint8(p[k]);
    // Written after the password bytes so slot 0 keeps the length; at most 35 stays below 128,
    // which leaves the top bit for the enabled flag.
    cells[0] = quint8(p.size() + (enabled ? 128 : 0));

    std::array<quint8, kSlots> block{};
    for (int k = 0; k < kSlots; ++k)
        block[size_t(kPosition[size_t(k)])] = cells[size_t(k)];
    QString text;
    for (int g = 0; g < kGroups; ++g) {
        quint64 v = 0;
        // Eight bytes form one value with the group's first byte lowest; its digits are written
        // lowest first, each as a code of 10 or more, and a zero value writes no digits.
        for (int b = 7; b >= 0; --b)
            v = v << 8 | block[size_t(g * 8 + b)];
        for (; v > 0; v /= kRadix)
            text += QChar(char16_t(kDigitBase + v % kRadix));
        // A code of 1 to 9 is never a digit, so unscramble finds each group's end by it.
        text += QChar(char16_t(1 + random() % 9)); // closes the group
    }
    return text;
}

QString scramble(const QString &password, bool enabled)
{
    return scramble(password, enabled, quint32(Clock::instance().now().toSecsSinceEpoch()));
}

Unscrambled unscramble(const QString &stored)
{
    Unscrambled result;
    if (stored.isEmpty())
        return result;
    const QString text = stored.left(kMaxRead);
    std::array<quint8, kSlots> block{};
    qsizetype at = 0;
    for (int g = 0; g < kGroups; ++g) {
        qsizetype end = at;
        // A group's digits run up to the first code below 10, which is its closer.
        while (end < text.size() && text.at(end).unicode() >= kDigitBase)
            ++end;
        quint64 v = 0;
        for (qsizetype i = end - 1; i >= at; --i)
            v = v * kRadix + quint64(text.at(i).unicode() - kDigitBase);
        for (int b = 0; b < 8; ++b)
            block[size_t(g * 8 + b)] = quint8(v >> (8 * b));
        at = end + 1; // past the closing character; beyond the end a group reads as 0
    }
    std::array<quint8, kSlots> cells{};
    for (int k = 0; k < kSlots; ++k)
        cells[size_t(k)] = block[size_t(kPosition[size_t(k)])];
    const int n = cells[0] & 0x7f;
    if (n > kMaxBytes) {
        result.status = dbPasswordT::Damaged;
        return result;
    }
    // Every cell after the password must be one more than the one before it; e.g. n = 3 checks
    // cells 5 to 39 against cells 4 to 38.
    for (int k = n + 2; k < kSlots; ++k) {
        if (cells[size_t(k)] != quint8(cells[size_t(k - 1)] + 1)) {
            result.status = dbPasswordT::Damaged;
            return result;
        }
    }
    QByteArray bytes;
    for (int k = 1; k <= n; ++k)
        bytes += char(cells[size_t(k)]);
    result.password = QString::fromUtf8(bytes);
    result.enabled = cells[0] & 0x80;
    result.status = n == 0 ? dbPasswordT::NotSet : dbPasswordT::Set;
    return result;
}

} // namespace PasswordScrambler

QString dbPwrdFolderT::aliasPassword(const QString &name) const
{
    for (const dbPasswordT &alias : aliases) {
        if (alias.name != name)
            continue;
        const PasswordScrambler::Unscrambled u = PasswordScrambler::unscramble(alias.scrambled);
        // Both the alias's own flag and the flag inside its stored text must be set.
        return alias.enabled && u.enabled && u.status != dbPasswordT::Damaged ? u.password : QString();
    }
    return QString();
}

QString dbPwrdFolderT::aliasName(int k) const
{
    return k >= 0 && k < aliases.size() ? aliases[k].name : QString();
}

} // namespace qv

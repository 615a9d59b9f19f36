/*
 * Turns a password into a short stored code. The trimmed password's UTF-8 bytes and a salt chosen
 * by their count are repeated and cut to 20 bytes, folded into one number through four products,
 * and written in the smallest odd base from 13 to 33 whose limit holds that number. trace records
 * every step of that path, and encode keeps only the final text. limit serves bounds that are
 * built once, on first use.
 */
#include "passwordencoder.h"

#include "passwordrules.h"

#include <array>

namespace qv::PasswordEncoder {

namespace {

// Entry i is the bound for base 13 + 2i. It stays below base^12, so a number within it has at most
// 12 digits in that base.
std::array<qint64, 11> makeLimits()
{
    std::array<qint64, 11> limits{};
    for (int i = 0; i < 11; ++i) {
        // 33^12 still fits in 64 bits, but multiplying it by 499 does not, so the product is kept
        // in 128 bits. For example, 13^12 = 23298085122481 gives 23298085122481 * 499 / 1000 - 3 =
        // 11625744476115.
        unsigned __int128 power = 1;
        for (int k = 0; k < 12; ++k)
            power *= unsigned(13 + 2 * i);
        // 0.499 x power, truncated, in integers: no floating-point rounding.
        limits[i] = qint64(power * 499 / 1000) - 3;
    }
    return limits;
}

} // namespace

qint64 limit(int i)
{
    // This is built once, and the build is thread-safe as a function-local static. at() throws
    // std::out_of_range for any i outside 0 to 10.
    static const std::array<qint64, 11> limits = makeLimits();
    return limits.at(size_t(i));
}

Trace trace(const QString &password)
{
    Trace t;
    const QByteArray p = PasswordRules::trimmed(password).toUtf8();
    // The choice depends on the parity of the UTF-8 byte count, not the character count.
    t.salt = (p.size() % 2 == 1) ? QByteArrayLiteral("!k5{") : QByteArrayLiteral("*(;wJ");
    // A 6-byte password gives 6 + 5 + 6 + 5 = 22 bytes, cut to 20. An empty password gives only
    // the 10 salt bytes, padded with zeros.
    const QByteArray s = p + t.salt + p + t.salt;
    t.bytes = s.left(20).leftJustified(20, '\0'); // a byte beyond the end counts as 0
    const auto byteAt = [&](int i) -> quint64 { return quint64(quint8(t.bytes[i])); };

    t.accumulator = 4126583;
    for (int k = 0; k < 4; ++k) {
        // Both halves are little-endian: 4 bytes on the left and 3 on the right, taken from the
        // mirrored end. k = 0 pairs bytes 0-3 with 17-19, and k = 3 pairs 12-15 with 5-7. Each
        // product is below 2^56, so the sum of four cannot overflow.
        const quint64 left = byteAt(4 * k) | byteAt(4 * k + 1) << 8 | byteAt(4 * k + 2) << 16 | byteAt(4 * k + 3) << 24;
        const quint64 right = byteAt(17 - 4 * k) | byteAt(18 - 4 * k) << 8 | byteAt(19 - 4 * k) << 16;
        t.products[size_t(k)] = left * right;
        t.accumulator += t.products[size_t(k)];
    }
    t.base = 33;
    // The accumulator stays below about 2^58 (2.9e17), while limit(10) is about 7.5e17. The loop
    // therefore always picks a base, and the default of 33 equals its last candidate.
    for (int i = 0; i <= 10; ++i) {
        if (limit(i) >= qint64(t.accumulator)) {
            t.base = 13 + 2 * i;
            break;
        }
    }
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    quint64 rest = t.accumulator;
    do {
        t.encoded.prepend(QLatin1Char(digits[rest % quint64(t.base)]));
        rest /= quint64(t.base);
    } while (rest > 0);
    return t;
}

QString encode(const QString &password)
{
    return trace(password).encoded;
}

} // namespace qv::PasswordEncoder

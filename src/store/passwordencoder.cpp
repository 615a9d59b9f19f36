#include "passwordencoder.h"

#include "passwordrules.h"

#include <array>

namespace qv::PasswordEncoder {

namespace {

std::array<qint64, 11> makeLimits()
{
    std::array<qint64, 11> limits{};
    for (int i = 0; i < 11; ++i) {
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
    static const std::array<qint64, 11> limits = makeLimits();
    return limits.at(size_t(i));
}

QString encode(const QString &password)
{
    const QByteArray p = PasswordRules::trimmed(password).toUtf8();
    const QByteArray salt = (p.size() % 2 == 1) ? QByteArrayLiteral("!k5{") : QByteArrayLiteral("*(;wJ");
    const QByteArray s = p + salt + p + salt;
    const auto byteAt = [&](int i) -> quint64 { return i < s.size() ? quint64(quint8(s[i])) : 0; };

    quint64 accumulator = 4126583;
    for (int k = 0; k < 4; ++k) {
        const quint64 left = byteAt(4 * k) | byteAt(4 * k + 1) << 8 | byteAt(4 * k + 2) << 16 | byteAt(4 * k + 3) << 24;
        const quint64 right = byteAt(17 - 4 * k) | byteAt(18 - 4 * k) << 8 | byteAt(19 - 4 * k) << 16;
        accumulator += left * right;
    }
    int base = 33;
    for (int i = 0; i <= 10; ++i) {
        if (limit(i) >= qint64(accumulator)) {
            base = 13 + 2 * i;
            break;
        }
    }
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QString encoded;
    do {
        encoded.prepend(QLatin1Char(digits[accumulator % quint64(base)]));
        accumulator /= quint64(base);
    } while (accumulator > 0);
    return encoded;
}

} // namespace qv::PasswordEncoder

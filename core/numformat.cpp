/*
 * Formats numbers for display by working on their decimal text, not their binary value.
 * RoundDecimal rounds on a 15-significant-digit decimal form, and Format rounds with it after
 * readPattern has parsed a fixed pattern, which is cached per thread as the last one seen. Shown
 * and FitNumber build on Format, General and RoundDecimal for text that must stay readable or fit
 * a width. Plain writes stored numbers with the exponent only outside a middle range, and
 * SingleAsDecimal lets a float round as its shortest text reads.
 */
#include "core/numformat.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

double NumFormat::RoundDecimal(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    const bool negative = value < 0;
    // The decimal value as 15 significant digits: d.dddddddddddddde±x. Plain characters, not
    // QString: a search compares the text of every row of a column through here.
    char text[64];
    // Precision 14 after the point gives 15 significant digits, so 0.125 becomes
    // "1.25000000000000e-01": digits "125000000000000" and exponent -1.
    const char* end = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific, 14).ptr;
    const char* ePos = std::find(static_cast<const char*>(text), end, 'e');
    char digits[24];
    int count = 0;
    for (const char* c = text; c < ePos; ++c)
        if (*c != '.')
            digits[count++] = *c;
    int exponent = 0;
    // std::from_chars takes no leading '+', so it is stepped over; a '-' stays and is read.
    std::from_chars(ePos + 1 + (ePos[1] == '+'), end, exponent);
    // For 0.125 to 2 decimals: kept = -1 + 1 + 2 = 2, so the digits "12" stay and '5' decides the
    // rounding.
    const int kept = exponent + 1 + decimals; // significant digits that stay
    // All 15 digits stay, so nothing is rounded and the value comes back unchanged.
    if (kept >= count)
        return value;
    // The first kept place is past every digit, so the value is under half a unit of the last
    // decimal (0.0006 to 2 decimals gives kept -1).
    if (kept < 0)
        return 0.0;
    // The kept digits as a whole number, scaled back: value = head x 10^(exponent + 1 - kept).
    long long whole = 0;
    // kept is at most 14 here, so the digits always fit a long long.
    for (int i = 0; i < kept; ++i)
        whole = whole * 10 + (digits[i] - '0');
    // digits[kept] exists because kept < count; a '5' rounds up, away from zero, since the sign
    // was set aside. For 0.125, 12 becomes 13.
    if (digits[kept] >= '5')
        ++whole;
    char rebuilt[48];
    char* p = std::to_chars(rebuilt, rebuilt + 24, whole).ptr;
    *p++ = 'e';
    // The text "13e-2" is then read as the double nearest 0.13.
    p = std::to_chars(p, rebuilt + sizeof rebuilt, -decimals).ptr;
    double result = 0;
    std::from_chars(rebuilt, p, result);
    return negative ? -result : result;
}

QString NumFormat::General(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('e'), QLatin1Char('E'));
    return text;
}

QString NumFormat::Plain(double value, int digits)
{
    if (!std::isfinite(value))
        return General(value);
    if (value == 0)
        return QStringLiteral("0");
    // d.ddd...e±x, rounded to the digits the type holds, or the fewest that read back.
    char buffer[64];
    const double magnitude = std::fabs(value);
    // digits <= 0 asks for the shortest text that reads back as the same double; otherwise at most
    // 17 significant digits are used.
    const auto end = digits <= 0
                         ? std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr
                         : std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific,
                                         std::min(digits, 17) - 1).ptr;
    const std::string_view text(buffer, size_t(end - buffer));
    const size_t ePos = text.find('e');
    std::string mantissa;
    for (char c : text.substr(0, ePos))
        if (c != '.')
            mantissa.push_back(c);
    // "1.50000000000000e+00" leaves mantissa "15"; a lone "0" is kept.
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();
    int exponent = 0;
    std::from_chars(text.data() + ePos + 1 + (text[ePos + 1] == '+'), text.data() + text.size(), exponent);

    std::string out = value < 0 ? "-" : "";
    // Below 1E-07 or from 1E+21 up, the exponent form with at least two exponent digits, as in
    // General: 1E+300.
    if (exponent < -7 || exponent >= 21) {
        out += mantissa.substr(0, 1);
        if (mantissa.size() > 1)
            out += "." + mantissa.substr(1);
        char e[16];
        std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += e;
    } else if (exponent < 0) {
        // 0.0005: exponent -4 puts three zeros after the point, giving "0.0005".
        out += "0." + std::string(size_t(-exponent - 1), '0') + mantissa;
    } else if (size_t(exponent) + 1 >= mantissa.size()) {
        // 1000000: mantissa "1", exponent 6, so six zeros follow.
        out += mantissa + std::string(size_t(exponent) + 1 - mantissa.size(), '0');
    } else {
        // 12.5: mantissa "125", exponent 1, so the point falls after "12".
        out += mantissa.substr(0, size_t(exponent) + 1) + "." + mantissa.substr(size_t(exponent) + 1);
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

namespace {
// A fixed pattern read once: "0", "0.0" ... with "%" and literal text after it.
struct FixedPattern {
    bool fixed = false;
    int decimals = 0;
    bool percent = false;
    QString tail;
};

const FixedPattern& readPattern(const QString& pattern)
{
    // The pattern read last is kept: a column formats all its cells with one pattern.
    thread_local bool known = false;
    thread_local QString last;
    thread_local FixedPattern read;
    if (known && pattern == last)
        return read;
    // "0.00% kg" gives 2 decimals, a percent and the tail "% kg"; "0 kg" gives 0 decimals and the
    // tail " kg". Anything not starting with "0" is no fixed pattern.
    static const QRegularExpression fixed(QStringLiteral("^0(?:\\.(0+))?(%?)(.*)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = fixed.match(pattern);
    // Every field is cleared first, so a pattern that does not match leaves no decimals or tail
    // from the one before.
    read = {};
    read.fixed = !pattern.isEmpty() && match.hasMatch();
    if (read.fixed) {
        read.decimals = int(match.capturedLength(1));
        read.percent = !match.captured(2).isEmpty();
        read.tail = (read.percent ? QStringLiteral("%") : QString()) + match.captured(3);
    }
    last = pattern;
    known = true;
    return read;
}
} // namespace

QString NumFormat::Format(double value, const QString& pattern)
{
    const FixedPattern& p = readPattern(pattern);
    if (!p.fixed)
        return General(value);
    // The percent is applied before rounding: 0.12345 by "0.0%" rounds 12.345 to "12.3%".
    if (p.percent)
        value *= 100.0;
    if (!std::isfinite(value))
        return General(value);
    double rounded = RoundDecimal(value, p.decimals);
    // -0.001 by "0.00" rounds to -0.0, which equals 0 and is set to +0 here.
    if (rounded == 0)
        rounded = 0; // no "-0.00"
    return QString::number(rounded, 'f', p.decimals) + p.tail;
}

double NumFormat::SingleAsDecimal(float value)
{
    if (!std::isfinite(value))
        return double(value);
    char buffer[64];
    // A float's shortest text is the fewest digits that read back as that float; read as a double,
    // it gives the double nearest that decimal. Where the parse fails, result keeps the plain
    // widened float.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    double result = double(value);
    std::from_chars(buffer, end, result);
    return result;
}

QString NumFormat::FormatSingle(float value, const QString& pattern)
{
    return Format(SingleAsDecimal(value), pattern);
}

QString NumFormat::Pattern(int decimals)
{
    return decimals <= 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
}

QString NumFormat::Shown(double value, const QString& pattern)
{
    const QString text = Format(value, pattern);
    // A zero, a non-finite value or the general form already shows the value as it is.
    if (value == 0 || !std::isfinite(value) || !readPattern(pattern).fixed)
        return text;
    // The pattern's digits all zero: the value is not there to read.
    for (const QChar c : text) {
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            return text;
    }
    // 0.1234 by "0" formats as "0", so General gives "0.1234"; the pattern's tail (with its '%')
    // is kept.
    return General(readPattern(pattern).percent ? value * 100.0 : value) + readPattern(pattern).tail;
}

QString NumFormat::FitNumber(const QString& text, const std::function<bool(const QString&)>& fits)
{
    if (fits(text))
        return text;
    static const QRegularExpression number(QStringLiteral("^\\s*(-?)(\\d+)(?:\\.(\\d+))?(?:E([+-]\\d+))?(%?)\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return text;
    const QString percent = m.captured(5);
    const int decimals = int(m.capturedLength(3));
    bool ok = false;
    // The number is rebuilt from its sign, digits and exponent, so blanks and '%' around it never
    // reach the parse.
    const double value = QString(m.captured(1) + m.captured(2) + QLatin1Char('.') + m.captured(3) + QLatin1Char('e')
                                 + (m.captured(4).isEmpty() ? QStringLiteral("0") : m.captured(4)))
                             .toDouble(&ok);
    if (!ok)
        return text;
    // Fewer decimals, as long as the digits that stay still show the value.
    if (m.captured(4).isEmpty()) {
        for (int d = decimals - 1; d >= 0; --d) {
            const double rounded = RoundDecimal(value, d);
            // A value other than zero must never show as 0, so the decimals stop shrinking there.
            if (value != 0 && rounded == 0)
                break;
            const QString shorter = QString::number(rounded == 0 ? 0.0 : rounded, 'f', d) + percent;
            if (fits(shorter))
                return shorter;
        }
    }
    // The exponent form, its digits cut from the end with rounding.
    if (value != 0 && std::isfinite(value)) {
        // From 15 significant digits down to 1, each rounded by QString::number.
        for (int digits = 15; digits >= 1; --digits) {
            QString e = QString::number(value, 'E', digits - 1);
            // 9.0072E+15: no zeros at the end of the digits, two digits of exponent at least.
            const qsizetype ePos = e.indexOf(QLatin1Char('E'));
            QString mantissa = e.left(ePos);
            if (mantissa.contains(QLatin1Char('.'))) {
                while (mantissa.endsWith(QLatin1Char('0')))
                    mantissa.chop(1);
                if (mantissa.endsWith(QLatin1Char('.')))
                    mantissa.chop(1);
            }
            e = mantissa + e.mid(ePos) + percent;
            if (fits(e))
                return e;
        }
    }
    // Not even one digit fits: a mark that reads as no number at all.
    QString hashes(qMax<qsizetype>(1, text.trimmed().size()), QLatin1Char('#'));
    while (hashes.size() > 1 && !fits(hashes))
        hashes.chop(1);
    return hashes;
}

/*
 * Reads column values as numbers and folds them into accumulators of shifted sums. ReadNumber
 * turns each value into a long double, dates and times by their serial day. AddValue feeds that
 * number to an Accumulator, or counts the value unread. FirstUnreadable finds the first offending
 * row for the message that UnreadableText builds. ReadInRanges gives each of kRanges rowid ranges
 * its own accumulators, filled through RangeRead, and merges them only once the whole read is
 * Done.
 */
#include "data/columnstats.h"

#include "data/rangeread.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>

namespace ColumnStats {

Kind KindOf(int16_t code)
{
    switch (code) {
    // Boolean belongs here too: the networks take it as a number, and without statistics its
    // user range would be 0..0, which the engine refuses as a constant input.
    case kdb::dbBoolean:
    case kdb::dbByte:
    case kdb::dbInteger:
    case kdb::dbLong:
    case kdb::dbCurrency:
    case kdb::dbSingle:
    case kdb::dbDouble:
    case kdb::dbBigInt:
    case kdb::dbNumeric:
    case kdb::dbDecimal:
    case kdb::dbFloat:
        return Kind::Numeric;
    case kdb::dbDate:
    case kdb::dbTime:
    case kdb::dbTimeStamp:
        return Kind::Date;
    // Any other type code gives None, and AddValue then skips its values without counting them
    // unread.
    default:
        return Kind::None;
    }
}

void Accumulator::Merge(const Accumulator& later)
{
    // Unread counts add up even when either side read no value.
    const int64_t unreadBoth = unread + later.unread;
    if (later.n == 0) {
        unread = unreadBoth;
        return;
    }
    // An empty side has no first value to shift by, so `later` is taken whole, its shift included.
    if (n == 0) {
        *this = later;
        unread = unreadBoth;
        return;
    }
    min = std::min(min, later.min);
    max = std::max(max, later.max);
    unread = unreadBoth;
    // The later sums are shifted by their own first value: move them onto this one's.
    const long double delta = later.shift - shift;
    const auto count = (long double)later.n;
    // Each later term d' becomes d' + delta: this = {1} and later = {5, 7} (shift 5, sum 2, sumSq
    // 4) give delta 4, sumSq 4 + 16 + 32 = 52 and sum 2 + 8 = 10, the sums of 0, 4 and 6; sumSq
    // reads later.sum, so the two lines may come in either order.
    sumSq += later.sumSq + 2 * delta * later.sum + count * delta * delta;
    sum += later.sum + count * delta;
    n += later.n;
}

double Accumulator::StdDev() const
{
    if (n < 2)
        return 0.0;
    // The squared deviations from the mean, which the shift does not change: for 0, 4, 6 it is 52
    // − 100/3 ≈ 18.67, giving √(18.67/2) ≈ 3.06; rounding below 0 gives 0.
    const long double m2 = sumSq - sum * sum / n;
    return m2 > 0 ? double(std::sqrt(m2 / (n - 1))) : 0.0;
}

std::optional<long double> ReadNumber(const kdb::Reader& r, int column)
{
    switch (r.Type(column)) {
    case kdb::Value::Type::Integer:
        // Integers go straight into the long double, never through a double.
        return (long double)r.Int(column);
    case kdb::Value::Type::Double:
        if (const double d = r.Double(column); std::isfinite(d))
            return d;
        return std::nullopt;
    case kdb::Value::Type::Text:
        // Text goes to the Value overload, which tries a number before a date.
        return ReadNumber(r.Get(column));
    default:
        return std::nullopt;
    }
}

std::optional<long double> ReadNumber(const kdb::Value& v)
{
    switch (v.type()) {
    case kdb::Value::Type::Integer:
        return (long double)v.toInt();
    case kdb::Value::Type::Double:
        if (const double d = v.toDouble(); std::isfinite(d))
            return d;
        return std::nullopt;
    case kdb::Value::Type::Text:
        // A number is tried first, so text that reads as a number is never taken as a date.
        if (const std::optional<long double> number = ReadTypedNumber(v.toText()))
            return number;
        if (const std::optional<double> d = kdb::DateSerial(v.toText()))
            return *d;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<long double> ReadTypedNumber(const QString& text)
{
    bool whole = false;
    // toLongLong comes first and keeps whole numbers past 2^53 exact; whatever it refuses, a
    // fraction or an exponent among them, falls to the double reading.
    const qlonglong i = text.trimmed().toLongLong(&whole);
    if (whole)
        return (long double)i;
    if (const std::optional<double> d = kdb::Value(text).ToDouble())
        return *d;
    return std::nullopt;
}

QString ReadableForms()
{
    return QStringLiteral("Values read: numbers (12, -3.5, 1e3); dates yyyy-mm-dd; times h:mm or h:mm:ss "
                          "(with fractions of a second); dates with times yyyy-mm-dd h:mm:ss.");
}

QString UnreadableText(const QString& field, const QString& where, const QString& value)
{
    // Lines are broken with CRLF; the row part is left out when `where` is empty.
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("The field: [") + field + QStringLiteral("] holds a value that cannot be read as a number, "
                                                                 "a date or a time.")
           + crlf + (where.isEmpty() ? QString() : QStringLiteral("Row: ") + where + QStringLiteral("   "))
           + QStringLiteral("Value: \"") + value + QLatin1Char('"') + crlf + crlf + ReadableForms();
}

void AddValue(const kdb::Reader& r, int column, Kind kind, Accumulator& acc)
{
    if (kind == Kind::None)
        return;
    // Null gives nullopt too, so IsNull decides whether a miss counts as unread.
    if (const std::optional<long double> v = ReadNumber(r, column))
        acc.Add(*v);
    else if (!r.IsNull(column))
        ++acc.unread;
}

std::optional<Unreadable> FirstUnreadable(kdb::Database& db, const QString& table, const QStringList& fields,
                                          const QString& keyField)
{
    if (fields.isEmpty())
        return std::nullopt;
    // Only text, bytes and infinite numbers can fail to be read: the rows that hold none are
    // passed over without being handed out.
    QStringList selected;
    QStringList doubtful;
    for (const QString& f : fields) {
        const QString q = kdb::QuoteIdent(f);
        selected << q;
        doubtful << QStringLiteral("typeof(%1) IN ('text', 'blob') OR abs(%1) = 9e999").arg(q);
    }
    const bool keyed = !keyField.isEmpty();
    if (keyed)
        selected << kdb::QuoteIdent(keyField);
    // The place of a row without a key is counted over every row.
    const QString where = keyed ? QStringLiteral(" WHERE ") + doubtful.join(QStringLiteral(" OR ")) : QString();
    kdb::Reader r = db.Query(QStringLiteral("SELECT ") + selected.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                             + kdb::QuoteIdent(table) + where);
    int64_t place = 0;
    while (r.Next()) {
        ++place;
        for (qsizetype c = 0; c < fields.size(); ++c) {
            if (r.IsNull(int(c)) || ReadNumber(r, int(c)))
                continue;
            // The key column sits after the fields, at index fields.size(); the first failing
            // field in column order is the one reported.
            const QString at = keyed ? r.Get(int(fields.size())).toText() : QString::number(place);
            return Unreadable{fields[c], at, r.Get(int(c)).toText()};
        }
    }
    return std::nullopt;
}

namespace {

// Enough ranges to keep every thread busy to the end; the count is fixed so that the sums, and
// their rounding, never depend on the threads.
constexpr int kRanges = 64;

} // namespace

RangeOutcome ReadInRanges(const QString& path, const QString& table, const std::vector<Column>& columns,
                          int threads, const std::function<bool(int64_t)>& poll, std::vector<Accumulator>& out)
{
    QStringList selected;
    for (const Column& c : columns)
        selected << kdb::QuoteIdent(c.name);
    const auto statement = [&](const QString& rowid) {
        return QStringLiteral("SELECT ") + selected.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
               + kdb::QuoteIdent(table) + QStringLiteral(" WHERE %1 >= ? AND %1 <= ?").arg(rowid);
    };
    // One row of accumulators per range: the rows of range k go only into parts[k], so no two
    // ranges share an accumulator.
    std::vector<std::vector<Accumulator>> parts(kRanges, std::vector<Accumulator>(columns.size()));
    const auto take = [&](int k, kdb::Reader& r, RangeRead::Tally& tally) {
        std::vector<Accumulator>& acc = parts[size_t(k)];
        while (r.Next()) {
            for (size_t c = 0; c < columns.size(); ++c)
                AddValue(r, int(c), columns[c].kind, acc[c]);
            // A false from the tally ends this range's loop early.
            if (!tally.Row())
                break;
        }
    };
    const RangeOutcome outcome = RangeRead::ReadByRowid(path, table, kRanges, threads, 0, statement, take, poll);
    // On any outcome but Done, `out` keeps what it held.
    if (outcome != RangeOutcome::Done)
        return outcome;
    std::vector<Accumulator> total(columns.size());
    // Merged with k rising, the same order on every run whichever thread finished first.
    for (const std::vector<Accumulator>& part : parts)
        for (size_t c = 0; c < columns.size(); ++c)
            total[c].Merge(part[c]);
    out = std::move(total);
    return RangeOutcome::Done;
}

} // namespace ColumnStats

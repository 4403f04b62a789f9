/*
 * Reads an SQLite table in parallel by cutting its rowid or key values into numbered ranges, each
 * read on its own connection to the file. ReadByRowid finds the table's rowid span, splits it
 * evenly and passes each range's query to Run. Run starts one thread per connection; the threads
 * take range numbers from a shared counter until none are left or a stop or failure cuts them
 * short. Each range's Tally reports rows read into a Shared and learns from it whether its range
 * must stop, while the calling thread polls the count every 25 ms. PlanKeyRanges plans key bounds
 * for the Range and Rest statements instead of reading.
 */
#include "data/rangeread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

namespace RangeRead {

namespace {
constexpr std::chrono::milliseconds kPollEvery{25};

// Whether `table` is an ordinary table (no view, virtual or shadow table) that has no rowid;
// none when it is no ordinary table.
std::optional<bool> WithoutRowid(kdb::Database& db, const QString& table)
{
    kdb::Reader kind = db.Query(
        QStringLiteral("SELECT type, wr FROM pragma_table_list WHERE schema = 'main' AND name = ? COLLATE NOCASE"),
        {table});
    // A missing name, and any type but "table" (view, virtual, shadow), gives none, so callers can
    // tell "no ordinary table" from "no rowid".
    if (!kind.Next() || kind.Text(0) != QLatin1String("table"))
        return std::nullopt;
    return kind.Int(1) != 0;
}
} // namespace

struct Shared {
    // Rows the Tallies have flushed, summed over all threads; this is what the poll is given.
    std::atomic<int64_t> rowsRead{0};
    // Ranges after this one stop: the first that failed, or -1 once the poll said stop.
    std::atomic<int> lastToRead{std::numeric_limits<int>::max()};
};

int Threads()
{
    // hardware_concurrency returns 0 when it cannot tell, which the clamp turns into 1; more than
    // 4 are never asked for.
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

std::vector<kdb::Database> Open(const QString& path, int count)
{
    std::vector<kdb::Database> connections;
    try {
        // Stops at the first connection that fails to open, so the caller may get fewer than
        // `count`, or none.
        while (int(connections.size()) < count)
            connections.push_back(kdb::Database::Open(path, kdb::OpenOptions{false, true}));
    } catch (...) {
        // Fewer connections than asked for: the ranges are shared among those that opened.
    }
    return connections;
}

std::optional<QString> RowidName(kdb::Database& db, const QString& table)
{
    // A WITHOUT ROWID table, and anything that is not an ordinary table, has no rowid to name.
    if (const std::optional<bool> withoutRowid = WithoutRowid(db, table); !withoutRowid || *withoutRowid)
        return std::nullopt;
    QStringList names;
    for (const kdb::FieldInfo& f : db.Fields(table))
        names << f.name.toLower();
    // A column may use any of the three aliases as its own name; the first alias no column takes
    // still means the rowid. Columns named all three give none.
    for (const char* alias : {"rowid", "_rowid_", "oid"})
        if (!names.contains(QLatin1String(alias)))
            return QString::fromLatin1(alias);
    return std::nullopt;
}

void Tally::Fail()
{
    int last = m_shared.lastToRead.load();
    // compare_exchange_weak reloads `last` on failure, so the loop ends once this range is stored
    // or a smaller one (or -1) is already there. Ranges 5 and 3 failing in either order leave 3.
    while (m_range < last && !m_shared.lastToRead.compare_exchange_weak(last, m_range)) {
    }
}

bool Tally::Flush()
{
    m_shared.rowsRead += m_unTold;
    m_unTold = 0;
    // False for every range once the poll stopped (-1), and for ranges numbered after the lowest
    // that failed.
    return m_range <= m_shared.lastToRead.load();
}

bool Run(std::vector<kdb::Database>& connections, int count,
         const std::function<void(int, kdb::Database&, Tally&)>& read, const std::function<bool(int64_t)>& poll)
{
    Shared shared;
    // One slot per range, written only by the thread reading that range, and read only after the
    // threads have joined.
    std::vector<std::exception_ptr> errors(size_t(std::max(count, 0)));
    std::atomic<int> nextRange{0};
    std::mutex lock;
    std::condition_variable ended;
    // With no connections this starts at 0, and the wait returns at once without polling.
    int running = int(connections.size());

    const auto work = [&](kdb::Database& db) {
        // A range beyond lastToRead is never started, though the counter still moves past it.
        for (int k = nextRange++; k < count && k <= shared.lastToRead.load(); k = nextRange++) {
            Tally tally(shared, k);
            try {
                read(k, db, tally);
            } catch (...) {
                errors[size_t(k)] = std::current_exception();
                tally.Fail();
            }
        }
        const std::lock_guard guard(lock);
        --running;
        ended.notify_one();
    };

    bool stopped = false;
    {
        std::vector<std::jthread> pool;
        for (kdb::Database& db : connections)
            pool.emplace_back(work, std::ref(db));
        std::unique_lock wait(lock);
        // wait_for returns false on each 25 ms timeout while threads run; the poll then runs
        // without the lock, so ending threads are not held up.
        while (!ended.wait_for(wait, kPollEvery, [&] { return running == 0; })) {
            // After a stop the loop only waits for the threads to end.
            if (stopped)
                continue;
            wait.unlock();
            try {
                stopped = !poll(shared.rowsRead.load());
            } catch (...) {
                shared.lastToRead = -1; // the threads end before the error goes on
                throw;
            }
            if (stopped)
                shared.lastToRead = -1;
            wait.lock();
        }
    }
    // The pool's scope has ended, so all threads have joined; the error of the lowest-numbered
    // failed range is thrown, and a failure wins over a stop.
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
    return !stopped;
}

Outcome ReadByRowid(const QString& path, const QString& table, int ranges, int threads, int64_t fewest,
                    const std::function<QString(const QString&)>& statement,
                    const std::function<void(int, kdb::Reader&, Tally&)>& take,
                    const std::function<bool(int64_t)>& poll)
{
    std::vector<kdb::Database> connections = Open(path, 1);
    if (connections.empty())
        return Outcome::NotSplit;
    std::optional<QString> rowid;
    int64_t lo = 0;
    int64_t hi = 0;
    try {
        rowid = RowidName(connections.front(), table);
        if (!rowid)
            return Outcome::NotSplit;
        // Two subqueries: each finds its end of the table at once, where one min() beside one
        // max() would read every row.
        const QString from = QStringLiteral(" FROM ") + kdb::QuoteIdent(table);
        kdb::Reader span = connections.front().Query(QStringLiteral("SELECT (SELECT min(%1)").arg(*rowid) + from
                                                      + QStringLiteral("), (SELECT max(%1)").arg(*rowid) + from
                                                      + QStringLiteral(")"));
        // No row or a null min means an empty table: nothing to read, unless the caller asked for
        // at least `fewest` rowids.
        if (!span.Next() || span.IsNull(0))
            return fewest > 0 ? Outcome::NotSplit : Outcome::Done;
        lo = span.Int(0);
        hi = span.Int(1);
    } catch (...) {
        return Outcome::NotSplit;
    }
    // __int128 because hi - lo + 1 overflows int64 when the rowids span most of its range. Width
    // counts rowid values, not rows, so gaps in the rowids fill ranges unevenly.
    const __int128 width = (__int128)hi - lo + 1;
    if (width < fewest)
        return Outcome::NotSplit;
    ranges = std::max(ranges, 1);
    // One connection is open already; this adds min(threads, ranges) - 1 more, or fewer if opening
    // fails.
    for (kdb::Database& more : Open(path, std::clamp(threads, 1, ranges) - 1))
        connections.push_back(std::move(more));

    // Range k holds the rowids start[k] .. start[k + 1] - 1.
    std::vector<int64_t> start(size_t(ranges) + 1);
    // With lo 1, hi 10 and 3 ranges: starts 1, 4, 7, 11, so ranges 1..3, 4..6 and 7..10.
    for (int k = 0; k <= ranges; ++k)
        start[size_t(k)] = int64_t(lo + width * k / ranges);
    const QString sql = statement(*rowid);
    const auto read = [&](int k, kdb::Database& db, Tally& tally) {
        // More ranges than rowid values leaves some empty; they run no query.
        if (start[size_t(k)] == start[size_t(k) + 1])
            return;
        // The caller's statement takes the range's first and last rowid, both inclusive.
        kdb::Reader rows = db.Query(sql, {start[size_t(k)], start[size_t(k) + 1] - 1});
        take(k, rows, tally);
    };
    return Run(connections, ranges, read, poll) ? Outcome::Done : Outcome::Stopped;
}

QString KeyRanges::Range(const QStringList& columns) const
{
    // Half-open: a row whose key equals the next bound belongs to the next range.
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 >= ? AND %3 < ? ORDER BY %3")
        .arg(columns.join(QStringLiteral(", ")), kdb::QuoteIdent(table), key);
}

QString KeyRanges::Rest(const QStringList& columns) const
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 >= ? ORDER BY %3 LIMIT ?")
        .arg(columns.join(QStringLiteral(", ")), kdb::QuoteIdent(table), key);
}

std::optional<KeyRanges> PlanKeyRanges(kdb::Database& db, const QString& table, int64_t low, int64_t rows,
                                       int ranges)
{
    KeyRanges plan;
    plan.table = table;
    // Only the optional's presence is checked: any ordinary table goes on, with or without rowid.
    if (!WithoutRowid(db, table))
        return std::nullopt;
    // The order a link reads in: the primary key's, else the rowid's.
    const QStringList key = db.PrimaryKey(table);
    // A composite key gives no single integer order to cut.
    if (key.size() > 1)
        return std::nullopt;
    if (key.size() == 1) {
        plan.key = kdb::QuoteIdent(key.front());
    } else {
        // A link orders such a table by _rowid_, which a column of that name would be.
        if (!RowidName(db, table))
            return std::nullopt;
        for (const kdb::FieldInfo& f : db.Fields(table))
            if (f.name.compare(QLatin1String("_rowid_"), Qt::CaseInsensitive) == 0)
                return std::nullopt;
        plan.key = QStringLiteral("_rowid_");
    }
    // low is a 1-based position in key order; the key of that row (row 1 when low is at most 1)
    // starts the plan.
    kdb::Reader first = db.Query(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1 LIMIT 1 OFFSET ?")
                                     .arg(plan.key, kdb::QuoteIdent(table)),
                                 {std::max<int64_t>(low - 1, 0)});
    // low lies past the table's end: a plan without bounds.
    if (!first.Next())
        return plan;
    // The bounds are integers, so a key of any other type at the start gives none.
    if (first.Type(0) != kdb::Value::Type::Integer)
        return std::nullopt;
    // The guess ends at the largest key, and at the rows the file could hold (a cell takes at
    // least four bytes): a range far beyond a table of sparse keys is no guess for its rows.
    const __int128 start = first.Int(0);
    // In __int128 the sum cannot overflow. With start 100, rows 1000 and a largest key of 500, end
    // becomes 501.
    __int128 end = start + std::max<int64_t>(rows, 0);
    kdb::Reader last = db.Query(QStringLiteral("SELECT max(%1) FROM %2").arg(plan.key, kdb::QuoteIdent(table)));
    if (last.Next() && last.Type(0) == kdb::Value::Type::Integer)
        end = std::min(end, __int128(last.Int(0)) + 1);
    kdb::Reader bytes =
        db.Query(QStringLiteral("SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()"));
    if (bytes.Next())
        end = std::min(end, start + bytes.Int(0) / 4);
    // end never falls below start nor past int64's largest value, so the casts below are exact.
    end = std::clamp<__int128>(end, start, std::numeric_limits<int64_t>::max());
    ranges = std::max(ranges, 1);
    // With start 100, end 501 and 4 ranges the bounds are 100, 200, 300, 400, 501.
    for (int k = 0; k <= ranges; ++k)
        plan.bounds.push_back(int64_t(start + (end - start) * k / ranges));
    return plan;
}

} // namespace RangeRead

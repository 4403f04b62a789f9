/*
 * Fills a definition of one source table and computes statistics for its fields. Initialize reads
 * field names, type codes, the key field and the row count, and restores the previous definition
 * when that reading throws. GatherStats opens the source again and hands it to GatherInOnePass.
 * That asks an ODBC server for the number statistics it can compute, plans one read of every
 * remaining statistic column, and reads it either in ranges on several threads (large data files)
 * or row by row through one query. PassProgress turns rows read into percentages for the status
 * bar and the listener, whose flag can stop the pass. When the single pass fails before any
 * progress was told, GatherStats falls back to SetFieldStats field by field, collecting one report
 * per failing field.
 */
#include "data/datadef.h"

#include "core/errorbox.h"
#include "core/kverror.h"
#include "core/numformat.h"
#include "core/pathutils.h"
#include "core/prompts.h"
#include "core/status.h"
#include "data/columnstats.h"
#include "data/dbutilities.h"
#include "data/rangeread.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using modErrorHandling::Member;

namespace {

using ColumnStats::Accumulator;
using StatKind = ColumnStats::Kind;
using ColumnStats::AddValue;
using ColumnStats::KindOf;

// Rows between two looks at the whole percent of the rows read.
constexpr int64_t kRowsPerPercentLook = 4096;

// A number field's statistics as a server computed them.
void StoreComputed(DataField& f, const kdb::Database::ColumnStats& s)
{
    // A server result carries no count of unreadable values, so any count left from an earlier
    // gathering is cleared.
    f.unread = 0;
    // An empty column (count 0) gets all-zero statistics, so its user range collapses to 0..0.
    if (s.count > 0) {
        f.min = s.min;
        f.max = s.max;
        f.avg = s.mean;
        f.stdDev = s.stdDev;
    } else {
        f.min = f.max = f.avg = f.stdDev = 0;
    }
    // The user range is the mean plus or minus two deviations: mean 10 and deviation 3 give 4..16.
    f.userMax = f.avg + 2 * f.stdDev;
    f.userMin = f.avg - 2 * f.stdDev;
}

// A field's statistics and user range from its values: numbers mean +- 2 deviations, dates
// their span ("no limit" when there is none), other types all 0.
void StoreStats(DataField& f, StatKind kind, const Accumulator& acc)
{
    f.unread = acc.unread;
    // Kinds without statistics zero every figure and the user range.
    if (kind == StatKind::None) {
        f.max = f.min = f.avg = f.stdDev = f.userMax = f.userMin = 0;
    } else if (kind == StatKind::Numeric) {
        if (acc.n > 0) {
            f.min = double(acc.min);
            f.max = double(acc.max);
            f.avg = double(acc.Mean());
            f.stdDev = acc.StdDev();
        } else {
            f.min = f.max = f.avg = f.stdDev = 0;
        }
        // For example, mean 50 and deviation 5 give d = 10 and a user range of 40..60.
        const double d = 2 * f.stdDev;
        f.userMax = f.avg + d;
        f.userMin = f.avg - d;
    } else {
        // Any other kind with no values keeps NoUserLimit, so the figures read as unset. Its user
        // range is the span min..max, not a deviation band.
        f.max = acc.n > 0 ? double(acc.max) : NoUserLimit;
        f.min = acc.n > 0 ? double(acc.min) : NoUserLimit;
        f.avg = acc.n > 0 ? double(acc.Mean()) : NoUserLimit;
        // The deviation is taken only when the accumulator reports one; otherwise it is also
        // NoUserLimit.
        f.stdDev = acc.HasStdDev() ? acc.StdDev() : NoUserLimit;
        f.userMax = f.max;
        f.userMin = f.min;
    }
}

// The statistics a server computes of its number fields, all at once; dates and Booleans are
// left to the read of the rows, as from a file. Throws when the server cannot compute them.
std::vector<std::optional<kdb::Database::ColumnStats>> ServerStats(kdb::Database& db, const QString& table,
                                                                   const QList<kdb::FieldInfo>& columns,
                                                                   qsizetype count)
{
    // One slot per field. A slot stays empty where no server statistic exists, and that field
    // falls to the row read.
    std::vector<std::optional<kdb::Database::ColumnStats>> computed(static_cast<size_t>(count));
    QStringList names;
    std::vector<qsizetype> fieldOf;
    for (qsizetype c = 0; c < count; ++c) {
        // Booleans count as numeric to KindOf but are left to the row read.
        if (KindOf(columns[c].type) == StatKind::Numeric && columns[c].type != kdb::dbBoolean) {
            names << columns[c].name;
            fieldOf.push_back(c);
        }
    }
    // With no qualifying field the server is not asked. When SourceStats gives nothing, every slot
    // stays empty. Otherwise result k belongs to names[k], which fieldOf[k] maps back to its
    // field.
    if (const auto stats = names.isEmpty() ? std::nullopt : db.SourceStats(table, names)) {
        for (size_t k = 0; k < fieldOf.size(); ++k)
            computed[size_t(fieldOf[k])] = stats->at(qsizetype(k));
    }
    return computed;
}

// The columns a one-pass read selects: every field with statistics that no server computed.
struct ReadPlan {
    std::vector<StatKind> kinds;   // per field
    // For example, with fields text A, server-computed number B and date C, only C is read and
    // gets columnOf 0.
    std::vector<int> columnOf;     // per field, its place among `read`, or -1 when not read
    QStringList selected;          // the quoted names of `read`, for a query
    std::vector<ColumnStats::Column> read;
};

ReadPlan PlanRead(const QList<kdb::FieldInfo>& columns, qsizetype count,
                  const std::vector<std::optional<kdb::Database::ColumnStats>>& computed)
{
    ReadPlan plan;
    // Every field starts with no kind and no read column.
    plan.kinds.assign(size_t(count), StatKind::None);
    plan.columnOf.assign(size_t(count), -1);
    for (qsizetype c = 0; c < count; ++c) {
        plan.kinds[size_t(c)] = KindOf(columns[c].type);
        // A field is read only when it has a kind and the server gave no result for it.
        if (plan.kinds[size_t(c)] != StatKind::None && !computed[size_t(c)]) {
            // The position is taken before the append, so it equals the field's index in both
            // `selected` and `read`.
            plan.columnOf[size_t(c)] = int(plan.selected.size());
            plan.selected << kdb::QuoteIdent(columns[c].name);
            plan.read.push_back({columns[c].name, plan.kinds[size_t(c)]});
        }
    }
    return plan;
}

// The progress of a one-pass read. Field i is told once i / (fields + 1) of the rows are
// read; between fields the whole percent of the rows read is told too, so that a long read
// keeps the bar moving.
class PassProgress {
public:
    // `expected` must be positive (the caller passes at least 1); `parts` is the number of fields
    // plus one.
    PassProgress(qsizetype count, int64_t expected, int64_t parts,
                 const std::function<int16_t(qsizetype)>& percentOf, const CDataDef::ProgressHandler& handler,
                 bool& keepGoing)
        : m_count(count), m_expected(expected), m_parts(parts), m_percentOf(percentOf), m_handler(handler),
          m_keepGoing(keepGoing)
    {
    }

    // Tells every field up to `upTo` not yet told; false once the listener asked to stop.
    bool TellUpTo(qsizetype upTo)
    {
        // Each field number from m_next on is told exactly once. The loop ends early as soon as
        // the listener clears the flag.
        for (; m_next <= upTo && m_keepGoing; ++m_next)
            Tell(m_percentOf(m_next));
        return m_keepGoing;
    }

    // Tells what `rows` read amount to; `between` adds the whole percent of the rows read.
    bool TellRows(int64_t rows, bool between)
    {
        // With 3 fields (parts 4) and 1000 rows expected, 500 rows give due = 2, so fields 1 and 2
        // are told. `due` is capped at the field count.
        const qsizetype due = qsizetype(std::min<int64_t>(m_count, rows * m_parts / m_expected));
        if (due >= m_next && !TellUpTo(due))
            return false;
        if (between) {
            // Capped at 99 so that 100 is told only at the end. For example, 300 rows of 1000 give
            // 30.
            const auto percent = int16_t(std::min<int64_t>(99, rows * 100 / m_expected));
            // Told only when it moves forward and stays below the next field's percentage, so the
            // sequence never goes back. `m_next > m_count` means every field has been told.
            if (percent > m_told && (m_next > m_count || percent < m_percentOf(m_next)))
                Tell(percent);
        }
        return m_keepGoing;
    }

    // GatherInOnePass uses this to choose between rethrowing and falling back to field by field.
    bool Told() const { return m_told >= 0; }

private:
    void Tell(int16_t percent)
    {
        // Recorded before the listener runs, so later percentages compare against it.
        m_told = percent;
        Status::Progress(percent);
        if (m_handler)
            m_handler(percent, m_keepGoing);
    }

    const qsizetype m_count;
    const int64_t m_expected;
    const int64_t m_parts;
    // These members are references, so the function, handler and flag must outlive this object.
    // GatherInOnePass keeps all three on its stack.
    const std::function<int16_t(qsizetype)>& m_percentOf;
    const CDataDef::ProgressHandler& m_handler;
    bool& m_keepGoing;
    // The next field number to tell, starting at 1.
    qsizetype m_next = 1;
    // -1 until any percentage has been told.
    int16_t m_told = -1;
};

// The planned columns of a large file read in ranges on several threads, summed into `acc`.
ColumnStats::RangeOutcome ReadPlanInRanges(const QString& file, const QString& table, const ReadPlan& plan,
                                           PassProgress& progress, std::vector<Accumulator>& acc)
{
    // `sums` is indexed by position in plan.read, not by field.
    std::vector<Accumulator> sums;
    const ColumnStats::RangeOutcome split = ColumnStats::ReadInRanges(
        file, table, plan.read, RangeRead::Threads(), [&](int64_t rows) { return progress.TellRows(rows, true); },
        sums);
    // Only Done copies results. Stopped and NotSplit leave `acc` untouched, and NotSplit makes the
    // caller read row by row.
    if (split == ColumnStats::RangeOutcome::Done) {
        // Maps each read position back to its field through columnOf.
        for (size_t c = 0; c < plan.columnOf.size(); ++c)
            if (plan.columnOf[c] >= 0)
                acc[c] = sums[size_t(plan.columnOf[c])];
    }
    return split;
}

// The planned columns read row by row through one query; false once the listener asked to stop.
bool ReadPlanRowByRow(kdb::Database& db, const QString& table, const ReadPlan& plan, PassProgress& progress,
                      std::vector<Accumulator>& acc)
{
    int64_t rows = 0;
    // Selects only the planned columns, already quoted, so the reader's column k is read position
    // k.
    kdb::Reader r = db.Query(QStringLiteral("SELECT ") + plan.selected.join(QStringLiteral(", "))
                             + QStringLiteral(" FROM ") + kdb::QuoteIdent(table));
    while (r.Next()) {
        // AddValue takes the reader column from columnOf and the field's kind.
        for (size_t c = 0; c < plan.columnOf.size(); ++c)
            if (plan.columnOf[c] >= 0)
                AddValue(r, plan.columnOf[c], plan.kinds[c], acc[c]);
        ++rows;
        // Field boundaries are checked on every row. The whole percent is looked at only every
        // kRowsPerPercentLook rows.
        if (!progress.TellRows(rows, rows % kRowsPerPercentLook == 0))
            return false;
    }
    return true;
}

} // namespace

// --- Filling ---------------------------------------------------------------------------------

void CDataDef::Redim(int16_t numFields)
{
    // One extra slot so fields are numbered 1..numFields, with slot 0 unused. Every record starts
    // default-empty.
    m_fields = QList<DataField>(qsizetype(numFields) + 1);
    m_dimensioned = true;
}

void CDataDef::Initialize(const QString& saDatabaseFileName, const QString& saTableName)
{
    // An initialized definition is not read again.
    if (m_initDone)
        return;
    // Empty arguments show a box and return without throwing.
    if (saDatabaseFileName.isEmpty() || saTableName.isEmpty()) {
        Prompts::MsgBox(QStringLiteral("Bad Parameter passed to CDataDef::Initialize()"),
                        MsgButtons::Ok, MsgIcon::Critical, QStringLiteral("Error"));
        return;
    }
    // A source that cannot be read is not taken: on any failure the definition stays as it was,
    // not half made of the fields read before the failure.
    struct Kept {
        QString dbFileName, tableName;
        QList<DataField> fields;
        bool dimensioned;
        int32_t recordCount;
    } const kept{m_dbFileName, m_tableName, m_fields, m_dimensioned, m_recordCount};
    const auto restore = [&] {
        m_dbFileName = kept.dbFileName;
        m_tableName = kept.tableName;
        m_fields = kept.fields;
        m_dimensioned = kept.dimensioned;
        m_recordCount = kept.recordCount;
    };
    // The exception is rethrown after the restore, so the caller still sees the failure.
    try {
        InitializeFrom(saDatabaseFileName, saTableName);
    } catch (...) {
        restore();
        throw;
    }
}

void CDataDef::InitializeFrom(const QString& saDatabaseFileName, const QString& saTableName)
{
    Member("VeltraDBCfg:Initialize Method", [&] {
        // The existence check comes before m_dbFileName is changed.
        if (!Utilities::FileExists(saDatabaseFileName))
            throw KvError(KvErr::FileNotFound, {}, QStringLiteral("No such database file"));
        m_dbFileName = saDatabaseFileName;
        kdb::Database db = Utilities::OpenDb(saDatabaseFileName, true);
        // The error is marked as already shown because OpenDb's box gave the reason.
        if (!db.IsOpen())
            throw KvError(KvErr::ObjectNotSet).MarkShown(); // OpenDb's box said why

        // The table as the source names it, found the way every other reader finds it (in
        // the same letter case): a name stored before tables carried their schema still finds
        // its table.
        const QString table = db.FindTable(saTableName, true);
        if (table.isEmpty())
            throw KvError(KvErr::NoSuchTable, {}, QStringLiteral("No such table"));
        m_tableName = table;

        const QList<kdb::FieldInfo> columns = db.Fields(table);
        // Redim replaces every earlier field record.
        Redim(int16_t(columns.size()));
        for (qsizetype c = 0; c < columns.size(); ++c) {
            DataField& f = m_fields[c + 1];
            f.name = columns[c].name;
            // An auto-number field stores its type code negated; per the header, an auto-number
            // Long is stored as AutoIncrType (-4).
            f.type = columns[c].autoNumber ? int16_t(-columns[c].type) : columns[c].type;
            f.userOutOfRange = 1;
            f.userMatchType = roleUnused;
            // m_cancel ends the reading after the current field and closes the source before keys
            // and the row count are read.
            if (m_cancel) {
                db.Close();
                return;
            }
        }

        const QList<kdb::IndexInfo> indexes = db.Indexes(table);
        // ODBC: only the first unique single-column index whose column matches a field sets the
        // key; `marked` keeps it to one field.
        if (Utilities::IsOdbcConnect(db.Connect())) {
            bool marked = false;
            for (const kdb::IndexInfo& index : indexes) {
                if (!index.unique || index.fields.size() != 1)
                    continue;
                for (qsizetype j = 1; j < m_fields.size(); ++j) {
                    if (m_fields[j].name == index.fields.first()) {
                        if (!marked) {
                            m_fields[j].primaryKey = true;
                            marked = true;
                        }
                        break;
                    }
                }
            }
            // The server's count is narrowed to 32 bits.
            m_recordCount = int32_t(db.RecordCount(m_tableName));   // counted by the server
        } else {
            // Data file: only the first primary index is looked at (the break after the inner
            // loop). Its first column that matches a field becomes the key, so a key on (A, B)
            // marks only A.
            for (const kdb::IndexInfo& index : indexes) {
                if (!index.primary)
                    continue;
                bool marked = false;
                for (const QString& keyField : index.fields) {
                    for (qsizetype j = 1; j < m_fields.size() && !marked; ++j) {
                        if (m_fields[j].name == keyField) {
                            m_fields[j].primaryKey = true;
                            marked = true;
                        }
                    }
                    if (marked)
                        break;
                }
                break;
            }
            m_recordCount = int32_t(db.RecordCount(m_tableName));
        }
        db.Close();
    });
}

// --- Statistics ------------------------------------------------------------------------------

QList<ErrorBox::Report> CDataDef::GatherStats(bool Force)
{
    QList<ErrorBox::Report> skipped;
    // Without fields there is nothing to gather.
    if (NumFields() < 1)
        return skipped;
    if (!Force && m_initDone)
        return skipped;
    // The status bar shows how far the reading has come, and hides the bar however it ends.
    Status::Progress(0);
    // The destructor hides the bar on every exit, including an exception thrown inside Member.
    const struct HideProgress {
        ~HideProgress() { Status::Progress(-1); }
    } hideProgress;
    Member("VeltraDBCfg::GatherSTats Method", [&] {
        // InitDone stays false through the gathering, so a stop or failure leaves it false.
        m_initDone = false;
        kdb::Database db = Utilities::OpenDb(m_dbFileName, true);
        if (!db.IsOpen())
            throw KvError(KvErr::ObjectNotSet).MarkShown(); // OpenDb's box said why
        const QList<kdb::FieldInfo> columns = db.Fields(m_tableName);
        const int16_t numFields = NumFields();
        bool keepGoing = true;
        // Only the overlap of the source's current columns and the recorded fields is gathered.
        const qsizetype count = std::min<qsizetype>(columns.size(), numFields);
        // Halves go to the even neighbour, as the progress has always been rounded.
        const auto percentOf = [&](qsizetype i) {
            // With 7 fields, field 1 is 1/8 of 100 = 12.5, told as 12.
            return int16_t(std::nearbyint(double(i) / (numFields + 1) * 100.0));
        };
        const OnePass pass = GatherInOnePass(db, columns, count, percentOf, keepGoing);
        // The one-pass read failed before telling any progress, so the fields are gathered one at
        // a time.
        if (pass == OnePass::Failed) {
            // A table that cannot be read through (a damaged file, a disk error) fails here
            // once, not once for every field below.
            db.RecordCount(m_tableName);
            // Field by field, each failure reported and skipped on its own.
            for (qsizetype c = 0; c < count && keepGoing; ++c) {
                // Field numbers are 1-based.
                const int16_t i = int16_t(c + 1);
                if (std::optional<ErrorBox::Report> failure = SetFieldStats(db, m_tableName, columns[c].name, i))
                    skipped.append(std::move(*failure));
                // Each field's percentage is told after its own statistics, whether they succeeded
                // or not.
                Status::Progress(percentOf(i));
                if (m_progress)
                    m_progress(percentOf(i), keepGoing);
            }
        }
        // A stop tells no 100 and leaves InitDone false.
        if (!keepGoing) {
            db.Close();
            return;
        }
        Status::Progress(100);
        if (m_progress)
            m_progress(100, keepGoing);
        db.Close();
        m_initDone = true;
    });
    return skipped;
}

CDataDef::OnePass CDataDef::GatherInOnePass(kdb::Database& db, const QList<kdb::FieldInfo>& columns,
                                            qsizetype count, const std::function<int16_t(qsizetype)>& percentOf,
                                            bool& keepGoing)
{
    // Every field's statistics come from one read of the rows; the progress of field i is told
    // once i / (fields + 1) of the rows are read. A stop leaves every field as it was.
    std::vector<std::optional<kdb::Database::ColumnStats>> computed(static_cast<size_t>(count));
    // Only an ODBC source is asked for server statistics. A throwing server call gives Failed
    // before any progress, so the caller falls back.
    if (db.IsOdbc()) {
        try {
            computed = ServerStats(db, m_tableName, columns, count);
        } catch (...) {
            return OnePass::Failed;
        }
    }
    const ReadPlan plan = PlanRead(columns, count, computed);
    std::vector<Accumulator> acc(static_cast<size_t>(count));
    // At least 1 row is expected, so the division in TellRows never has a zero divisor. `parts`
    // uses NumFields, matching percentOf.
    PassProgress progress(count, std::max<int64_t>(m_recordCount, 1), int64_t(NumFields()) + 1, percentOf,
                          m_progress, keepGoing);
    try {
        ColumnStats::RangeOutcome split = ColumnStats::RangeOutcome::NotSplit;
        // Ranges are used only for a data file with something to read and at least
        // RangeRead::RowsToSplit rows.
        if (!plan.read.empty() && !db.IsOdbc() && m_recordCount >= RangeRead::RowsToSplit)
            split = ReadPlanInRanges(m_dbFileName, m_tableName, plan, progress, acc);
        if (split == ColumnStats::RangeOutcome::Stopped)
            return OnePass::Stopped;
        // When no column is planned, nothing is read and only the server results are stored.
        if (!plan.read.empty() && split == ColumnStats::RangeOutcome::NotSplit
            && !ReadPlanRowByRow(db, m_tableName, plan, progress, acc))
            return OnePass::Stopped;
    } catch (...) {
        // Once the listener has seen progress, a second round field by field would restart it. So
        // the error goes up instead of giving Failed.
        if (progress.Told())
            throw; // the listener has already been told of progress: no second round
        return OnePass::Failed;
    }
    // Tells the fields not yet told. When every field came from the server, this tells them all.
    if (!progress.TellUpTo(count))
        return OnePass::Stopped;
    // Results are stored only after the whole pass, so a stop or failure leaves every field as it
    // was.
    for (qsizetype c = 0; c < count; ++c) {
        if (const auto& s = computed[size_t(c)])
            StoreComputed(m_fields[c + 1], *s);
        else
            StoreStats(m_fields[c + 1], plan.kinds[size_t(c)], acc[size_t(c)]);
    }
    return OnePass::Done;
}

std::optional<ErrorBox::Report> CDataDef::SetFieldStats(kdb::Database& db, const QString& table,
                                                        const QString& field, int16_t i)
{
    try {
        // An out-of-range field number throws here and becomes the report below.
        DataField& f = At(i, "CDataDef::SetFieldStats");
        int16_t code = 0;
        // A name not found among the columns leaves code 0.
        for (const kdb::FieldInfo& column : db.Fields(table)) {
            if (column.name == field) {
                code = column.type;
                break;
            }
        }
        const StatKind kind = KindOf(code);
        Accumulator acc;
        // Kinds without statistics run no query, but StoreStats still zeroes their figures.
        if (kind != StatKind::None) {
            kdb::Reader r = db.Query(QStringLiteral("SELECT ") + kdb::QuoteIdent(field) +
                                     QStringLiteral(" FROM ") + kdb::QuoteIdent(table));
            while (r.Next())
                AddValue(r, 0, kind, acc);
        }
        StoreStats(f, kind, acc);
        return std::nullopt;
    } catch (...) {
        // The failure is returned as a report for the caller to show, not shown here.
        return ErrorBox::Report::Plain(CurrentError(), QStringLiteral("CDataDef::SetFieldStats"));
    }
}

// --- Comparison ------------------------------------------------------------------------------

bool CDataDef::IsCompatable(const CDataDef* aDDO) const
{
    try {
        // A null definition or a different field count gives false.
        if (!aDDO || aDDO->NumFields() != NumFields())
            return false;
        for (int16_t i = 1; i <= NumFields(); ++i) {
            const DataField& a = m_fields[i];
            const DataField& b = aDDO->m_fields[i];
            // Compares type (including the auto-number sign), exact name and key flag; statistics
            // and user settings are ignored.
            if (a.type != b.type || a.name != b.name || a.primaryKey != b.primaryKey)
                return false;
        }
        return true;
    } catch (...) {
        // Shows the standard box, then answers false.
        ErrorBox::ShowStandard(CurrentError(), QStringLiteral("CDataDef::IsCompatable"));
        return false;
    }
}

// --- Accessors -------------------------------------------------------------------------------

const DataField& CDataDef::At(int16_t iIndex, const char* source) const
{
    // Index 0 passes even though it is unused. Before Redim every index throws.
    if (!m_dimensioned || iIndex < 0 || iIndex >= m_fields.size())
        throw KvError(KvErr::SubscriptOutOfRange, QString::fromUtf8(source));
    return m_fields[iIndex];
}

DataField& CDataDef::At(int16_t iIndex, const char* source)
{
    if (!m_dimensioned || iIndex < 0 || iIndex >= m_fields.size())
        throw KvError(KvErr::SubscriptOutOfRange, QString::fromUtf8(source));
    return m_fields[iIndex];
}

int16_t CDataDef::NumFields() const
{
    // One less than the list size, because of slot 0.
    return m_dimensioned ? int16_t(m_fields.size() - 1) : int16_t(0);
}

QString CDataDef::TableName() const { return m_tableName; }
void CDataDef::SetTableName(const QString& name) { m_tableName = name; }
QString CDataDef::DBFileName() const { return m_dbFileName; }
void CDataDef::SetDBFileName(const QString& name) { m_dbFileName = name; }
std::shared_ptr<kdb::Snapshot> CDataDef::RSMain() const { return m_rsMain; }
void CDataDef::SetRSMain(std::shared_ptr<kdb::Snapshot> rs) { m_rsMain = std::move(rs); }

bool CDataDef::KeyFieldExists() const
{
    return KeyField() != 0;
}

QString CDataDef::FieldName(int16_t i) const { return At(i, "VeltraDBCfg:FieldName Property Get").name; }
int16_t CDataDef::FieldType(int16_t i) const { return At(i, "VeltraDBCfg:FieldType Property Get").type; }
double CDataDef::FieldMax(int16_t i) const { return At(i, "VeltraDBCfg:FieldMax Property Get").max; }
double CDataDef::FieldMin(int16_t i) const { return At(i, "VeltraDBCfg:FieldMin Property Get").min; }
double CDataDef::FieldAvg(int16_t i) const { return At(i, "VeltraDBCfg:FieldAvg Property Get").avg; }
double CDataDef::FieldStdDev(int16_t i) const
{
    return At(i, "VeltraDBCfg:FieldStdDev Property Get").stdDev;
}
// An out-of-range number raises with an empty source text.
bool CDataDef::PrimaryKeyField(int16_t i) const { return At(i, "").primaryKey; }
int32_t CDataDef::VeltraMatchType(int16_t i) const
{
    // The class comes from the stored type code, sign included.
    return dbUtilities::FieldTypeClass(At(i, "").type);
}

double CDataDef::UserMin(int16_t i) const { return At(i, "VeltraDBCfg:UserMin Property Get").userMin; }
void CDataDef::SetUserMin(int16_t i, double v) { At(i, "VeltraDBCfg:UserMin Property Let").userMin = v; }
double CDataDef::UserMax(int16_t i) const { return At(i, "VeltraDBCfg:UserMax Property Get").userMax; }
void CDataDef::SetUserMax(int16_t i, double v) { At(i, "VeltraDBCfg:UserMax Property Let").userMax = v; }
int16_t CDataDef::UserMatchType(int16_t i) const
{
    return At(i, "VeltraDBCfg:UserMatchType Property Get").userMatchType;
}
void CDataDef::SetUserMatchType(int16_t i, int16_t v)
{
    At(i, "VeltraDBCfg:UserMatchType Property Let").userMatchType = v;
}
int16_t CDataDef::UserImportance(int16_t i) const
{
    return At(i, "VeltraDBCfg:UserImportance Property Get").userImportance;
}
void CDataDef::SetUserImportance(int16_t i, int16_t v)
{
    At(i, "VeltraDBCfg:UserImportance Property Let").userImportance = v;
}
int16_t CDataDef::UserOutOfRange(int16_t i) const
{
    return At(i, "VeltraDBCfg:UserOutOfRange Property Get").userOutOfRange;
}
void CDataDef::SetUserOutOfRange(int16_t i, int16_t v)
{
    At(i, "VeltraDBCfg:UserOutOfRange Property Let").userOutOfRange = v;
}

const DataField& CDataDef::Field(int16_t i) const { return At(i, "VeltraDBCfg:Field Property Get"); }

int16_t CDataDef::KeyField() const
{
    // The first field flagged as key wins.
    for (int16_t i = 1; i <= NumFields(); ++i) {
        if (m_fields[i].primaryKey)
            return i;
    }
    return 0;
}

QString CDataDef::KeyFieldName() const
{
    const int16_t key = KeyField();
    // Slot 0 is never read, because 0 means no key.
    return key ? m_fields[key].name : QString();
}

int16_t CDataDef::FieldIndex(const QString& name) const
{
    for (int16_t i = 1; i <= NumFields(); ++i) {
        // The comparison is case-sensitive, and the first match wins.
        if (m_fields[i].name == name)
            return i;
    }
    return 0;
}

QList<int16_t> CDataDef::FieldsWithRole(int16_t role) const
{
    QList<int16_t> result;
    for (int16_t i = 1; i <= NumFields(); ++i) {
        if (m_fields[i].userMatchType == role)
            result.append(i);
    }
    return result;
}

kdb::Database CDataDef::OpenSource() const
{
    return kdb::Database::OpenSource(m_dbFileName, true);
}

kdb::Reader CDataDef::ReadSourceRows(kdb::Database& db, const QStringList& columns) const
{
    return db.ReadLinked(m_tableName, columns);
}

QString FieldValueText(const CDataDef& ddo, int16_t field, double value)
{
    // FieldType raises for a field number outside the definition.
    const int16_t type = ddo.FieldType(field);
    // Dates and times are formatted from their serial number, not as plain numbers.
    if (const dbUtilities::ValueForm form = dbUtilities::FieldValueForm(type); form != dbUtilities::ValueForm::Number)
        return dbUtilities::SerialText(value, form);
    // The decimals depend on the type and the field's own min and max.
    return NumFormat::Shown(value, NumFormat::Pattern(dbUtilities::FieldDecimals(type, ddo.FieldMin(field),
                                                                                  ddo.FieldMax(field))));
}

/*
 * Serves a browse grid's cells from a block cache that the row source fills lazily. data() never
 * reads: for an uncached row it records the row's block in m_pending and arms one zero-delay
 * timer, whose callback runs FetchPending to read the pending blocks through readBlock, stopping
 * at the first failure. Reset and Invalidate bump m_generation and clear the cache, the pending
 * set and the failed set, so nothing asked for before them is fetched afterwards. Failed blocks
 * stay in m_failed and show "#Error" until they are read again. The failure box is shown once per
 * run of failures (m_failureSaid), and while it is up (m_saying) failed rows are not asked for.
 */
#include "browse/browsemodel.h"

#include "browse/browsegrid.h"
#include "browse/browselook.h"
#include "browse/rowsource.h"
#include "core/errorbox.h"

#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <optional>

BrowseModel::BrowseModel(BrowseRowSource& source, QObject* parent)
    : QAbstractTableModel(parent), m_source(source), m_cache(128, 64)
{
}

void BrowseModel::SetLook(const IBrowseLook* look)
{
    // The reset makes attached views ask again for every cell and header, since the look supplies
    // what they show.
    beginResetModel();
    m_look = look;
    endResetModel();
}

void BrowseModel::Reset()
{
    beginResetModel();
    // A block asked for under the old key list is neither fetched into the new one nor reported as
    // failed against it.
    ++m_generation;
    m_cache.Clear();
    m_pending.clear();
    m_failed.clear();
    // Qt models index rows with int, so a larger source shows only its first INT_MAX rows.
    m_rows = int(std::min<int64_t>(m_source.RowCount(), std::numeric_limits<int>::max()));
    m_columns = int(m_source.Query().columns.size());
    endResetModel();
}

void BrowseModel::RowsLoaded()
{
    const int rows = int(std::min<int64_t>(m_source.RowCount(), std::numeric_limits<int>::max()));
    if (rows > m_rows) {
        // The first rows are the same rows in the same order: only the new ones come in.
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows != m_rows) {
        // A count that shrank means the key list changed rather than grew, so the whole model is
        // rebuilt.
        Reset();
    }
}

const BlockCache::Row* BrowseModel::CachedRow(int64_t row) const
{
    return m_cache.Find(row);
}

const BlockCache::Row* BrowseModel::ReadRow(int64_t row)
{
    // The cache is consulted before the range check, so only an uncached row is checked against
    // m_rows.
    if (const BlockCache::Row* cached = m_cache.Find(row))
        return cached;
    if (row < 0 || row >= m_rows)
        return nullptr;
    // The read is synchronous. A KvError from the source passes to the caller, and the block is
    // then neither cached nor marked failed.
    readBlock(m_cache.BlockOf(row));
    return m_cache.Find(row);
}

void BrowseModel::SetCachedValue(int64_t row, int column, const kdb::Value& value)
{
    // std::max keeps the end column from going below 0 when there are no columns.
    m_cache.SetValue(row, column, value);
    if (row < m_rows)
        emit dataChanged(index(int(row), 0), index(int(row), std::max(0, m_columns - 1)));
}

void BrowseModel::Invalidate()
{
    // Unlike Reset, the row and column counts stay the same, so only a repaint is signalled. Each
    // shown cell then finds no row and asks for its block again.
    ++m_generation;
    m_cache.Clear();
    m_pending.clear();
    m_failed.clear();
    if (m_rows > 0 && m_columns > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
}

int BrowseModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int BrowseModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant BrowseModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // Only the cache is consulted. A cached row shorter than the column count leaves value null
    // without asking for its block.
    const BlockCache::Row* row = m_cache.Find(index.row());
    const kdb::Value* value = nullptr;
    if (row && index.column() < row->size()) {
        value = &(*row)[index.column()];
    } else if (!row) {
        const int64_t block = m_cache.BlockOf(index.row());
        const bool failed = m_failed.contains(block);
        // Behind the box of a failure the grid repaints: it asks for nothing until the box goes.
        if (!failed || !m_saying)
            request(block);
        // Blank is a row on its way; one that could not be read must not pass for empty data.
        if (role == Qt::DisplayRole && failed)
            return QStringLiteral("#Error");
    }
    // The roles below see a null value for an unread row, so the look can tell it apart from an
    // empty value.
    if (role == ValueRole)
        return value ? QVariant::fromValue(*value) : QVariant();
    if (role == CBrowseGrid::NumberRole)
        return value && value->isNumber();
    if (m_look)
        return m_look->CellData(index.row(), index.column(), value, role);
    if (role == Qt::DisplayRole && value)
        return BrowseLook::CellText(*value, 15);
    return {};
}

QVariant BrowseModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    if (m_look)
        return m_look->HeaderData(section, role);
    // Without a look, column headers fall back to the query's field names.
    if (role == Qt::DisplayRole && section < m_source.Query().columns.size())
        return m_source.Query().columns[section].field;
    return {};
}

void BrowseModel::request(int64_t block) const
{
    // The set collapses duplicates, and m_armed keeps at most one timer outstanding, however many
    // cells ask.
    if (m_pending.contains(block))
        return;
    m_pending.insert(block);
    if (m_armed)
        return;
    m_armed = true;
    // The QPointer, used as both the timer's context and a captured guard, keeps the callback from
    // running on a model destroyed before the event loop turns. const_cast is needed because
    // data() and request() are const.
    QPointer<BrowseModel> self(const_cast<BrowseModel*>(this));
    QTimer::singleShot(0, self, [self] {
        if (!self)
            return;
        self->m_armed = false;
        // Requests made before a reset were dropped with it; what is pending now is current.
        self->FetchPending();
    });
}

void BrowseModel::readBlock(int64_t block)
{
    // A full block is asked for and trimmed to the rows that exist. For example, if blocks hold 50
    // rows and m_rows is 120, a block starting at row 100 gives last = min(150, 120) - 1 = 119, so
    // 20 rows are kept.
    const int64_t first = m_cache.FirstRowOf(block);
    std::vector<BlockCache::Row> rows = m_source.Read(first, m_cache.BlockRows());
    const int64_t last = std::min<int64_t>(first + m_cache.BlockRows(), m_rows) - 1;
    // Resizing also pads with empty rows when the source returns fewer rows than the range needs.
    rows.resize(size_t(last - first + 1));
    m_cache.Put(block, std::move(rows));
    // A read that went through clears this block's failure and lets the next failure be said
    // again.
    m_failed.remove(block);
    m_failureSaid = false;
    if (m_columns > 0)
        emit dataChanged(index(int(first), 0), index(int(last), m_columns - 1));
}

void BrowseModel::FetchPending()
{
    // The set is copied and cleared first. Requests made during the reads, or while the box below
    // is up, gather for a later pass instead of changing the set being walked.
    const QList<int64_t> blocks(m_pending.begin(), m_pending.end());
    m_pending.clear();
    std::optional<KvError> failure;
    for (int64_t block : blocks) {
        const int64_t first = m_cache.FirstRowOf(block);
        // Blocks past the current end, or already cached, are skipped.
        if (first >= m_rows || m_cache.HasBlock(block))
            continue;
        // After one failure the other blocks are not tried: a lost server would make the
        // user wait for each of them.
        if (!failure) {
            try {
                readBlock(block);
                continue;
            } catch (...) {
                // The exception being handled is kept. Each remaining uncached block is then
                // marked failed without being read.
                failure = CurrentError();
            }
        }
        // Not cached, so that the grid asks for the rows again when it next shows them.
        if (!m_failed.contains(block)) {
            m_failed.insert(block);
            const int64_t last = std::min<int64_t>(first + m_cache.BlockRows(), m_rows) - 1;
            if (m_columns > 0)
                emit dataChanged(index(int(first), 0), index(int(last), m_columns - 1));
        }
    }
    // Only the first failure since a read that went through is shown.
    if (failure && !m_failureSaid) {
        m_failureSaid = true;
        // The rollback restores m_saying however ShowStandard returns, exceptions included.
        const QScopedValueRollback<bool> saying(m_saying, true);
        ErrorBox::ShowStandard(KvError(failure->number(), failure->source(),
                                       failure->description()
                                           + QStringLiteral("\nThe rows that could not be read show #Error; they are "
                                                            "read again when the grid shows them.")),
                               QStringLiteral("frmBrowse::Data1"));
    }
}

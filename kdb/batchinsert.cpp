/*
 * Writes the rows of a long insert several to one INSERT: the constructor prepares the statement
 * of a full batch, Whole, Number and Text gather a row's cells and EndRow runs that statement once
 * a batch fills. Finish must be called after the last row, or the rows of a batch not yet full are
 * never written.
 */
#include "kdb/batchinsert.h"

#include <sqlite3.h>

#include <algorithm>

namespace kdb {

BatchInsert::BatchInsert(Database& db, QString head, QString row, size_t columns)
    : m_db(db), m_head(std::move(head)), m_row(std::move(row)), m_columns(columns),
      m_batch(std::max<size_t>(1, std::min<size_t>(50, 999 / std::max<size_t>(1, columns))))
{
    m_full = m_db.Prepare(Sql(m_batch));
    m_cells.reserve(m_batch * m_columns);
}

void BatchInsert::Finish()
{
    // A count equal to the batch was already run by EndRow, so only a shorter tail is left here,
    // prepared once for its own row count.
    if (m_rows > 0) {
        Statement rest = m_db.Prepare(Sql(m_rows));
        Run(rest);
    }
}

QString BatchInsert::Sql(size_t rows) const
{
    QString sql = m_head + m_row;
    // Sql(3) with row "(?,?)" gives head + "(?,?),(?,?),(?,?)".
    for (size_t r = 1; r < rows; ++r)
        sql += QLatin1Char(',') + m_row;
    return sql;
}

// Every mark of the statement is bound again before each run: a text bound without a copy is
// read only while its batch is.
void BatchInsert::Run(Statement& statement)
{
    sqlite3_stmt* st = statement.handle();
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const Cell& cell = m_cells[i];
        const int pos = int(i + 1);
        int rc = SQLITE_OK;
        switch (cell.kind) {
        case Cell::Whole:
            rc = sqlite3_bind_int64(st, pos, cell.whole);
            break;
        case Cell::Number:
            rc = sqlite3_bind_double(st, pos, cell.number);
            break;
        case Cell::Text:
            rc = sqlite3_bind_text(st, pos, m_text.data() + cell.offset, int(cell.size), SQLITE_STATIC);
            break;
        }
        // A failed bind is raised as lack of memory, whatever its cause.
        if (rc != SQLITE_OK)
            throw KvError(KvErr::OutOfMemory);
    }
    statement.Step();
    statement.Reset();
    m_cells.clear();
    m_text.clear();
    m_rows = 0;
}

int MostColumns()
{
    // Asked once: SQLite's column limit read from a passing in-memory connection, 2000 when that
    // cannot open.
    static const int most = [] {
        sqlite3* db = nullptr;
        int columns = 2000;
        if (sqlite3_open(":memory:", &db) == SQLITE_OK)
            columns = sqlite3_limit(db, SQLITE_LIMIT_COLUMN, -1);
        sqlite3_close(db);
        return columns;
    }();
    return most;
}

} // namespace kdb

// Transactions, and the writes by key that run in them (the dynaset operations, long values).
#include "kdb/internal.h"

namespace kdb {

using detail::Error;


// --- rows by key -----------------------------------------------------------------------------

void Database::Insert(const QString& table, const Assignments& values)
{
    // The three lists are filled in the order of the assignments, so the n-th quoted name, the
    // n-th "?" and the n-th bound value line up. For example, {{"a",1},{"b","x"}} gives an INSERT
    // with two columns, two placeholders and the binds 1, "x".
    QStringList names;
    QStringList marks;
    QList<Value> bound;
    for (const auto& [name, v] : values) {
        names << QuoteIdent(name);
        marks << QStringLiteral("?");
        bound << v;
    }
    // With no assignments the column list would be empty, so the row is made from the table's
    // defaults instead.
    const QString sql = values.isEmpty()
                            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QuoteIdent(table))
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(QuoteIdent(table), names.join(u','), marks.join(u','));
    Prepare(sql).Run(bound);
}

int64_t Database::Update(const QString& table, const Assignments& values, const QString& keyColumn,
                         const Value& key)
{
    // With nothing to set, 0 is returned without touching the database, and Upsert takes that 0 as
    // "no row matched" and inserts.
    if (values.isEmpty())
        return 0;
    QStringList sets;
    QList<Value> bound;
    for (const auto& [name, v] : values) {
        sets << QuoteIdent(name) + QStringLiteral(" = ?");
        bound << v;
    }
    // The key is bound last because its "?" comes after every SET placeholder in the statement.
    bound << key;
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                            .arg(QuoteIdent(table), sets.join(u','), QuoteIdent(keyColumn));
    // Upsert and BlobWriter::Finish read a result of 0 as "no row has this key".
    return Prepare(sql).Run(bound);
}

int64_t Database::Delete(const QString& table, const QString& keyColumn, const Value& key)
{
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                            .arg(QuoteIdent(table), QuoteIdent(keyColumn));
    return Prepare(sql).Run({key});
}

void Database::Upsert(const QString& table, const Assignments& values, const QString& keyColumn,
                      const Value& key)
{
    // Update and Insert share one savepoint, so if the Insert throws, the destructor of t rolls
    // back the whole upsert.
    Transaction t(*this);
    // When no row changed, the row is inserted. The key column is put in front unless a name in
    // values already matches it (case ignored), so the key is never given twice.
    if (Update(table, values, keyColumn, key) == 0) {
        Assignments all = values;
        bool hasKey = false;
        for (const auto& a : values)
            hasKey = hasKey || a.first.compare(keyColumn, Qt::CaseInsensitive) == 0;
        if (!hasKey)
            all.prepend({keyColumn, key});
        Insert(table, all);
    }
    t.Commit();
}

// --- blobs -----------------------------------------------------------------------------------

Database::BlobWriter::BlobWriter(Database& db, QString table, QString column, QString keyColumn,
                                 Value key)
    : m_db(&db), m_table(std::move(table)), m_column(std::move(column)),
      m_keyColumn(std::move(keyColumn)), m_key(std::move(key))
{
}

void Database::BlobWriter::AppendChunk(const QByteArray& chunk)
{
    m_data.append(chunk);
}

void Database::BlobWriter::Finish()
{
    // AppendChunk only gathers bytes in memory, so the table sees the value only here, in one
    // Update of the whole buffer. A key that matches no row raises NoCurrentRecord.
    if (m_db->Update(m_table, {{m_column, Value(m_data)}}, m_keyColumn, m_key) == 0)
        throw Error(KvErr::NoCurrentRecord);
}

QByteArray Database::GetChunk(const Value& longValue, int64_t offset, int64_t length)
{
    // The whole value is converted first and then sliced. A negative offset, an offset at or past
    // the end, or a length of zero or less gives an empty array. With 10 bytes, offset 8 and
    // length 5, mid gives the last 2 bytes.
    const QByteArray all = longValue.toBytes();
    if (offset < 0 || offset >= all.size() || length <= 0)
        return {};
    return all.mid(offset, length);
}

// --- transactions ----------------------------------------------------------------------------

Transaction::Transaction(Database& db)
{
    db.Require();
    m_conn = db.m_conn;
    // The name carries the nesting depth, so nested transactions on one connection get distinct
    // savepoints: kdb_tx_1, then kdb_tx_2.
    m_savepoint = QStringLiteral("kdb_tx_%1").arg(m_conn->savepointDepth + 1);
    m_conn->Exec(("SAVEPOINT " + m_savepoint).toUtf8().constData());
    // The depth is raised only after SAVEPOINT succeeded.
    ++m_conn->savepointDepth;
}

Transaction::~Transaction()
{
    // A transaction that was neither committed nor rolled back is rolled back here. Errors are
    // swallowed so that the destructor never throws during unwinding.
    if (!m_done) {
        try {
            Rollback();
        } catch (...) {
        }
    }
}

std::function<std::function<void()>(const QString& file)>& Transaction::BeforeCommit()
{
    // There is one hook for the whole process, empty until a caller assigns it through the
    // returned reference.
    static std::function<std::function<void()>(const QString&)> probe;
    return probe;
}

void Transaction::Commit()
{
    if (m_done)
        return;
    // The hook runs only for the outermost savepoint of a non-ODBC connection, whose RELEASE is
    // the real commit. If it returns a callable, the page cache is flushed to the file and the
    // callable runs before RELEASE.
    if (m_conn->savepointDepth == 1 && !m_conn->odbc && BeforeCommit()) {
        const QString file = QString::fromUtf8(sqlite3_db_filename(m_conn->db, "main"));
        if (const std::function<void()> hold = BeforeCommit()(file)) {
            sqlite3_db_cacheflush(m_conn->db);
            hold();
        }
    }
    m_conn->Exec(("RELEASE " + m_savepoint).toUtf8().constData());
    m_done = true;
    // Done and the lower depth are set only after RELEASE succeeded, so a failed RELEASE still
    // leaves the destructor to roll back.
    --m_conn->savepointDepth;
}

void Transaction::Rollback()
{
    if (m_done)
        return;
    // The transaction is marked done and the depth lowered before the SQL runs, and any error text
    // is discarded, so a failed rollback is never retried. ROLLBACK TO keeps the savepoint open,
    // so RELEASE follows to remove it.
    m_done = true;
    --m_conn->savepointDepth;
    char* err = nullptr;
    sqlite3_exec(m_conn->db, ("ROLLBACK TO " + m_savepoint + "; RELEASE " + m_savepoint).toUtf8().constData(),
                 nullptr, nullptr, &err);
    sqlite3_free(err);
}

} // namespace kdb

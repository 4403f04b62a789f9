// Table definitions (tables, fields, indexes, counts) and linked tables.
#include "kdb/internal.h"

#include <cmath>

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace kdb {

using detail::Error;
using detail::LinkState;

// --- declared types --------------------------------------------------------------------------

int16_t DaoTypeFromDeclared(const QString& declaredType, int* size)
{
    return detail::DaoTypeFromName(declaredType, size, nullptr);
}

// Gets a type code from a declared SQL type. A number in parentheses gives the size. The whole
// name, then its first word, is looked up in the rule table, and substring tests cover any other
// name. For example, "varchar(40)" becomes t "VARCHAR" with n 40, giving dbText with size 40.
// "NUMERIC(10,2)" gives n 10, but NUMERIC is not sized, so the result is dbDouble with size 0.
int16_t detail::DaoTypeFromName(const QString& declaredType, int* size, bool* known)
{
    // `known` stays true for every listed name and for an empty type; only the fallback below
    // clears it.
    if (known)
        *known = true;
    QString t = declaredType.trimmed().toUpper();
    int n = 0;
    // Only the first number inside the parentheses counts: "DECIMAL(10,2)" reads "10,2" and keeps
    // 10. A missing ')' takes the rest of the string, and text that is not a number gives 0.
    const qsizetype paren = t.indexOf(u'(');
    if (paren >= 0) {
        const qsizetype close = t.indexOf(u')', paren);
        const QString inner = t.mid(paren + 1, close < 0 ? -1 : close - paren - 1);
        n = inner.section(u',', 0, 0).trimmed().toInt();
        t = t.left(paren).trimmed();
    }
    // Collapses inner runs of blanks, so "DOUBLE   PRECISION" still matches its two-word rule.
    t = t.simplified();
    // The size is reset only after parsing, so every return path that does not set it reports 0.
    if (size)
        *size = 0;
    struct Rule {
        const char* word;
        int16_t code;
        bool sized;
    };
    // Matching is exact per candidate, so the order of rules does not matter. Multi-word entries
    // only match as the whole name.
    static const Rule rules[] = {
        {"BOOLEAN", dbBoolean, false}, {"BOOL", dbBoolean, false}, {"BIT", dbBoolean, false},
        {"YESNO", dbBoolean, false}, {"LOGICAL", dbBoolean, false},
        {"TINYINT", dbByte, false}, {"BYTE", dbByte, false},
        {"SMALLINT", dbInteger, false}, {"SHORT", dbInteger, false}, {"INT2", dbInteger, false},
        {"BIGINT", dbBigInt, false}, {"INT8", dbBigInt, false},
        {"UNSIGNED BIG INT", dbBigInt, false},
        {"INTEGER", dbLong, false}, {"INT", dbLong, false}, {"LONG", dbLong, false},
        {"INT4", dbLong, false}, {"COUNTER", dbLong, false}, {"AUTOINCREMENT", dbLong, false},
        {"MEDIUMINT", dbLong, false},
        {"CURRENCY", dbCurrency, false}, {"MONEY", dbCurrency, false},
        {"DECIMAL", dbDouble, false}, {"NUMERIC", dbDouble, false},
        {"SINGLE", dbSingle, false}, {"REAL4", dbSingle, false}, {"FLOAT4", dbSingle, false},
        {"REAL", dbDouble, false}, {"DOUBLE", dbDouble, false},
        {"DOUBLE PRECISION", dbDouble, false}, {"FLOAT", dbDouble, false},
        {"FLOAT8", dbDouble, false},
        {"DATE", dbDate, false}, {"DATETIME", dbDate, false}, {"TIMESTAMP", dbDate, false},
        {"TIME", dbTime, false},
        {"TEXT", dbText, true}, {"VARCHAR", dbText, true}, {"CHAR", dbText, true},
        {"NCHAR", dbText, true}, {"NVARCHAR", dbText, true}, {"STRING", dbText, true},
        {"CHARACTER", dbText, true}, {"VARYING CHARACTER", dbText, true},
        {"CHARACTER VARYING", dbText, true}, {"NATIVE CHARACTER", dbText, true},
        {"MEMO", dbMemo, false}, {"LONGTEXT", dbMemo, false}, {"LONGCHAR", dbMemo, false},
        {"CLOB", dbMemo, false}, {"NOTE", dbMemo, false},
        {"LONG VARCHAR", dbMemo, false}, {"LONG NVARCHAR", dbMemo, false},
        {"LONG VARBINARY", dbLongBinary, false},
        {"BLOB", dbLongBinary, false}, {"LONGBINARY", dbLongBinary, false},
        {"IMAGE", dbLongBinary, false}, {"OLEOBJECT", dbLongBinary, false},
        {"BINARY", dbBinary, false}, {"VARBINARY", dbBinary, false},
        {"GUID", dbGUID, false}, {"UNIQUEIDENTIFIER", dbGUID, false},
    };
    // A column declared without any type is taken as text of size 0.
    if (t.isEmpty())
        return dbText;
    const QString first = t.section(u' ', 0, 0);
    // The whole name is tried before its first word. "LONG VARCHAR" therefore hits dbMemo as a
    // whole instead of dbLong through "LONG", and "LONG FOO" falls back to "LONG" and gives
    // dbLong.
    for (const QString& candidate : {t, first}) {
        for (const Rule& r : rules) {
            if (candidate == QLatin1String(r.word)) {
                // Only text rules pass the size on: "TEXT(50)" gives 50, while "INT(11)" leaves 0.
                if (size && r.sized)
                    *size = n;
                return r.code;
            }
        }
    }
    // SQLite's own affinity rule for any other name.
    if (known)
        *known = false;
    // The tests run in SQLite's affinity order, so "INT" wins over the others. "FLOATING POINT"
    // contains INT and becomes dbLong, and "UNSIGNED MEDIUMINT" reaches here and becomes dbLong
    // too.
    if (t.contains(QStringLiteral("INT")))
        return dbLong;
    if (t.contains(QStringLiteral("CHAR")) || t.contains(QStringLiteral("CLOB"))
        || t.contains(QStringLiteral("TEXT"))) {
        if (size)
            *size = n;
        return dbText;
    }
    if (t.contains(QStringLiteral("BLOB")))
        return dbLongBinary;
    // Any remaining name, such as "NUMBER" or "REAL8", is read as a double.
    return dbDouble;
}

// --- helpers ---------------------------------------------------------------------------------

namespace {

// SQLite's internal tables and the library's own tables, such as __kdb_links, are kept out of
// listings and lookups. The prefixes are compared ignoring case.
bool isHiddenName(const QString& name)
{
    return name.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive)
        || name.startsWith(QStringLiteral("__kdb_"), Qt::CaseInsensitive);
}

// Only the main schema is asked; a temp or attached table of that name does not count.
bool hasLinksTable(ConnectionImpl* c)
{
    sqlite3_stmt* s = PrepareRaw(c, QStringLiteral(
        "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = '__kdb_links'"));
    const bool found = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_finalize(s);
    return found;
}

// The name of a table or view of a schema as it is spelled there (ignoring case); "" if none.
QString schemaTable(ConnectionImpl* c, const QString& schema, const QString& name)
{
    // A schema name cannot be bound, so it is quoted into the text; the table name is bound. Under
    // NOCASE, "road" finds "Road" and returns "Road". If names differ only in case, the first row
    // returned wins.
    sqlite3_stmt* s = PrepareRaw(c, QStringLiteral(
        "SELECT name FROM %1.sqlite_master WHERE type IN ('table','view') AND name = ? "
        "COLLATE NOCASE").arg(QuoteIdent(schema)));
    BindValue(s, 1, name);
    QString found;
    if (sqlite3_step(s) == SQLITE_ROW)
        found = ColumnValue(s, 0).toText();
    sqlite3_finalize(s);
    return found;
}

// The name is compared exactly and without regard to type, so callers pass the spelling
// schemaTable returned. A missing name reads as not a view.
bool schemaIsView(ConnectionImpl* c, const QString& schema, const QString& name)
{
    sqlite3_stmt* s = PrepareRaw(c, QStringLiteral(
        "SELECT type FROM %1.sqlite_master WHERE name = ?").arg(QuoteIdent(schema)));
    BindValue(s, 1, name);
    bool view = false;
    if (sqlite3_step(s) == SQLITE_ROW)
        view = ColumnValue(s, 0).toText() == QLatin1String("view");
    sqlite3_finalize(s);
    return view;
}

QList<FieldInfo> sqliteFields(ConnectionImpl* c, const QString& schema, const QString& table)
{
    sqlite3_stmt* s = PrepareRaw(c, QStringLiteral(
        "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?, ?) ORDER BY cid"));
    BindValue(s, 1, table);
    BindValue(s, 2, schema);
    QList<FieldInfo> fields;
    // These UTF-8 copies stay alive for the whole loop because the metadata call takes plain C
    // strings.
    const QByteArray schemaUtf8 = schema.toUtf8();
    const QByteArray tableUtf8 = table.toUtf8();
    while (sqlite3_step(s) == SQLITE_ROW) {
        FieldInfo f;
        f.name = ColumnValue(s, 0).toText();
        f.declaredType = ColumnValue(s, 1).toText();
        f.type = DaoTypeFromDeclared(f.declaredType, &f.size);
        f.required = sqlite3_column_int(s, 2) != 0;
        int autoinc = 0;
        int notNull = 0;
        int pk = 0;
        const QByteArray col = f.name.toUtf8();
        if (sqlite3_table_column_metadata(c->db, schemaUtf8.constData(), tableUtf8.constData(),
                                          col.constData(), nullptr, nullptr, &notNull, &pk,
                                          &autoinc) == SQLITE_OK)
            f.autoNumber = autoinc != 0;
        fields << f;
    }
    sqlite3_finalize(s);
    return fields;
}

QStringList sqlitePrimaryKey(ConnectionImpl* c, const QString& schema, const QString& table)
{
    sqlite3_stmt* s = PrepareRaw(c, QStringLiteral(
        "SELECT name FROM pragma_table_info(?, ?) WHERE pk > 0 ORDER BY pk"));
    BindValue(s, 1, table);
    BindValue(s, 2, schema);
    QStringList key;
    while (sqlite3_step(s) == SQLITE_ROW)
        key << ColumnValue(s, 0).toText();
    sqlite3_finalize(s);
    return key;
}

QList<IndexInfo> sqliteIndexes(ConnectionImpl* c, const QString& schema, const QString& table)
{
    QList<IndexInfo> list;
    sqlite3_stmt* s = PrepareRaw(c, QStringLiteral(
        "SELECT name, \"unique\", origin FROM pragma_index_list(?, ?) ORDER BY seq DESC"));
    BindValue(s, 1, table);
    BindValue(s, 2, schema);
    bool primaryFound = false;
    while (sqlite3_step(s) == SQLITE_ROW) {
        IndexInfo ix;
        const QString internal = ColumnValue(s, 0).toText();
        ix.name = internal;
        ix.unique = sqlite3_column_int(s, 1) != 0;
        ix.primary = ColumnValue(s, 2).toText() == QLatin1String("pk");
        sqlite3_stmt* cols = PrepareRaw(c, QStringLiteral(
            "SELECT name FROM pragma_index_info(?, ?) ORDER BY seqno"));
        BindValue(cols, 1, internal);
        BindValue(cols, 2, schema);
        while (sqlite3_step(cols) == SQLITE_ROW)
            ix.fields << ColumnValue(cols, 0).toText();
        sqlite3_finalize(cols);
        if (ix.primary) {
            ix.name = QStringLiteral("PrimaryKey");
            primaryFound = true;
            list.prepend(ix);
        } else {
            list << ix;
        }
    }
    sqlite3_finalize(s);
    // With no "pk" index, a declared key still becomes a leading PrimaryKey entry, built from the
    // key columns.
    if (!primaryFound) {
        // An INTEGER PRIMARY KEY is the row id itself and has no index entry of its own.
        const QStringList key = sqlitePrimaryKey(c, schema, table);
        if (!key.isEmpty())
            list.prepend(detail::PrimaryIndex(key));
    }
    return list;
}

// Maps an ODBC column to a field. The size is only given for text: the driver's size if it is
// positive, otherwise the size that the type mapping reports. `required` is the reverse of
// nullable.
FieldInfo odbcField(const detail::OdbcColumn& col)
{
    FieldInfo f;
    f.name = col.name;
    f.declaredType = col.typeName;
    int declared = 0;
    f.type = detail::DaoTypeForColumn(col, &declared);
    f.size = (f.type == dbText) ? (col.size > 0 ? col.size : declared) : 0;
    f.required = !col.nullable;
    // A number the source gives itself is the auto-number Long of a Jet table, so that a
    // table keeps its definition between a server and a file copy.
    f.autoNumber = col.autoUnique && f.type == dbLong;
    return f;
}

// Finds "DATABASE=" anywhere, ignoring case, and takes everything after its 9 characters. So
// ";DATABASE=/d/a.db" gives "/d/a.db". Without the key, a string starting with ';' gives "", and
// any other string is itself taken as the path.
QString fileOfConnect(const QString& connect)
{
    const qsizetype at = connect.indexOf(QStringLiteral("DATABASE="), 0, Qt::CaseInsensitive);
    if (at < 0)
        return connect.startsWith(u';') ? QString() : connect;
    return connect.mid(at + 9);
}

// Builds a read-only file URI from the absolute path, percent-encoding all but '/'. For example,
// "/d/my db.sqlite" becomes "file:/d/my%20db.sqlite?mode=ro".
QString roUri(const QString& path)
{
    QString abs = QFileInfo(path).absoluteFilePath();
    QByteArray enc = QUrl::toPercentEncoding(abs, "/");
    return QStringLiteral("file:") + QString::fromLatin1(enc) + QStringLiteral("?mode=ro");
}

// Key [Id, Day] with qualifier "t" gives t.Id, t.Day, each part quoted by QuoteIdent. No direction
// is written, so the order is ascending.
QString keyOrderTerms(const QStringList& key, const QString& qualifier)
{
    QStringList terms;
    for (const QString& k : key)
        terms << (qualifier.isEmpty() ? QString() : QuoteIdent(qualifier) + u'.') + QuoteIdent(k);
    return terms.join(QStringLiteral(", "));
}

// Doubles each single quote, so O'Brien becomes 'O''Brien'. This is for values that must be
// written into statement text, such as module arguments.
QString sqlLiteral(const QString& s)
{
    QString q = s;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

// Attaches the file of a file link read-only under a new schema and finds its table.
// Leaves link.schema set; raises 3024/3343/3078 with nothing attached.
QString attachFileSource(ConnectionImpl* c, LinkState& link)
{
    // The path must name an existing regular file before anything is attached.
    const QString path = fileOfConnect(link.connect);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw Error(3024, path);
    if (!IsDatabaseFile(path))
        throw Error(3343, path);
    // Attached read-only: a data file whose writer was killed is recovered first.
    detail::RecoverInterruptedWrite(path);
    // The counter advances on every attempt, failed ones included, so no alias is reused within a
    // connection.
    const QString alias = QStringLiteral("kdb_src_%1").arg(++c->attachCounter);
    sqlite3_stmt* s = PrepareRaw(c, QStringLiteral("ATTACH DATABASE ? AS %1").arg(QuoteIdent(alias)));
    BindValue(s, 1, roUri(path));
    const int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    // A failed ATTACH leaves nothing attached, so it throws without detaching.
    if (rc != SQLITE_DONE)
        ThrowSqlite(c, rc);
    QString actual;
    // If the table lookup throws or finds nothing, the alias is detached again. This keeps the
    // "nothing attached" promise.
    try {
        actual = schemaTable(c, alias, link.sourceTable);
    } catch (...) {
        c->Exec(QStringLiteral("DETACH DATABASE %1").arg(QuoteIdent(alias)).toUtf8().constData());
        throw;
    }
    if (actual.isEmpty()) {
        c->Exec(QStringLiteral("DETACH DATABASE %1").arg(QuoteIdent(alias)).toUtf8().constData());
        throw Error(3078, link.sourceTable);
    }
    // The schema is set only once the table is known to exist.
    link.schema = alias;
    return actual;
}

// Errors are read and freed, never raised, so this can run in cleanup paths. An empty alias (an
// ODBC link or a failed attach) does nothing.
void detachQuietly(ConnectionImpl* c, const QString& alias)
{
    if (alias.isEmpty())
        return;
    char* err = nullptr;
    sqlite3_exec(c->db, QStringLiteral("DETACH DATABASE %1").arg(QuoteIdent(alias)).toUtf8().constData(),
                 nullptr, nullptr, &err);
    sqlite3_free(err);
}

// The statement that makes the link's temporary object; the source must be reachable
// (attached or connected) already. `actual` is the source table's own spelling.
QString linkObjectSql(ConnectionImpl* c, const LinkState& link, const QString& actual)
{
    // An ODBC link becomes a virtual table of the ODBC module. Its two arguments are the connect
    // string without its prefix and the source's own table name, both as SQL literals.
    if (link.odbc)
        return QStringLiteral("CREATE VIRTUAL TABLE temp.%1 USING %2(%3, %4)")
            .arg(QuoteIdent(link.name), QString::fromLatin1(detail::kOdbcModule),
                 sqlLiteral(Utilities::StripOdbcPrefix(link.connect)), sqlLiteral(actual));
    // Key order is part of the view, so that a plain read of the link delivers its rows in
    // the order that decides training and testing rows; a source without key keeps its
    // storage (row id) order.
    const QStringList key = sqlitePrimaryKey(c, link.schema, actual);
    // With a key, the view orders by it. Without a key, a source table orders by _rowid_, while a
    // source view gets no ORDER BY.
    QString order;
    if (!key.isEmpty())
        order = QStringLiteral(" ORDER BY ") + keyOrderTerms(key, {});
    else if (!schemaIsView(c, link.schema, actual))
        order = QStringLiteral(" ORDER BY _rowid_");
    // Jet compares text ignoring case: the text columns compare so through the link. The key
    // keeps its own collation, so that joins on it use the source's index.
    QStringList select;
    // For example, a Name TEXT column and an Id INTEGER key give "Name" COLLATE NOCASE AS "Name",
    // "Id". The alias keeps each column's name.
    for (const FieldInfo& f : sqliteFields(c, link.schema, actual)) {
        if ((f.type == dbText || f.type == dbMemo) && !key.contains(f.name))
            select << QuoteIdent(f.name) + QStringLiteral(" COLLATE NOCASE AS ") + QuoteIdent(f.name);
        else
            select << QuoteIdent(f.name);
    }
    // The placeholders are filled in order: %1 link name, %2 schema, %3 source table, %4 order, %5
    // select list.
    return QStringLiteral("CREATE TEMP VIEW %1 AS SELECT %5 FROM %2.%3%4")
        .arg(QuoteIdent(link.name), QuoteIdent(link.schema), QuoteIdent(actual), order,
             select.join(QStringLiteral(", ")));
}

// Makes the source reachable; returns the source table's own spelling.
QString reachSource(ConnectionImpl* c, LinkState& link)
{
    // The kind of link is worked out again from the connect string on each call, so a refreshed
    // link can switch kinds.
    link.odbc = Utilities::IsOdbcConnect(link.connect);
    if (link.odbc) {
        // The source table is resolved by the server, so the spelling it returns is the one used
        // from here on.
        auto odbc = c->OdbcFor(Utilities::StripOdbcPrefix(link.connect));
        const QString actual = odbc->FindTable(link.sourceTable);
        // A table listed but out of reach (no columns to read) cannot be linked either.
        if (actual.isEmpty() || odbc->Columns(actual).isEmpty())
            throw Error(3078, link.sourceTable);
        return actual;
    }
    // A file link comes back attached, with link.schema set.
    return attachFileSource(c, link);
}

// The object dropped matches what linkObjectSql made: a virtual table for ODBC, a view otherwise.
QString dropObjectSql(const LinkState& link)
{
    return link.odbc ? QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(QuoteIdent(link.name))
                     : QStringLiteral("DROP VIEW IF EXISTS temp.%1").arg(QuoteIdent(link.name));
}

} // namespace

// Never throws. Any failure is kept on the link as errorNumber and errorText, taken from
// CurrentError, and locate raises it later when the link is used.
void MakeLinkLive(ConnectionImpl* c, LinkState& link)
{
    link.live = false;
    link.errorNumber = 0;
    try {
        const QString actual = reachSource(c, link);
        try {
            // If the object cannot be made, the file source just attached is detached and the
            // schema cleared. This way a dead link holds no alias.
            c->Exec(linkObjectSql(c, link, actual).toUtf8().constData());
        } catch (...) {
            if (!link.odbc)
                detachQuietly(c, link.schema);
            link.schema.clear();
            throw;
        }
        link.live = true;
    } catch (...) {
        const KvError e = CurrentError();
        link.errorNumber = e.number();
        link.errorText = e.description();
    }
}

void DropLinkObjects(ConnectionImpl* c, LinkState& link)
{
    // Only a live link has an object to drop. Drop errors are ignored, so the link is always
    // reset.
    if (link.live) {
        char* err = nullptr;
        sqlite3_exec(c->db, dropObjectSql(link).toUtf8().constData(), nullptr, nullptr, &err);
        sqlite3_free(err);
    }
    if (!link.odbc)
        detachQuietly(c, link.schema);
    link.schema.clear();
    link.live = false;
}

void LoadLinks(ConnectionImpl* c)
{
    // A database that never had a link has no links table and loads nothing.
    if (!hasLinksTable(c))
        return;
    sqlite3_stmt* s = PrepareRaw(c, QStringLiteral(
        "SELECT Name, Connect, SourceTable FROM main.__kdb_links ORDER BY rowid"));
    QList<LinkState> found;
    // All rows are read and the statement is finalized before any link runs its ATTACH or CREATE.
    while (sqlite3_step(s) == SQLITE_ROW) {
        LinkState l;
        l.name = ColumnValue(s, 0).toText();
        l.connect = ColumnValue(s, 1).toText();
        l.sourceTable = ColumnValue(s, 2).toText();
        found << l;
    }
    sqlite3_finalize(s);
    // A link that fails to come alive is still stored, carrying its error, so it keeps its name
    // and can be refreshed.
    for (LinkState& l : found) {
        MakeLinkLive(c, l);
        c->links[l.name] = l;
    }
}

// --- table definitions -----------------------------------------------------------------------

QList<TableInfo> Database::Tables() const
{
    Require();
    ConnectionImpl* c = m_conn.get();
    QList<TableInfo> list;
    // A server connection lists the server's tables. A views list shorter than the names reads as
    // "not a view".
    if (c->odbc) {
        QList<bool> views;
        const QStringList names = c->odbcConn->Tables(&views);
        for (int i = 0; i < names.size(); ++i) {
            TableInfo t;
            t.name = names.at(i);
            t.view = views.value(i);
            list << t;
        }
        return list;
    }
    sqlite3_stmt* s = PrepareRaw(c, QStringLiteral(
        "SELECT name, type FROM main.sqlite_master WHERE type IN ('table','view') ORDER BY rowid"));
    // Main-schema tables and views are listed in rowid order; temp objects, including link views,
    // are not listed.
    while (sqlite3_step(s) == SQLITE_ROW) {
        TableInfo t;
        t.name = ColumnValue(s, 0).toText();
        if (isHiddenName(t.name))
            continue;
        t.view = ColumnValue(s, 1).toText() == QLatin1String("view");
        list << t;
    }
    sqlite3_finalize(s);
    // Links come after local objects, taken from the stored table, so dead links are listed as
    // well.
    if (hasLinksTable(c)) {
        s = PrepareRaw(c, QStringLiteral(
            "SELECT Name, Connect, SourceTable FROM main.__kdb_links ORDER BY rowid"));
        while (sqlite3_step(s) == SQLITE_ROW) {
            TableInfo t;
            t.name = ColumnValue(s, 0).toText();
            t.connect = ColumnValue(s, 1).toText();
            t.sourceTable = ColumnValue(s, 2).toText();
            t.linked = true;
            list << t;
        }
        sqlite3_finalize(s);
    }
    return list;
}

QStringList Database::TableNames() const
{
    QStringList names;
    for (const TableInfo& t : Tables())
        names << t.name;
    return names;
}

// Exact mode compares as given. Otherwise both sides are trimmed and case is ignored, so " road "
// matches "Road".
bool Database::HasTable(const QString& name, bool exact) const
{
    const QString wanted = exact ? name : name.trimmed();
    for (const TableInfo& t : Tables()) {
        if (exact ? t.name == wanted
                  : t.name.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString Database::FindTable(const QString& name, bool exactCase) const
{
    Require();
    ConnectionImpl* c = m_conn.get();
    if (c->odbc) {
        // A server's table is the one its links and statements read under the name, whatever
        // the letters: a plain name is the server's to resolve (ROAD is road), and a name
        // that could mean several tables is refused there.
        return c->odbcConn->FindTable(name);
    }
    // A case-sensitive pass runs first, so "Road" wins over "ROAD" for the name "Road". Only then,
    // unless exactCase is set, does a case-insensitive pass return the first match in listing
    // order.
    const QList<TableInfo> tables = Tables();
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        if (exactCase && cs == Qt::CaseInsensitive)
            break;
        for (const TableInfo& t : tables) {
            if (t.name.compare(name, cs) == 0)
                return t.name;
        }
    }
    return {};
}

void Database::ReadDecimalsAsText(bool asText)
{
    Require();
    // Only sets the connection's flag; it is read elsewhere.
    m_conn->decimalsAsText = asText;
}

std::optional<TableInfo> Database::LinkInfo(const QString& name) const
{
    Require();
    // The entry reports the name as stored, which may differ from the spelling asked for.
    const auto it = m_conn->links.find(name);
    if (it == m_conn->links.end())
        return std::nullopt;
    TableInfo t;
    t.name = it->second.name;
    t.connect = it->second.connect;
    t.sourceTable = it->second.sourceTable;
    t.linked = true;
    return t;
}

namespace {

// Where a table's definition lives: (schema, table) of SQLite, or an ODBC connection + name.
struct Where {
    QString schema;
    QString table;
    std::shared_ptr<detail::OdbcConnection> odbc;
};

Where locate(ConnectionImpl* c, const QString& table)
{
    Where w;
    // On a server connection every name is the server's to resolve; local schemas are not
    // consulted.
    if (c->odbc) {
        w.odbc = c->odbcConn;
        w.table = c->odbcConn->FindTable(table);
        if (w.table.isEmpty())
            throw Error(3078, table);
        return w;
    }
    // A main table or view shadows a link of the same name. Hidden names are passed over.
    const QString local = schemaTable(c, QStringLiteral("main"), table);
    if (!local.isEmpty() && !isHiddenName(local)) {
        w.schema = QStringLiteral("main");
        w.table = local;
        return w;
    }
    const auto it = c->links.find(table);
    if (it != c->links.end()) {
        LinkState& l = it->second;
        // A dead link raises its stored error, or 3078 if none was kept.
        if (!l.live) {
            if (l.errorNumber)
                throw KvError(l.errorNumber, {}, l.errorText);
            throw Error(3078, table);
        }
        // For example, a link "Sales" over file table "sales" gives schema kdb_src_3 and table
        // "sales". The source is read directly, not through the link's view.
        if (l.odbc) {
            w.odbc = c->OdbcFor(Utilities::StripOdbcPrefix(l.connect));
            w.table = w.odbc->FindTable(l.sourceTable);
        } else {
            w.schema = l.schema;
            w.table = schemaTable(c, l.schema, l.sourceTable);
        }
        if (w.table.isEmpty())
            throw Error(3078, l.sourceTable);
        return w;
    }
    // The temp schema is tried last, after links, whose temp objects carry the link's name.
    const QString temp = schemaTable(c, QStringLiteral("temp"), table);
    if (!temp.isEmpty()) {
        w.schema = QStringLiteral("temp");
        w.table = temp;
        return w;
    }
    throw Error(3078, table);
}

} // namespace

QList<FieldInfo> Database::Fields(const QString& table) const
{
    Require();
    // Fields of a link come from its source, so a file link's text columns show their source
    // types, not the view's collation.
    const Where w = locate(m_conn.get(), table);
    if (w.odbc) {
        QList<FieldInfo> list;
        for (const detail::OdbcColumn& col : w.odbc->Columns(w.table))
            list << odbcField(col);
        return list;
    }
    return sqliteFields(m_conn.get(), w.schema, w.table);
}

QList<IndexInfo> Database::Indexes(const QString& table) const
{
    Require();
    const Where w = locate(m_conn.get(), table);
    // A server source reports its own indexes and skips the PrimaryKey adjustments made for
    // SQLite.
    if (w.odbc)
        return w.odbc->Indexes(w.table);
    return sqliteIndexes(m_conn.get(), w.schema, w.table);
}

QStringList Database::PrimaryKey(const QString& table) const
{
    Require();
    const Where w = locate(m_conn.get(), table);
    if (w.odbc)
        return w.odbc->PrimaryKey(w.table);
    return sqlitePrimaryKey(m_conn.get(), w.schema, w.table);
}

int64_t Database::RecordCount(const QString& table) const
{
    Require();
    const Where w = locate(m_conn.get(), table);
    if (w.odbc)
        return w.odbc->Count(w.table);
    // For a file link the count runs on the attached source table itself.
    sqlite3_stmt* s = PrepareRaw(m_conn.get(), QStringLiteral("SELECT count(*) FROM %1.%2")
                                                   .arg(QuoteIdent(w.schema), QuoteIdent(w.table)));
    int64_t n = 0;
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    // The statement is finalized before any error is raised, so no statement is left open.
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW)
        ThrowSqlite(m_conn.get(), rc);
    return n;
}

std::optional<QList<Database::ColumnStats>> Database::SourceStats(const QString& table,
                                                                 const QStringList& columns) const
{
    Require();
    const Where w = locate(m_conn.get(), table);
    // nullopt tells the caller the source is SQLite and the statistics must be found some other
    // way.
    if (!w.odbc)
        return std::nullopt;
    QList<ColumnStats> stats(columns.size());
    // No columns means no query and an empty list.
    if (columns.isEmpty())
        return stats;
    const QString from = w.odbc->QuoteTable(w.table);
    // A source with its own sample deviation does everything in one reading of the rows.
    const bool oneRead = w.odbc->SampleDeviation();
    // `per` is the number of values read per column. For [x, y] with one read, there are ten
    // values, and y's start at a[5].
    const int per = oneRead ? 5 : 4;
    QStringList first;
    for (const QString& c : columns) {
        const QString q = w.odbc->Quote(c);
        first << QStringLiteral("COUNT(%1), MIN(%1), MAX(%1), AVG(%1)").arg(q);
        if (oneRead)
            first.last() += QStringLiteral(", STDDEV_SAMP(%1)").arg(q);
    }
    const QList<std::optional<double>> a =
        w.odbc->Row(QStringLiteral("SELECT ") + first.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from);
    // A row of any other length cannot be split per column and raises 3146.
    if (a.size() != columns.size() * per)
        throw Error(3146);
    if (oneRead) {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            ColumnStats& s = stats[i];
            // A NULL aggregate, as on an empty table or an all-NULL column, reads as 0.
            s.count = int64_t(a[i * per].value_or(0));
            s.min = a[i * per + 1].value_or(0);
            s.max = a[i * per + 2].value_or(0);
            s.mean = a[i * per + 3].value_or(0);
            // A deviation of one value or none is 0 whatever the source returns.
            s.stdDev = s.count > 1 ? a[i * per + 4].value_or(0) : 0.0;
        }
        return stats;
    }
    // The deviation about the mean found first: a sum of squares alone loses the digits of a
    // column far from zero.
    QStringList second;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        ColumnStats& s = stats[i];
        s.count = int64_t(a[i * 4].value_or(0));
        s.min = a[i * 4 + 1].value_or(0);
        s.max = a[i * 4 + 2].value_or(0);
        s.mean = a[i * 4 + 3].value_or(0);
        const QString q = w.odbc->Quote(columns[i]);
        // Seventeen significant digits write the mean so that it reads back as the same double.
        const QString m = QString::number(s.mean, 'g', 17);
        second << QStringLiteral("SUM((%1 - (%2)) * (%1 - (%2)))").arg(q, m);
    }
    const QList<std::optional<double>> b =
        w.odbc->Row(QStringLiteral("SELECT ") + second.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from);
    for (qsizetype i = 0; i < columns.size() && i < b.size(); ++i) {
        ColumnStats& s = stats[i];
        // Sample deviation is sqrt(sum of squared deviations / (count - 1)). For values 1, 2, 3:
        // mean 2, sum 2, so sqrt(2/2) = 1. A short second row leaves later columns' stdDev as
        // constructed.
        s.stdDev = s.count > 1 ? std::sqrt(b[i].value_or(0) / double(s.count - 1)) : 0.0;
    }
    return stats;
}

void Database::DropTable(const QString& table)
{
    Require();
    ConnectionImpl* c = m_conn.get();
    const auto it = c->links.find(table);
    // The link branch is taken only when no main object has the name, the same shadowing rule
    // locate uses.
    if (it != c->links.end() && schemaTable(c, QStringLiteral("main"), table).isEmpty()) {
        {
            Transaction t(*this);
            // The stored row is removed and committed first. If that throws, the link stays in
            // memory and alive.
            Execute(QStringLiteral("DELETE FROM main.__kdb_links WHERE Name = ?"), {it->second.name});
            t.Commit();
        }
        DropLinkObjects(c, it->second);
        c->links.erase(it);
        return;
    }
    const QString local = schemaTable(c, QStringLiteral("main"), table);
    // Hidden tables and names not found in main raise 3376, and links are handled above.
    if (local.isEmpty() || isHiddenName(local))
        throw Error(3376, table);
    const bool view = schemaIsView(c, QStringLiteral("main"), local);
    // The spelling from sqlite_master is used, and DROP VIEW or DROP TABLE follows the object's
    // type.
    Execute(QStringLiteral("DROP %1 main.%2").arg(view ? "VIEW" : "TABLE", QuoteIdent(local)));
}

// --- linked tables ---------------------------------------------------------------------------

void Database::Link(const QString& name, const QString& connect, const QString& sourceTable)
{
    Require();
    ConnectionImpl* c = m_conn.get();
    // Links live only in a file database that can be written.
    if (c->odbc || c->readOnly)
        throw Error(3027);
    if (name.trimmed().isEmpty() || sourceTable.trimmed().isEmpty())
        throw Error(KvErr::InvalidCall);
    // Refused inside any open savepoint. Linking runs its own Transaction and ATTACH/DETACH of
    // source files.
    if (c->savepointDepth > 0)
        throw KvError(3000, {}, QStringLiteral("A link cannot be changed inside a transaction."));
    if (const QString local = schemaTable(c, QStringLiteral("main"), name); !local.isEmpty())
        throw Error(3010, local);

    LinkState fresh;
    fresh.name = name;
    fresh.connect = connect;
    fresh.sourceTable = sourceTable;
    // A file source is attached under a fresh alias, so the old link stays reachable during the
    // change.
    const QString actual = reachSource(c, fresh);   // nothing changed yet when this fails

    const auto old = c->links.find(name);
    try {
        Transaction t(*this);
        // The table's Name key ignores case, so a new link replaces a stored one that differs only
        // in case.
        Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS main.__kdb_links ("
                               "Name TEXT PRIMARY KEY COLLATE NOCASE, Connect TEXT NOT NULL, "
                               "SourceTable TEXT NOT NULL)"));
        Execute(QStringLiteral("DELETE FROM main.__kdb_links WHERE Name = ?"), {name});
        Execute(QStringLiteral("INSERT INTO main.__kdb_links (Name, Connect, SourceTable) "
                               "VALUES (?, ?, ?)"),
                {name, connect, sourceTable});
        // The old object must be dropped before one of the same name can be created.
        if (old != c->links.end() && old->second.live)
            Execute(dropObjectSql(old->second));
        Execute(linkObjectSql(c, fresh, actual));
        t.Commit();
    } catch (...) {
        // On failure the new alias is detached; the old link's state in memory is left as it was.
        if (!fresh.odbc)
            detachQuietly(c, fresh.schema);
        throw;
    }
    fresh.live = true;
    if (old != c->links.end()) {
        // The old alias is detached only after the new object exists, since the old view depended
        // on it until dropped.
        if (!old->second.odbc)
            detachQuietly(c, old->second.schema);
        old->second = fresh;
    } else {
        c->links[name] = fresh;
    }
}

void Database::RefreshLink(const QString& name, const QString& connect)
{
    Require();
    const auto it = m_conn->links.find(name);
    if (it == m_conn->links.end())
        throw Error(KvErr::ItemNotFound);
    // Only the connect string changes; the stored name spelling and source table are kept, with
    // Link's checks and refusals.
    const QString stored = it->second.name;
    const QString source = it->second.sourceTable;
    Link(stored, connect, source);
}

QString Database::KeyOrder(const QString& table, const QString& qualifier) const
{
    Require();
    ConnectionImpl* c = m_conn.get();
    const Where w = locate(c, table);
    // The key is the primary key. A server table without one falls back to its first single-column
    // unique index.
    QStringList key = w.odbc ? w.odbc->PrimaryKey(w.table) : sqlitePrimaryKey(c, w.schema, w.table);
    if (key.isEmpty() && w.odbc) {
        for (const IndexInfo& ix : w.odbc->Indexes(w.table)) {
            if (ix.unique && ix.fields.size() == 1) {
                key = ix.fields;
                break;
            }
        }
    }
    // For example, key [Id] with qualifier "t" gives ORDER BY t.Id, quoted by QuoteIdent.
    if (!key.isEmpty())
        return QStringLiteral("ORDER BY ") + keyOrderTerms(key, qualifier);
    // A link's own view already carries its order, so a link gives no clause unless a main object
    // shadows it.
    const bool linked = c->links.find(table) != c->links.end()
                        && schemaTable(c, QStringLiteral("main"), table).isEmpty();
    if (w.odbc || linked || schemaIsView(c, w.schema, w.table))
        return {};   // the link's own order (storage order of its source)
    // A plain local table without a key reads in storage order; with qualifier "t" this gives
    // ORDER BY t._rowid_.
    return QStringLiteral("ORDER BY ")
         + (qualifier.isEmpty() ? QString() : QuoteIdent(qualifier) + u'.') + QStringLiteral("_rowid_");
}

Reader Database::ReadLinked(const QString& name, const QStringList& columns, int64_t skip)
{
    QStringList cols;
    for (const QString& col : columns)
        cols << QuoteIdent(col);
    const QString order = KeyOrder(name);
    // A file link without a key still passes, since its view orders by _rowid_. Only a server
    // table or a source view without a key is refused.
    if (skip > 0 && order.isEmpty()) {
        // Rows passed over by their place need an order the source keeps: a table's storage
        // order does, a server's table or a view without key gives none.
        const Where w = locate(m_conn.get(), name);
        if (w.odbc || schemaIsView(m_conn.get(), w.schema, w.table))
            throw KvError(KvErr::ItemNotFound, {},
                          QStringLiteral("The table %1 has no key: its rows have no fixed order to be read from a "
                                         "place in it.")
                              .arg(w.table));
    }
    // An empty column list reads every column. trimmed drops the trailing blank left by an empty
    // order.
    QString sql = QStringLiteral("SELECT %1 FROM %2 %3")
                      .arg(cols.isEmpty() ? QStringLiteral("*") : cols.join(u','), QuoteIdent(name), order)
                      .trimmed();
    // LIMIT -1 means no limit in SQLite. Skip 100 gives "... ORDER BY Id LIMIT -1 OFFSET 100",
    // with Id quoted by QuoteIdent.
    if (skip > 0)
        sql += QStringLiteral(" LIMIT -1 OFFSET ") + QString::number(skip);
    return Query(sql);
}

} // namespace kdb

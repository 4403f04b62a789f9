// SQLite's and the layer's failures as KvError with the Jet numbers and the catalogue's texts.
#include "kdb/internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace kdb {

using detail::Error;

// --- errors ---------------------------------------------------------------------------------

QString detail::CatalogueText(int32_t number, const QString& arg)
{
    // Every '|' of the catalogue text takes `arg`, so an empty arg just drops it.
    QString text = ErrorCatalogue::Description(number);
    text.replace(u'|', arg);
    return text;
}

KvError detail::Error(int32_t number, const QString& arg)
{
    return KvError(number, {}, CatalogueText(number, arg));
}

KvError detail::UnwritableFolderError(const QString& folder)
{
    return KvError(KvErr::PermissionDenied, {},
                   QStringLiteral("The folder '%1' cannot be written: no file can be made or replaced there.")
                       .arg(QDir::toNativeSeparators(folder)));
}

bool detail::FolderUnwritable(const QString& folder)
{
    // A folder that is missing, or no folder, counts as writable here.
    return QFileInfo(folder).isDir() && ::access(QFile::encodeName(folder).constData(), W_OK) != 0;
}

namespace {

QString afterColon(const QString& msg)
{
    // "NOT NULL constraint failed: t.col" gives "t.col"; a message without ": " gives an empty
    // text.
    const qsizetype colon = msg.indexOf(QStringLiteral(": "));
    return colon < 0 ? QString() : msg.mid(colon + 2).trimmed();
}

QString unquoted(QString name)
{
    // The first and last characters go when the first is a quote or bracket; then only the first
    // matching prefix loses everything up to its dot, so "[main.t]" and "kdb_src_2.t" both give
    // "t".
    if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'\'' || name.front() == u'['))
        name = name.mid(1, name.size() - 2);
    for (const char* schema : {"main.", "temp.", "kdb_src_"}) {
        if (name.startsWith(QLatin1String(schema))) {
            const qsizetype dot = name.indexOf(u'.');
            if (dot > 0)
                name = name.mid(dot + 1);
            break;
        }
    }
    return name;
}

} // namespace

QString detail::MissingTable(const QString& message)
{
    return message.startsWith(QStringLiteral("no such table: ")) ? unquoted(afterColon(message)) : QString();
}

void ThrowSqlite(ConnectionImpl* c, int rc, const QString& sql)
{
    // Without a connection, rc serves as its own extended code and the text is SQLite's generic
    // one for it.
    const int ext = c && c->db ? sqlite3_extended_errcode(c->db) : rc;
    const QString msg = c && c->db ? QString::fromUtf8(sqlite3_errmsg(c->db))
                                   : QString::fromUtf8(sqlite3_errstr(rc));
    const QString name = c ? c->name : QString();
    switch (ext) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_ROWID:
        throw Error(3022);
    case SQLITE_CONSTRAINT_NOTNULL: {
        QString col = afterColon(msg);
        // Only the part after the last dot stays: "t.col" gives "col", and a name without a dot is
        // kept whole.
        col = col.mid(col.lastIndexOf(u'.') + 1);
        throw Error(3314, col);
    }
    case SQLITE_CONSTRAINT_CHECK:
        // Any other failed check falls through to the message tests below and, failing those, ends
        // as 3000.
        if (msg.contains(QStringLiteral("kdb_size")))
            throw Error(3163);
        break;
    case SQLITE_READONLY_DBMOVED:
        // The file is no longer the one the connection opened: nothing about it is read-only.
        throw KvError(3027, {},
                      QStringLiteral("Can't update.  The file '") + name
                          + QStringLiteral("' was deleted or replaced by another program after it was opened."));
    default:
        break;
    }
    // Extended codes fold to their primary code here, so any kind of busy or read-only failure is
    // treated as its plain kind.
    switch (rc & 0xff) {
    case SQLITE_READONLY:
        throw Error(3027);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        // The longer message, naming the file, is given only when the connection has a name.
        if (name.isEmpty())
            throw Error(3050);
        throw KvError(3050, {},
                      detail::CatalogueText(3050, {})
                          + QStringLiteral("  Another program is using '%1': try again when it has finished with it.")
                                .arg(QDir::toNativeSeparators(name)));
    case SQLITE_NOTADB:
        throw Error(3343, name);
    case SQLITE_CORRUPT:
        throw Error(3049, name);
    case SQLITE_FULL:
        throw Error(3026);
    case SQLITE_CANTOPEN: {
        // A file to be made in a folder that takes none: the folder is the cause.
        const QFileInfo file(name);
        // Only a file that does not exist yet, in a folder that cannot be written, gives the
        // folder's error; every other refusal to open is 3024 naming the file.
        if (!name.isEmpty() && !file.exists() && detail::FolderUnwritable(file.absolutePath()))
            throw detail::UnwritableFolderError(file.absolutePath());
        throw Error(3024, name);
    }
    case SQLITE_MISMATCH:
        throw Error(3421);
    case SQLITE_TOOBIG:
        throw Error(3163);
    case SQLITE_NOMEM:
        throw KvError(KvErr::OutOfMemory);
    default:
        break;
    }
    if (msg.startsWith(QStringLiteral("ODBC--")))
        throw KvError(msg.startsWith(QStringLiteral("ODBC--connection")) ? 3151 : 3146, {}, msg);
    if (msg.startsWith(QStringLiteral("no such table: ")))
        throw Error(3078, unquoted(afterColon(msg)));
    // A source table that an ODBC virtual table could not reach keeps its own number.
    if (msg.startsWith(detail::CatalogueText(3078, {}).section(u'\'', 0, 0)))
        throw KvError(3078, {}, msg);
    if (msg.startsWith(QStringLiteral("table ")) && msg.endsWith(QStringLiteral(" already exists"))) {
        // "table " is 6 characters and " already exists" 15: "table \"t\" already exists" leaves
        // "\"t\"", which unquoted turns into "t".
        QString t = msg.mid(6, msg.size() - 6 - 15).trimmed();
        throw Error(3010, unquoted(t));
    }
    if (msg.startsWith(QStringLiteral("no such column: ")))
        throw KvError(3061, {}, detail::CatalogueText(3061, QStringLiteral("1")) + u' '
                                    + QStringLiteral("(") + afterColon(msg) + u')');
    if (msg.contains(QStringLiteral("syntax error")) || msg.startsWith(QStringLiteral("incomplete input")))
        throw KvError(3075, {}, detail::CatalogueText(3075, sql.trimmed()) + u' ' + msg);
    // Any other failure keeps SQLite's own message under 3000.
    throw KvError(3000, {}, msg);
}

} // namespace kdb

// Internals shared by the kdb sources: the connection behind a Database handle, the error
// mapping from SQLite and ODBC to the Jet numbers, and the ODBC pieces.
#pragma once

#include "core/kverror.h"
#include "kdb/kdb.h"

#include <QHash>
#include <QSet>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <unordered_map>
#include <mutex>
#include <vector>

namespace kdb::detail {

class OdbcConnection;

struct CaseLess {
    bool operator()(const QString& a, const QString& b) const
    {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }
};

// A link as the project file records it, and its state on this connection.
struct LinkState {
    QString name;
    QString connect;
    QString sourceTable;
    QString schema;                 // file source: the attached schema
    bool odbc = false;
    bool live = false;              // the temporary view / virtual table exists
    int32_t errorNumber = 0;        // why it is not live
    QString errorText;
};

// The primary key as an index entry ("PrimaryKey", primary and unique).
inline IndexInfo PrimaryIndex(const QStringList& key)
{
    IndexInfo ix;
    ix.name = QStringLiteral("PrimaryKey");
    ix.fields = key;
    ix.primary = true;
    ix.unique = true;
    return ix;
}

// Catalogue text with its '|' filled in.
KvError Error(int32_t number, const QString& arg = {});
QString CatalogueText(int32_t number, const QString& arg);
// Why a file may not be opened as a database: it, or the journal or log beside it that every
// open looks into, is no regular file ("Cannot open the file '<path>'.  Not a regular file (a
// named pipe)."); empty when it may. A pipe there would be waited on for good.
QString NotAFileReason(const QString& path);
// The error of a file that cannot be made (or replaced) because its folder cannot be written:
// 70, naming the folder (never a temporary the user did not make).
KvError UnwritableFolderError(const QString& folder);
// True when the folder is there and cannot be written.
bool FolderUnwritable(const QString& folder);
// A database file whose writer was killed inside a write keeps a hot journal beside it, which
// only a connection that may write can play back: this plays it back through a brief such
// connection before a read-only one meets it, and makes that lasting. Raises 3051 with the
// reason when the file or its folder cannot be written, and then has touched neither the file
// nor its journal; 3051 too for what NotAFileReason refuses and for a log beside a file in the
// journal mode (never written into it); 3045 (FileInUseError) while another writer holds the
// file. Any other failure is left to the open that follows.
void RecoverInterruptedWrite(const QString& path);
// Force a file's bytes, or a folder's list of names, to the disk: false when that failed.
bool SyncFile(const QString& path);
bool SyncFolder(const QString& folder);
// Called between the steps of ReplaceDatabaseFile and RemoveDatabaseFile with the step just
// done ("recovered", "cleared", "renamed", "removed"), when set: the moments a kill or a power
// cut may choose, which tests stop at. Empty by default.
using FileStepWatcher = std::function<void(const char* step)>;
void SetFileStepWatcher(FileStepWatcher watcher);
// The table of SQLite's "no such table: name" message, without its quotes or schema; empty for
// any other message.
QString MissingTable(const QString& message);

// "Database" or the file name for messages.
constexpr const char* kLinksTable = "__kdb_links";
constexpr const char* kOdbcModule = "kdb_odbc";
// A table name that could mean tables of several schemas of an ODBC source.
constexpr int32_t kAmbiguousTable = 3079;

// ODBC (odbc.cpp, odbctable.cpp, odbcreadahead.cpp).
struct OdbcColumn {
    QString name;
    int sqlType = 0;
    QString typeName;
    int size = 0;
    bool nullable = true;
    bool autoUnique = false;   // numbered by the source (serial, identity, auto-increment)
};
class OdbcConnection : public std::enable_shared_from_this<OdbcConnection> {
public:
    // `connect`: the connect string without "ODBC;". Raises 3151 when the source refuses; the
    // message never shows the password.
    static std::shared_ptr<OdbcConnection> Connect(const QString& connect);
    // The program's one connection for the connect text (a new login only when there is none
    // or the source dropped it).
    static std::shared_ptr<OdbcConnection> Shared(const QString& connect);
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // Tables and views, in the driver's order; `views` receives which are views. A table of a
    // source with schemas is named "schema.table".
    QStringList Tables(QList<bool>* views = nullptr);
    // The table's name as Tables() spells it (exact, else ignoring case; a name without its
    // schema finds the table of that name the server reads under it); empty when missing.
    // Raises kAmbiguousTable when the name could mean tables of several schemas and the
    // server cannot tell which.
    QString FindTable(const QString& name);
    // The functions below take a name as Tables() spells it.
    QList<OdbcColumn> Columns(const QString& table);
    QStringList PrimaryKey(const QString& table);
    QList<IndexInfo> Indexes(const QString& table);
    int64_t Count(const QString& table);
    // The table for the source's SQL: "schema"."table" with the source's quotes.
    QString QuoteTable(const QString& table);
    QString Quote(const QString& ident) const;
    // Runs a statement of the source's own SQL and answers its first row as numbers (Null:
    // nullopt); empty when there is no row.
    QList<std::optional<double>> Row(const QString& sql);
    void* Hdbc() const { return m_dbc; }
    // True when the driver knows the login is gone (its server went away or was cut off).
    bool Lost() const;
    const QString& ConnectText() const { return m_connect; }
    // True when the source's SQL takes LIMIT n OFFSET m.
    bool LimitOffset() const { return m_limitOffset; }
    // True when the source's SQL has STDDEV_SAMP, a sample deviation that keeps its digits
    // for columns far from zero.
    bool SampleDeviation() const { return m_sampleDeviation; }
    // True when a long read in key order goes faster split over several connections (a
    // server, whose own work then runs beside the driver's).
    bool ReadsInParallel() const { return m_parallel; }
    // True when every login reads results whole and a read of a table goes to a login of its
    // own when the server has room for one: a driver's own fetch by cursor must not meet a
    // server that goes away (see odbc.cpp).
    bool ReadsInPages() const { return m_pages; }
    // Another login of the same source for a read; null when the server has no room for one
    // (a role's, a database's or the server's limit of connections): the read then goes to
    // the source's own login. Raises for any other refusal (a server gone away).
    void* TakeHelper();
    // A helper taken is given back (kept a short while for the next read, then let go); one
    // that is not `sound` (its server went away) or whose login is gone (cut off from a silent
    // server) is let go at once. The source's own login stays.
    void GiveBack(void* dbc, bool sound = true);
    // One state of the source for every statement of a read on `dbc` (a helper, or the own
    // login): a repeatable-read transaction, ended by EndRead. The own login, shared by the
    // reads that found no room for a helper, holds one such transaction while any of them
    // reads. True when this call began the transaction.
    bool BeginRead(void* dbc);
    // False when the transaction could not be ended (the server went away, or stayed silent past
    // ServerAnswerBound and the login was cut off).
    bool EndRead(void* dbc);
    // The state the read on `dbc` sees, for other logins of a parallel read (PostgreSQL's
    // exported snapshot); empty when the source cannot share it.
    QString ExportSnapshot(void* dbc);
    // BeginRead on the helper `dbc` in the state `snapshot` exported by another login's read;
    // false (nothing begun) when the server refuses. Raises SilentServer past
    // ServerAnswerBound, as BeginRead and ExportSnapshot do.
    bool BeginReadIn(void* dbc, const QString& snapshot);
    // Lets go of the helpers idle since before `before`.
    void LetIdleGo(std::chrono::steady_clock::time_point before);

private:
    struct SourceTable {
        QString schema;
        QString name;
        QString display;
        bool view = false;
    };
    OdbcConnection() = default;
    void LoadTables();
    const SourceTable* Find(const QString& name, bool reload);
    // The one of `candidates` (tables of `name` in several schemas) that the server reads under
    // the plain name; raises kAmbiguousTable, naming them all, when it cannot tell.
    const SourceTable* ServersChoice(const QString& name, const QList<const SourceTable*>& candidates);
    SourceTable Resolve(const QString& table);
    struct IdleHelper {
        void* dbc = nullptr;
        std::chrono::steady_clock::time_point since;
    };
    void* m_dbc = nullptr;
    QString m_connect;
    QString m_login;                // the connect text logged in with (helpers too)
    std::vector<IdleHelper> m_helpers;   // idle helper logins, the last given back last
    std::mutex m_helpersLock;       // readers of several threads share the connection
    // After the server refused a helper for want of room, reads go to the own login without
    // asking again until then.
    std::chrono::steady_clock::time_point m_noRoomUntil;
    std::mutex m_ownLock;
    int m_ownReads = 0;             // reads in the own login's transaction
    bool m_pages = false;
    bool m_parallel = false;
    QString m_quote = QStringLiteral("\"");
    QList<SourceTable> m_tables;
    bool m_tablesLoaded = false;
    bool m_limitOffset = false;
    bool m_sampleDeviation = false;
};
int16_t DaoTypeFromOdbc(int sqlType, int size);
// The type of an ODBC column: by its type name when that is one of the names the declared-type
// rule knows (the driver passes the source's own declaration on), else by its SQL type.
int16_t DaoTypeForColumn(const OdbcColumn& column, int* declaredSize = nullptr);
int16_t DaoTypeFromName(const QString& declaredType, int* size, bool* known);
// Registers the read-only virtual-table module over ODBC tables on the connection.
void RegisterOdbcModule(sqlite3* db, ConnectionImpl* owner);
QList<DataSourceEntry> ListDataSources();
// True when odbc.ini keeps a password for the data source (its own credentials).
bool DataSourceKeepsPassword(const QString& dsn);
// Raises the ODBC diagnostic of a failed call as 3146 (with the driver's text).
[[noreturn]] void ThrowOdbc(int handleType, void* handle, int32_t number = 3146,
                            const QString& arg = {});
// The driver's diagnostic texts of a failed call; `linkLost` is set when they say the
// connection is gone.
QString OdbcDiagnostic(int handleType, void* handle, bool* linkLost = nullptr);
// The source as the messages of a silent server name it: its data source name, else its database
// and server ("kv on db.example.org"), else its connect text without password.
QString SourceName(const QString& connect);
// Runs `call`, one ODBC call of the login `dbc` of `connect` that waits on its server, within
// ServerAnswerBound (see WaitOnServer); then fails with SilentServer. A `login` call cuts the
// sockets it opened, and learns them for the login's later calls.
void AwaitServer(void* dbc, const QString& connect, const std::function<void()>& call, bool login = false);
// The one wait on a server: `waitFor(span)` waits at most `span` and answers whether the wait is
// over. Past half a second the program is told what it waits for (see SetServerWaiting); past
// ServerAnswerBound `cutOff` ends what the server keeps waiting (once), and the wait goes on
// until it is over. Answers whether it was cut off.
bool WaitOnServer(const QString& connect, const std::function<bool(std::chrono::milliseconds)>& waitFor,
                  const std::function<void()>& cutOff);
// Shuts the sockets of the login `dbc` down: its calls waiting on the server fail at once, and so
// does the driver's next use of it (the kept login is then replaced).
void CutLogin(void* dbc);
// "did not answer" for a source silent past the bound (3151 for a login, else 3146).
KvError SilentServer(const QString& connect, bool login = false);
// Drops the program's kept logins (a source that went away): the next use logs in again.
void ForgetSharedConnections();

} // namespace kdb::detail

namespace kdb {

struct ConnectionImpl {
    sqlite3* db = nullptr;
    QString name;                  // path, or connect string for ODBC
    QString registryKey;           // for the in-process share/exclusive registry
    bool readOnly = false;
    bool exclusive = false;
    bool odbc = false;
    QString connect;               // "ODBC;..." for an ODBC database
    std::shared_ptr<detail::OdbcConnection> odbcConn;
    // ODBC connections of linked tables and of the ODBC database, by connect text (no prefix).
    std::map<QString, std::shared_ptr<detail::OdbcConnection>> odbcByConnect;
    std::multimap<QString, sqlite3_stmt*> idle;   // prepared statements ready for reuse
    std::map<QString, detail::LinkState, detail::CaseLess> links;
    int savepointDepth = 0;
    int attachCounter = 0;
    // Server decimals read as the driver's text (Database::ReadDecimalsAsText).
    bool decimalsAsText = false;

    ~ConnectionImpl();
    std::shared_ptr<detail::OdbcConnection> OdbcFor(const QString& connectNoPrefix);
    void Exec(const char* sql);                    // internal statements without values
};

[[noreturn]] void ThrowSqlite(ConnectionImpl* c, int rc, const QString& sql = {});
sqlite3_stmt* PrepareRaw(ConnectionImpl* c, const QString& sql, const char** tail = nullptr,
                         const QByteArray* utf8 = nullptr);
void BindValue(sqlite3_stmt* s, int position, const Value& v);
Value ColumnValue(sqlite3_stmt* s, int column);
void LoadLinks(ConnectionImpl* c);
void MakeLinkLive(ConnectionImpl* c, detail::LinkState& link);
void DropLinkObjects(ConnectionImpl* c, detail::LinkState& link);

} // namespace kdb

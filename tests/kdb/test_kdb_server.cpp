// ODBC sources on a database server: a private PostgreSQL reached through psqlODBC.
#include "data/projectschema.h"
#include "kdbtestutil.h"
#include "pgserver.h"

#include "kdb/odbcreadahead.h"

#include <QScopeGuard>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>

namespace {
// The project file's link table.
const QString kLink = ProjectSchema::LinkTable();
} // namespace

using namespace kdb;
using kdbtest::ErrorOf;
using kdbtest::NewPath;

namespace {

pgtest::Server& server()
{
    return pgtest::Server::Get();
}

Database makeProject()
{
    Database p = Database::Create(NewPath(QStringLiteral("p.kvp")));
    p.Execute("CREATE TABLE Test (MainPrimaryKey TEXT PRIMARY KEY, Predicted REAL, Mark INTEGER)");
    return p;
}

QStringList column(Reader r, int c = 0)
{
    QStringList values;
    while (r.Next())
        values << r.Text(c);
    return values;
}

} // namespace

TEST(KdbServer, CatalogueNamesSchemasAndKnowsAutoNumbers)
{
    server().Sql(R"(
        CREATE SCHEMA sales;
        CREATE TABLE iris (id serial PRIMARY KEY, sl double precision, species text);
        CREATE TABLE sales."Leads" (lid integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
                                    name text, amount numeric(10,2));
        CREATE TABLE public."Leads" (code text PRIMARY KEY, n integer);
        CREATE TABLE plain (k integer PRIMARY KEY, x real);
        CREATE VIEW big_iris AS SELECT * FROM iris WHERE sl > 5;
        INSERT INTO iris (sl, species) VALUES (5.1, 'setosa'), (7.0, 'versicolor'), (6.3, 'virginica');
        INSERT INTO sales."Leads" (name, amount) VALUES ('Ann', 10.5), ('Bob', 20), ('Cy', 30.25);
        INSERT INTO public."Leads" VALUES ('x', 1);
    )");
    Database db = Database::OpenOdbc(server().Connect());
    QStringList names;
    for (const TableInfo& t : db.Tables()) {
        names << t.name;
        EXPECT_EQ(t.view, t.name == QLatin1String("public.big_iris")) << t.name.toStdString();
    }
    for (const char* n : {"public.iris", "sales.Leads", "public.Leads", "public.plain", "public.big_iris"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(n))) << n << " in " << names.join(',').toStdString();

    // serial and identity keys are auto-numbers, as INTEGER PRIMARY KEY AUTOINCREMENT of a file.
    const QList<FieldInfo> leads = db.Fields(QStringLiteral("sales.Leads"));
    ASSERT_EQ(leads.size(), 3);
    EXPECT_EQ(leads[0].type, dbLong);
    EXPECT_TRUE(leads[0].autoNumber);
    EXPECT_TRUE(db.Fields(QStringLiteral("public.iris"))[0].autoNumber);
    EXPECT_FALSE(db.Fields(QStringLiteral("public.plain"))[0].autoNumber);
    EXPECT_EQ(db.Fields(QStringLiteral("public.Leads")).size(), 2);
    EXPECT_EQ(db.PrimaryKey(QStringLiteral("sales.Leads")), QStringList{"lid"});
    EXPECT_EQ(db.RecordCount(QStringLiteral("sales.Leads")), 3);
    EXPECT_EQ(column(db.Query(R"(SELECT name FROM "sales.Leads" ORDER BY lid)")),
              (QStringList{"Ann", "Bob", "Cy"}));

    // A link to a table off the search path, and one by a name without its schema.
    Database p = makeProject();
    p.Link(kLink, server().Connect(), QStringLiteral("sales.Leads"));
    EXPECT_EQ(column(p.ReadLinked(kLink, {"name"})), (QStringList{"Ann", "Bob", "Cy"}));
    EXPECT_EQ(p.Scalar("SELECT SUM(amount) FROM " + kLink).toDouble(), 60.75);
    p.Link("Old", server().Connect(), QStringLiteral("iris"));
    EXPECT_EQ(column(p.ReadLinked("Old", {"species"})), (QStringList{"setosa", "versicolor", "virginica"}));
    EXPECT_EQ(ErrorOf([&] { p.Link("Gone", server().Connect(), QStringLiteral("sales.Nope")); }), 3078);

    const QString path = p.Name();
    p.Close();
    Database again = Database::Open(path);
    EXPECT_EQ(again.RecordCount(kLink), 3);
    EXPECT_EQ(column(again.Query("SELECT name FROM " + kLink)), (QStringList{"Ann", "Bob", "Cy"}));
}

TEST(KdbServer, RowsComeInTheServersKeyOrderAndStatisticsAreTheServers)
{
    server().Sql(R"(
        CREATE TABLE nums (id integer PRIMARY KEY, x double precision, n integer, f boolean);
        INSERT INTO nums SELECT (i * 7919) % 1009, 1e6 + 1000 * sin(i), i % 17,
                                i % 3 = 0 FROM generate_series(1, 1008) i;
        UPDATE nums SET x = NULL WHERE id % 50 = 0;
        CREATE TABLE words (k text PRIMARY KEY, v integer);
        INSERT INTO words VALUES ('b', 1), ('A', 2), ('a', 3), ('B', 4), ('_x', 5), ('10', 6), ('9', 7);
        CREATE TABLE ids (u uuid PRIMARY KEY, v integer);
        INSERT INTO ids SELECT md5(i::text)::uuid, i FROM generate_series(1, 50) i;
    )");
    Database p = makeProject();
    p.Link("Words", server().Connect(), QStringLiteral("public.words"));
    EXPECT_EQ(column(p.ReadLinked("Words", {"k"})).join(','),
              server().Value("SELECT string_agg(k, ',' ORDER BY k) FROM words"));
    p.Link("Ids", server().Connect(), QStringLiteral("public.ids"));
    EXPECT_EQ(column(p.ReadLinked("Ids", {"v"})).join(','),
              server().Value("SELECT string_agg(v::text, ',' ORDER BY u) FROM ids"));
    p.Link("Nums", server().Connect(), QStringLiteral("public.nums"));
    EXPECT_EQ(column(p.ReadLinked("Nums", {"id"})).join(','),
              server().Value("SELECT string_agg(id::text, ',' ORDER BY id) FROM nums"));
    EXPECT_EQ(p.RecordCount("Nums"), 1008);
    // Rows passed over stay on the server; what comes is the same as a skip on the client.
    EXPECT_EQ(column(p.ReadLinked("Nums", {"id"}, 1000)).join(','),
              server().Value("SELECT string_agg(id::text, ',' ORDER BY id) FROM "
                             "(SELECT id FROM nums ORDER BY id OFFSET 1000) s"));
    EXPECT_EQ(column(p.Query("SELECT k FROM Words ORDER BY k LIMIT 2 OFFSET 1")).join(','),
              server().Value("SELECT string_agg(k, ',') FROM (SELECT k FROM words ORDER BY k LIMIT 2 OFFSET 1) s"));
    EXPECT_EQ(column(p.ReadLinked("Nums", {"id"}, 2000)).size(), 0);
    {
        // What the server was asked, from its log.
        EXPECT_EQ(column(p.ReadLinked("Nums", {"x"}, 1003)).size(), 5);
        QString asked;
        for (const QString& line : server().Log().split(u'\n')) {
            if (line.contains(QStringLiteral("OFFSET 1003")))
                asked = line;
        }
        // Only the columns used (the key for the order) and the rows after those passed over.
        EXPECT_TRUE(asked.contains(QStringLiteral("SELECT \"id\",\"x\" FROM \"public\".\"nums\" ORDER BY \"id\" LIMIT")))
            << asked.toStdString();
    }

    const auto stats = p.SourceStats("Nums", {"x", "n"});
    ASSERT_TRUE(stats.has_value());
    ASSERT_EQ(stats->size(), 2);
    const QStringList x = server()
                              .Value("SELECT count(x)||','||min(x)||','||max(x)||','||avg(x)||','||"
                                     "stddev_samp(x) FROM nums")
                              .split(',');
    EXPECT_EQ((*stats)[0].count, x[0].toLongLong());
    EXPECT_DOUBLE_EQ((*stats)[0].min, x[1].toDouble());
    EXPECT_DOUBLE_EQ((*stats)[0].max, x[2].toDouble());
    EXPECT_NEAR((*stats)[0].mean, x[3].toDouble(), 1e-15 * 1e6);
    EXPECT_NEAR((*stats)[0].stdDev, x[4].toDouble(), 1e-12 * x[4].toDouble());
    const QStringList n =
        server().Value("SELECT avg(n)||','||stddev_samp(n) FROM nums").split(',');
    EXPECT_NEAR((*stats)[1].mean, n[0].toDouble(), 1e-13);
    EXPECT_NEAR((*stats)[1].stdDev, n[1].toDouble(), 1e-13);
    // A file's table is not on a server.
    p.Execute("CREATE TABLE local (a REAL)");
    EXPECT_FALSE(p.SourceStats("local", {"a"}).has_value());
}

TEST(KdbServer, OneLoginPerSourceAndNoPasswordInAnyMessage)
{
    server().Sql("CREATE TABLE t (id integer PRIMARY KEY, x double precision); INSERT INTO t VALUES (1, 2.5);");
    const QString path = [] {
        Database p = makeProject();
        p.Link(kLink, server().Connect(), QStringLiteral("public.t"));
        return p.Name();
    }();
    const int logins = server().Logins();
    for (int i = 0; i < 5; ++i) {
        Database p = Database::Open(path);
        EXPECT_EQ(p.Scalar("SELECT x FROM " + kLink).toDouble(), 2.5);
        Database direct = Database::OpenOdbc(server().Connect());
        EXPECT_EQ(direct.RecordCount(QStringLiteral("public.t")), 1);
    }
    // The first login serves every open, and one helper login (kept a moment after a read, so
    // perhaps one of the test before) every read.
    EXPECT_LE(server().Logins(), logins + 1);

    QString connect = server().Connect(QStringLiteral("PWD=Wr0ngSecret;"));
    connect.replace(QStringLiteral("UID=kv"), QStringLiteral("UID=guarded"));
    try {
        Database::OpenOdbc(connect);
        ADD_FAILURE() << "a wrong password was taken";
    } catch (const KvError& e) {
        EXPECT_EQ(e.number(), 3151);
        EXPECT_FALSE(e.description().contains(QStringLiteral("Wr0ngSecret"))) << e.description().toStdString();
        EXPECT_FALSE(e.description().contains(QStringLiteral("PWD"), Qt::CaseInsensitive));
        EXPECT_TRUE(e.description().contains(QStringLiteral("password authentication failed")))
            << e.description().toStdString();
    }
    QString right = server().Connect(QStringLiteral("PASSWORD=right;"));
    right.replace(QStringLiteral("UID=kv"), QStringLiteral("UID=guarded"));
    EXPECT_TRUE(Database::OpenOdbc(right).IsOpen());
    EXPECT_EQ(HidePassword(QStringLiteral("DRIVER=x;UID=a;PWD=b;Port=1")), QStringLiteral("DRIVER=x;UID=a;Port=1"));
    // The string is read as ODBC reads it: a braced value holds ";" (and "}}" for "}"), blanks
    // may stand around "=", keys are of any case.
    for (const QString& secret : {QStringLiteral("PWD={Wr0ng;Secret};"), QStringLiteral("PWD = Wr0ngSecret;"),
                                  QStringLiteral("pwd=Wr0ngSecret;"), QStringLiteral(" Password ={Wr0ng}}Secret}")}) {
        QString refused = server().Connect(secret);
        refused.replace(QStringLiteral("UID=kv"), QStringLiteral("UID=guarded"));
        const QString shown = HidePassword(refused);
        EXPECT_FALSE(shown.contains(QStringLiteral("Secret"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("UID=guarded"))) << shown.toStdString();
        EXPECT_TRUE(HoldsPassword(refused));
        try {
            Database::OpenOdbc(refused);
            ADD_FAILURE() << "a wrong password was taken";
        } catch (const KvError& e) {
            EXPECT_EQ(e.number(), 3151);
            EXPECT_FALSE(e.description().contains(QStringLiteral("Secret"))) << e.description().toStdString();
        }
    }
    EXPECT_EQ(HidePassword(QStringLiteral("ODBC;DSN=s;PWD={a;b}")), QStringLiteral("ODBC;DSN=s"));
    EXPECT_EQ(ConnectValue(QStringLiteral("ODBC;dsn = {Sales;East} ;UID=u"), QStringLiteral("DSN")),
              QStringLiteral("Sales;East"));
    EXPECT_FALSE(HoldsPassword(QStringLiteral("ODBC;DSN=s;UID={PWD=x}")));

    // The server stops: a clear refusal without the password; back again, the source works.
    server().Stop();
    const QString withPassword = server().Connect(QStringLiteral("PWD=Stopped1;"));
    try {
        Database::OpenOdbc(withPassword);
        ADD_FAILURE() << "a stopped server answered";
    } catch (const KvError& e) {
        EXPECT_EQ(e.number(), 3151);
        EXPECT_FALSE(e.description().contains(QStringLiteral("Stopped1")));
    }
    try {
        Database p = Database::Open(path);
        p.Scalar("SELECT x FROM " + kLink);
        ADD_FAILURE() << "a link to a stopped server was read";
    } catch (const KvError& e) {
        EXPECT_TRUE(e.number() == 3151 || e.number() == 3146) << e.number();
    }
    server().Start();
    Database p = Database::Open(path);
    EXPECT_EQ(p.Scalar("SELECT x FROM " + kLink).toDouble(), 2.5);
}

// A long read in key order is split over helper connections that read ahead from the last key
// read: the rows, their order, the columns asked and LIMIT/OFFSET stay those of one statement,
// whatever the gaps between keys, and helpers log in once.
TEST(KdbServer, LongReadsSplitOverHelpersGiveTheRowsOfOneStatement)
{
    constexpr int rows = 120000;   // the first rows and more chunks than helpers
    server().Sql(QStringLiteral(R"(
        CREATE TABLE long (id integer PRIMARY KEY, x double precision, n integer);
        INSERT INTO long SELECT 3 * i, CASE WHEN i % 1000 = 0 THEN NULL ELSE i * 0.25 END, i % 7
                         FROM generate_series(1, %1) i;
    )").arg(rows));
    Database p = makeProject();
    p.Link("Long", server().Connect(), QStringLiteral("public.long"));
    // Rows from the (first + 1)-th on: id, x, n as made above; the number read.
    const auto check = [](Reader r, int first, int idAt, int xAt, int nAt) {
        int count = 0;
        int wrong = 0;
        while (r.Next()) {
            const int i = first + ++count;
            if (idAt >= 0 && r.Int(idAt) != 3 * i)
                ++wrong;
            if (xAt >= 0 && (i % 1000 == 0 ? !r.IsNull(xAt) : r.Double(xAt) != i * 0.25))
                ++wrong;
            if (nAt >= 0 && r.Int(nAt) != i % 7)
                ++wrong;
        }
        EXPECT_EQ(wrong, 0);
        return count;
    };
    const int before = server().Logins();
    {
        Reader r = p.ReadLinked("Long", {"x", "n"});
        EXPECT_EQ(r.ColumnCount(), 2);   // the key the helpers need is not shown
        EXPECT_EQ(check(std::move(r), 0, -1, 0, 1), rows);
    }
    EXPECT_TRUE(server().Log().contains(QStringLiteral("WHERE \"id\" > ")));
    const int helpers = server().Logins() - before;
    EXPECT_GE(helpers, 1);
    EXPECT_LE(helpers, 4);
    EXPECT_EQ(check(p.ReadLinked("Long", {"id", "x"}, 5000), 5000, 0, 1, -1), rows - 5000);
    // Limits ending inside a chunk, at a chunk's end, and past the table's end.
    for (const int limit : {70000, 36864, 200000}) {
        EXPECT_EQ(check(p.Query(QStringLiteral("SELECT id, n FROM Long ORDER BY id LIMIT %1 OFFSET 10").arg(limit)),
                        10, 0, -1, 1),
                  std::min(limit, rows - 10))
            << limit;
    }
    // A read left half way stops its helpers; the next one is whole, with the same logins.
    {
        Reader r = p.ReadLinked("Long", {"id"});
        for (int k = 0; k < 50000; ++k)
            ASSERT_TRUE(r.Next());
    }
    EXPECT_EQ(check(p.ReadLinked("Long", {"id", "x", "n"}), 0, 0, 1, 2), rows);
    EXPECT_EQ(server().Logins() - before, helpers);
}

// The server goes away while a long read's helpers are at work (stopped from a helper's own
// thread once it has queued rows, so that the others are in the middle of theirs): the read
// ends in one error and the program goes on; once the server is back the project reads again.
TEST(KdbServer, AServerLostDuringALongReadIsOneErrorAndTheReadWorksOnceItIsBack)
{
    constexpr int rows = 200000;
    server().Sql(QStringLiteral(R"(
        CREATE TABLE lost (id integer PRIMARY KEY, x double precision, t text);
        INSERT INTO lost SELECT i, i * 0.5, 'r' || i FROM generate_series(1, %1) i;
        CHECKPOINT;
    )").arg(rows));
    const QString path = [] {
        Database p = makeProject();
        p.Link("Lost", server().Connect(), QStringLiteral("public.lost"));
        return p.Name();
    }();
    const auto probeOff = qScopeGuard([] { detail::ReadAhead::Probe() = nullptr; });
    for (int helper = 0; helper < detail::kHelpers; ++helper) {
        for (const int64_t at : {int64_t(1), detail::kChunk / 4, detail::kChunk / 2}) {
            std::atomic<bool> killed{false};
            detail::ReadAhead::Probe() = [&](int h, int64_t read) {
                if (h == helper && read >= at && !killed.exchange(true))
                    server().Kill();
            };
            int errors = 0;
            try {
                Database p = Database::Open(path);
                Reader r = p.ReadLinked("Lost", {"x"});
                while (r.Next()) {
                }
            } catch (const KvError& e) {
                ++errors;
                EXPECT_EQ(e.number(), 3146) << e.description().toStdString();
            }
            detail::ReadAhead::Probe() = nullptr;
            EXPECT_TRUE(killed);
            EXPECT_EQ(errors, 1) << "helper " << helper << " at " << at;
            server().Start();
            Database p = Database::Open(path);
            int count = 0;
            double sum = 0;
            for (Reader r = p.ReadLinked("Lost", {"x"}); r.Next(); ++count)
                sum += r.Double(0);
            EXPECT_EQ(count, rows);
            EXPECT_EQ(sum, 0.25 * rows * (rows + 1.0));
        }
    }
    // A read of text goes in pages of plain statements; the server stopped between two rows.
    int errors = 0;
    try {
        Database p = Database::Open(path);
        int count = 0;
        for (Reader r = p.ReadLinked("Lost", {"t"}); r.Next();)
            if (++count == 40000)
                server().Kill();
    } catch (const KvError& e) {
        ++errors;
        EXPECT_EQ(e.number(), 3146) << e.description().toStdString();
    }
    EXPECT_EQ(errors, 1);
    server().Start();
    Database p = Database::Open(path);
    int count = 0;
    int wrong = 0;
    for (Reader r = p.ReadLinked("Lost", {"t"}); r.Next();)
        wrong += r.Text(0) != QStringLiteral("r%1").arg(++count);
    EXPECT_EQ(count, rows);
    EXPECT_EQ(wrong, 0);

    // A table keyed by text and a view, which has no key, read at once by two threads through
    // the one source, each on a login of its own: while the view's read is held in the server
    // after its 50,000th row the table reads whole, and a second read of it is between two rows
    // when the server stops. One error each; once the server is back both read whole, the keyed
    // one in its key order (the server's collation).
    server().Sql(QStringLiteral(R"(
        CREATE TABLE named (k text PRIMARY KEY, n integer);
        INSERT INTO named SELECT 'k' || lpad(i::text, 6, '0'), i FROM generate_series(1, %1) i;
        CREATE TABLE hold (at integer);
        CREATE FUNCTION held(n integer) RETURNS integer LANGUAGE plpgsql AS $$
        BEGIN
            IF n = (SELECT at FROM hold) THEN PERFORM pg_sleep(30); END IF;
            RETURN n;
        END $$;
        CREATE VIEW slow AS SELECT held(n) AS n, k FROM named;
        INSERT INTO hold VALUES (50000);
        CHECKPOINT;
    )").arg(rows));
    {
        Database d = Database::Open(path);
        d.Link("Named", server().Connect(), QStringLiteral("public.named"));
        d.Link("Slow", server().Connect(), QStringLiteral("public.slow"));
    }
    std::atomic<int> heldErrors{0};
    std::thread heldRead([&] {
        try {
            Database d = Database::Open(path);
            for (Reader r = d.ReadLinked("Slow", {"n"}); r.Next();) {
            }
        } catch (const KvError& e) {
            ++heldErrors;
            EXPECT_EQ(e.number(), 3146) << e.description().toStdString();
        }
    });
    errors = 0;
    try {
        Database d = Database::Open(path);
        const QString held = QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'");
        for (int tries = 0; tries < 1500 && server().Value(held) != QLatin1String("1"); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        count = 0;
        for (Reader r = d.ReadLinked("Named", {"n", "k"}); r.Next();)
            ++count;
        EXPECT_EQ(count, rows);
        Reader r = d.ReadLinked("Named", {"n", "k"});
        ASSERT_TRUE(r.Next());
        server().Kill();
        while (r.Next()) {
        }
    } catch (const KvError& e) {
        ++errors;
        EXPECT_EQ(e.number(), 3146) << e.description().toStdString();
    }
    heldRead.join();
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(heldErrors, 1);
    server().Start();
    server().Sql(QStringLiteral("DELETE FROM hold"));
    for (const QString& table : {QStringLiteral("Named"), QStringLiteral("Slow")}) {
        Database d = Database::Open(path);
        int64_t sum = 0;
        count = 0;
        wrong = 0;
        for (Reader r = d.ReadLinked(table, {"n"}); r.Next(); ++count) {
            sum += r.Int(0);
            wrong += table == QLatin1String("Named") && r.Int(0) != count + 1;
        }
        EXPECT_EQ(count, rows) << table.toStdString();
        EXPECT_EQ(sum, int64_t(rows) * (rows + 1) / 2);
        EXPECT_EQ(wrong, 0);
    }
}

namespace {

// The sessions of `role` once the helpers a read left idle had their moment to go.
int settledSessions(const QString& role)
{
    for (int tries = 0; tries < 100 && server().Sessions(role) > 1; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return server().Sessions(role);
}

struct ProbeOff {
    ~ProbeOff() { detail::ReadAhead::Probe() = nullptr; }
};

} // namespace

// A role the server allows few sessions at once: every read goes on the logins the server lets
// it have, down to the source's own one (a read in key order, a read in pages, a join that
// looks rows up while it reads, two threads at once), with the rows of one statement; helpers
// not in use are let go, so that between reads the source's own login alone stays. Allowed one
// session, a server lost while a read and a join's lookups share that login is one error (no
// crash), and the reads work once it is back.
TEST(KdbServer, ARoleAllowedFewSessionsReadsOnThoseItMayHaveAndKeepsOneBetweenReads)
{
    constexpr int rows = 100000;
    server().Sql(QStringLiteral(R"(
        CREATE TABLE few (id integer PRIMARY KEY, x double precision);
        INSERT INTO few SELECT i, i * 0.5 FROM generate_series(1, %1) i;
        CREATE TABLE fewnamed AS SELECT 'k' || lpad(id::text, 6, '0') AS k, x FROM few;
        ALTER TABLE fewnamed ADD PRIMARY KEY (k);
        CHECKPOINT;
    )").arg(rows));
    ProbeOff probeOff;
    const double sum = 0.25 * rows * (rows + 1.0);
    const auto wholeSum = [](Database& p, const QString& table) {
        double s = 0;
        int count = 0;
        for (Reader r = p.ReadLinked(table, {"x"}); r.Next(); ++count)
            s += r.Double(0);
        return std::pair{count, s};
    };
    constexpr int joined = 6000;
    const QString join = QStringLiteral("SELECT n.x, f.x FROM Named n JOIN Few f ON f.id = CAST(substr(n.k, 2) AS INTEGER) "
                                        "LIMIT %1").arg(joined);
    for (const int limit : {1, 2, 3, -1}) {
        SCOPED_TRACE(limit);
        const QString connect = server().RoleConnect(QStringLiteral("few"), limit);
        const QString path = [&] {
            Database p = makeProject();
            p.Link("Few", connect, QStringLiteral("public.few"));
            p.Link("Named", connect, QStringLiteral("public.fewnamed"));
            return p.Name();
        }();
        std::atomic<int> peak{0};
        detail::ReadAhead::Probe() = [&](int helper, int64_t read) {
            if (helper == 0 && read == 0)
                peak = std::max(peak.load(), server().Sessions(QStringLiteral("few")));
        };
        Database p = Database::Open(path);
        EXPECT_EQ(wholeSum(p, "Few"), std::pair(rows, sum));
        EXPECT_EQ(wholeSum(p, "Named"), std::pair(rows, sum));
        int count = 0;
        int wrong = 0;
        for (Reader r = p.Query(join); r.Next(); ++count)
            wrong += r.Double(0) != r.Double(1);
        EXPECT_EQ(count, joined);
        EXPECT_EQ(wrong, 0);
        std::pair<int, double> other;
        {
            std::jthread second([&] {
                try {
                    Database d = Database::Open(path);
                    other = wholeSum(d, "Few");
                } catch (const KvError& e) {
                    ADD_FAILURE() << e.description().toStdString();
                }
            });
            EXPECT_EQ(wholeSum(p, "Named"), std::pair(rows, sum));
        }
        EXPECT_EQ(other, std::pair(rows, sum));
        detail::ReadAhead::Probe() = nullptr;
        EXPECT_GE(peak, 1);
        EXPECT_LE(peak, limit < 0 ? 2 + detail::kHelpers : limit);   // two reads at once
        EXPECT_EQ(settledSessions(QStringLiteral("few")), 1);
        std::printf("limit %d: %d sessions at most while a read in key order went on, %d between reads\n", limit,
                    peak.load(), server().Sessions(QStringLiteral("few")));
    }

    const QString connect = server().RoleConnect(QStringLiteral("few"), 1);
    const QString path = [&] {
        Database p = makeProject();
        p.Link("Few", connect, QStringLiteral("public.few"));
        p.Link("Named", connect, QStringLiteral("public.fewnamed"));
        return p.Name();
    }();
    for (const bool inJoin : {false, true}) {
        std::atomic<bool> killed{false};
        detail::ReadAhead::Probe() = [&](int, int64_t read) {
            if (read >= detail::kChunk / 2 && !killed.exchange(true))
                server().Kill();
        };
        int errors = 0;
        try {
            Database p = Database::Open(path);
            int count = 0;
            for (Reader r = inJoin ? p.Query(join) : p.ReadLinked("Few", {"x"}); r.Next();) {
                if (++count == joined / 2 && !killed.exchange(true))
                    server().Kill();
            }
        } catch (const KvError& e) {
            ++errors;
            EXPECT_EQ(e.number(), 3146) << e.description().toStdString();
        }
        detail::ReadAhead::Probe() = nullptr;
        EXPECT_TRUE(killed);
        EXPECT_EQ(errors, 1) << inJoin;
        server().Start();
        Database p = Database::Open(path);
        EXPECT_EQ(wholeSum(p, "Few"), std::pair(rows, sum));
        EXPECT_EQ(wholeSum(p, "Named"), std::pair(rows, sum));
    }
}

// Another client changes every row while a long read in key order is between two of its
// chunks: every row read is of the state the read began in, whether its chunks go over several
// logins or, on a role allowed one session, over the source's own.
TEST(KdbServer, ALongReadSeesOneStateOfTheSourceWhenAnotherClientChangesItBetweenTwoChunks)
{
    constexpr int rows = 100000;
    server().Sql(QStringLiteral(R"(
        CREATE TABLE moving (id integer PRIMARY KEY, x double precision);
        INSERT INTO moving SELECT i, 1 FROM generate_series(1, %1) i;
    )").arg(rows));
    ProbeOff probeOff;
    for (const int limit : {-1, 1}) {
        SCOPED_TRACE(limit);
        const QString path = [&] {
            Database p = makeProject();
            p.Link("Moving", server().RoleConnect(QStringLiteral("mover"), limit), QStringLiteral("public.moving"));
            return p.Name();
        }();
        std::atomic<bool> changed{false};
        detail::ReadAhead::Probe() = [&](int helper, int64_t read) {
            if (helper == 0 && read == 0 && !changed.exchange(true))
                server().Sql(QStringLiteral("UPDATE moving SET x = x + 1"));
        };
        const double before = server().Value(QStringLiteral("SELECT max(x) FROM moving")).toDouble();
        Database p = Database::Open(path);
        QMap<double, int> states;
        for (Reader r = p.ReadLinked("Moving", {"x"}); r.Next();)
            ++states[r.Double(0)];
        detail::ReadAhead::Probe() = nullptr;
        EXPECT_TRUE(changed);
        EXPECT_EQ(states, (QMap<double, int>{{before, rows}}));
        EXPECT_EQ(server().Value(QStringLiteral("SELECT min(x) FROM moving")).toDouble(), before + 1);
    }
}

namespace {

// The error a body raises: its number and its text.
std::pair<int, QString> failureOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const KvError& e) {
        return {e.number(), e.description()};
    }
    return {0, {}};
}
} // namespace

// A server that stops answering (its processes stopped), and a table another client holds
// locked, end the read within the bound with "did not answer" naming the source, while the
// waiting thread is told, again and again, what it waits for; the first login to a silent
// server too. Once the server answers again the same read works on the same database object.
TEST(KdbServer, ASilentServerOrAHeldLockEndsTheCallWithinTheBoundAndTheReadWorksOnceItAnswers)
{
    using namespace std::chrono_literals;
    server().Sql(QStringLiteral(R"(
        CREATE TABLE quiet (k integer PRIMARY KEY, x double precision);
        INSERT INTO quiet SELECT i, i * 0.5 FROM generate_series(1, 1000) i;
    )"));
    const QString path = [] {
        Database p = makeProject();
        p.Link("Quiet", server().Connect(), QStringLiteral("public.quiet"));
        return p.Name();
    }();
    const auto bound = SetServerAnswerBound(2s);
    int told = 0;
    int ended = 0;
    const auto waiting = SetServerWaiting([&](const QString& what) {
        if (what.isEmpty())
            ++ended;
        else if (what == QStringLiteral("Waiting for kv on ") + server().Folder() + QStringLiteral("..."))
            ++told;
    });
    const auto restore = qScopeGuard([&] {
        SetServerAnswerBound(bound);
        SetServerWaiting(waiting);
    });
    Database p = Database::Open(path);
    const auto readAll = [&] {
        double sum = 0;
        for (Reader r = p.ReadLinked("Quiet", {"x"}); r.Next();)
            sum += r.Double(0);
        return sum;
    };
    EXPECT_EQ(readAll(), 0.25 * 1000 * 1001);
    const auto silentRead = [&](const std::function<void()>& read, int number) {
        told = ended = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto [error, text] = failureOf(read);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(error, number) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("did not answer"))) << text.toStdString();
        EXPECT_TRUE(text.contains(server().Folder())) << text.toStdString();
        EXPECT_GE(waited, 2s);
        EXPECT_LT(waited, 8s);
        EXPECT_GE(told, 10);
        EXPECT_EQ(ended, 1);
    };
    {
        const pgtest::Server::Silence silence(server());
        silentRead([&] { readAll(); }, 3146);
    }
    EXPECT_EQ(readAll(), 0.25 * 1000 * 1001);

    // A long read whose helpers read ahead: the server stops as the first helper asks for its
    // rows, while the reader waits for them.
    server().Sql(QStringLiteral(R"(
        CREATE TABLE quietlong (k integer PRIMARY KEY, x double precision);
        INSERT INTO quietlong SELECT i, i * 0.5 FROM generate_series(1, 20000) i;
    )"));
    p.Link("QuietLong", server().Connect(), QStringLiteral("public.quietlong"));
    const auto readLong = [&] {
        double sum = 0;
        for (Reader r = p.ReadLinked("QuietLong", {"x"}); r.Next();)
            sum += r.Double(0);
        return sum;
    };
    {
        std::optional<pgtest::Server::Silence> silence;
        std::atomic<bool> armed{true};
        detail::ReadAhead::Probe() = [&](int helper, int64_t rows) {
            if (helper == 0 && rows == 0 && armed.exchange(false))
                silence.emplace(server());
        };
        const auto probeOff = qScopeGuard([] { detail::ReadAhead::Probe() = nullptr; });
        silentRead([&] { readLong(); }, 3146);
        EXPECT_TRUE(silence.has_value());
    }
    EXPECT_EQ(readLong(), 0.25 * 20000 * 20001);

    // The same read's end on a role allowed one session: every row read on the own login, the
    // server stops before the read's transaction is rolled back. The rows are whole; the
    // rollback ends within the bound, and the login cut off is replaced.
    {
        Database one = makeProject();
        one.Link("QuietLong", server().RoleConnect(QStringLiteral("hush"), 1), QStringLiteral("public.quietlong"));
        std::optional<pgtest::Server::Silence> silence;
        detail::ReadAhead::Probe() = [&](int, int64_t rows) {
            if (rows == 20000 - detail::kFirstRows && !silence)
                silence.emplace(server());
        };
        const auto probeOff = qScopeGuard([] { detail::ReadAhead::Probe() = nullptr; });
        told = ended = 0;
        const auto start = std::chrono::steady_clock::now();
        double sum = 0;
        for (Reader r = one.ReadLinked("QuietLong", {"x"}); r.Next();)
            sum += r.Double(0);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(sum, 0.25 * 20000 * 20001);
        EXPECT_TRUE(silence.has_value());
        EXPECT_GE(waited, 2s);
        EXPECT_LT(waited, 8s);
        EXPECT_GE(told, 10);
        EXPECT_GE(ended, 1);   // a busy machine may keep the chunk's rows waiting too
        silence.reset();
        detail::ReadAhead::Probe() = nullptr;
        for (int tries = 0; tries < 250 && server().Sessions(QStringLiteral("hush")) > 0; ++tries)
            std::this_thread::sleep_for(20ms);   // the one session the cut login held
        EXPECT_EQ(one.RecordCount("QuietLong"), 20000);
    }
    p.DropTable("QuietLong");   // one link, as a project has

    // The first login: the server takes the connection and says nothing.
    EndKeptLogins();
    {
        const pgtest::Server::Silence silence(server());
        silentRead([&] { Database::Open(path).RecordCount("Quiet"); }, 3151);
    }
    EXPECT_EQ(Database::Open(path).RecordCount("Quiet"), 1000);

    // Another client's lock on the table, held until its session is ended.
    const QString endLock = QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                           "WHERE query LIKE '%pg_sleep(120)%' AND pid <> pg_backend_pid()");
    std::thread locker([&] {
        try {
            server().Sql(QStringLiteral("BEGIN; LOCK TABLE quiet IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(120);"));
        } catch (const std::exception&) {
            // its session ended
        }
    });
    const auto endLocker = qScopeGuard([&] {
        server().Sql(endLock);
        locker.join();
    });
    const QString held = QStringLiteral("SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
                                        "WHERE c.relname = 'quiet' AND l.mode = 'AccessExclusiveLock' AND l.granted");
    for (int tries = 0; tries < 1500 && server().Value(held) != QLatin1String("1"); ++tries)
        std::this_thread::sleep_for(20ms);
    silentRead([&] { readAll(); }, 3146);
    server().Sql(endLock);
    EXPECT_EQ(readAll(), 0.25 * 1000 * 1001);
}

// Rows read from a place in a source need an order the source keeps: a server's table without
// key and a view are refused (their rows come in no fixed order), a file's table without key
// keeps its storage order.
TEST(KdbServer, RowsAreReadFromAPlaceOnlyInAnOrderTheSourceKeeps)
{
    server().Sql(QStringLiteral(R"(
        CREATE TABLE unkeyed (k integer, x double precision);
        INSERT INTO unkeyed SELECT i, i FROM generate_series(1, 10) i;
        CREATE VIEW unkeyedview AS SELECT * FROM unkeyed;
    )"));
    const QString file = NewPath(QStringLiteral("unkeyed.mdb"));
    {
        Database f = Database::Create(file);
        f.Execute("CREATE TABLE plain (k INTEGER, x REAL)");
        f.Execute("INSERT INTO plain VALUES (1, 1), (2, 2), (3, 3)");
        f.Execute("CREATE VIEW plainview AS SELECT * FROM plain");
    }
    Database p = makeProject();
    p.Link("Server", server().Connect(), QStringLiteral("public.unkeyed"));
    p.Link("ServerView", server().Connect(), QStringLiteral("public.unkeyedview"));
    p.Link("File", ";DATABASE=" + file, QStringLiteral("plain"));
    p.Link("FileView", ";DATABASE=" + file, QStringLiteral("plainview"));
    for (const char* link : {"Server", "ServerView", "FileView"}) {
        EXPECT_EQ(ErrorOf([&] { p.ReadLinked(link, {"x"}, 1); }), 3265) << link;
        EXPECT_EQ(column(p.ReadLinked(link, {"x"})).size(), link[0] == 'S' ? 10 : 3) << link;
    }
    EXPECT_EQ(column(p.ReadLinked("File", {"k"}, 1)), (QStringList{"2", "3"}));
}

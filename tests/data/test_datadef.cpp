/*
 * Tests CDataDef: Initialize reads a source table's fields, types, key and row count, GatherStats
 * fills each field's figures and user range, and Save and Load carry the definition through a
 * project database's FieldConfig table. Each test builds its own database with MakeDb, so no state
 * is shared between tests. The helpers turn a thrown KvError into a value and give a definition
 * that is both initialized and gathered. Initialize has to come before GatherStats, Load or any
 * field read, and InitDone is set only by a complete gather or load.
 */
#include "data/datadef.h"

#include "core/kverror.h"
#include "data/projectschema.h"
#include "kdb/kdb.h"
#include "tests/data/datatest.h"
#include "tests/support/fakeprompter.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <optional>

using DataTest::MakeDb;

namespace {

// Builds a fresh database in the "datadef" folder that runs create first and then each of rows.
// The file name can be changed for tests that need a second source or a name with spaces or
// quotes.
QString SourceWithTable(const QString& create, const QStringList& rows,
                        const QString& file = QStringLiteral("source.mdb"))
{
    QStringList sql{create};
    sql += rows;
    return MakeDb(QStringLiteral("datadef"), file, sql);
}

// Runs f and returns the KvError it throws. When nothing is thrown it returns number 0 with "no
// error", so an assertion on the number fails visibly. Exceptions of other types pass through.
KvError ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const KvError& e) {
        return e;
    }
    return KvError(0, QStringLiteral("no error"));
}

// A definition of the table filled and with statistics.
CDataDef Gathered(const QString& db, const QString& table)
{
    CDataDef d;
    d.Initialize(db, table);
    // Not forced: a definition that is already complete would be skipped, but a fresh one is
    // always gathered.
    d.GatherStats(false);
    return d;
}

} // namespace

TEST(DataDefInitialize, ReadsFieldsTypesKeyAndRowCount)
{
    const QString db = SourceWithTable(
        QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT(20), "
                       "score DOUBLE, born DATE, small SMALLINT)"),
        {QStringLiteral("INSERT INTO t (name, score) VALUES ('a', 1)"),
         QStringLiteral("INSERT INTO t (name, score) VALUES ('b', 2)"),
         QStringLiteral("INSERT INTO t (name, score) VALUES ('c', 3)")});
    CDataDef d;
    d.Initialize(db, QStringLiteral("t"));
    ASSERT_EQ(d.NumFields(), 5);
    EXPECT_EQ(d.FieldName(1), QStringLiteral("id"));
    // The AUTOINCREMENT key reports AutoIncrType rather than a plain integer type, and SMALLINT
    // maps to kdb::dbInteger.
    EXPECT_EQ(d.FieldType(1), AutoIncrType);
    EXPECT_EQ(d.FieldType(2), kdb::dbText);
    EXPECT_EQ(d.FieldType(3), kdb::dbDouble);
    EXPECT_EQ(d.FieldType(4), kdb::dbDate);
    EXPECT_EQ(d.FieldType(5), kdb::dbInteger);
    EXPECT_TRUE(d.PrimaryKeyField(1));
    EXPECT_FALSE(d.PrimaryKeyField(2));
    EXPECT_TRUE(d.KeyFieldExists());
    EXPECT_EQ(d.RecordCount(), 3);
    // These are the defaults before any user setting: the role is unused, out-of-range is 1 and
    // importance is 0.
    EXPECT_EQ(d.UserMatchType(3), roleUnused);
    EXPECT_EQ(d.UserOutOfRange(3), 1);
    EXPECT_EQ(d.UserImportance(3), 0);
    EXPECT_EQ(d.VeltraMatchType(4), fcDate);
    EXPECT_EQ(d.VeltraMatchType(1), fcNumeric);
    // Initialize alone never completes the definition. InitDone waits for GatherStats or Load.
    EXPECT_FALSE(d.InitDone());
    EXPECT_EQ(d.TableName(), QStringLiteral("t"));
    EXPECT_EQ(d.DBFileName(), db);
}

TEST(DataDefInitialize, MarksTheKeyWhereverItIs)
{
    // The key as the last field, and a two-field key of which the first key field is marked.
    const QString db = SourceWithTable(
        QStringLiteral("CREATE TABLE last (a TEXT, b DOUBLE, id INTEGER PRIMARY KEY)"),
        {QStringLiteral("CREATE TABLE pair (a INTEGER, b INTEGER, c TEXT, PRIMARY KEY (b, a))"),
         QStringLiteral("CREATE TABLE nokey (a INTEGER, b TEXT)")});
    CDataDef last;
    last.Initialize(db, QStringLiteral("last"));
    EXPECT_TRUE(last.PrimaryKeyField(3));
    EXPECT_EQ(last.KeyField(), 3);
    EXPECT_EQ(last.KeyFieldName(), QStringLiteral("id"));

    CDataDef pair;
    pair.Initialize(db, QStringLiteral("pair"));
    // With PRIMARY KEY (b, a), field 2 (b) is marked and field 1 is not, so key order counts
    // rather than table order.
    EXPECT_FALSE(pair.PrimaryKeyField(1));
    EXPECT_TRUE(pair.PrimaryKeyField(2));

    CDataDef none;
    none.Initialize(db, QStringLiteral("nokey"));
    EXPECT_FALSE(none.KeyFieldExists());
    // A table without a key gives an empty key name.
    EXPECT_EQ(none.KeyFieldName(), QString());
}

TEST(DataDefInitialize, RefusesBadArgumentsMissingFilesAndUnknownTables)
{
    FakePrompter fp;
    // An empty path is met with a critical "Error" box, not a throw, and the definition is left
    // with no fields. The prompter expects exactly that one box and answers Ok.
    fp.ExpectBox(MsgResult::Ok);
    CDataDef d;
    d.Initialize(QString(), QStringLiteral("t"));
    ASSERT_EQ(fp.Boxes().size(), 1u);
    EXPECT_EQ(fp.LastBox().text, QStringLiteral("Bad Parameter passed to CDataDef::Initialize()"));
    EXPECT_EQ(fp.LastBox().title, QStringLiteral("Error"));
    EXPECT_EQ(fp.LastBox().icon, MsgIcon::Critical);
    EXPECT_EQ(d.NumFields(), 0);

    const KvError missing = ErrorOf([&] {
        d.Initialize(TestEnv::NewFolder(QStringLiteral("none")) + QStringLiteral("/x.mdb"),
                     QStringLiteral("t"));
    });
    // A missing file throws 53, and the source names the Initialize method.
    EXPECT_EQ(missing.number(), 53);
    EXPECT_EQ(missing.description(), QStringLiteral("No such database file"));
    EXPECT_EQ(missing.source(), QStringLiteral("VeltraDBCfg:Initialize Method"));

    const QString db = SourceWithTable(QStringLiteral("CREATE TABLE Sales (a INTEGER)"), {});
    // The table lookup is case-sensitive: "sales" does not find "Sales" and throws 3078.
    const KvError unknown = ErrorOf([&] { d.Initialize(db, QStringLiteral("sales")); });
    EXPECT_EQ(unknown.number(), 3078);
    EXPECT_EQ(unknown.description(), QStringLiteral("No such table"));
    EXPECT_EQ(unknown.source(), QStringLiteral("VeltraDBCfg:Initialize Method"));
}

TEST(DataDefInitialize, LeavesACompletedDefinitionAlone)
{
    const QString db = SourceWithTable(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v DOUBLE)"),
                                       {QStringLiteral("CREATE TABLE other (x TEXT)")});
    CDataDef d = Gathered(db, QStringLiteral("t"));
    ASSERT_TRUE(d.InitDone());
    // Initialize on a definition with InitDone set is ignored, so table and fields stay those of
    // t.
    d.Initialize(db, QStringLiteral("other"));
    EXPECT_EQ(d.TableName(), QStringLiteral("t"));
    EXPECT_EQ(d.NumFields(), 2);
}

TEST(DataDefStats, NumericStatisticsSkipNullsAndUseTheSampleDeviation)
{
    const QString db = SourceWithTable(
        QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, v DOUBLE, "
                       "empty DOUBLE, one LONG, txt TEXT, memo MEMO)"),
        {QStringLiteral("INSERT INTO t (v, one, txt) VALUES (1, 7, 'x')"),
         QStringLiteral("INSERT INTO t (v, txt) VALUES (2, 'y')"),
         QStringLiteral("INSERT INTO t (v) VALUES (NULL)"),
         QStringLiteral("INSERT INTO t (v) VALUES (3)"),
         QStringLiteral("INSERT INTO t (v) VALUES (4)")});
    const CDataDef d = Gathered(db, QStringLiteral("t"));
    ASSERT_TRUE(d.InitDone());
    // v: 1, 2, 3, 4 (the Null is skipped).
    const double sd = std::sqrt(5.0 / 3.0);
    EXPECT_DOUBLE_EQ(d.FieldMin(2), 1);
    EXPECT_DOUBLE_EQ(d.FieldMax(2), 4);
    EXPECT_DOUBLE_EQ(d.FieldAvg(2), 2.5);
    EXPECT_NEAR(d.FieldStdDev(2), sd, 1e-12);
    // The user range is avg ± 2·sd, here about −0.082 to 5.082.
    EXPECT_NEAR(d.UserMax(2), 2.5 + 2 * sd, 1e-12);
    EXPECT_NEAR(d.UserMin(2), 2.5 - 2 * sd, 1e-12);
    // The auto-number key is numeric for the statistics: 1..5.
    EXPECT_DOUBLE_EQ(d.FieldMax(1), 5);
    EXPECT_DOUBLE_EQ(d.FieldAvg(1), 3);
    // Empty in every row: all zero, range 0..0.
    for (double v : {d.FieldMin(3), d.FieldMax(3), d.FieldAvg(3), d.FieldStdDev(3), d.UserMin(3),
                     d.UserMax(3)})
        EXPECT_EQ(v, 0);
    // One value: max = min = avg = 7, deviation 0, range 7..7.
    EXPECT_EQ(d.FieldMax(4), 7);
    EXPECT_EQ(d.FieldMin(4), 7);
    EXPECT_EQ(d.FieldAvg(4), 7);
    EXPECT_EQ(d.FieldStdDev(4), 0);
    EXPECT_EQ(d.UserMin(4), 7);
    EXPECT_EQ(d.UserMax(4), 7);
    // Text and memo: nothing.
    for (int16_t i : {int16_t(5), int16_t(6)}) {
        EXPECT_EQ(d.FieldMax(i), 0);
        EXPECT_EQ(d.UserMax(i), 0);
        EXPECT_EQ(d.UserMin(i), 0);
    }
}

TEST(DataDefStats, DatesAreSerialDaysAndEmptyDatesAreNotSet)
{
    const QString db = SourceWithTable(
        QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, d DATE, none DATE, one DATETIME)"),
        {QStringLiteral("INSERT INTO t VALUES (1, '2000-01-01', NULL, '2019-06-30 12:00:00')"),
         QStringLiteral("INSERT INTO t VALUES (2, '2000-01-03', NULL, NULL)")});
    const CDataDef d = Gathered(db, QStringLiteral("t"));
    const double jan1 = *kdb::DateSerial(QStringLiteral("2000-01-01"));
    EXPECT_DOUBLE_EQ(d.FieldMin(2), jan1);
    EXPECT_DOUBLE_EQ(d.FieldMax(2), jan1 + 2);
    EXPECT_DOUBLE_EQ(d.FieldAvg(2), jan1 + 1);
    // The two dates are one day either side of the mean, so 1 + 1 divided by n − 1 = 1 gives
    // sqrt(2).
    EXPECT_NEAR(d.FieldStdDev(2), std::sqrt(2.0), 1e-9);
    EXPECT_DOUBLE_EQ(d.UserMin(2), jan1);
    EXPECT_DOUBLE_EQ(d.UserMax(2), jan1 + 2);

    // A date field that holds only Nulls gets NoUserLimit for every figure, where an all-Null
    // numeric field gets 0.
    for (double v : {d.FieldMin(3), d.FieldMax(3), d.FieldAvg(3), d.FieldStdDev(3), d.UserMin(3),
                     d.UserMax(3)})
        EXPECT_EQ(v, NoUserLimit);

    const double one = *kdb::DateSerial(QStringLiteral("2019-06-30 12:00:00"));
    EXPECT_DOUBLE_EQ(d.FieldMax(4), one);
    EXPECT_DOUBLE_EQ(d.FieldMin(4), one);
    EXPECT_DOUBLE_EQ(d.FieldAvg(4), one);
    // A single date has no sample deviation (n − 1 is 0), so its StdDev is NoUserLimit. The single
    // numeric value in the earlier test gets 0 instead.
    EXPECT_EQ(d.FieldStdDev(4), NoUserLimit);
    EXPECT_DOUBLE_EQ(d.UserMin(4), one);
    EXPECT_DOUBLE_EQ(d.UserMax(4), one);
}

TEST(DataDefStats, BooleanInputsGetAUsableRange)
{
    const QString db = SourceWithTable(
        QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, flag BOOLEAN)"),
        {QStringLiteral("INSERT INTO t VALUES (1, 0)"), QStringLiteral("INSERT INTO t VALUES (2, 1)"),
         QStringLiteral("INSERT INTO t VALUES (3, 1)"), QStringLiteral("INSERT INTO t VALUES (4, 0)")});
    const CDataDef d = Gathered(db, QStringLiteral("t"));
    ASSERT_EQ(d.FieldType(2), kdb::dbBoolean);
    EXPECT_EQ(d.FieldMin(2), 0);
    EXPECT_EQ(d.FieldMax(2), 1);
    EXPECT_DOUBLE_EQ(d.FieldAvg(2), 0.5);
    // The test only requires the range to reach past both stored values, 0 and 1.
    EXPECT_LT(d.UserMin(2), 0);
    EXPECT_GT(d.UserMax(2), 1);
}

TEST(DataDefStats, ReportsProgressAndStopsWhenTheListenerSaysSo)
{
    const QString db = SourceWithTable(
        QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, a DOUBLE, b DOUBLE)"),
        {QStringLiteral("INSERT INTO t VALUES (1, 10, 20)"),
         QStringLiteral("INSERT INTO t VALUES (2, 30, 40)")});
    CDataDef d;
    d.Initialize(db, QStringLiteral("t"));
    std::vector<int> seen;
    d.SetProgressHandler([&](int16_t percent, bool&) { seen.push_back(percent); });
    // Constructed in place before GatherStats, so the recorder catches the very first status
    // value. It is reset to stop recording and emplaced to start a new recording.
    std::optional<StatusRecorder> status(std::in_place);
    d.GatherStats(false);
    // Progress moves in steps of 100 / (fields + 1). With three fields that is 25, ending at 100.
    EXPECT_EQ(seen, (std::vector<int>{25, 50, 75, 100}));
    EXPECT_TRUE(d.InitDone());
    // The status bar hears the same, from its start to its end, with no listener's help.
    EXPECT_EQ(status->progressValues, (std::vector<int>{0, 25, 50, 75, 100, -1}));
    status.reset();

    // A completed definition is not gathered again unless forced.
    d.SetUserMin(2, 99);
    seen.clear();
    d.GatherStats(false);
    // Not forced on a completed definition: no progress call is made and the user setting
    // survives.
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(d.UserMin(2), 99);

    // Forced, and stopped after the first field: the later fields keep what they held.
    d.SetUserMin(2, 99);
    d.SetUserMin(3, 77);
    d.SetProgressHandler([&](int16_t percent, bool& go) {
        seen.push_back(percent);
        go = false;
    });
    status.emplace();
    d.GatherStats(true);
    // Setting go to false at the first callback ends the gather after 25. The status bar still
    // gets its −1, InitDone goes false, and fields 2 and 3 keep their user minimums.
    EXPECT_EQ(seen, (std::vector<int>{25}));
    EXPECT_EQ(status->progressValues, (std::vector<int>{0, 25, -1}));
    EXPECT_FALSE(d.InitDone());
    EXPECT_EQ(d.UserMin(2), 99);
    EXPECT_EQ(d.UserMin(3), 77);
}

TEST(DataDefStats, WorksWithNamesThatNeedQuoting)
{
    // The names carry digits, spaces, a single quote, a hyphen and brackets. The field written
    // "x""y" in SQL is named x"y.
    const QString table = QStringLiteral("2019 o'brien-sales [q]");
    const QString db = SourceWithTable(
        QStringLiteral("CREATE TABLE ") + kdb::QuoteIdent(table) +
            QStringLiteral(" (\"key id\" INTEGER PRIMARY KEY, \"it's\" DOUBLE, \"a]b\" DOUBLE, "
                           "\"x\"\"y\" DOUBLE)"),
        {QStringLiteral("INSERT INTO ") + kdb::QuoteIdent(table) +
             QStringLiteral(" VALUES (1, 2, 3, 4)"),
         QStringLiteral("INSERT INTO ") + kdb::QuoteIdent(table) +
             QStringLiteral(" VALUES (2, 4, 5, 6)")},
        QStringLiteral("odd name's.mdb"));
    FakePrompter fp; // any box fails the test
    CDataDef d = Gathered(db, table);
    ASSERT_TRUE(d.InitDone());
    EXPECT_EQ(d.FieldName(2), QStringLiteral("it's"));
    // The averages are (2+4)/2 = 3, (3+5)/2 = 4 and (4+6)/2 = 5.
    EXPECT_EQ(d.FieldAvg(2), 3);
    EXPECT_EQ(d.FieldAvg(3), 4);
    EXPECT_EQ(d.FieldAvg(4), 5);

    const QString project = MakeDb(QStringLiteral("odd"), QStringLiteral("p.kvp"), {});
    // Save into a new project, then Load into a freshly initialized definition, restores InitDone,
    // the quoted names and the figures.
    d.Save(project);
    CDataDef back;
    back.Initialize(db, table);
    back.Load(project);
    EXPECT_TRUE(back.InitDone());
    EXPECT_EQ(back.FieldName(2), QStringLiteral("it's"));
    EXPECT_EQ(back.FieldName(4), QStringLiteral("x\"y"));
    EXPECT_EQ(back.FieldAvg(4), 5);
}

TEST(DataDefCompare, ComparesColumnsTypesAndKeyOnly)
{
    const QString db = SourceWithTable(
        QStringLiteral("CREATE TABLE a (id INTEGER PRIMARY KEY, Value DOUBLE)"),
        {QStringLiteral("CREATE TABLE b (id INTEGER PRIMARY KEY, value DOUBLE)"),
         QStringLiteral("CREATE TABLE c (id INTEGER PRIMARY KEY, Value DOUBLE)"),
         QStringLiteral("INSERT INTO c VALUES (1, 5)")});
    CDataDef a;
    a.Initialize(db, QStringLiteral("a"));
    CDataDef b;
    b.Initialize(db, QStringLiteral("b"));
    CDataDef c = Gathered(db, QStringLiteral("c"));
    c.SetUserMatchType(2, roleInput);
    EXPECT_TRUE(a.IsCompatable(&a));
    // Field names are compared case-sensitively, so "Value" against "value" is incompatible.
    EXPECT_FALSE(a.IsCompatable(&b));
    // Statistics, row data and roles do not count: c has been gathered and given a role, yet it
    // still matches a.
    EXPECT_TRUE(a.IsCompatable(&c));
    EXPECT_FALSE(a.IsCompatable(nullptr));
    const CDataDef none;
    // A null pointer and a definition with no fields are both incompatible.
    EXPECT_FALSE(a.IsCompatable(&none));
}

TEST(DataDefAccessors, FieldNumbersOutsideTheFieldsAreSubscriptErrors)
{
    CDataDef empty;
    EXPECT_FALSE(empty.KeyFieldExists());
    EXPECT_EQ(empty.NumFields(), 0);
    // On an empty definition every field number, 0 included, gives subscript error 9, and the
    // source names the property with "Get".
    const KvError before = ErrorOf([&] { (void)empty.UserMax(0); });
    EXPECT_EQ(before.number(), 9);
    EXPECT_EQ(before.source(), QStringLiteral("VeltraDBCfg:UserMax Property Get"));

    const QString db = SourceWithTable(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)"), {});
    CDataDef d;
    d.Initialize(db, QStringLiteral("t"));
    // After Initialize, number 0 is accepted, but 2 is past the single field. Setters report with
    // "Property Let".
    EXPECT_NO_THROW((void)d.FieldName(0));
    const KvError past = ErrorOf([&] { (void)d.FieldName(2); });
    EXPECT_EQ(past.number(), 9);
    EXPECT_EQ(past.source(), QStringLiteral("VeltraDBCfg:FieldName Property Get"));
    const KvError let = ErrorOf([&] { d.SetUserMin(-1, 1.0); });
    EXPECT_EQ(let.source(), QStringLiteral("VeltraDBCfg:UserMin Property Let"));
    const KvError role = ErrorOf([&] { d.SetUserMatchType(5, roleInput); });
    EXPECT_EQ(role.source(), QStringLiteral("VeltraDBCfg:UserMatchType Property Let"));
}

// --- FieldConfig --------------------------------------------------------------------------

namespace {

// A source database, a project database and a definition shared by the FieldConfig tests.
struct Fixture {
    QString source;
    QString project;
    CDataDef ddo;
};

// The source has an auto-number key, a double, a date that is Null in every row, and a text field.
// Once stats are gathered, roles, importance and out-of-range get non-default values so the round
// trip has something to carry.
Fixture Configured()
{
    Fixture f;
    f.source = SourceWithTable(
        QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, v DOUBLE, d DATE, "
                       "name TEXT)"),
        {QStringLiteral("INSERT INTO t (v, d, name) VALUES (1.5, NULL, 'x')"),
         QStringLiteral("INSERT INTO t (v, d, name) VALUES (2.5, NULL, 'y')")});
    f.project = MakeDb(QStringLiteral("project"), QStringLiteral("p.kvp"), {});
    f.ddo.Initialize(f.source, QStringLiteral("t"));
    f.ddo.GatherStats(false);
    f.ddo.SetUserMatchType(2, roleBPPredict);
    f.ddo.SetUserMatchType(1, roleInput);
    f.ddo.SetUserImportance(2, 3);
    f.ddo.SetUserOutOfRange(3, 2);
    return f;
}

// Counts the FieldConfig rows in the project, one per saved field.
int64_t FieldConfigRows(const QString& project)
{
    kdb::Database db = kdb::Database::Open(project);
    return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM FieldConfig")).toInt();
}

} // namespace

TEST(FieldConfig, SaveThenLoadGivesBackEveryValue)
{
    Fixture f = Configured();
    f.ddo.Save(f.project); // creates FieldConfig first
    // One row for each of the four fields.
    EXPECT_EQ(FieldConfigRows(f.project), 4);

    CDataDef back;
    back.Initialize(f.source, QStringLiteral("t"));
    back.Load(f.project);
    ASSERT_TRUE(back.InitDone());
    ASSERT_EQ(back.NumFields(), 4);
    EXPECT_EQ(back.DBFileName(), f.source);
    EXPECT_EQ(back.TableName(), QStringLiteral("t"));
    EXPECT_EQ(back.RecordCount(), 2);
    for (int16_t i = 1; i <= 4; ++i) {
        const DataField& a = f.ddo.Field(i);
        const DataField& b = back.Field(i);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.max, b.max);
        EXPECT_EQ(a.min, b.min);
        EXPECT_EQ(a.avg, b.avg);
        EXPECT_EQ(a.stdDev, b.stdDev);
        EXPECT_EQ(a.userImportance, b.userImportance);
        EXPECT_EQ(a.userMatchType, b.userMatchType);
        EXPECT_EQ(a.userMax, b.userMax);
        EXPECT_EQ(a.userMin, b.userMin);
        EXPECT_EQ(a.userOutOfRange, b.userOutOfRange);
        EXPECT_EQ(a.primaryKey, b.primaryKey);
    }
    EXPECT_EQ(back.FieldType(1), AutoIncrType);
    // The all-Null date keeps NoUserLimit through Save and Load.
    EXPECT_EQ(back.UserMax(3), NoUserLimit);
    EXPECT_TRUE(back.PrimaryKeyField(1));
    // The type code is kept as its decimal text.
    kdb::Database db = kdb::Database::Open(f.project);
    // Field 1's AutoIncrType is stored in FieldConfig as the text "-4".
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT FieldType FROM FieldConfig WHERE FieldOrder = 1")).toText(),
              QStringLiteral("-4"));
}

TEST(FieldConfig, InfiniteSourceValuesLeaveALoadableDefinition)
{
    // 9e999 and −9e999 overflow to positive and negative infinity when stored.
    const QString source = SourceWithTable(
        QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v DOUBLE)"),
        {QStringLiteral("INSERT INTO t VALUES (1, 1.0)"), QStringLiteral("INSERT INTO t VALUES (2, 9e999)"),
         QStringLiteral("INSERT INTO t VALUES (3, 3.0)"), QStringLiteral("INSERT INTO t VALUES (4, -9e999)")});
    const QString project = MakeDb(QStringLiteral("project"), QStringLiteral("p.kvp"), {});
    CDataDef ddo;
    ddo.Initialize(source, QStringLiteral("t"));
    ddo.GatherStats(false);
    // Both infinities are left out of the figures: min 1, max 3 and mean 2 come from 1.0 and 3.0
    // alone.
    EXPECT_DOUBLE_EQ(ddo.FieldMin(2), 1);
    EXPECT_DOUBLE_EQ(ddo.FieldMax(2), 3);
    EXPECT_DOUBLE_EQ(ddo.FieldAvg(2), 2);
    ddo.Save(project);
    CDataDef back;
    back.Initialize(source, QStringLiteral("t"));
    back.Load(project);
    EXPECT_TRUE(back.InitDone());
    // The definition saved from those figures loads back complete.
    EXPECT_DOUBLE_EQ(back.FieldMax(2), 3);
}

TEST(FieldConfig, SavingTwiceEditsTheRows)
{
    Fixture f = Configured();
    f.ddo.Save(f.project);
    f.ddo.SetUserMin(2, -5);
    f.ddo.Save(f.project);
    // The second save updates the existing rows, so there are still four.
    EXPECT_EQ(FieldConfigRows(f.project), 4);
    CDataDef back;
    back.Initialize(f.source, QStringLiteral("t"));
    back.Load(f.project);
    EXPECT_EQ(back.UserMin(2), -5);
}

TEST(FieldConfig, LoadOfAnEmptyTableKeepsTheDefinition)
{
    Fixture f = Configured();
    // Creates an empty FieldConfig table in the project.
    kdb::Database(kdb::Database::Open(f.project))
        .ExecuteJet(ProjectSchema::BaseTableStatement(ProjectSchema::FieldConfigTable()));
    ASSERT_TRUE(f.ddo.InitDone());
    // Loading from an empty FieldConfig clears InitDone but keeps the fields and their roles.
    f.ddo.Load(f.project);
    EXPECT_FALSE(f.ddo.InitDone());
    EXPECT_EQ(f.ddo.NumFields(), 4);
    EXPECT_EQ(f.ddo.UserMatchType(2), roleBPPredict);

    // A missing file changes nothing at all.
    f.ddo.GatherStats(true);
    // A project that does not exist leaves even the freshly forced InitDone alone.
    f.ddo.Load(f.project + QStringLiteral(".gone"));
    EXPECT_TRUE(f.ddo.InitDone());
}

TEST(FieldConfig, LoadStopsAtTheFirstMissingFieldNumber)
{
    Fixture f = Configured();
    f.ddo.Save(f.project);
    {
        kdb::Database db = kdb::Database::Open(f.project);
        // Removes order 3 and moves order 4 to 40, so the orders read are 1 and 2 and then a gap.
        db.Execute(QStringLiteral("DELETE FROM FieldConfig WHERE FieldOrder = 3"));
        db.Execute(QStringLiteral("UPDATE FieldConfig SET FieldOrder = 40 WHERE FieldOrder = 4"));
    }
    CDataDef back;
    back.Initialize(f.source, QStringLiteral("t"));
    back.Load(f.project);
    // Load stops at the first missing number. The field at that number is counted but left blank,
    // with an empty name, role 0 and type 0.
    ASSERT_EQ(back.NumFields(), 3);
    EXPECT_TRUE(back.InitDone());
    EXPECT_EQ(back.FieldName(2), QStringLiteral("v"));
    EXPECT_EQ(back.FieldName(3), QString());
    EXPECT_EQ(back.UserMatchType(3), 0);
    EXPECT_EQ(back.FieldType(3), 0);
}

TEST(FieldConfig, FailuresCarryTheMethodsSource)
{
    Fixture f = Configured();
    const KvError missing =
        ErrorOf([&] { f.ddo.Save(f.project + QStringLiteral(".missing")); });
    EXPECT_NE(missing.number(), 0);
    EXPECT_EQ(missing.source(), QStringLiteral("VeltraDBCfg:Save Method"));

    f.ddo.Save(f.project);
    kdb::Database(kdb::Database::Open(f.project))
        .Execute(QStringLiteral("UPDATE FieldConfig SET FieldMax = NULL WHERE FieldOrder = 2"));
    CDataDef back;
    back.Initialize(f.source, QStringLiteral("t"));
    const KvError null = ErrorOf([&] { back.Load(f.project); });
    EXPECT_EQ(null.number(), 94);
    EXPECT_EQ(null.source(), QStringLiteral("VeltraDBCfg:Load Method"));
    EXPECT_FALSE(back.InitDone());
}

TEST(FieldConfig, AFailedSaveWritesNoRowAtAll)
{
    // The row of field 4 now carries another name, so field 4 gets a new row whose number
    // collides with it: the save fails, and the rows of fields 1 to 3 stay as they were.
    Fixture f = Configured();
    f.ddo.Save(f.project);
    kdb::Database(kdb::Database::Open(f.project))
        .Execute(QStringLiteral("UPDATE FieldConfig SET FieldName = 'gone' WHERE FieldOrder = 4"));
    f.ddo.SetUserMin(2, -5);
    const KvError e = ErrorOf([&] { f.ddo.Save(f.project); });
    EXPECT_EQ(e.number(), 3022);
    EXPECT_EQ(e.source(), QStringLiteral("VeltraDBCfg:Save Method"));
    kdb::Database db = kdb::Database::Open(f.project);
    // Field 2's UserMin is still avg − 2·sd from the first save, not −5, so its update was undone
    // along with the failed row.
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT UserMin FROM FieldConfig WHERE FieldOrder = 2")).toDouble(),
              f.ddo.FieldAvg(2) - 2 * f.ddo.FieldStdDev(2));
    EXPECT_EQ(FieldConfigRows(f.project), 4);
}

TEST(FieldConfig, FieldsFindTheirRowsByName)
{
    // A name that differs only in case takes over its old row instead of colliding with its
    // field number.
    Fixture f = Configured();
    f.ddo.Save(f.project);
    kdb::Database(kdb::Database::Open(f.project))
        .Execute(QStringLiteral("UPDATE FieldConfig SET FieldName = 'V' WHERE FieldOrder = 2"));
    f.ddo.Save(f.project);
    EXPECT_EQ(FieldConfigRows(f.project), 4);
    kdb::Database db = kdb::Database::Open(f.project);
    // The row takes back the field's own name "v" rather than gaining a new row, so the count
    // stays at four.
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT FieldName FROM FieldConfig WHERE FieldOrder = 2")).toText(),
              QStringLiteral("v"));
}

// --- ODBC sources ---------------------------------------------------------------------------

namespace {
QString ViaOdbc(const QString& file)
{
    // A connection string that reaches the same file through the SQLite3 ODBC driver. The
    // definition keeps it as its file name.
    return QStringLiteral("ODBC;DRIVER=SQLite3;Database=") + file + QStringLiteral(";NoCreat=1");
}
} // namespace

TEST(DataDefOdbc, TheFirstUniqueOneFieldIndexIsTheKeyAndRowsAreCounted)
{
    // The table has no primary key. The two-field unique index is passed over, and byCode on the
    // second field becomes the key.
    const QString db = SourceWithTable(
        QStringLiteral("CREATE TABLE t (a INTEGER, code TEXT, b DOUBLE, pair1 INT, pair2 INT)"),
        {QStringLiteral("CREATE UNIQUE INDEX twoFields ON t (pair1, pair2)"),
         QStringLiteral("CREATE UNIQUE INDEX byCode ON t (code)"),
         QStringLiteral("INSERT INTO t VALUES (1, 'x', 2.5, 1, 1)"),
         QStringLiteral("INSERT INTO t VALUES (2, 'y', 3.5, 1, 2)"),
         QStringLiteral("INSERT INTO t VALUES (3, 'z', NULL, 1, 3)")},
        QStringLiteral("odbc source.mdb"));
    FakePrompter fp;
    CDataDef d;
    d.Initialize(ViaOdbc(db), QStringLiteral("t"));
    ASSERT_EQ(d.NumFields(), 5);
    EXPECT_EQ(d.RecordCount(), 3);
    EXPECT_EQ(d.KeyField(), 2);
    EXPECT_EQ(d.DBFileName(), ViaOdbc(db));
    d.GatherStats(false);
    ASSERT_TRUE(d.InitDone());
    // b holds 2.5, 3.5 and Null. The mean is 3, and the two squared deviations of 0.25 divided by
    // n − 1 = 1 give sqrt(0.5).
    EXPECT_DOUBLE_EQ(d.FieldAvg(3), 3.0);
    EXPECT_DOUBLE_EQ(d.FieldStdDev(3), std::sqrt(0.5));
    // The key field a is numeric for the statistics, with a maximum of 3.
    EXPECT_DOUBLE_EQ(d.FieldMax(1), 3);
}

TEST(DataDefRows, SourceRowsComeInKeyOrder)
{
    const QString db = SourceWithTable(
        QStringLiteral("CREATE TABLE t (v DOUBLE, id INTEGER PRIMARY KEY)"),
        {QStringLiteral("INSERT INTO t VALUES (30, 3)"), QStringLiteral("INSERT INTO t VALUES (10, 1)"),
         QStringLiteral("INSERT INTO t VALUES (20, 2)")});
    CDataDef d;
    d.Initialize(db, QStringLiteral("t"));
    kdb::Database src = d.OpenSource();
    // id is the second column and rows were inserted as 3, 1, 2. Reading field 1 (v) still returns
    // the values in key order.
    kdb::Reader r = d.ReadSourceRows(src, {d.FieldName(1)});
    std::vector<double> seen;
    while (r.Next())
        seen.push_back(r.Double(0));
    EXPECT_EQ(seen, (std::vector<double>{10, 20, 30}));
    // FieldsWithRole gives 1-based field numbers. FieldIndex is case-sensitive and returns 0 when
    // no name matches.
    EXPECT_EQ(d.FieldsWithRole(roleUnused), (QList<int16_t>{1, 2}));
    EXPECT_EQ(d.FieldIndex(QStringLiteral("id")), 2);
    EXPECT_EQ(d.FieldIndex(QStringLiteral("ID")), 0);
}

TEST(DataDefStats, OneReadGivesExactStatisticsAndSpreadsTheProgressOverTheRows)
{
    // Values far from 0 with a small spread: the deviation must not drown in the magnitude.
    QStringList rows;
    // Row i gets big = 1e9 + i % 2, a Null in empty, and the date 2020-01-01 for even i or
    // 2020-01-02 for odd i.
    for (int i = 1; i <= 40; ++i)
        rows << QStringLiteral("INSERT INTO t VALUES (%1, %2, NULL, '2020-01-%3')")
                    .arg(i)
                    .arg(1e9 + (i % 2), 0, 'f', 0)
                    .arg(1 + i % 2, 2, 10, QLatin1Char('0'));
    const QString db = SourceWithTable(
        QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, big DOUBLE, empty DOUBLE, d DATE)"), rows,
        QStringLiteral("onepass.mdb"));
    CDataDef d;
    d.Initialize(db, QStringLiteral("t"));
    std::vector<int> seen;
    d.SetProgressHandler([&](int16_t percent, bool&) { seen.push_back(percent); });
    d.GatherStats(true);
    // Four fields give steps of 100 / 5 = 20.
    EXPECT_EQ(seen, (std::vector<int>{20, 40, 60, 80, 100}));
    EXPECT_DOUBLE_EQ(d.FieldAvg(2), 1e9 + 0.5);
    // Forty values, half 1e9 and half 1e9 + 1: each squared deviation from the mean is 0.25, they
    // add to 10, and dividing by 39 gives the variance.
    EXPECT_NEAR(d.FieldStdDev(2), std::sqrt(10.0 / 39.0), 1e-9);
    EXPECT_EQ(d.FieldMin(2), 1e9);
    EXPECT_EQ(d.FieldMax(2), 1e9 + 1);
    EXPECT_EQ(d.FieldAvg(3), 0); // only Nulls
    EXPECT_EQ(d.FieldMin(4), kdb::DateSerial(QStringLiteral("2020-01-01")).value());
    EXPECT_EQ(d.FieldMax(4), kdb::DateSerial(QStringLiteral("2020-01-02")).value());
    EXPECT_DOUBLE_EQ(d.UserMax(2), d.FieldAvg(2) + 2 * d.FieldStdDev(2));
}

// A table the one read cannot get through is read field by field: a field that fails is skipped
// and its box left to the program, the other fields get their figures.
TEST(DataDefStats, AFieldThatCannotBeReadIsReportedForTheProgramToShow)
{
    FakePrompter prompts;   // a box shown here fails the test
    // Only the first row's z is large, a 20000-byte blob. Every other value is small.
    QStringList rows{QStringLiteral("INSERT INTO t VALUES (1, 2, randomblob(20000))")};
    for (int i = 2; i <= 10; ++i)
        rows << QStringLiteral("INSERT INTO t VALUES (%1, %2, %1)").arg(i).arg(i * 2);
    const QString db = SourceWithTable(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, x DOUBLE, z DOUBLE)"),
                                       rows, QStringLiteral("fieldbyfield.mdb"));
    // The first row's z runs on over pages 3 to 6: with page 4 lost, only a read of z fails.
    {
        QFile file(db);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // With 4096-byte pages, offset 3 × 4096 is the start of page 4, which is overwritten with
        // zeros.
        file.seek(3 * 4096);
        file.write(QByteArray(4096, '\0'));
    }
    CDataDef d;
    d.Initialize(db, QStringLiteral("t"));
    ASSERT_EQ(d.NumFields(), 3);
    // The skipped field comes back as a report instead of a box: one Plain report titled
    // "CDataDef::SetFieldStats" carrying DatabaseCorrupt. Field x still gets its maximum of 2 × 10
    // = 20, and the definition completes.
    const QList<ErrorBox::Report> skipped = d.GatherStats(true);
    EXPECT_TRUE(prompts.Boxes().empty());
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_EQ(skipped[0].title, "CDataDef::SetFieldStats");
    EXPECT_EQ(skipped[0].form, ErrorBox::Report::Form::Plain);
    ASSERT_TRUE(skipped[0].error.has_value());
    EXPECT_EQ(skipped[0].error->number(), KvErr::DatabaseCorrupt);
    EXPECT_DOUBLE_EQ(d.FieldMax(2), 20.0);
    EXPECT_TRUE(d.InitDone());
}

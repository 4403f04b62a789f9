// Database helpers of the data library and the field-type tables.
#include "core/apppaths.h"
#include "data/dbutilities.h"
#include "data/fieldtypes.h"
#include "data/projectschema.h"
#include "tests/support/fakeprompter.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {
// The project file's link table.
const QString kLink = ProjectSchema::LinkTable();
} // namespace

namespace {

// Each call makes its own folder, named "dbu1", "dbu2" and so on from a counter shared by every
// test in the process, so two files given the same name never meet.
QString newPath(const QString& name)
{
    static int n = 0;
    return TestEnv::NewFolder(QStringLiteral("dbu%1").arg(++n)) + u'/' + name;
}

// The capital "ODBC;" at the front is what OpenDb and CheckLink take as an ODBC source; the same
// letters in small case are read as a file name.
QString odbc(const QString& file)
{
    return QStringLiteral("ODBC;DRIVER=SQLite3;Database=") + file + QStringLiteral(";NoCreat=1");
}

// Five tables, one for each primary-key case HasPrimaryKey must tell apart: an integer key, a text
// key, a two-field key, a unique index only, and no index at all. Only Sales gets rows, and its
// two rows are what the relinked project reads back after CheckLink.
QString makeData(const QString& path)
{
    kdb::Database db = kdb::Database::Create(path);
    db.Execute("CREATE TABLE Sales (Id INTEGER PRIMARY KEY, Amount DOUBLE)");
    db.Execute("INSERT INTO Sales VALUES (1, 1.5), (2, 2.5)");
    db.Execute("CREATE TABLE TextKey (Code TEXT PRIMARY KEY, v DOUBLE)");
    db.Execute("CREATE TABLE TwoKey (a INTEGER, b INTEGER, PRIMARY KEY (a, b))");
    db.Execute("CREATE TABLE UniqueOnly (a INTEGER, b INTEGER UNIQUE)");
    db.Execute("CREATE TABLE NoIndex (a INTEGER, b TEXT)");
    return path;
}

// A project database as the network objects make it, linked to `data`.
QString makeProject(const QString& data, const QString& dataSetting, bool link = true)
{
    // Every call gets a fresh folder from newPath, so every project is named p.kvp without
    // clashing.
    const QString path = newPath(QStringLiteral("p.kvp"));
    kdb::Database db = kdb::Database::Create(path);
    // FieldConfig and Config, each given a primary key in Jet syntax, are the two tables
    // IsProjectFile looks for.
    db.ExecuteJet("CREATE TABLE FieldConfig ( FieldOrder       Integer CONSTRAINT PrimaryKey "
                  "PRIMARY KEY, FieldName        Text, PrimaryKeyField  Bit  );");
    db.ExecuteJet("CREATE TABLE Config ( Property         Text(255) CONSTRAINT PrimaryKey PRIMARY "
                  "KEY, sValue            Text(255)  );");
    // DatabaseFileName records the data setting, which may differ from the file the link really
    // reaches; the unfindable-source test depends on that.
    db.Insert("Config", {{"Property", "DatabaseFileName"}, {"sValue", dataSetting}});
    // With link false no link table is made: this gives the never-configured project and the
    // unlinked project that CheckLink reports.
    if (link)
        db.Link(kLink,
                Utilities::IsOdbcConnect(data) ? data : QStringLiteral(";DATABASE=") + data, "Sales");
    return path;
}

} // namespace

// Name, category and class are separate lookups. For example, code 8 is named Date/Time and filed
// under Numeric but has class fcDate, and code 1 is Boolean under Special with class fcNumeric.
TEST(FieldTypes, NamesCategoriesAndClasses)
{
    EXPECT_EQ(dbUtilities::FieldTypeName(8), QStringLiteral("Date/Time"));
    EXPECT_EQ(dbUtilities::FieldCategoryName(8), QStringLiteral("Numeric"));
    EXPECT_EQ(dbUtilities::FieldTypeClass(8), fcDate);
    EXPECT_EQ(dbUtilities::FieldTypeName(1), QStringLiteral("Boolean"));
    EXPECT_EQ(dbUtilities::FieldCategoryName(1), QStringLiteral("Special"));
    EXPECT_EQ(dbUtilities::FieldTypeClass(1), fcNumeric);
    EXPECT_EQ(dbUtilities::FieldTypeName(AutoIncrType), QStringLiteral("Long"));
    EXPECT_EQ(dbUtilities::FieldCategoryName(AutoIncrType), QStringLiteral("AutoIncrement"));
    EXPECT_EQ(dbUtilities::FieldTypeClass(AutoIncrType), fcNumeric);
    // Gaps inside the range, codes past the end and negative codes all fall back together:
    // "Unknown" for both names and fcUnusable for the class.
    for (int16_t code : {0, 13, 14, 24, -1, -5}) {
        EXPECT_EQ(dbUtilities::FieldTypeName(code), QStringLiteral("Unknown"));
        EXPECT_EQ(dbUtilities::FieldCategoryName(code), QStringLiteral("Unknown"));
        EXPECT_EQ(dbUtilities::FieldTypeClass(code), fcUnusable);
    }
    EXPECT_EQ(dbUtilities::FieldTypeName(10), QStringLiteral("Text"));
    EXPECT_EQ(dbUtilities::FieldTypeClass(10), fcText);
    // A code can be in range yet still unusable: 12 has class fcUnusable.
    EXPECT_EQ(dbUtilities::FieldTypeClass(12), fcUnusable);
    EXPECT_EQ(dbUtilities::FieldTypeName(23), QStringLiteral("Time Stamp"));
}

TEST(OpenDb, FilesOdbcAndTheirFailures)
{
    FakePrompter fp;
    const QString data = makeData(newPath(QStringLiteral("data.mdb")));
    // A plain path and the same file through ODBC both open, and the ODBC connection keeps its
    // "ODBC;" prefix in Connect().
    EXPECT_TRUE(Utilities::OpenDb(data, true).IsOpen());
    const kdb::Database viaOdbc = Utilities::OpenDb(odbc(data), true);
    ASSERT_TRUE(viaOdbc.IsOpen());
    EXPECT_TRUE(viaOdbc.Connect().contains(QStringLiteral("ODBC;")));

    // A text file with a database extension is no database. OpenDb returns a closed database and
    // shows a single critical box that names the file, with the error number in its title.
    const QString text = newPath(QStringLiteral("notes.mdb"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just some text\n");
    }
    // ExpectBox queues the answer the fake prompter will give to the next box; the box itself is
    // recorded so its text, title and icon can be checked afterwards.
    fp.ExpectBox(MsgResult::Ok);
    EXPECT_FALSE(Utilities::OpenDb(text, false).IsOpen());
    ASSERT_EQ(fp.Boxes().size(), 1u);
    EXPECT_EQ(fp.LastBox().text, QStringLiteral("Unrecognized database format '") + text + "'.");
    EXPECT_EQ(fp.LastBox().title, QStringLiteral("Open Database (3343)"));
    EXPECT_EQ(fp.LastBox().icon, MsgIcon::Critical);

    // The marker in small letters is no ODBC source: the text is taken as a file name.
    fp.ExpectBox(MsgResult::Ok);
    // Because the small-case marker is not ODBC, this is opened as a file. The file is missing, so
    // the error number in the title differs from the unrecognised-format case.
    EXPECT_FALSE(Utilities::OpenDb(QStringLiteral("odbc;DSN=x"), true).IsOpen());
    EXPECT_EQ(fp.LastBox().title, QStringLiteral("Open Database (3024)"));

    // "ODBC;" alone with nobody to choose a source: cancelled, silently.
    fp.Clear();
    // A bare "ODBC;" names no source, so someone would have to choose one; with nobody to choose,
    // OpenDb gives up without any box.
    EXPECT_FALSE(Utilities::OpenDb(QStringLiteral("ODBC;"), true).IsOpen());
    EXPECT_TRUE(fp.Boxes().empty());
}

TEST(OpenDb, FileLockedByAnotherProgram)
{
    FakePrompter fp;
    const QString data = makeData(newPath(QStringLiteral("locked.mdb")));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(data.toUtf8().constData(), &other), SQLITE_OK);
    // With exclusive locking mode and an exclusive transaction, this second connection holds the
    // file so OpenDb cannot use it at all until COMMIT and close release it.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    fp.ExpectBox(MsgResult::Ok);
    EXPECT_FALSE(Utilities::OpenDb(data, false).IsOpen());   // both attempts fail
    ASSERT_EQ(fp.Boxes().size(), 1u);
    EXPECT_EQ(fp.LastBox().title, QStringLiteral("Open Database (3050)"));
    // Which file, and what to do: the bare number's words told neither.
    EXPECT_EQ(fp.LastBox().text, QStringLiteral("Couldn't lock file.  Another program is using '") + data
                                     + QStringLiteral("': try again when it has finished with it."));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Once the other connection has let go, the same call succeeds.
    EXPECT_TRUE(Utilities::OpenDb(data, false).IsOpen());
}

TEST(TableExists, NamesTrimmedAndCaseless)
{
    FakePrompter fp;
    const QString data = makeData(newPath(QStringLiteral("data.mdb")));
    const QString project = makeProject(data, data);
    // Surrounding spaces are trimmed and case is ignored, so "  fieldconfig " finds FieldConfig.
    EXPECT_TRUE(Utilities::TableExists(project, QStringLiteral("  fieldconfig ")));
    EXPECT_TRUE(Utilities::TableExists(project, QStringLiteral("LINKDATASOURCE")));
    // makeProject never creates the classes table, so it is reported absent, and no box is shown
    // for a table that is simply missing.
    EXPECT_FALSE(Utilities::TableExists(project, ProjectSchema::ClassesTable()));
    EXPECT_TRUE(fp.Boxes().empty());

    fp.ExpectBox(MsgResult::Ok);
    // Only a bad path brings up a box. An empty name gives error 52 and a missing file gives error
    // 53, each under the title "Error In TableExists" with an exclamation icon.
    EXPECT_FALSE(Utilities::TableExists(QString(), QStringLiteral("Config")));
    EXPECT_EQ(fp.LastBox().text, QStringLiteral("Error: 52\nBad file name or number"));
    EXPECT_EQ(fp.LastBox().title, QStringLiteral("Error In TableExists"));
    EXPECT_EQ(fp.LastBox().icon, MsgIcon::Exclamation);
    fp.ExpectBox(MsgResult::Ok);
    EXPECT_FALSE(Utilities::TableExists(newPath(QStringLiteral("gone.kvp")), QStringLiteral("Config")));
    EXPECT_EQ(fp.LastBox().text, QStringLiteral("Error: 53\nFile not found"));
}

TEST(IsProjectFile, BothTablesAloneDecide)
{
    FakePrompter fp;
    const QString data = makeData(newPath(QStringLiteral("data.mdb")));
    const QString good = makeProject(data, data);
    EXPECT_TRUE(Utilities::IsProjectFile(good));
    // The data file has neither project table, and a missing file is simply not a project; neither
    // case shows a box.
    EXPECT_FALSE(Utilities::IsProjectFile(data));
    EXPECT_FALSE(Utilities::IsProjectFile(newPath(QStringLiteral("none.kvp"))));

    // A project never configured has no data file yet, and is a project all the same; the
    // link check leaves it alone without a word.
    const QString unconfigured = makeProject(data, QString(), false);
    EXPECT_TRUE(Utilities::IsProjectFile(unconfigured));
    // With no DatabaseFileName and no link, CheckLink has nothing to fix. No box is queued here,
    // and the final empty check shows that none appeared.
    Utilities::CheckLink(unconfigured);

    // Unlike TableExists, IsProjectFile matches names exactly, so a table called "fieldconfig" in
    // small letters does not count even though Config is present.
    const QString lower = newPath(QStringLiteral("lower.kvp"));
    {
        kdb::Database db = kdb::Database::Create(lower);
        db.Execute("CREATE TABLE fieldconfig (FieldOrder INTEGER)");
        db.Execute("CREATE TABLE Config (Property TEXT, sValue TEXT)");
        db.Insert("Config", {{"Property", "DatabaseFileName"}, {"sValue", data}});
    }
    EXPECT_FALSE(Utilities::IsProjectFile(lower));
    const QString text = newPath(QStringLiteral("text.kvp"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("FieldConfig Config");
    }
    // Text that happens to contain both table names is still no database, and the result is false
    // without a box.
    EXPECT_FALSE(Utilities::IsProjectFile(text));
    EXPECT_TRUE(fp.Boxes().empty());
}

TEST(CheckLink, FindsAMovedDataFileInTheProgramFolder)
{
    FakePrompter fp;
    const QString original = makeData(newPath(QStringLiteral("sales data.mdb")));
    const QString project = makeProject(original, original);
    // CheckLink looks for the data file under its own name in the program folder's data folder;
    // that folder is shared across runs, not made fresh like the test folders.
    const QString dataFolder = AppPaths::ProgramFolder() + QStringLiteral("/data");
    ASSERT_TRUE(QDir().mkpath(dataFolder));
    const QString moved = dataFolder + QStringLiteral("/sales data.mdb");
    // QFile::rename refuses to overwrite, so any copy left by an earlier run must be removed
    // first.
    QFile::remove(moved);
    ASSERT_TRUE(QFile::rename(original, moved));

    // CheckLink rewrites both the DatabaseFileName setting and the link's connect string to point
    // at the moved file. After that, the link reads the two Sales rows again.
    Utilities::CheckLink(project);
    EXPECT_TRUE(fp.Boxes().empty());
    kdb::Database db = kdb::Database::Open(project);
    EXPECT_EQ(db.Scalar("SELECT sValue FROM Config WHERE Property='DatabaseFileName'").toText(), moved);
    EXPECT_EQ(db.LinkInfo(kLink)->connect, QStringLiteral(";DATABASE=") + moved);
    EXPECT_EQ(db.RecordCount(kLink), 2);
    EXPECT_TRUE(Utilities::IsProjectFile(project));
    db.Close();
    // The moved file sits in the shared program folder, so it is removed here.
    QFile::remove(moved);
}

TEST(CheckLink, LeavesOdbcAndUnfindableSourcesAlone)
{
    FakePrompter fp;
    const QString data = makeData(newPath(QStringLiteral("odbcsrc.mdb")));
    const QString viaOdbc = makeProject(odbc(data), odbc(data));
    // An ODBC link is left exactly as it was.
    Utilities::CheckLink(viaOdbc);
    EXPECT_EQ(kdb::Database::Open(viaOdbc).LinkInfo(kLink)->connect, odbc(data));

    const QString gone = newPath(QStringLiteral("nowhere.mdb"));
    // Here the setting names a missing file while the link still reaches real data. No file of
    // that name is found, so the setting stays as it is.
    const QString project = makeProject(data, gone);
    Utilities::CheckLink(project);   // no candidate: nothing changes, nothing shown
    EXPECT_EQ(kdb::Database::Open(project).Scalar("SELECT sValue FROM Config").toText(), gone);
    EXPECT_TRUE(fp.Boxes().empty());

    const QString unlinked = makeProject(data, data, false);
    fp.ExpectBox(MsgResult::Ok);
    // With a data setting but no link table, CheckLink shows error 3265 under its own name as the
    // box title.
    Utilities::CheckLink(unlinked);
    EXPECT_EQ(fp.LastBox().title, QStringLiteral("Utilities::CheckLink"));
    EXPECT_EQ(fp.LastBox().text, QStringLiteral("Error: 3265. \nItem not found in this collection."));
}

TEST(HasPrimaryKey, SingleFieldKeysOnly)
{
    FakePrompter fp;
    const QString data = makeData(newPath(QStringLiteral("keys.mdb")));
    EXPECT_TRUE(dbUtilities::HasPrimaryKey(data, QStringLiteral("Sales")));
    EXPECT_TRUE(dbUtilities::HasPrimaryKey(data, QStringLiteral("TextKey")));
    // Only a key on a single field counts when the file is opened directly; a two-field key, a
    // unique index or no index all give false.
    EXPECT_FALSE(dbUtilities::HasPrimaryKey(data, QStringLiteral("TwoKey")));
    EXPECT_FALSE(dbUtilities::HasPrimaryKey(data, QStringLiteral("UniqueOnly")));
    EXPECT_FALSE(dbUtilities::HasPrimaryKey(data, QStringLiteral("NoIndex")));
    // Through ODBC a single-field unique index counts.
    EXPECT_TRUE(dbUtilities::HasPrimaryKey(odbc(data), QStringLiteral("UniqueOnly")));
    EXPECT_TRUE(dbUtilities::HasPrimaryKey(odbc(data), QStringLiteral("Sales")));
    EXPECT_FALSE(dbUtilities::HasPrimaryKey(odbc(data), QStringLiteral("TwoKey")));
    EXPECT_TRUE(fp.Boxes().empty());

    fp.ExpectBox(MsgResult::Ok);
    // A missing table is an error, not a plain false: it shows error 3078 under the method's name.
    EXPECT_FALSE(dbUtilities::HasPrimaryKey(data, QStringLiteral("Missing")));
    EXPECT_EQ(fp.LastBox().title, QStringLiteral("dbUtilities::HasPrimaryKey"));
    EXPECT_TRUE(fp.LastBox().text.startsWith(QStringLiteral("Error: 3078. \n")));
}

TEST(ClassCount, RowsOfTheClassList)
{
    FakePrompter fp;
    const QString data = makeData(newPath(QStringLiteral("c.mdb")));
    const QString project = makeProject(data, data);
    // Both a missing classes table and a missing file give -1, so -1 means "no list" rather than
    // zero rows.
    EXPECT_EQ(dbUtilities::ClassCount(project), -1);
    EXPECT_EQ(dbUtilities::ClassCount(newPath(QStringLiteral("missing.kvp"))), -1);
    {
        // Each scoped block closes its connection before ClassCount opens the file again.
        kdb::Database db = kdb::Database::Open(project);
        db.Execute("CREATE TABLE Classes (Class TEXT, Total INTEGER, ClassNum INTEGER PRIMARY KEY)");
    }
    EXPECT_EQ(dbUtilities::ClassCount(project), 0);
    {
        kdb::Database db = kdb::Database::Open(project);
        // ClassNum is an INTEGER PRIMARY KEY, so SQLite fills it in itself and the insert can
        // leave it out.
        db.Execute("INSERT INTO Classes (Class, Total) VALUES ('a', 3), ('b', 4)");
    }
    EXPECT_EQ(dbUtilities::ClassCount(project), 2);
    EXPECT_TRUE(fp.Boxes().empty());
}

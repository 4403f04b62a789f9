/*
 * These tests cover Utilities::ExportMarked, which joins a project's Test table with its linked
 * source table and writes the rows whose Mark is -1 to a comma-separated file, in key order.
 * MakeProject builds a fresh folder holding a source database, a project linked to it and a
 * CDataDef set up on the source table. FakePrompter supplies the file-dialog and message-box
 * answers and records each request; StatusRecorder, or a custom IStatusSink, captures status
 * messages and progress values. The tests cover the file's layout, reading rows while writing
 * them, early stops, overwrite confirmation, failures that keep the old file, and CsvField's
 * quoting.
 */
#include "data/exportmarked.h"

#include "data/datadef.h"
#include "data/projectschema.h"
#include "kdb/kdb.h"
#include "tests/data/datatest.h"
#include "tests/support/fakeprompter.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <numeric>
#include <optional>

using DataTest::ReadFile;
using DataTest::WriteFile;

namespace {

// folder holds both databases and any output; ddo is set up on the source table before any export.
struct Project {
    QString folder;
    QString source;
    QString project;
    CDataDef ddo;
};

// A source table whose key is its last field and a project with a Test table linked to it.
Project MakeProject(bool withTest = true, bool marked = true)
{
    Project p;
    p.folder = TestEnv::NewFolder(QStringLiteral("export"));
    p.source = p.folder + QStringLiteral("/source.mdb");
    {
        kdb::Database src = kdb::Database::Create(p.source);
        // The key, id, is the fifth field; the first test checks that the data definition agrees
        // before exporting.
        src.Execute(QStringLiteral("CREATE TABLE src (name TEXT, v DOUBLE, t TIME, d DATETIME, id INTEGER PRIMARY KEY)"));
        // The rows test quoting and formatting: a comma in a name, a missing name, embedded
        // quotes, a date with milliseconds, a date with no time part and a midnight time.
        src.Execute(QStringLiteral("INSERT INTO src VALUES ('a,b', 1.5, '02:10:00', '2024-05-06 07:08:09.125', 1)"));
        src.Execute(QStringLiteral("INSERT INTO src VALUES (NULL, 2, '00:00:00', '2024-05-06', 2)"));
        src.Execute(QStringLiteral("INSERT INTO src VALUES ('say \"hi\"', NULL, NULL, NULL, 3)"));
        // Source row 4 pairs with Test row 4, which is never marked, so it never appears in the
        // output.
        src.Execute(QStringLiteral("INSERT INTO src VALUES ('unmarked', 4, '23:59:59', NULL, 4)"));
    }
    p.project = p.folder + QStringLiteral("/iris.kvp");
    {
        kdb::Database db = kdb::Database::Create(p.project);
        if (withTest) {
            db.ExecuteJet(QStringLiteral("CREATE TABLE Test ( MainPrimaryKey Long CONSTRAINT "
                                         "PrimaryKey PRIMARY KEY, Predicted Single, Difference "
                                         "Single, Mark Integer );"));
            // -1 marks a row and 0 leaves it unmarked; with marked false only unmarked rows exist,
            // which gives the "No marked records" case.
            const int mark = marked ? -1 : 0;
            // Written out of key order: the export lists them by key.
            // The network made no prediction for row 3.
            db.Execute(QStringLiteral("INSERT INTO Test VALUES (3, -123.456, NULL, ?)"), {mark});
            db.Execute(QStringLiteral("INSERT INTO Test VALUES (1, 0.5, 0.25, ?)"), {mark});
            // Predicted is a Single, so it is written to fewer digits: 1234567.5 comes out as
            // 1234568 in the export.
            db.Execute(QStringLiteral("INSERT INTO Test VALUES (2, 1234567.5, 3, ?)"), {mark});
            db.Execute(QStringLiteral("INSERT INTO Test VALUES (4, 1, 1, 0)"));
        }
        // The link target is named with the ";DATABASE=" prefix, and the export reaches the source
        // rows through this link.
        db.Link(ProjectSchema::LinkTable(), QStringLiteral(";DATABASE=") + p.source,
                QStringLiteral("src"));
    }
    p.ddo.Initialize(p.source, QStringLiteral("src"));
    return p;
}

// Only cancelled and fileName are set; a default-constructed result stands for Cancel in the
// overwrite test.
FileDialogResult Chosen(const QString& file)
{
    FileDialogResult r;
    r.cancelled = false;
    r.fileName = file;
    return r;
}

} // namespace

TEST(ExportMarked, WritesTheMarkedRowsInKeyOrder)
{
    Project p = MakeProject();
    // The export relies on the data definition knowing the key field; this guards against the test
    // passing for the wrong reason.
    ASSERT_TRUE(p.ddo.PrimaryKeyField(5));
    const QString out = p.folder + QStringLiteral("/out.txt");
    FakePrompter fp;
    fp.ExpectFile(Chosen(out));
    StatusRecorder status;
    Utilities::ExportMarked(p.project, &p.ddo);

    ASSERT_EQ(fp.FileDialogs().size(), 1u);
    const FileDialogRequest& dlg = fp.FileDialogs()[0];
    EXPECT_EQ(dlg.kind, FileDialogRequest::Kind::Save);
    EXPECT_EQ(dlg.title, QStringLiteral("Export Marked Rows"));
    EXPECT_EQ(dlg.filter, QStringLiteral("Text (*.txt)|*.txt|Any (*.*)|*.*"));
    // The suggested name is the project's base name with .txt, in the project's folder: iris.kvp
    // gives iris.txt.
    EXPECT_EQ(dlg.fileName, p.folder + QStringLiteral("/iris.txt"));
    EXPECT_TRUE(dlg.flags & 4);
    EXPECT_TRUE(fp.Boxes().empty());

    // A comma or a quote puts the value in quotes; an empty value leaves the commas touching.
    // Times and dates are written as the grid shows them; the prediction the network could not
    // make (the grid's "N/A") is an empty cell, and the Test table keeps its marker.
    EXPECT_EQ(ReadFile(out), QByteArray("MainPrimaryKey,Predicted,Difference,Mark,name,v,t,d,id\r\n"
                                        "1,0.5,0.25,-1,\"a,b\",1.5,02:10:00,2024-05-06 07:08:09.125,1\r\n"
                                        "2,1234568,3,-1,,2,00:00:00,2024-05-06,2\r\n"
                                        "3,,,-1,\"say \"\"hi\"\"\",,,,3\r\n"));
    {
        // The database is reopened after the export to show that the value written as an empty
        // cell is still stored in the Test table.
        kdb::Database db = kdb::Database::Open(p.project, false, true);
        EXPECT_FLOAT_EQ(float(db.Scalar(QStringLiteral("SELECT Predicted FROM Test WHERE MainPrimaryKey = 3")).toDouble()),
                        -123.456f);
    }
    // The leading space in the first message is part of the expected text.
    EXPECT_EQ(status.messages, (QStringList{QStringLiteral(" Exporting marked rows..."),
                                            QStringLiteral("Export Completed.")}));
    // The bar is told as time passes, not for every row: from 0 to the end, then hidden.
    ASSERT_GE(status.progressValues.size(), 3u);
    EXPECT_EQ(status.progressValues.front(), 0);
    EXPECT_EQ(std::vector<int>(status.progressValues.end() - 2, status.progressValues.end()), (std::vector<int>{100, -1}));
}

// Whether another connection could lock the whole file now: not while a statement reads it.
bool NoneReads(const QString& file)
{
    // A second, independent connection, opened read-write only, so a missing file fails here
    // instead of being created.
    sqlite3* other = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite asks for the handle to be closed even when opening fails.
        sqlite3_close(other);
        return false;
    }
    // BEGIN EXCLUSIVE fails at once if any other connection holds a lock, as a running read does;
    // on success it is rolled back straight away so this probe holds nothing.
    const bool locked = sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (locked)
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    return locked;
}

// The rows are read as they are written, never all held first: when the bar first moves the
// join is still being read, and the bar moves by whole percents of the marked rows counted
// before the first was read.
TEST(ExportMarked, ReadsTheRowsAsItWritesThem)
{
    // The 396 extra rows (ids 5 to 400) are added to both databases, each inside one transaction,
    // all marked. With the three marked rows already there, that makes 399 marked rows.
    Project p = MakeProject();
    {
        kdb::Database src = kdb::Database::Open(p.source, false, false);
        kdb::Database db = kdb::Database::Open(p.project, false, false);
        kdb::Transaction inSource(src);
        kdb::Transaction inProject(db);
        for (int id = 5; id <= 400; ++id) {
            src.Execute(QStringLiteral("INSERT INTO src VALUES ('row', ?, NULL, NULL, ?)"), {id * 0.5, id});
            db.Execute(QStringLiteral("INSERT INTO Test VALUES (?, 1, 0, -1)"), {id});
        }
        inSource.Commit();
        inProject.Commit();
    }
    // Every percent is recorded. Only the first value strictly between 0 and 100 triggers the lock
    // probe, and the optional tells "not probed yet" apart from a false result.
    struct Watch final : IStatusSink {
        QString project;
        std::vector<int> reports;
        std::optional<bool> readingWhenMoved;
        void message(const QString&) override {}
        void setProjectPanel(const QString&) override {}
        void setNodesPanel(const QString&) override {}
        void progress(int percent) override
        {
            reports.push_back(percent);
            if (percent > 0 && percent < 100 && !readingWhenMoved)
                readingWhenMoved = !NoneReads(project);
        }
    } watch;
    watch.project = p.project;
    // Install returns the sink it replaces, and the scope guard puts it back even when an
    // assertion leaves the test early.
    IStatusSink* was = Status::Install(&watch);
    const auto restore = qScopeGuard([&] { Status::Install(was); });
    const QString out = p.folder + QStringLiteral("/out.txt");
    FakePrompter fp;
    fp.ExpectFile(Chosen(out));
    Utilities::ExportMarked(p.project, &p.ddo);

    EXPECT_TRUE(fp.Boxes().empty());
    // One header line, three rows from MakeProject and 396 added rows.
    EXPECT_EQ(ReadFile(out).count("\r\n"), 1 + 3 + 396);
    ASSERT_TRUE(watch.readingWhenMoved.has_value());
    EXPECT_TRUE(*watch.readingWhenMoved);
    // 399 rows: every whole percent is told once, in order.
    std::vector<int> every(101);
    std::iota(every.begin(), every.end(), 0);
    every.push_back(-1);
    EXPECT_EQ(watch.reports, every);
}

TEST(ExportMarked, StopsWithoutAProjectATestOrMarks)
{
    {
        FakePrompter fp;
        StatusRecorder status;
        const QString gone = TestEnv::NewFolder(QStringLiteral("x")) + QStringLiteral("/none.kvp");
        // A null data definition is enough here, because a missing project stops the export first.
        // The expected message has no space between the path and "does not exist".
        Utilities::ExportMarked(gone, nullptr);
        EXPECT_EQ(status.Last(), gone + QStringLiteral("does not exist. Aborting Export."));
    }
    {
        Project p = MakeProject(false);
        FakePrompter fp;
        StatusRecorder status;
        Utilities::ExportMarked(p.project, &p.ddo);
        // Without a Test table the export stops before the save dialog, so no suggested file is
        // created.
        EXPECT_EQ(status.Last(), QStringLiteral("A test must be run on the data before exporting."));
        EXPECT_TRUE(fp.FileDialogs().empty());
        EXPECT_FALSE(QFile::exists(p.folder + QStringLiteral("/iris.txt")));
    }
    {
        Project p = MakeProject(true, false);
        FakePrompter fp;
        // With no marked rows a box is shown, but no status message and no dialog.
        fp.ExpectBox(MsgResult::Ok);
        StatusRecorder status;
        Utilities::ExportMarked(p.project, &p.ddo);
        EXPECT_EQ(fp.LastBox().text, QStringLiteral("No marked records to export."));
        EXPECT_EQ(fp.LastBox().title, QStringLiteral("Export Marked"));
        EXPECT_EQ(fp.LastBox().icon, MsgIcon::Exclamation);
        EXPECT_TRUE(status.messages.isEmpty());
        EXPECT_TRUE(fp.FileDialogs().empty());
    }
}

TEST(ExportMarked, AnExistingFileIsReplacedOnlyWhenTheUserAgrees)
{
    Project p = MakeProject();
    const QString out = p.folder + QStringLiteral("/old.txt");
    WriteFile(out, "old");
    {
        FakePrompter fp;
        fp.ExpectFile(Chosen(out));
        // Answering No leaves the old file untouched, and nothing is reported on the status line.
        fp.ExpectBox(MsgResult::No);
        StatusRecorder status;
        Utilities::ExportMarked(p.project, &p.ddo);
        EXPECT_EQ(fp.LastBox().text, out + QStringLiteral(" Exists.  Overwrite?"));
        EXPECT_EQ(fp.LastBox().title, QStringLiteral("Warning!"));
        EXPECT_EQ(fp.LastBox().buttons, MsgButtons::YesNo);
        EXPECT_EQ(ReadFile(out), QByteArray("old"));
        EXPECT_TRUE(status.messages.isEmpty());
    }
    {
        FakePrompter fp;
        FileDialogResult cancel;
        // Cancelling the dialog ends the export silently, without asking about overwriting.
        fp.ExpectFile(cancel);
        StatusRecorder status;
        Utilities::ExportMarked(p.project, &p.ddo);
        EXPECT_TRUE(fp.Boxes().empty());
        EXPECT_TRUE(status.messages.isEmpty());
    }
    {
        FakePrompter fp;
        fp.ExpectFile(Chosen(out));
        fp.ExpectBox(MsgResult::Yes);
        Utilities::ExportMarked(p.project, &p.ddo);
        EXPECT_TRUE(ReadFile(out).startsWith("MainPrimaryKey,"));
        EXPECT_EQ(QDir(p.folder).entryList(QDir::Files).size(), 3); // source, project, old.txt
    }
}

TEST(ExportMarked, AFailureKeepsTheOldFileAndReportsIt)
{
    Project p = MakeProject();
    // A Test table without its key column: the statement is refused.
    const QString out = p.folder + QStringLiteral("/old.txt");
    WriteFile(out, "old");
    {
        kdb::Database db = kdb::Database::Open(p.project);
        // Renaming the key column makes the export's statement fail. No file answer is queued for
        // this case, and the old file is checked to be intact afterwards.
        db.Execute(QStringLiteral("ALTER TABLE Test RENAME COLUMN MainPrimaryKey TO Other"));
    }
    FakePrompter fp;
    fp.ExpectBox(MsgResult::Ok);
    StatusRecorder status;
    Utilities::ExportMarked(p.project, &p.ddo);
    ASSERT_EQ(fp.Boxes().size(), 1u);
    EXPECT_TRUE(fp.LastBox().text.startsWith(QStringLiteral("Error: ")));
    // The error is shown on a single line, and the status line is cleared to an empty message.
    EXPECT_FALSE(fp.LastBox().text.contains(QLatin1Char('\n')));
    EXPECT_EQ(fp.LastBox().title, QStringLiteral("Export Marked"));
    EXPECT_EQ(fp.LastBox().icon, MsgIcon::Critical);
    EXPECT_EQ(status.messages.last(), QString());
    EXPECT_EQ(ReadFile(out), QByteArray("old"));
}

TEST(ExportMarked, AnUnwritableFileIsReported)
{
    Project p = MakeProject();
    FakePrompter fp;
    // The folder does not exist, so the file cannot be created.
    fp.ExpectFile(Chosen(p.folder + QStringLiteral("/no such folder/out.txt")));
    fp.ExpectBox(MsgResult::Ok);
    StatusRecorder status;
    Utilities::ExportMarked(p.project, &p.ddo);
    ASSERT_EQ(fp.Boxes().size(), 1u);
    EXPECT_EQ(fp.LastBox().title, QStringLiteral("Export Marked"));
    // The box names what could not be written.
    EXPECT_TRUE(fp.LastBox().text.contains(p.folder + QStringLiteral("/no such folder/out.txt")))
        << fp.LastBox().text.toStdString();
    EXPECT_EQ(status.messages.last(), QString());
    // Only the two databases remain: no partial output file is left behind.
    EXPECT_EQ(QDir(p.folder).entryList(QDir::Files).size(), 2);
}

// A double column reads back from the file as the very doubles the source holds.
TEST(ExportMarked, DoublesReadBackExactly)
{
    Project p = MakeProject();
    // Values whose shortest exact text has many digits, to show the export writes full precision
    // and not a rounded form.
    const std::vector<double> values{0.1 + 0.2, 1.0 / 3.0, 123456.78901234567};
    {
        kdb::Database src = kdb::Database::Open(p.source);
        for (size_t i = 0; i < 3; ++i)
            src.Execute(QStringLiteral("UPDATE src SET v = ? WHERE id = ?"), {values[i], int(i + 1)});
    }
    const QString out = p.folder + QStringLiteral("/out.txt");
    FakePrompter fp;
    fp.ExpectFile(Chosen(out));
    StatusRecorder status;
    Utilities::ExportMarked(p.project, &p.ddo);
    ASSERT_TRUE(fp.Boxes().empty());
    const QList<QByteArray> lines = ReadFile(out).split('\n');
    ASSERT_GE(lines.size(), 4);
    for (size_t i = 0; i < 3; ++i) {
        // Row 1's name "a,b" is quoted, so a plain split on commas cuts it in two and shifts v
        // from field 5 to field 6. For example, 1,0.5,0.25,-1,"a,b",1.5 puts 1.5 at index 6.
        const QByteArray cell = lines[qsizetype(i) + 1].split(',').at(lines[qsizetype(i) + 1].startsWith("1,") ? 6 : 5);
        EXPECT_EQ(cell.toDouble(), values[i]) << cell.toStdString();
        // Full precision is written without exponent notation.
        EXPECT_FALSE(cell.contains('e') || cell.contains('E')) << cell.toStdString();
    }
}

// A disk that fills up under the export: the box says so in the database's words, and the old
// file stays (the last buffered lines used to fail unseen, and an empty file replaced it).
TEST(ExportMarked, AFullDiskIsReportedAsSuch)
{
    // Mounting a tmpfs needs root, so other users skip the test instead of failing it.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of its own takes the superuser to mount";
    Project p = MakeProject();
    const QString disk = p.folder + QStringLiteral("/disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    const QByteArray where = QFile::encodeName(disk);
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "cannot mount a file system here";
    // MNT_DETACH unmounts even while the mount is busy, and the destructor runs however the test
    // ends.
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{where};
    const QString out = disk + QStringLiteral("/out.txt");
    WriteFile(out, "old");
    {
        QFile fill(disk + QStringLiteral("/fill"));
        ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
        const QByteArray block(1024, 'x');
        // Writing stops at the first short write or failed flush, leaving the 16 KiB disk full.
        while (fill.write(block) == block.size() && fill.flush()) {
        }
    }
    FakePrompter fp;
    fp.ExpectFile(Chosen(out));
    // The first answer agrees to overwrite old.txt; the second dismisses the error box.
    fp.ExpectBox(MsgResult::Yes); // overwrite
    fp.ExpectBox(MsgResult::Ok);
    StatusRecorder status;
    Utilities::ExportMarked(p.project, &p.ddo);
    ASSERT_EQ(fp.Boxes().size(), 2u) << fp.LastBox().text.toStdString();
    // The database's own wording for a full disk is what the user sees, and the old contents
    // survive the failed write.
    EXPECT_EQ(fp.LastBox().text, QStringLiteral("Error: 3026. Not enough space on disk."));
    EXPECT_EQ(fp.LastBox().title, QStringLiteral("Export Marked"));
    EXPECT_EQ(ReadFile(out), QByteArray("old"));
}

TEST(ExportMarked, NeverWritesOverTheDatabasesItReads)
{
    // The project and its source are open while the export runs; agreeing to overwrite one of
    // them is refused as for a file in use, and both stay whole.
    Project p = MakeProject();
    // Agreeing to overwrite the project or its source is refused with error 70, and each file's
    // bytes are compared before and after.
    for (const QString& chosen : {p.project, p.source}) {
        const QByteArray before = ReadFile(chosen);
        FakePrompter fp;
        fp.ExpectFile(Chosen(chosen));
        fp.ExpectBox(MsgResult::Yes);
        fp.ExpectBox(MsgResult::Ok);
        StatusRecorder status;
        Utilities::ExportMarked(p.project, &p.ddo);
        ASSERT_EQ(fp.Boxes().size(), 2u);
        EXPECT_EQ(fp.LastBox().text, QStringLiteral("Error: 70. Permission denied"));
        EXPECT_EQ(fp.LastBox().title, QStringLiteral("Export Marked"));
        EXPECT_EQ(status.messages.last(), QString());
        EXPECT_EQ(ReadFile(chosen), before);
    }
    // The project still opens with all four Test rows.
    EXPECT_EQ(kdb::Database::Open(p.project).RecordCount(QStringLiteral("Test")), 4);
}

TEST(ExportMarked, QuotesOnlyWhatNeedsQuoting)
{
    // Quotes are added only for a comma, a line feed, a carriage return or a double quote, and an
    // embedded quote is doubled. For example, 5" disk becomes "5"" disk".
    EXPECT_EQ(DataExport::CsvField(QStringLiteral("plain text")), QStringLiteral("plain text"));
    EXPECT_EQ(DataExport::CsvField(QStringLiteral("a,b")), QStringLiteral("\"a,b\""));
    EXPECT_EQ(DataExport::CsvField(QStringLiteral("two\nlines")), QStringLiteral("\"two\nlines\""));
    EXPECT_EQ(DataExport::CsvField(QStringLiteral("cr\r")), QStringLiteral("\"cr\r\""));
    EXPECT_EQ(DataExport::CsvField(QStringLiteral("5\" disk")), QStringLiteral("\"5\"\" disk\""));
    // A null string gives an empty field, not a pair of quotes.
    EXPECT_EQ(DataExport::CsvField(QString()), QString());
}

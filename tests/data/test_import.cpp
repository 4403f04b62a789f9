/*
 * Tests the two importers: pattern files with [TAGS] and [PATTERNS] sections, and delimited text
 * files. Each importer turns a file into one table in a data file beside it, named by the source's
 * base name plus ".mdb". Each test writes its source into a fresh folder with Source and installs
 * a FakePrompter (or the ChangingPrompter below) that records every message box and answers the
 * ones named with ExpectBox. A StatusRecorder collects status texts and progress percents. The
 * test then runs Utilities::LoadRawFile or LoadTextFile and reads the result back through
 * ReadTable, or through sqlite3 directly when storage classes matter. The checks cover column
 * typing, field and table names, text encodings, the wording of each failure box, keeping an old
 * output file until its replacement is whole, leftover temporary files, and progress reporting.
 */
#include "data/textimport.h"

#include "core/apppaths.h"
#include "data/importwriter.h"
#include "kdb/kdb.h"
#include "tests/data/datatest.h"
#include "tests/support/fakeprompter.h"
#include "tests/support/hotjournal.h"
#include "tests/support/listeningsocket.h"
#include "tests/support/namedpipe.h"
#include "tests/support/progresslistener.h"
#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringEncoder>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

using DataTest::ReadFile;
using DataTest::WriteFile;

namespace {

// One table as read back. names, types and autoNumber run in parallel, one entry per column; rows
// and values run in parallel, one entry per row. Both include the key column at index 0, which is
// why tests compare names.mid(1) and index data columns from 1.
struct Imported {
    QStringList names;
    QList<int16_t> types;
    QList<bool> autoNumber;
    QList<QStringList> rows;   // values as text, key column included
    // The same cells as kdb::Value, for checks on the stored number rather than its text form,
    // such as Value(2) for a file's "2.0".
    QList<QList<kdb::Value>> values;
};

// Opens the data file, copies each field's name, type and autonumber flag in column order, then
// reads every row both as text and as a Value.
Imported ReadTable(const QString& dbFile, const QString& table)
{
    Imported t;
    kdb::Database db = kdb::Database::Open(dbFile);
    for (const kdb::FieldInfo& f : db.Fields(table)) {
        t.names.append(f.name);
        t.types.append(f.type);
        t.autoNumber.append(f.autoNumber);
    }
    // The table name is quoted because imported names such as "2019 sales-it's [q]" hold spaces,
    // quotes and brackets. ORDER BY 1 sorts on the key column, so row indexes follow the key
    // rather than whatever order the engine returns.
    kdb::Reader r = db.Query(QStringLiteral("SELECT * FROM ") + kdb::QuoteIdent(table) +
                             QStringLiteral(" ORDER BY 1"));
    while (r.Next()) {
        QStringList row;
        QList<kdb::Value> vals;
        for (int c = 0; c < r.ColumnCount(); ++c) {
            row.append(r.Text(c));
            vals.append(r.Get(c));
        }
        t.rows.append(row);
        t.values.append(vals);
    }
    return t;
}

// A file with the given bytes in a fresh folder; returns its path.
QString Source(const QString& name, const QByteArray& bytes)
{
    // Each call makes a new folder, so FolderEntries sees only this source and what the import
    // left beside it.
    const QString path = TestEnv::NewFolder(QStringLiteral("import")) + QLatin1Char('/') + name;
    WriteFile(path, bytes);
    return path;
}

// completeBaseName drops only the last suffix, so "my data.old.csv" maps to "my data.old.mdb"; a
// file named only ".csv" maps to "<folder>/.mdb".
QString MdbOf(const QString& source)
{
    const QFileInfo info(source);
    // The result sits in the same folder as the source, which is where both importers write.
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".mdb");
}

// Hidden files are included and the list is sorted by name, so a leftover temporary or journal
// file shows up and whole-list comparisons do not depend on directory order.
QStringList FolderEntries(const QString& file)
{
    return QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// --- Split ----------------------------------------------------------------------------------

TEST(Split, SplitsAtEveryDelimiterAndKeepsEverything)
{
    // Split returns the number of delimiters, one less than the number of items, and refills items
    // on each call.
    QStringList items;
    // "1,,3" has two commas, so three items, the middle one empty.
    EXPECT_EQ(Utilities::Split(QStringLiteral(","), QStringLiteral("1,,3"), items), 2);
    EXPECT_EQ(items, (QStringList{QStringLiteral("1"), QString(), QStringLiteral("3")}));
    // Blanks around items are kept as they stand, not trimmed.
    EXPECT_EQ(Utilities::Split(QStringLiteral(","), QStringLiteral(" a , b "), items), 1);
    EXPECT_EQ(items, (QStringList{QStringLiteral(" a "), QStringLiteral(" b ")}));
    EXPECT_EQ(Utilities::Split(QStringLiteral(","), QStringLiteral("a,b,"), items), 2);
    EXPECT_EQ(items.last(), QString());
    // Quotes get no special treatment: the comma inside them still splits, giving one delimiter.
    EXPECT_EQ(Utilities::Split(QStringLiteral(","), QStringLiteral("\"x,y\""), items), 1);
    EXPECT_EQ(Utilities::Split(QStringLiteral(","), QStringLiteral("abc"), items), 0);
    // A line of only blanks has no delimiter and yields one empty item, not the blanks themselves.
    EXPECT_EQ(Utilities::Split(QStringLiteral(","), QStringLiteral("   "), items), 0);
    EXPECT_EQ(items, QStringList{QString()});
    // No length limit: a line far beyond 32,766 characters.
    const QString longLine = QString(40000, QLatin1Char('x')) + QStringLiteral(",y");
    // 40000 'x' then ",y" is one delimiter; the first item keeps all 40000 characters.
    EXPECT_EQ(Utilities::Split(QStringLiteral(","), longLine, items), 1);
    EXPECT_EQ(items[0].size(), 40000);
}

// --- Pattern files ---------------------------------------------------------------------------

TEST(RawImport, TypesColumnsAndKeepsBlanksOfTextValues)
{
    // Constructed first so it answers any box the import raises; no box is expected here.
    FakePrompter fp;
    StatusRecorder status;
    // The table is named "sales" after the file's base name.
    const QString raw = Source(QStringLiteral("sales.raw"),
                               "[TAGS]\nx, y, z\n[PATTERNS]\n1, 2, 3\n4, 5.5, a\n");
    // x holds {1,4}, so it becomes a long column; y holds {2,5.5} and becomes single; z holds
    // {3,a} and becomes text.
    Utilities::LoadRawFile(raw);
    EXPECT_TRUE(fp.Boxes().empty());
    const QString mdb = MdbOf(raw);
    EXPECT_EQ(status.Last(), QStringLiteral("Import to ") + mdb + QStringLiteral(" successful."));
    const Imported t = ReadTable(mdb, QStringLiteral("sales"));
    // The pattern importer puts an autonumber key named "Count" before the file's columns.
    EXPECT_EQ(t.names, (QStringList{QStringLiteral("Count"), QStringLiteral("x"),
                                    QStringLiteral("y"), QStringLiteral("z")}));
    EXPECT_TRUE(t.autoNumber[0]);
    EXPECT_EQ(t.types[1], kdb::dbLong);
    EXPECT_EQ(t.types[2], kdb::dbSingle);
    EXPECT_EQ(t.types[3], kdb::dbText);
    ASSERT_EQ(t.rows.size(), 2);
    // The key is 1 for the first row. Numbers are stored without their leading blank, but text
    // column z keeps " 3" exactly as written after the comma.
    EXPECT_EQ(t.rows[0], (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"),
                                      QStringLiteral(" 3")}));
    EXPECT_EQ(t.rows[1][2], QStringLiteral("5.5"));
    EXPECT_EQ(t.rows[1][3], QStringLiteral(" a"));
}

TEST(RawImport, CommentsColonsTrailingCommasAndSectionCase)
{
    // No box is expected, so none is queued.
    FakePrompter fp;
    // ';' starts a comment to the end of the line and section headers match in any letter case.
    // Lines between the tag line and [Patterns] ("ignored, line") are skipped. In a row, ':'
    // separates like a comma, "'" starts a trailing comment, and a trailing comma adds no item.
    const QString raw = Source(QStringLiteral("c.raw"),
                               "; a comment line\n[tags] ; names follow\nid, a, b\nignored, line\n"
                               "[Patterns]\n7: 1, 2 ' note\n8: 0.25, 4,\n");
    Utilities::LoadRawFile(raw);
    const Imported t = ReadTable(MdbOf(raw), QStringLiteral("c"));
    ASSERT_EQ(t.rows.size(), 2);
    EXPECT_EQ(t.types[1], kdb::dbLong);
    EXPECT_EQ(t.types[2], kdb::dbSingle);
    // The three tags id, a, b receive 7, 1, 2 from "7: 1, 2 ' note". Column a holds {1, 0.25},
    // which is why it is single, and the key sits before these values.
    EXPECT_EQ(t.rows[0].mid(1), (QStringList{QStringLiteral("7"), QStringLiteral("1"),
                                             QStringLiteral("2")}));
    EXPECT_EQ(t.rows[1].mid(1), (QStringList{QStringLiteral("8"), QStringLiteral("0.25"),
                                             QStringLiteral("4")}));
}

TEST(RawImport, MissingValuesStopTheImportUnlessTheColumnIsText)
{
    {
        FakePrompter fp;
        // One Ok for the failure box.
        fp.ExpectBox(MsgResult::Ok);
        StatusRecorder status;
        const QString raw = Source(QStringLiteral("m.raw"),
                                   "[TAGS]\na,b,c\n[PATTERNS]\n1,2,3\n1,,3\n");
        Utilities::LoadRawFile(raw);
        ASSERT_EQ(fp.Boxes().size(), 1u);
        // Pattern rows are counted from 1 here, so the second row is "#2".
        EXPECT_EQ(fp.LastBox().text,
                  QStringLiteral("Invalid .raw file.\nMissing value in row #2.  Import stoped."));
        EXPECT_EQ(fp.LastBox().title, QStringLiteral("Import Failed"));
        EXPECT_EQ(fp.LastBox().icon, MsgIcon::Exclamation);
        EXPECT_EQ(status.Last(), QStringLiteral("Import failed."));
        // The failure comes before anything is written, so no data file appears.
        EXPECT_FALSE(QFile::exists(MdbOf(raw)));
    }
    {
        // A blank is a value here: the column becomes text.
        FakePrompter fp;
        // Unlike the empty item above, " " is a value; a text value in a column makes the whole
        // column text.
        const QString raw = Source(QStringLiteral("b.raw"),
                                   "[TAGS]\na,b,c\n[PATTERNS]\n1,2,3\n1, ,3\n");
        Utilities::LoadRawFile(raw);
        const Imported t = ReadTable(MdbOf(raw), QStringLiteral("b"));
        EXPECT_EQ(t.types[2], kdb::dbText);
        EXPECT_EQ(t.rows[1][2], QStringLiteral(" "));
    }
}

TEST(RawImport, SectionMistakesAreReported)
{
    {
        // [PATTERNS] straight after [TAGS] is taken as the one field name.
        FakePrompter fp;
        // Two boxes follow one after the other: the section error, then the count mismatch.
        fp.ExpectBox(MsgResult::Ok);
        fp.ExpectBox(MsgResult::Ok);
        // Straight after [TAGS], the [PATTERNS] line is read as the single tag. No [PATTERNS]
        // section is found, and the row "1, 2, 3" then has three items against one tag.
        const QString raw = Source(QStringLiteral("t.raw"), "[TAGS]\n[PATTERNS]\n1, 2, 3\n");
        Utilities::LoadRawFile(raw);
        ASSERT_EQ(fp.Boxes().size(), 2u);
        EXPECT_EQ(fp.Boxes()[0].text,
                  QStringLiteral("Section [TAGS] NOT defined (properly) in .RAW file.  Must come "
                                 "before [PATTERNS]"));
        EXPECT_EQ(fp.Boxes()[0].title, QStringLiteral("Korvan Pro"));
        EXPECT_EQ(fp.Boxes()[0].icon, MsgIcon::None);
        EXPECT_EQ(fp.Boxes()[1].text,
                  QStringLiteral("Error in .RAW file.  Number of TAGS does NOT match number of "
                                 "data Items for data row number: 0"));
        EXPECT_FALSE(QFile::exists(MdbOf(raw)));
    }
    {
        // A header after the rows is first read as a row.
        FakePrompter fp;
        fp.ExpectBox(MsgResult::Ok);
        // "[END]" has one item against two tags; it is row number 1 after "1,2" at row 0.
        Utilities::LoadRawFile(
            Source(QStringLiteral("h.raw"), "[TAGS]\na,b\n[PATTERNS]\n1,2\n[END]\n"));
        EXPECT_EQ(fp.LastBox().text,
                  QStringLiteral("Error in .RAW file.  Number of TAGS does NOT match number of "
                                 "data Items for data row number: 1"));
    }
    {
        // A second [PATTERNS] section (its header line read as a row first, so it carries
        // two items) replaces the rows of the first.
        FakePrompter fp;
        const QString raw = Source(QStringLiteral("two.raw"),
                                   "[TAGS]\na,b\n[PATTERNS]\n1,2\n3,4\n5,6\n[PATTERNS], x\n7,8.5\n");
        Utilities::LoadRawFile(raw);
        const Imported t = ReadTable(MdbOf(raw), QStringLiteral("two"));
        ASSERT_EQ(t.rows.size(), 1);
        EXPECT_EQ(t.rows[0].mid(1), (QStringList{QStringLiteral("7"), QStringLiteral("8.5")}));
        EXPECT_EQ(t.types[2], kdb::dbSingle);
    }
}

TEST(RawImport, NamesAreNumberedAndMadeUnique)
{
    FakePrompter fp;
    // Each duplicate or blank name is replaced by "#" plus its zero-based column index. "a, a, ,
    // a, #4, #4" becomes a, #1, #2, #3, #4, #5: the repeats at columns 1 and 3, the blank at 2,
    // and the second "#4" at 5. The first "#4" is an original name and stays.
    const QString raw = Source(QStringLiteral("d.raw"),
                               "[TAGS]\na, a, , a, #4, #4\n[PATTERNS]\n1,2,3,4,5,6\n");
    Utilities::LoadRawFile(raw);
    const Imported t = ReadTable(MdbOf(raw), QStringLiteral("d"));
    EXPECT_EQ(t.names.mid(1), (QStringList{QStringLiteral("a"), QStringLiteral("#1"),
                                           QStringLiteral("#2"), QStringLiteral("#3"),
                                           QStringLiteral("#4"), QStringLiteral("#5")}));
    FakePrompter fp2;
    // The second "#1", at column 2, becomes "#2".
    const QString raw2 = Source(QStringLiteral("e.raw"), "[TAGS]\nx, #1, #1\n[PATTERNS]\n1,2,3\n");
    Utilities::LoadRawFile(raw2);
    EXPECT_EQ(ReadTable(MdbOf(raw2), QStringLiteral("e")).names.mid(1),
              (QStringList{QStringLiteral("x"), QStringLiteral("#1"), QStringLiteral("#2")}));
    // fp2 is still in scope and answers for this import too.
    const QString raw3 = Source(QStringLiteral("f.raw"), "[TAGS]\n#1, #1\n[PATTERNS]\n1,2\n");
    Utilities::LoadRawFile(raw3);
    EXPECT_EQ(ReadTable(MdbOf(raw3), QStringLiteral("f")).names.mid(1),
              (QStringList{QStringLiteral("#1"), QStringLiteral("#1-")}));
}

TEST(RawImport, OddFileAndFieldNamesWork)
{
    FakePrompter fp;
    StatusRecorder status;
    // The table takes the file's base name unchanged, spaces, apostrophe and brackets included.
    // Pattern field names are also kept verbatim, unlike the text importer, which cleans them.
    const QString raw = Source(QStringLiteral("2019 sales-it's [q].raw"),
                               "[TAGS]\n[x], a-b, \"q\", 1st\n[PATTERNS]\n1,2,3,4\n");
    Utilities::LoadRawFile(raw);
    EXPECT_TRUE(fp.Boxes().empty());
    const Imported t = ReadTable(MdbOf(raw), QStringLiteral("2019 sales-it's [q]"));
    EXPECT_EQ(t.names.mid(1), (QStringList{QStringLiteral("[x]"), QStringLiteral("a-b"),
                                           QStringLiteral("\"q\""), QStringLiteral("1st")}));
    EXPECT_EQ(t.rows.size(), 1);
}

// Every number of the file comes back from the data file as the file wrote it: whole numbers
// in an integer column (64 bits where 32 do not hold them), a column a single would change
// ("123456789" beside "1.1", "3.14159265358979") is a double one, and what a single holds
// ("0.5", "1.25") stays single; both importers. Whole numbers no number column holds exactly
// keep their column as text.
TEST(RawImport, EveryNumberIsStoredAsTheFileWroteIt)
{
    // Worked cases, with a as the first column. b {3000000000,5} goes beyond 32 bits, so big
    // integer. c {16777217,16777219} fits 32 bits, so long. d {123456789,1.1} is double, because a
    // single's 24-bit mantissa cannot hold 123456789 exactly. e {2147483647,2147483648} goes one
    // past the 32-bit limit, so big integer. h {0.5,1.25} is exact in single. l spans the full
    // 64-bit range.
    const QList<QByteArrayList> rows = {
        {"1", "3000000000", "16777217", "123456789", "2147483647", "3.14159265358979", "123456.789", "0.5", "7", "1.00000001",
         "9007199254740993", "-9223372036854775808"},
        {"2", "5", "16777219", "1.1", "2147483648", "1", "2", "1.25", "8", "2", "12345678901234567", "9223372036854775807"}};
    const QList<int16_t> types = {kdb::dbLong,   kdb::dbBigInt, kdb::dbLong,   kdb::dbDouble, kdb::dbBigInt, kdb::dbDouble,
                                  kdb::dbDouble, kdb::dbSingle, kdb::dbLong,   kdb::dbDouble, kdb::dbBigInt, kdb::dbBigInt};
    QByteArray lines;
    for (const QByteArrayList& row : rows)
        lines += row.join(',') + '\n';
    const QByteArray names = "a,b,c,d,e,f,g,h,i,j,k,l\n";
    // The same rows go through both importers; SCOPED_TRACE tags each failure with which one it
    // came from.
    for (const bool pattern : {true, false}) {
        SCOPED_TRACE(pattern ? "pattern file" : "text file");
        FakePrompter fp;
        const QString source = pattern ? Source(QStringLiteral("big.raw"), "[TAGS]\n" + names + "[PATTERNS]\n" + lines)
                                       : Source(QStringLiteral("big.csv"), names + lines);
        // Both entry points return nothing, so the conditional expression is only used for its
        // call.
        pattern ? Utilities::LoadRawFile(source) : Utilities::LoadTextFile(source);
        EXPECT_TRUE(fp.Boxes().empty());
        const Imported t = ReadTable(MdbOf(source), QStringLiteral("big"));
        EXPECT_EQ(t.types.mid(1), types);

        sqlite3* db = nullptr;
        // Opened directly through sqlite3 so each value's storage class can be seen, which
        // kdb::Value readings do not expose.
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(MdbOf(source)).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT * FROM big ORDER BY 1", -1, &st, nullptr), SQLITE_OK);
        for (const QByteArrayList& row : rows) {
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
            // Cell c + 1 skips the key column.
            for (int c = 0; c < int(row.size()); ++c) {
                // Integers must come back as the exact digits written. Reals are compared at 17
                // significant digits with strtod of the source text, so a value stored in a single
                // column passes only if that single held it exactly.
                if (sqlite3_column_type(st, c + 1) == SQLITE_INTEGER)
                    EXPECT_EQ(QByteArray::number(qlonglong(sqlite3_column_int64(st, c + 1))), row[c])
                        << "column " << char('a' + c);
                else
                    EXPECT_EQ(QByteArray::number(sqlite3_column_double(st, c + 1), 'g', 17),
                              QByteArray::number(std::strtod(row[c].constData(), nullptr), 'g', 17))
                        << "column " << char('a' + c) << ": " << row[c].constData();
            }
        }
        // No rows beyond the two written.
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    FakePrompter fp;
    // Column a mixes 9007199254740993, which is past 2^53 and not exact in a double, with 0.5,
    // which rules out an integer column, so it stays text. Column b's 24 digits exceed 64 bits, so
    // it stays text too.
    const QString csv = Source(QStringLiteral("wide.csv"), "a,b\n9007199254740993,123456789012345678901234\n0.5,7\n");
    Utilities::LoadTextFile(csv);
    const Imported t = ReadTable(MdbOf(csv), QStringLiteral("wide"));
    EXPECT_EQ(t.types.mid(1), (QList<int16_t>{kdb::dbText, kdb::dbText}));
    EXPECT_EQ(t.rows[0].mid(1), (QStringList{QStringLiteral("9007199254740993"), QStringLiteral("123456789012345678901234")}));
}

// A line of more names than a table takes is refused as soon as it is read: the rows after it
// (here one of the wrong length) are not looked at. Both importers.
TEST(Import, TooManyColumnsAreRefusedAtTheLineOfNames)
{
    QByteArray header;
    // 5000 names c1..c5000, far more than a table takes.
    for (int i = 1; i <= 5000; ++i)
        header += (i > 1 ? "," : "") + QByteArray("c") + QByteArray::number(i);
    for (const bool pattern : {true, false}) {
        SCOPED_TRACE(pattern ? "pattern file" : "text file");
        FakePrompter fp;
        fp.ExpectBox(MsgResult::Ok);
        // The row "1,2" does not match the 5000 names, but the only box is about the column count,
        // showing the names line is refused before any row is read.
        const QString path = pattern ? Source(QStringLiteral("w.raw"), "[TAGS]\n" + header + "\n[PATTERNS]\n1,2\n")
                                     : Source(QStringLiteral("w.csv"), header + "\n1,2\n");
        pattern ? Utilities::LoadRawFile(path) : Utilities::LoadTextFile(path);
        ASSERT_EQ(fp.Boxes().size(), 1u);
        EXPECT_TRUE(fp.LastBox().text.startsWith(QStringLiteral("Error: 3190. \nToo many fields defined: the file has 5000")))
            << fp.LastBox().text.toStdString();
    }
}

TEST(RawImport, TheOldFileIsKeptUntilTheNewOneIsComplete)
{
    // "a" and "A" differ only in case, which the database engine refuses as two names.
    const QString raw = Source(QStringLiteral("keep.raw"), "[TAGS]\na, A\n[PATTERNS]\n1,2\n");
    const QString mdb = MdbOf(raw);
    // An existing output with known bytes, so the tests can tell whether it was replaced.
    WriteFile(mdb, "old contents");
    {
        // No: nothing happens at all.
        FakePrompter fp;
        // Answering No to the overwrite question ends the import without any status text.
        fp.ExpectBox(MsgResult::No);
        StatusRecorder status;
        Utilities::LoadRawFile(raw);
        EXPECT_EQ(fp.LastBox().text, mdb + QStringLiteral(" Exists.  Overwrite?"));
        EXPECT_EQ(fp.LastBox().title, QStringLiteral("Warning!"));
        EXPECT_EQ(fp.LastBox().buttons, MsgButtons::YesNo);
        EXPECT_EQ(fp.LastBox().icon, MsgIcon::Exclamation);
        EXPECT_TRUE(status.messages.isEmpty());
        EXPECT_EQ(ReadFile(mdb), QByteArray("old contents"));
    }
    {
        // Yes, but the engine refuses two names equal but for case: the old file stays.
        FakePrompter fp;
        // Yes to overwrite, then Ok to the engine's error box.
        fp.ExpectBox(MsgResult::Yes);
        fp.ExpectBox(MsgResult::Ok);
        StatusRecorder status;
        Utilities::LoadRawFile(raw);
        ASSERT_EQ(fp.Boxes().size(), 2u);
        EXPECT_TRUE(fp.LastBox().text.startsWith(QStringLiteral("Error: 3191. \n")));
        // The box says which two tags are one name, in words, not in SQL's.
        EXPECT_TRUE(fp.LastBox().text.contains(QStringLiteral("\"a\" (column 1) and \"A\" (column 2)")))
            << fp.LastBox().text.toStdString();
        // The box describes the clash in terms of the file's columns, numbered from 1, and not in
        // the engine's own wording.
        EXPECT_FALSE(fp.LastBox().text.contains(QStringLiteral("duplicate column")));
        EXPECT_EQ(fp.LastBox().title, QStringLiteral("LoadRawFile"));
        EXPECT_EQ(fp.LastBox().icon, MsgIcon::None);
        EXPECT_EQ(status.Last(), QStringLiteral("Import Failed."));
        EXPECT_EQ(ReadFile(mdb), QByteArray("old contents"));
        // The old file is untouched and no temporary file is left beside it.
        EXPECT_EQ(FolderEntries(raw), (QStringList{QStringLiteral("keep.mdb"),
                                                   QStringLiteral("keep.raw")}));
    }
    {
        // Yes and a good file: replaced.
        WriteFile(raw, "[TAGS]\na, b\n[PATTERNS]\n1,2\n");
        FakePrompter fp;
        fp.ExpectBox(MsgResult::Yes);
        Utilities::LoadRawFile(raw);
        EXPECT_EQ(ReadTable(mdb, QStringLiteral("keep")).rows.size(), 1);
        // Replacement leaves only the source and the new data file.
        EXPECT_EQ(FolderEntries(raw).size(), 2);
    }
}

TEST(TextImport, ALogOrJournalLeftBesideTheOldFileIsNotPlayedIntoTheNewOne)
{
    // A program that crashed while it wrote the old file left its write-ahead log: it belongs
    // to the old file and must not turn up in the new one.
    const QString csv = Source(QStringLiteral("crashed.csv"), "a,b\n1,2\n");
    const QString mdb = MdbOf(csv);
    const QByteArray path = QFile::encodeName(mdb);
    sqlite3* old = nullptr;
    // The old output is a WAL-mode database with automatic checkpoints off, so the inserted row of
    // table "stale" lives only in the -wal file.
    ASSERT_EQ(sqlite3_open(path.constData(), &old), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(old, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; "
                                "CREATE TABLE stale (x); INSERT INTO stale VALUES (1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The log files are copied while the connection is open, because closing the last connection
    // normally checkpoints and deletes the WAL.
    const QByteArray wal = ReadFile(mdb + QStringLiteral("-wal"));
    const QByteArray shm = ReadFile(mdb + QStringLiteral("-shm"));
    sqlite3_close(old);
    ASSERT_FALSE(wal.isEmpty());
    // Putting the logs back after the close leaves them beside the file, as a crash would.
    WriteFile(mdb + QStringLiteral("-wal"), wal);
    WriteFile(mdb + QStringLiteral("-shm"), shm);

    FakePrompter fp;
    fp.ExpectBox(MsgResult::Yes);
    StatusRecorder status;
    Utilities::LoadTextFile(csv);
    EXPECT_EQ(status.Last(), QStringLiteral("Import to ") + mdb + QStringLiteral(" successful."));
    // Only the imported table exists, so "stale" from the old log was not applied to the new file.
    EXPECT_EQ(kdb::Database::Open(mdb).TableNames(), QStringList{QStringLiteral("crashed")});
    EXPECT_EQ(ReadTable(mdb, QStringLiteral("crashed")).rows.size(), 1);

    // A writer killed inside a change that grew the old file left its journal: a kill after
    // any step of the replacement leaves the old file whole or the new one, each opened as the
    // next start opens it.
    {
        kdb::Database db = kdb::Database::Open(mdb);
        // A second table in the old file, to tell the old file from the new one in each copy
        // below.
        db.Execute(QStringLiteral("CREATE TABLE Bulk (b BLOB)"));
    }
    // The helper's name says it leaves a hot journal for the given statement against this file.
    KillPoint::LeaveHotJournal(mdb, QStringLiteral("DROP TABLE crashed"));
    fp.ExpectBox(MsgResult::Yes);
    QStringList seen;
    {
        // Each folder the helper yields is a copy taken during the import. Each copy is opened
        // below and checked for integrity, its table names and Bulk's row count.
        KillPoint::StepCopies steps(QFileInfo(mdb).absolutePath(), {QFileInfo(mdb).fileName()});
        Utilities::LoadTextFile(csv);
        for (const QString& copy : steps.Folders()) {
            kdb::Database db = kdb::Database::Open(copy + u'/' + QFileInfo(mdb).fileName());
            EXPECT_EQ(db.Scalar(QStringLiteral("PRAGMA integrity_check")).toText(), QStringLiteral("ok"));
            QStringList names = db.TableNames();
            names.sort();
            seen << names.join(u' ');
            if (db.TableNames().contains(QStringLiteral("Bulk")))
                seen << QString::number(db.RecordCount(QStringLiteral("Bulk")));
        }
    }
    // Copies from the first two steps show the old file as it stood before the DROP (both tables,
    // Bulk empty); the last shows only the new table.
    EXPECT_EQ(seen, (QStringList{"Bulk crashed", "0", "Bulk crashed", "0", "crashed"}));
    EXPECT_EQ(status.Last(), QStringLiteral("Import to ") + mdb + QStringLiteral(" successful."));
    // No rollback journal is left beside the finished file.
    EXPECT_FALSE(QFileInfo::exists(mdb + QStringLiteral("-journal")));
    EXPECT_EQ(ReadTable(mdb, QStringLiteral("crashed")).rows.size(), 1);
}

// Answers the overwrite question Yes after `change` ran: the moment between the two readings
// of a text import, when another program may change the file; every box is kept.
class ChangingPrompter final : public IPrompter {
public:
    // Installs itself at construction and puts back the previous prompter at destruction, so it
    // answers only for the lifetime of its scope.
    explicit ChangingPrompter(std::function<void()> change) : m_change(std::move(change))
    {
        m_previous = Prompts::Install(this);
    }
    ~ChangingPrompter() override { Prompts::Install(m_previous); }
    MsgResult messageBox(const MessageRequest& request) override
    {
        boxes.push_back(request);
        // Every box other than the overwrite question is answered Ok and still recorded.
        if (!request.text.endsWith(QStringLiteral(" Exists.  Overwrite?")))
            return MsgResult::Ok;
        // The change runs before Yes is returned, so the import goes on against the altered file.
        m_change();
        return MsgResult::Yes;
    }
    // The import paths in these tests raise no file dialog; an empty result answers one if they
    // do.
    FileDialogResult fileDialog(const FileDialogRequest&) override { return {}; }
    std::vector<MessageRequest> boxes;

private:
    std::function<void()> m_change;
    IPrompter* m_previous = nullptr;
};

// A file changed by another program after the typing read it: a value its column does not
// take, or fewer rows, fails the import in one box that says where, and the old file stays.
TEST(Import, AFileChangedBetweenItsTwoReadingsFailsAndKeepsTheOldFile)
{
    // x1 is typed long, name text and w single on the first reading.
    const QByteArray rows = "x1,name,w\n1,a,0.5\n2,b,1.25\n3,c,2\n";
    const QString csv = Source(QStringLiteral("changed.csv"), rows);
    // Each call restores the source and the old output first, so every case starts from the same
    // pair of files.
    const auto failsWith = [&](const QByteArray& changed, const QString& text) {
        const QString mdb = MdbOf(csv);
        WriteFile(csv, rows);
        WriteFile(mdb, "old contents");
        ChangingPrompter prompter([&] { WriteFile(csv, changed); });
        StatusRecorder status;
        Utilities::LoadTextFile(csv);
        // Exactly two boxes: the overwrite question and the error.
        ASSERT_EQ(prompter.boxes.size(), 2u);
        EXPECT_EQ(prompter.boxes.back().text, QStringLiteral("Error: 57. \nThe file changed while it was imported: ") + text);
        EXPECT_EQ(status.Last(), QStringLiteral("Import Failed."));
        EXPECT_EQ(ReadFile(mdb), QByteArray("old contents"));
        EXPECT_EQ(FolderEntries(csv).size(), 2);
    };
    // "abc" in x1's second data row, where the first reading typed x1 as 32-bit whole numbers.
    failsWith("x1,name,w\n1,a,0.5\nabc,b,1.25\n3,c,2\n",
              QStringLiteral("Row #2, Column #1 (x1) now holds \"abc\", where the column takes whole numbers of 32 bits."));
    failsWith("x1,name,w\n1,a,0.5\n2,b,   \n3,c,2\n",
              QStringLiteral("Row #2, Column #3 (w) now holds \"   \", where the column takes numbers of single precision."));
    // A byte that is no UTF-8 appears in the message as U+FFFD after "b".
    failsWith("x1,name,w\n1,a,0.5\n2,b\xff,1.25\n3,c,2\n",
              QStringLiteral("Row #2, Column #2 (name) now holds \"b\uFFFD\", where the column takes UTF-8 text."));
    failsWith("x1,name,w\n1,a,0.5\n2,b,1.25\n", QStringLiteral("it now holds 2 rows, where it held 3."));
    // The file is cut mid-row, so the second row has two values against three names.
    failsWith("x1,name,w\n1,a,0.5\n2,b", QStringLiteral("Row #2 now holds 2 values, where the file names 3 fields."));
    failsWith(rows + "4,d,1\n", QStringLiteral("it now holds more than the 3 rows it held."));
    // Rewritten in place, the same size and every value of its column's kind: the file's time
    // tells it (set apart from the first writing's, which may fall in the same millisecond).
    const QDateTime written = QFileInfo(csv).lastModified();
    // The new content has the same length and value kinds, so only the file time shows the change.
    // It is set five seconds past the time read above, because two writings can fall in the same
    // millisecond.
    const auto rewrite = [&](const QByteArray& changed) {
        WriteFile(csv, changed);
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(written.addSecs(5), QFileDevice::FileModificationTime));
    };
    {
        const QString mdb = MdbOf(csv);
        WriteFile(csv, rows);
        WriteFile(mdb, "old contents");
        ChangingPrompter prompter([&] { rewrite("x1,name,w\n1,a,0.5\n2,b,1.75\n3,c,2\n"); });
        Utilities::LoadTextFile(csv);
        ASSERT_EQ(prompter.boxes.size(), 2u);
        EXPECT_EQ(prompter.boxes.back().text, QStringLiteral("Error: 57. \nThe file changed while it was imported: "
                                                             "another program wrote it while its rows were read."));
        EXPECT_EQ(ReadFile(mdb), QByteArray("old contents"));
    }

    // A pattern file asks before it is read: the file is replaced when the typing has read
    // its last line (17 %), before the rows are read again.
    const QString raw = Source(QStringLiteral("changed.raw"), "[TAGS]\nx, y\n[PATTERNS]\n1, 2\n3, 4\n5, 6\n");
    const QString next = raw + QStringLiteral(".next");
    WriteFile(next, "[TAGS]\nx, y\n[PATTERNS]\n1, 2\n3, 4.5\n5, 6\n");
    FakePrompter fp;
    fp.ExpectBox(MsgResult::Ok);
    bool replaced = false;
    StatusRecorder status;
    // std::rename swaps the file in place at the first percent of 17 or more, the end of the
    // typing pass.
    ProgressListener listener([&](int percent) {
        if (percent >= 17 && !replaced)
            replaced = std::rename(QFile::encodeName(next).constData(), QFile::encodeName(raw).constData()) == 0;
    });
    Utilities::LoadRawFile(raw);
    EXPECT_TRUE(replaced);
    ASSERT_EQ(fp.Boxes().size(), 1u);
    EXPECT_EQ(fp.LastBox().text, QStringLiteral("Error: 57. \nThe file changed while it was imported: Row #2, Column #2 (y) "
                                                "now holds \" 4.5\", where the column takes whole numbers of 32 bits."));
    EXPECT_EQ(status.Last(), QStringLiteral("Import Failed."));
    // The replacement file was renamed over the source and no data file was written, so the folder
    // holds only the source.
    EXPECT_EQ(FolderEntries(raw), QStringList{QStringLiteral("changed.raw")});
}

// The name an import writes that is no file to replace (a pipe, a socket another program listens
// on, a loop of links) or a file made read-only: one box before any question, and it stays as it
// was. A link is written through to its file, one that points to nothing makes that file.
TEST(TextImport, TheOutputNameIsReplacedOnlyWhenItIsAFileThatMayChange)
{
    const QString csv = Source(QStringLiteral("out.csv"), "a,b\n1,2\n");
    const QString mdb = MdbOf(csv);
    const QString folder = QFileInfo(csv).absolutePath();
    // Yes is queued, but only one box must appear, so the refusal comes before the overwrite
    // question. No ".tmp" file may be left behind.
    const auto refused = [&](const QString& words) {
        FakePrompter fp;
        fp.ExpectBox(MsgResult::Yes);
        StatusRecorder status;
        Utilities::LoadTextFile(csv);
        ASSERT_EQ(fp.Boxes().size(), 1u);
        EXPECT_EQ(fp.LastBox().title, QStringLiteral("LoadTextFile"));
        EXPECT_TRUE(fp.LastBox().text.contains(words)) << fp.LastBox().text.toStdString();
        EXPECT_EQ(status.Last(), QStringLiteral("Import Failed."));
        EXPECT_EQ(FolderEntries(csv).filter(QStringLiteral(".tmp")), QStringList());
    };
    {
        const NamedPipe pipe(mdb);
        ASSERT_TRUE(pipe.Made());
        refused(QStringLiteral("Not a regular file (a named pipe)"));
        EXPECT_FALSE(pipe.Waited());
        // The pipe is left in place.
        EXPECT_TRUE(QFileInfo(mdb).exists());
    }
    {
        const ListeningSocket socket(mdb);
        ASSERT_TRUE(socket.Made());
        refused(QStringLiteral("Not a regular file (a socket)"));
        EXPECT_TRUE(QFileInfo(mdb).exists());
    }
    // A link that points to itself; resolving it fails with too many levels of links.
    ASSERT_TRUE(QFile::link(mdb, mdb));
    refused(QStringLiteral("Too many levels of symbolic links"));
    EXPECT_TRUE(QFileInfo(mdb).isSymLink());
    QFile::remove(mdb);

    const QString elsewhere = TestEnv::NewFolder(QStringLiteral("elsewhere")) + QStringLiteral("/kept.mdb");
    // A link whose target does not exist yet.
    ASSERT_TRUE(QFile::link(elsewhere, mdb));
    {
        FakePrompter fp;
        Utilities::LoadTextFile(csv);
        // Nothing exists at the target, so there is no overwrite question.
        EXPECT_TRUE(fp.Boxes().empty());
    }
    // The link itself stays, and its target gains the table.
    EXPECT_TRUE(QFileInfo(mdb).isSymLink());
    EXPECT_EQ(ReadTable(elsewhere, QStringLiteral("out")).rows.size(), 1);
    WriteFile(csv, "a,b\n1,2\n3,4\n");
    {
        FakePrompter fp;
        fp.ExpectBox(MsgResult::Yes);
        Utilities::LoadTextFile(csv);
        ASSERT_EQ(fp.Boxes().size(), 1u);
        // The overwrite question names the link's path, not its target.
        EXPECT_EQ(fp.LastBox().text, mdb + QStringLiteral(" Exists.  Overwrite?"));
    }
    EXPECT_TRUE(QFileInfo(mdb).isSymLink());
    EXPECT_EQ(ReadTable(elsewhere, QStringLiteral("out")).rows.size(), 2);

    const QByteArray before = ReadFile(elsewhere);
    // With every write bit cleared, the target cannot be changed.
    ASSERT_TRUE(QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    refused(QStringLiteral("Permission denied"));
    EXPECT_EQ(ReadFile(elsewhere), before);
    // The import does not restore write permission to the target.
    EXPECT_EQ(QFileInfo(elsewhere).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), 0);
    // Write permission is restored for the writer that follows.
    QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner);

    // A file another program is writing: in use, and both its file and its journal stay; the
    // writer's change lands in the file.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(elsewhere).constData(), &writer), SQLITE_OK);
    // An open transaction with a pending delete holds the write lock; in the default rollback mode
    // the engine keeps a -journal beside the file meanwhile.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN; DELETE FROM out", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        FakePrompter fp;
        fp.ExpectBox(MsgResult::Yes);
        fp.ExpectBox(MsgResult::Ok);
        Utilities::LoadTextFile(csv);
        ASSERT_EQ(fp.Boxes().size(), 2u);
        EXPECT_TRUE(fp.LastBox().text.contains(QStringLiteral("file already in use.  Another program is writing it")))
            << fp.LastBox().text.toStdString();
    }
    // The other program's journal is left as it was.
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("-journal")));
    ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    // The writer's delete committed on the file the import left alone, so no rows remain.
    EXPECT_EQ(ReadTable(elsewhere, QStringLiteral("out")).rows.size(), 0);
}

TEST(RawImport, AMissingFileGoesThroughTheGeneralFailure)
{
    FakePrompter fp;
    fp.ExpectBox(MsgResult::Ok);
    StatusRecorder status;
    // A path in an empty folder, so the file does not exist.
    Utilities::LoadRawFile(TestEnv::NewFolder(QStringLiteral("gone")) + QStringLiteral("/x.raw"));
    EXPECT_EQ(fp.LastBox().title, QStringLiteral("LoadRawFile"));
    // The general failure box puts an error number before the message text.
    EXPECT_TRUE(fp.LastBox().text.startsWith(QStringLiteral("Error: 53. \n")));
    EXPECT_EQ(status.Last(), QStringLiteral("Import Failed."));
}

TEST(TextImport, AFileNamedOnlyByItsExtensionIsRefused)
{
    FakePrompter fp;
    fp.ExpectBox(MsgResult::Ok);
    StatusRecorder status;
    // The name is only an extension, so there is no base name to build the output from.
    const QString path = Source(QStringLiteral(".csv"), "A,B\r\n1,2\r\n");
    Utilities::LoadTextFile(path);
    EXPECT_EQ(fp.LastBox().title, QStringLiteral("LoadTextFile"));
    EXPECT_TRUE(fp.LastBox().text.startsWith(QStringLiteral("Error: 52. \n")));
    EXPECT_EQ(status.Last(), QStringLiteral("Import Failed."));
    // Nothing is written beside the source.
    EXPECT_EQ(FolderEntries(path), QStringList{QStringLiteral(".csv")});
}

// --- Delimited text -------------------------------------------------------------------------

TEST(TextImport, TypesColumnsFromTheirValues)
{
    FakePrompter fp;
    StatusRecorder status;
    // The blank line and the blanks-only line are skipped, so three rows are read. age {31,40," 41
    // "} is long, with blanks trimmed. score {2.5,3,1e1} is single, with "1e1" read as 10. n
    // {1,2.0,3} is long, because "2.0" is whole and stored as 2.
    const QString csv = Source(QStringLiteral("people.csv"),
                               "name,age,score,n\nAnn,31,2.5,1\nBob,40,3,2.0\n\n  \nCy, 41 ,1e1,3\n");
    Utilities::LoadTextFile(csv);
    EXPECT_TRUE(fp.Boxes().empty());
    EXPECT_EQ(status.Last(),
              QStringLiteral("Import to ") + MdbOf(csv) + QStringLiteral(" successful."));
    const Imported t = ReadTable(MdbOf(csv), QStringLiteral("people"));
    // The text importer names its autonumber key "IndexCounter1", where the pattern importer uses
    // "Count".
    EXPECT_EQ(t.names, (QStringList{QStringLiteral("IndexCounter1"), QStringLiteral("name"),
                                    QStringLiteral("age"), QStringLiteral("score"),
                                    QStringLiteral("n")}));
    EXPECT_TRUE(t.autoNumber[0]);
    EXPECT_EQ(t.types[1], kdb::dbText);
    EXPECT_EQ(t.types[2], kdb::dbLong);
    EXPECT_EQ(t.types[3], kdb::dbSingle);
    EXPECT_EQ(t.types[4], kdb::dbLong);
    ASSERT_EQ(t.rows.size(), 3);
    EXPECT_EQ(t.values[1][4], kdb::Value(2));
    EXPECT_EQ(t.values[2][2], kdb::Value(41));
    EXPECT_EQ(t.values[2][3].toDouble(), 10.0);
    EXPECT_EQ(t.values[0][3].toDouble(), 2.5);
}

TEST(TextImport, RowsMustMatchTheHeader)
{
    {
        FakePrompter fp;
        fp.ExpectBox(MsgResult::Ok);
        StatusRecorder status;
        // The blank line is not counted, so "1,2,3" is data row #2.
        const QString csv = Source(QStringLiteral("bad.csv"), "a,b\n1,2\n\n1,2,3\n");
        Utilities::LoadTextFile(csv);
        EXPECT_EQ(fp.LastBox().text,
                  QStringLiteral("Number of fields Does Not match number of field names at row #2"));
        EXPECT_EQ(fp.LastBox().title, QStringLiteral("Bad Import Data"));
        EXPECT_EQ(fp.LastBox().icon, MsgIcon::Exclamation);
        // The mismatch is found before writing starts, so there is no status text.
        EXPECT_TRUE(status.messages.isEmpty());
        EXPECT_FALSE(QFile::exists(MdbOf(csv)));
    }
    {
        // A header ending in a comma has an empty third name, "#2".
        FakePrompter fp;
        // The empty third name is column index 2 and becomes "#2".
        const QString csv = Source(QStringLiteral("trail.csv"), "a,b,\n1,2,x\n");
        Utilities::LoadTextFile(csv);
        EXPECT_EQ(ReadTable(MdbOf(csv), QStringLiteral("trail")).names.last(), QStringLiteral("#2"));
        fp.ExpectBox(MsgResult::Ok);
        // Now the row has two values against the three names.
        WriteFile(csv, "a,b,\n1,2\n");
        Utilities::LoadTextFile(csv);
        EXPECT_EQ(fp.LastBox().title, QStringLiteral("Bad Import Data"));
    }
}

TEST(TextImport, BlankValuesAreMissing)
{
    FakePrompter fp;
    fp.ExpectBox(MsgResult::Ok);
    StatusRecorder status;
    // "  " counts as missing in a text file, while a blank in a pattern file is a text value.
    Utilities::LoadTextFile(Source(QStringLiteral("m.csv"), "a,b\n1,2\n3,  \n"));
    EXPECT_EQ(fp.LastBox().text, QStringLiteral("Missing value in Row #2, Column #2 .  Import stoped."));
    EXPECT_EQ(fp.LastBox().title, QStringLiteral("Bad Data"));
    EXPECT_EQ(fp.LastBox().icon, MsgIcon::Exclamation);
    EXPECT_TRUE(status.messages.isEmpty());
}

// What the box says is what is wrong: a file of names and no rows (or one long line) has no
// missing value, and a number too large names where it stands. Both importers.
TEST(Import, BoxesSayWhatIsWrongWithTheFile)
{
    FakePrompter fp;
    // Whatever boxes come are answered.
    fp.AllowAnyBox();
    StatusRecorder status;
    // Only the names line, so there are no rows.
    Utilities::LoadTextFile(Source(QStringLiteral("h.csv"), "a,b\n"));
    EXPECT_EQ(fp.LastBox().text,
              QStringLiteral("No data rows: the file holds only the line of field names.  Import stoped."));
    EXPECT_EQ(fp.LastBox().title, QStringLiteral("Bad Data"));
    Utilities::LoadRawFile(Source(QStringLiteral("h.raw"), "[TAGS]\na,b\n[PATTERNS]\n"));
    EXPECT_EQ(fp.LastBox().text, QStringLiteral("Invalid .raw file.\nNo data rows after [PATTERNS].  Import stoped."));
    // 1.777…e400 is beyond the range of a double.
    const QByteArray huge = "1." + QByteArray(400, '7') + "e400";
    Utilities::LoadTextFile(Source(QStringLiteral("n.csv"), "a,b\n1,2\n3," + huge + "\n"));
    EXPECT_EQ(fp.LastBox().text,
              QStringLiteral("Error: 6. \nOverflow: the number in Row #2, Column #2 is beyond what a number column holds."));
    // A loop of links is there but cannot be read: one box that says so.
    fp.Clear();
    const QString loop = QFileInfo(Source(QStringLiteral("other.csv"), "a\n1\n")).path() + QStringLiteral("/loop.csv");
    // The source file is removed so its name can become a link.
    QFile::remove(QFileInfo(loop).path() + QStringLiteral("/other.csv"));
    ASSERT_TRUE(QFile::link(QFileInfo(loop).path() + QStringLiteral("/other.csv"), loop));
    // loop.csv and other.csv now point at each other.
    ASSERT_TRUE(QFile::link(loop, QFileInfo(loop).path() + QStringLiteral("/other.csv")));
    Utilities::LoadTextFile(loop);
    ASSERT_EQ(fp.Boxes().size(), 1u);
    EXPECT_EQ(fp.LastBox().text,
              QStringLiteral("Error: 75. \nPath/File access error: ") + QString::fromLocal8Bit(std::strerror(ELOOP)));
    // Rows before [TAGS]: the one box that says so, not a second about the row.
    fp.Clear();
    // A row comes before any [TAGS] section.
    Utilities::LoadRawFile(Source(QStringLiteral("p.raw"), "[PATTERNS]\n1,2\n[TAGS]\na,b\n"));
    ASSERT_EQ(fp.Boxes().size(), 1u);
    EXPECT_EQ(fp.LastBox().text,
              QStringLiteral("Section [TAGS] NOT defined (properly) in .RAW file.  Must come before [PATTERNS]"));
}

TEST(TextImport, QuotesTabsAndLongNamesAreOrdinary)
{
    FakePrompter fp;
    const QString longName = QString(70, QLatin1Char('n'));
    const QString csv = Source(QStringLiteral("my data.old.csv"),
                               "\"q\",a.b!c,\tt\t," + longName.toUtf8() + "\n\"x\",1,2,3\n");
    Utilities::LoadTextFile(csv);
    EXPECT_TRUE(fp.Boxes().empty());
    const QString mdb = QFileInfo(csv).path() + QStringLiteral("/my data.old.mdb");
    // The text importer cleans the table name as well: the space and the dot of "my data.old"
    // become '_'.
    const Imported t = ReadTable(mdb, QStringLiteral("my_data_old"));
    EXPECT_EQ(t.names.mid(1), (QStringList{QStringLiteral("\"q\""), QStringLiteral("a_b_c"),
                                           QStringLiteral("_t_"), longName.left(64)}));
    EXPECT_EQ(t.rows[0][1], QStringLiteral("\"x\""));
}

TEST(TextImport, NamesThatCleanToTheSameNameFailAndKeepTheOldFile)
{
    // "a.b" and "a!b" both clean to "a_b".
    const QString csv = Source(QStringLiteral("same.csv"), "a.b,a!b\n1,2\n");
    const QString mdb = MdbOf(csv);
    WriteFile(mdb, "previous");
    FakePrompter fp;
    fp.ExpectBox(MsgResult::Yes);
    fp.ExpectBox(MsgResult::Ok);
    StatusRecorder status;
    Utilities::LoadTextFile(csv);
    ASSERT_EQ(fp.Boxes().size(), 2u);
    // The clash is found only after the overwrite question was answered Yes.
    EXPECT_EQ(fp.Boxes()[0].text, mdb + QStringLiteral(" Exists.  Overwrite?"));
    EXPECT_EQ(fp.LastBox().title, QStringLiteral("LoadTextFile"));
    EXPECT_EQ(status.Last(), QStringLiteral("Import Failed."));
    EXPECT_EQ(ReadFile(mdb), QByteArray("previous"));
    // The previous file is kept and no temporary file is left.
    EXPECT_EQ(FolderEntries(csv).size(), 2);
}

TEST(TextImport, AcceptsEveryLineEnd)
{
    for (const QByteArray& end : {QByteArray("\n"), QByteArray("\r\n"), QByteArray("\r")}) {
        FakePrompter fp;
        // A blank line in the middle and no line end after the last row; both are accepted.
        const QByteArray bytes = "a,b" + end + "1,x" + end + end + "2,y" + end + "3,z";
        const QString csv = Source(QStringLiteral("ends.csv"), bytes);
        Utilities::LoadTextFile(csv);
        ASSERT_TRUE(fp.Boxes().empty()) << fp.LastBox().text.toStdString();
        const Imported t = ReadTable(MdbOf(csv), QStringLiteral("ends"));
        // Three rows: the blank line is skipped and the unterminated last line is still read.
        ASSERT_EQ(t.rows.size(), 3);
        EXPECT_EQ(t.types[1], kdb::dbLong);
        EXPECT_EQ(t.rows[2][2], QStringLiteral("z"));
        EXPECT_EQ(t.rows[0][2], QStringLiteral("x"));
    }
}

TEST(TextImport, ReadsUtf8AndFallsBackToWindows1252)
{
    FakePrompter fp;
    // Windows-1252: é = E9, è = E8, € = 80.
    const QString ansi = Source(QStringLiteral("ansi.csv"), "caf\xe9,v\ncr\xe8me \x80,1\n");
    Utilities::LoadTextFile(ansi);
    const Imported a = ReadTable(MdbOf(ansi), QStringLiteral("ansi"));
    EXPECT_EQ(a.names[1], QStringLiteral("café"));
    EXPECT_EQ(a.rows[0][1], QStringLiteral("crème €"));

    const QString utf8 = Source(QStringLiteral("utf8.csv"),
                                "\xEF\xBB\xBF" "caf\xC3\xA9,v\ncr\xC3\xA8me \xE2\x82\xAC,1\n");
    Utilities::LoadTextFile(utf8);
    const Imported u = ReadTable(MdbOf(utf8), QStringLiteral("utf8"));
    EXPECT_EQ(u.names[1], QStringLiteral("café"));
    EXPECT_EQ(u.rows[0][1], QStringLiteral("crème €"));

    // UTF-8 but for one stray byte: not read as Windows-1252 (every "Ø" would become "Ã˜"),
    // one box names the line, and nothing is written.
    fp.Clear();
    fp.AllowAnyBox();
    const QString stray =
        Source(QStringLiteral("stray.csv"), "name,v\n\xC3\x98re,1\nS\xC3\xB8r,2\nb\xff,3\n\xC3\x98st,4\n");
    Utilities::LoadTextFile(stray);
    ASSERT_EQ(fp.Boxes().size(), 1u);
    EXPECT_EQ(fp.LastBox().text,
              QStringLiteral("The file is written in UTF-8, but line 4 holds bytes that are no UTF-8. "
                             "Mend that line, or save the file again as UTF-8, and import it again."));
    EXPECT_FALSE(QFile::exists(MdbOf(stray)));
    fp.Clear();

    // UTF-16 with its byte-order mark, either order: a text file as Windows editors save it
    // (CR LF), and a pattern file. The character beyond 16 bits stands across the end of the
    // first block read (2 + 2^20 bytes), its two halves in two reads.
    QString text = QStringLiteral("café,v\r\n");
    // Fills to 40 characters short of 2^19 code units with short rows.
    while (text.size() < (1 << 19) - 40)
        text += QStringLiteral("x,1\r\n");
    // 'y' padding brings the text to 2^19 - 1 units, so the first half of the following clef
    // character sits at unit 2^19 - 1. With the 2-byte mark, that half is the last unit of the
    // first 2 + 2^20 bytes, and the second half opens the next read.
    text += QString(int((1 << 19) - 1 - text.size()), QLatin1Char('y'));
    text += QStringLiteral("\U0001D11E €,2\r\ncrème,3\r\n");
    ASSERT_TRUE(text.at((1 << 19) - 1).isHighSurrogate());
    // Writes the matching byte-order mark, then each code unit low byte first or high byte first.
    const auto utf16 = [](const QString& t, bool little) {
        QByteArray bytes = little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (const QChar c : t) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            bytes.append(little ? lo : hi).append(little ? hi : lo);
        }
        return bytes;
    };
    const QString le = Source(QStringLiteral("utf16.csv"), utf16(text, true));
    Utilities::LoadTextFile(le);
    ASSERT_TRUE(fp.Boxes().empty()) << fp.LastBox().text.toStdString();
    const Imported w = ReadTable(MdbOf(le), QStringLiteral("utf16"));
    ASSERT_GE(w.rows.size(), 2);
    EXPECT_EQ(w.names[1], QStringLiteral("café"));
    EXPECT_EQ(w.types[2], kdb::dbLong);
    // The row holds the 'y' run, (2^19 - 1) minus the index of the first 'y', followed by the clef
    // and " €", whole across the two reads.
    EXPECT_EQ(w.rows[w.rows.size() - 2][1], QString(int((1 << 19) - 1 - text.indexOf(QLatin1Char('y'))), QLatin1Char('y'))
                                               + QStringLiteral("\U0001D11E €"));
    EXPECT_EQ(w.rows.last()[1], QStringLiteral("crème"));
    EXPECT_EQ(w.rows.last()[2], QStringLiteral("3"));

    const QString be = Source(QStringLiteral("utf16.raw"),
                              utf16(QStringLiteral("[TAGS]\r\nnamé,n\r\n[PATTERNS]\r\nœuvre,1\r\nx,2\r\n"), false));
    Utilities::LoadRawFile(be);
    ASSERT_TRUE(fp.Boxes().empty()) << fp.LastBox().text.toStdString();
    const Imported r = ReadTable(MdbOf(be), QStringLiteral("utf16"));
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.names[1], QStringLiteral("namé"));
    EXPECT_EQ(r.rows[0][1], QStringLiteral("œuvre"));
    EXPECT_EQ(r.rows[1][2], QStringLiteral("2"));
    EXPECT_TRUE(fp.Boxes().empty());

    // UTF-16 saved without its mark and UTF-32 with or without it, either byte order: read by
    // the zero bytes of the first character, every value kept.
    const QString wideText = QStringLiteral("namé,n\r\nœuvre \U0001D11E,1\r\nx,2\r\n");
    for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE, QStringConverter::Utf32LE,
                                QStringConverter::Utf32BE}) {
        for (const bool mark : {false, true}) {
            // Each encoding is written without and then with a byte-order mark.
            QStringEncoder encode(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
            const QString file = Source(QStringLiteral("wide.csv"), encode(wideText));
            Utilities::LoadTextFile(file);
            ASSERT_TRUE(fp.Boxes().empty()) << encode.name() << mark << fp.LastBox().text.toStdString();
            const Imported t = ReadTable(MdbOf(file), QStringLiteral("wide"));
            ASSERT_EQ(t.rows.size(), 2) << encode.name() << mark;
            EXPECT_EQ(t.names[1], QStringLiteral("namé"));
            EXPECT_EQ(t.types[2], kdb::dbLong);
            EXPECT_EQ(t.rows[0][1], QStringLiteral("œuvre \U0001D11E"));
            EXPECT_EQ(t.rows[1][2], QStringLiteral("2"));
        }
        // The pattern import reads its lines the same way.
        QStringEncoder encode(encoding);
        // The names line goes under [TAGS] and the remaining lines under [PATTERNS], all in the
        // same encoding.
        const QString raw = Source(QStringLiteral("wide.raw"), encode(QStringLiteral("[TAGS]\r\n") + wideText.section(u'\n', 0, 0)
                                                                      + QStringLiteral("\n[PATTERNS]\r\n")
                                                                      + wideText.section(u'\n', 1)));
        Utilities::LoadRawFile(raw);
        ASSERT_TRUE(fp.Boxes().empty()) << encode.name() << fp.LastBox().text.toStdString();
        const Imported r = ReadTable(MdbOf(raw), QStringLiteral("wide"));
        ASSERT_EQ(r.rows.size(), 2) << encode.name();
        EXPECT_EQ(r.rows[0][1], QStringLiteral("œuvre \U0001D11E"));
    }
    // What breaks its encoding's rules is refused, not imported with the character lost.
    fp.ExpectBox(MsgResult::Ok);
    StatusRecorder status;
    // 16 bytes: a UTF-32LE mark, "a", a newline, then a four-byte unit at byte 12 that the message
    // says is no UTF-32LE character.
    const QString broken = Source(QStringLiteral("broken.csv"), QByteArray("\xFF\xFE\0\0a\0\0\0\n\0\0\0\0\0\x11\0", 16));
    Utilities::LoadTextFile(broken);
    ASSERT_EQ(fp.Boxes().size(), 1u);
    EXPECT_EQ(fp.LastBox().text,
              QStringLiteral("Error: 57. \nThe file is not UTF-32LE text throughout: the bytes at byte 12 are no character of it."));
    EXPECT_EQ(status.Last(), QStringLiteral("Import Failed."));
    // The refusal comes before anything is written.
    EXPECT_FALSE(QFileInfo::exists(MdbOf(broken)));
}

// --- Names the database cannot take, and what killed imports leave -------------------------

TEST(Import, NamesTheDatabaseCannotTakeAreExplainedAndDamageNothing)
{
    {
        FakePrompter fp;
        fp.ExpectBox(MsgResult::Ok);
        StatusRecorder status;
        // The length 12 keeps "[TAGS]\r\nx, y" and stops before the terminator, so a NUL follows
        // "y" and then "z" continues the same name.
        const QString path = Source(QStringLiteral("nul.raw"), QByteArray("[TAGS]\r\nx, y", 12) + QByteArray(1, '\0')
                                                                + QByteArray("z\r\n[PATTERNS]\r\n1, 2\r\n"));
        Utilities::LoadRawFile(path);
        ASSERT_EQ(fp.Boxes().size(), 1u);
        EXPECT_EQ(fp.LastBox().title, QStringLiteral("LoadRawFile"));
        // Field numbers in this message count from 1, so " y…z" is field #2.
        EXPECT_EQ(fp.LastBox().text,
                  QStringLiteral("Error: 3125. \nThe name of field #2 holds a NUL character; a field name cannot contain one."));
        EXPECT_EQ(FolderEntries(path), QStringList{QStringLiteral("nul.raw")});
    }
    {
        FakePrompter fp;
        fp.ExpectBox(MsgResult::Ok);
        StatusRecorder status;
        QByteArray header, row;
        // 2345 columns, with a row that matches them, so only the column count can fail.
        for (int i = 1; i <= 2345; ++i) {
            header += (i > 1 ? "," : "") + QByteArray("c") + QByteArray::number(i);
            row += (i > 1 ? "," : "") + QByteArray::number(i);
        }
        const QString path = Source(QStringLiteral("wide.csv"), header + "\r\n" + row + "\r\n");
        Utilities::LoadTextFile(path);
        ASSERT_EQ(fp.Boxes().size(), 1u);
        EXPECT_EQ(fp.LastBox().title, QStringLiteral("LoadTextFile"));
        EXPECT_TRUE(fp.LastBox().text.startsWith(
            QStringLiteral("Error: 3190. \nToo many fields defined: the file has 2345 columns, a table holds at most")))
            << fp.LastBox().text.toStdString();
        EXPECT_EQ(FolderEntries(path), QStringList{QStringLiteral("wide.csv")});
    }
}

TEST(Import, TemporaryFilesOfEndedProcessesGoWhenTheNextImportWritesBesideThem)
{
    // A process that has ended: its id names no running process any more.
    QProcess gone;
    // Runs a program that ends at once, to get a process id no longer in use.
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted(5000));
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(5000));
    const QString path = Source(QStringLiteral("next.csv"), "a,b\r\n1,2\r\n");
    const QString folder = QFileInfo(path).path();
    // Temporary output names end in ".~<pid>-<n>.tmp", with the id of the process that made them.
    QString dead = folder + QStringLiteral("/old.mdb.~%1-3.tmp");
    // If the id was given to a new process already, its files cannot be told apart from a running
    // one's, so the test is skipped.
    if (deadPid == 0 || ::kill(pid_t(deadPid), 0) == 0)
        GTEST_SKIP() << "no ended process id at hand";
    dead = dead.arg(deadPid);
    // A file of this process, which is still running, so it must be kept.
    const QString mine = folder + QStringLiteral("/old.mdb.~%1-1.tmp").arg(QCoreApplication::applicationPid());
    const QString other = folder + QStringLiteral("/notes.tmp");
    // The dead process's journal sits beside its temporary file.
    for (const QString& f : {dead, dead + QStringLiteral("-journal"), mine, other})
        WriteFile(f, "x");

    FakePrompter fp;
    StatusRecorder status;
    Utilities::LoadTextFile(path);
    QStringList expected{QStringLiteral("next.csv"), QStringLiteral("next.mdb"), QFileInfo(mine).fileName(),
                         QStringLiteral("notes.tmp")};
    expected.sort();
    // The dead process's file and its journal are removed; this process's file and the unrelated
    // .tmp stay.
    EXPECT_EQ(FolderEntries(path), expected);   // a running process keeps its file; other files stay

    // The folder is recorded: a file a killed import leaves there goes at the next start, and
    // the folder is forgotten once nothing of it is left.
    WriteFile(dead, "x");
    // The folder was recorded by the import above, so its leftovers are found without another
    // import.
    DataImport::RemoveRecordedLeftovers();
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_TRUE(QFile::exists(mine));
    const QString record = AppPaths::ProgramFolder() + QStringLiteral("/.temporary-folders");
    // The record stays while this process's file is still in the folder.
    EXPECT_TRUE(QFile::exists(record));
    QFile::remove(mine);
    DataImport::RemoveRecordedLeftovers();
    // With nothing of the folder left, the record file itself is removed.
    EXPECT_FALSE(QFile::exists(record));
}

// --- Progress -------------------------------------------------------------------------------

// Both importers tell the status bar how far they have come while they read, write and save:
// 0 at the start, whole percents that only rise through the typing (to 17) and the writing (to
// 94), 100, and -1 at the end.
TEST(ImportProgress, TheStatusBarFollowsBothReadingsOfTheFile)
{
    QByteArray csv = "a,b,c\n";
    QByteArray raw = "[TAGS]\na,b,c\n[PATTERNS]\n";
    for (int i = 0; i < 4000; ++i) {
        // Each row is a whole number, a half step and text such as "x3", so typing sees all three
        // kinds.
        const QByteArray row = QByteArray::number(i) + ',' + QByteArray::number(i * 0.5) + ",x" +
                               QByteArray::number(i % 7) + '\n';
        csv += row;
        raw += row;
    }
    const auto check = [](std::vector<int> heard) {
        // A save that lasts (a slow disk, a busy machine) hears its percent again now and then.
        heard.erase(std::unique(heard.begin(), heard.end()), heard.end());
        ASSERT_GE(heard.size(), 90u);
        ExpectRisingToTheEnd(heard);
        // At least 12 distinct percents during the typing pass, which ends at 17.
        EXPECT_GE(std::count_if(heard.begin(), heard.end(), [](int p) { return p > 0 && p < 17; }), 12);
        // At least 60 distinct percents during the writing pass, which runs up to 94.
        EXPECT_GE(std::count_if(heard.begin(), heard.end(), [](int p) { return p > 18 && p < 94; }), 60);
    };
    FakePrompter fp;
    {
        StatusRecorder status;
        Utilities::LoadTextFile(Source(QStringLiteral("many.csv"), csv));
        check(status.progressValues);
    }
    {
        StatusRecorder status;
        Utilities::LoadRawFile(Source(QStringLiteral("many.raw"), raw));
        check(status.progressValues);
    }
    // Neither import raised a box.
    EXPECT_TRUE(fp.Boxes().empty());
}

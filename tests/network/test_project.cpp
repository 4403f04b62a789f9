// Project database, settings and lifecycle of both network kinds.
#include "core/apppaths.h"
#include "data/projectschema.h"
#include "network/projectstore.h"
#include "tests/network/netfixture.h"

#include <QDir>

namespace {
// The project file's link table.
const QString kLink = ProjectSchema::LinkTable();
} // namespace

using NetTest::ConfigValue;

namespace {
// Gives each test its own folder holding two source databases: "Data" with three rows and "Other"
// with one row in a separate file, other.mdb. prompts records the boxes the code shows and answers
// them from the results queued with ExpectBox. host counts the host's calls, such as hiding the
// splash and closing the project.
class Project : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestEnv::NewFolder("project");
        // Each row carries four values against the three declared columns: a leading number plus
        // X1, X2 and Y. That is why a loaded definition of "Data" counts four fields.
        source = NetTest::MakeSource(folder, "Data", "X1 REAL, X2 REAL, Y REAL",
                                     {{1, 1.0, 10.0, 5.0}, {2, 2.0, 20.0, 6.0}, {3, 3.0, 30.0, 7.0}});
        other = NetTest::MakeSource(folder, "Other", "A REAL, B TEXT", {{1, 4.0, "x"}}, "other.mdb");
    }
    // Lists the tables in a project file, so a test can check what Initialize created.
    QStringList Tables(const QString& project)
    {
        kdb::Database db = kdb::Database::Open(project, false, true);
        return db.TableNames();
    }
    FakePrompter prompts;
    RecordingHost host;
    QString folder, source, other;
};
} // namespace

// With an empty path, no project file is recorded and no .kvp file appears in the folder.
TEST_F(Project, InitializeWithoutPathDoesNothing)
{
    CBackProp bp;
    bp.Initialize("");
    EXPECT_EQ(bp.State().Project().Count(), 0);
    EXPECT_TRUE(QDir(folder).entryList({"*.kvp"}).isEmpty());
}

TEST_F(Project, NewProjectHoldsTheBaseTablesAndTheInitialSettings)
{
    const QString path = folder + "/new.kvp";
    CBackProp bp;
    // The step is set before Initialize because a new project stores it under 'Navigate'. That row
    // is the one counted on top of the expected list.
    bp.State().Workflow().step = 3;   // as the program's navigation gives it
    bp.Initialize(path);
    EXPECT_EQ(bp.State().ProjectFileName(), path);
    // A fresh project holds only the three base tables; the data link table comes later, with
    // Attach.
    EXPECT_EQ(Tables(path), QStringList({"FieldConfig", "Snapshots", "Config"}));
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"TrainHigh", "1000"}, {"TrainLow", "1"}, {"TestHigh", "1000"}, {"TestLow", "1"},
        {"JogMax", "25"}, {"InitMax", "1"}, {"LearnRate", "0.5"}, {"Momentum", "0.5"},
        {"CyclesCompleted", "0"}, {"ShuffleNum", "0"}, {"Type", "2"}, {"BestLogging", "True"},
        {"BestError", "-1"}, {"VerifyRate", "5"}, {"LayerJCount", "0"}, {"DatabaseFileName", ""},
        {"TableName", ""}, {"WorkingDir", ""}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(ConfigValue(path, key).toText(), value) << key;
    EXPECT_EQ(ConfigValue(path, "Navigate").toText(), "3");   // the project's workflow step
    // The 18 listed keys plus 'Navigate' give 19 rows.
    EXPECT_EQ(NetTest::ConfigRows(path), int64_t(expected.size()) + 1);
    {
        kdb::Database db = kdb::Database::Open(path, false, true);
        EXPECT_EQ(db.RecordCount(ProjectSchema::SnapshotsTable()), 0);
        EXPECT_EQ(db.RecordCount(ProjectSchema::FieldConfigTable()), 0);
    }
    // Saving a fresh project must update rows in place rather than append, so the count is still
    // 19.
    bp.SaveConfig();
    EXPECT_EQ(NetTest::ConfigRows(path), int64_t(expected.size()) + 1);
}

TEST_F(Project, SFamWritesItsOwnKeysOnly)
{
    const QString path = folder + "/new-sfam.kvp";
    CSFam sf;
    sf.State().Workflow().step = 3;
    sf.Initialize(path);
    // Type reads 1 here against 2 for back-propagation. The back-propagation keys below stay
    // absent, not empty, so each reads as null.
    EXPECT_EQ(ConfigValue(path, "Type").toText(), "1");
    EXPECT_EQ(ConfigValue(path, "Alpha").toText(), "0.001");
    EXPECT_EQ(ConfigValue(path, "Epsilon").toText(), "0.0001");
    EXPECT_EQ(ConfigValue(path, "VigBase").toText(), "0.5");
    EXPECT_EQ(ConfigValue(path, "Beta").toText(), "1");
    EXPECT_EQ(ConfigValue(path, "CurrentNodes").toText(), "0");
    EXPECT_EQ(ConfigValue(path, "BestTrainError").toText(), "-1");
    for (const char* key : {"BestLogging", "BestError", "VerifyRate", "JogMax", "LayerJCount"})
        EXPECT_TRUE(ConfigValue(path, key).isNull()) << key;
    EXPECT_EQ(NetTest::ConfigRows(path), 17);   // with 'Navigate'

}

TEST_F(Project, SettingsRoundTripThroughAFile)
{
    const QString path = folder + "/rt.kvp";
    // A directory name 400 characters long checks that a long value comes back whole from the
    // Config table.
    const QString longDir(400, QLatin1Char('w'));
    {
        CBackProp bp;
        bp.Initialize(path);
        bp.Attach(source, "Data");
        bp.State().SetTrainLow(2);
        bp.State().SetTrainHigh(3);
        bp.State().SetTestLow(1);
        bp.State().SetTestHigh(2);
        bp.State().SetWorkingDir(longDir);
        bp.SetLayerJCount(7);
        bp.SetJogMax(12);
        bp.SetInitMax(0.25f);
        bp.SetLearnRate(0.125f);
        bp.SetMomentum(0.9f);
        bp.State().SetShuffleNum(3);
        bp.SetVerifyRate(9);
        bp.SetBestLogging(false);
        bp.SaveConfig();
    }
    EXPECT_EQ(ConfigValue(path, "WorkingDir").toText(), longDir);
    EXPECT_EQ(ConfigValue(path, "DatabaseFileName").toText(), source);
    EXPECT_EQ(ConfigValue(path, "Momentum").toText(), "0.9");
    CBackProp bp;
    bp.Initialize(path);
    // Reopening a file that has every key raises no box.
    EXPECT_TRUE(prompts.Boxes().empty());
    EXPECT_EQ(bp.State().TrainLow(), 2);
    EXPECT_EQ(bp.State().TrainHigh(), 3);
    EXPECT_EQ(bp.State().TestHigh(), 2);
    EXPECT_EQ(bp.State().WorkingDir(), longDir);
    EXPECT_EQ(bp.LayerJCount(), 7);
    EXPECT_EQ(bp.JogMax(), 12);
    EXPECT_EQ(bp.InitMax(), 0.25f);
    EXPECT_EQ(bp.LearnRate(), 0.125f);
    EXPECT_EQ(bp.Momentum(), 0.9f);
    EXPECT_EQ(bp.State().ShuffleNum(), 3);
    EXPECT_EQ(bp.VerifyRate(), 9);
    EXPECT_FALSE(bp.BestLogging());
    EXPECT_EQ(bp.State().DatabaseFileName(), source);
    EXPECT_EQ(bp.State().TableName(), "Data");
    // The reopened project loads the link named by DatabaseFileName and TableName. It either
    // finishes its definition or has the four fields of "Data".
    EXPECT_TRUE(bp.State().DDO()->InitDone() || bp.State().DDO()->NumFields() == 4);
}

TEST_F(Project, MissingOrUnusableSettingsAreNamedAndKeepTheirDefaults)
{
    const QString path = folder + "/nojog.kvp";
    {
        CBackProp bp;
        bp.Initialize(path);
        bp.SetJogMax(3);
        bp.SaveConfig();
        kdb::Database db = kdb::Database::Open(path);
        // One key is deleted, and four others get a text, a negative value or a value past the
        // 32-bit range, so each kind of fault is hit on the next open.
        db.Execute("DELETE FROM Config WHERE Property = 'JogMax'");
        db.Execute("UPDATE Config SET sValue = 'abc' WHERE Property = 'VerifyRate'");
        db.Execute("UPDATE Config SET sValue = '-3' WHERE Property = 'LayerJCount'");
        db.Execute("UPDATE Config SET sValue = '-5' WHERE Property = 'TrainHigh'");
        db.Execute("UPDATE Config SET sValue = '99999999999' WHERE Property = 'TestHigh'");
    }
    // Two answers are queued: one for the missing-key box and one for the box that collects the
    // unusable values.
    prompts.ExpectBox(MsgResult::Ok);
    prompts.ExpectBox(MsgResult::Ok);
    CBackProp bp;
    bp.Initialize(path);
    ASSERT_EQ(prompts.Boxes().size(), 2u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Error\r\nBad property: JogMax");
    EXPECT_EQ(prompts.Boxes()[0].title, "CBackProp::GetProperty");
    EXPECT_EQ(prompts.Boxes()[0].icon, MsgIcon::Critical);
    // The settings that cannot be, in one box, in the order they are read.
    EXPECT_EQ(prompts.Boxes()[1].title, "CBackProp::OpenProject");
    // The order is TrainHigh, TestHigh, LayerJCount, VerifyRate, which differs from the order of
    // the updates above. TrainHigh and TestHigh are checked against 0 to 2147483647, and the other
    // two against 0 to 32767. A value out of range is an overflow; text that is no number is a
    // type mismatch.
    EXPECT_EQ(prompts.Boxes()[1].text,
              "Error: 6. \n"
              "Overflow: the project's setting TrainHigh reads \"-5\", not a whole number from 0 to 2147483647.\n"
              "Overflow: the project's setting TestHigh reads \"99999999999\", not a whole number from 0 to 2147483647.\n"
              "Overflow: the project's setting LayerJCount reads \"-3\", not a whole number from 0 to 32767.\n"
              "Type mismatch: the project's setting VerifyRate reads \"abc\", not a whole number from 0 to 32767.\n"
              "Each of these settings keeps the value of a new project.");
    // Every rejected or missing setting keeps the new-project value from the first test: 25, 5, 0,
    // 1000 and 1000.
    EXPECT_EQ(bp.JogMax(), 25);
    EXPECT_EQ(bp.VerifyRate(), 5);
    EXPECT_EQ(bp.LayerJCount(), 0);
    EXPECT_EQ(bp.CurrentNodes(), 0);
    EXPECT_EQ(bp.State().TrainHigh(), 1000);
    EXPECT_EQ(bp.State().TestHigh(), 1000);
    // The open hides the splash before its boxes are shown.
    EXPECT_GE(host.splashHidden, 1);

    // The SFAM kind stops at the first, and names it.
    const QString sfam = folder + "/nodes.kvp";
    {
        CSFam sf;
        sf.Initialize(sfam);
        sf.SaveConfig();
        kdb::Database db = kdb::Database::Open(sfam);
        // 40000 exceeds 32767, so CurrentNodes is rejected as an overflow on the next open.
        db.Execute("UPDATE Config SET sValue = '40000' WHERE Property = 'CurrentNodes'");
    }
    // Opened with its one box.
    const auto open = [&](CSFam& sf) {
        prompts.Clear();
        prompts.ExpectBox(MsgResult::Ok);
        sf.Initialize(sfam);
        EXPECT_EQ(prompts.Boxes().size(), 1u);
        EXPECT_EQ(prompts.LastBox().title, "CSFam::OpenProject");
        EXPECT_EQ(sf.CurrentNodes(), 0);
    };
    {
        CSFam sf;
        open(sf);
        EXPECT_EQ(prompts.LastBox().text,
                  "Error: 6. \nOverflow: the project's setting CurrentNodes reads \"40000\", not a whole number from 0 to 32767.");
    }

    // A negative node count is what a training call that failed once stored: the project opens
    // with no nodes, and reports it once for the program to tell, however often it is read.
    {
        kdb::Database db = kdb::Database::Open(sfam);
        // Unlike 40000, a negative count raises no box: it opens with zero nodes and a note in
        // OpenNotes.
        db.Execute("UPDATE Config SET sValue = '-2' WHERE Property = 'CurrentNodes'");
        // BestTrainError is read after CurrentNodes; finding 12.5 there shows the open carried on
        // past the note.
        db.Execute("UPDATE Config SET sValue = '12.5' WHERE Property = 'BestTrainError'");
    }
    CSFam sf;
    prompts.Clear();
    sf.Initialize(sfam);
    EXPECT_TRUE(prompts.Boxes().empty());
    EXPECT_EQ(sf.CurrentNodes(), 0);
    EXPECT_EQ(sf.OpenNotes(), QStringList("The project's setting CurrentNodes reads \"-2\", the answer of a "
                                          "training call that failed: the network is taken to have no nodes."));
    EXPECT_EQ(sf.BestTrainError(), 12.5f);   // the open went on
    // Reading the settings again must not add a second note; the list stays at one entry.
    sf.LoadConfig();
    EXPECT_EQ(sf.OpenNotes().size(), 1);
}

TEST_F(Project, MissingSFamSettingStopsTheOpen)
{
    const QString path = folder + "/noalpha.kvp";
    {
        CSFam sf;
        sf.Initialize(path);
        sf.Attach(source, "Data");
        sf.SetVigBase(0.75f);
        sf.SaveConfig();
        kdb::Database db = kdb::Database::Open(path);
        // Without Alpha, the SFam open stops. That is unlike back-propagation, where a missing key
        // only keeps its default.
        db.Execute("DELETE FROM Config WHERE Property = 'Alpha'");
    }
    prompts.ExpectBox(MsgResult::Ok);
    prompts.ExpectBox(MsgResult::Ok);
    CSFam sf;
    sf.Initialize(path);
    ASSERT_EQ(prompts.Boxes().size(), 2u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Error: bad property.  CSFamProject::GetProperty");
    EXPECT_EQ(prompts.Boxes()[0].title, "Error");
    EXPECT_EQ(prompts.Boxes()[1].title, "CSFam::OpenProject");
    // Either line ending is accepted after "Error: 13.".
    EXPECT_TRUE(prompts.Boxes()[1].text.startsWith("Error: 13. \r\n") || prompts.Boxes()[1].text.startsWith("Error: 13. \n"))
        << prompts.Boxes()[1].text.toStdString();
    // VigBase still holds the saved 0.75, while the data definition stays empty: the stopped open
    // never loaded the link.
    EXPECT_EQ(sf.VigBase(), 0.75f);
    EXPECT_EQ(sf.State().DDO()->NumFields(), 0);
}

TEST_F(Project, SaveConfigOfAVanishedFileShowsError53AndWritesNothing)
{
    const QString path = folder + "/gone.kvp";
    CBackProp bp;
    bp.Initialize(path);
    // The file is removed behind the object's back, so SaveConfig meets a path that no longer
    // exists.
    QFile::remove(path);
    prompts.ExpectBox(MsgResult::Ok);
    bp.SaveConfig();
    EXPECT_EQ(prompts.LastBox().title, "CBackProp::SaveConfig");
    EXPECT_TRUE(prompts.LastBox().text.contains("53")) << prompts.LastBox().text.toStdString();
    EXPECT_TRUE(prompts.LastBox().text.endsWith("File Does Not Exist"));
    // SaveConfig reports error 53 and does not recreate the file.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Project, AttachReplacesTheLinkAndAFailedAttachKeepsIt)
{
    const QString path = folder + "/attach.kvp";
    CBackProp bp;
    bp.Initialize(path);
    bp.Attach(source, "Data");
    // A second Attach replaces the first link rather than adding one. Exactly one link table
    // remains, and it points at other.mdb.
    bp.Attach(other, "Other");
    {
        kdb::Database db = kdb::Database::Open(path, false, true);
        const auto link = db.LinkInfo(kLink);
        ASSERT_TRUE(link);
        EXPECT_EQ(link->connect, ";DATABASE=" + other);
        EXPECT_EQ(link->sourceTable, "Other");
        EXPECT_EQ(db.TableNames().count(kLink), 1);
    }
    prompts.ExpectBox(MsgResult::Ok);
    // Attaching to a table the file lacks shows a box. The earlier link to "Other" stays usable,
    // and its one row still reads "x".
    bp.Attach(source, "NoSuchTable");
    EXPECT_EQ(prompts.LastBox().title, "CBackProp::Attach");
    kdb::Database db = kdb::Database::Open(path, false, true);
    const auto link = db.LinkInfo(kLink);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->sourceTable, "Other");
    EXPECT_EQ(db.Scalar("SELECT B FROM " + kLink).toText(), "x");
}

TEST_F(Project, AttachWithoutProjectFileDoesNothing)
{
    CSFam sf;
    // With no project file, Attach changes nothing and the definition keeps no fields.
    sf.Attach(source, "Data");
    EXPECT_EQ(sf.State().DDO()->NumFields(), 0);
}

TEST_F(Project, GetAndPutPropertyOfOneRow)
{
    const QString path = folder + "/props.kvp";
    TestBackProp bp;
    bp.Initialize(path);
    kdb::Database db = kdb::Database::Open(path);
    ProjectStore store(db);
    // An absent key reads as nullopt rather than as an empty string.
    EXPECT_EQ(store.Property("Nothing"), std::nullopt);
    store.WriteProperty("Nothing", "1");
    // Writing a key twice keeps one row holding the last value.
    store.WriteProperty("Nothing", "2");
    EXPECT_EQ(store.Property("Nothing"), "2");
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM Config WHERE Property='Nothing'").toInt(), 1);
    kdb::Database none;
    // A default-constructed database and an empty key both read as nullopt, and neither of them
    // shows a box.
    EXPECT_EQ(ProjectStore(none).Property("Nothing"), std::nullopt);
    EXPECT_EQ(store.Property(""), std::nullopt);
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(Project, MovedDataFileIsFoundInTheProgramDataFolderAndRelinked)
{
    const QString path = folder + "/moved.kvp";
    const QString away = NetTest::MakeSource(folder, "Data", "X1 REAL, X2 REAL, Y REAL",
                                             {{1, 1.0, 10.0, 5.0}, {2, 2.0, 20.0, 6.0}}, "moving.mdb");
    {
        CBackProp bp;
        bp.Initialize(path);
        bp.Attach(away, "Data");
        // The project is configured before it is saved, so the reopen below has a definition to
        // load through the moved link.
        NetTest::Configure(bp, {{"X1", roleInput, 0, 4}, {"Y", roleBPPredict, 0, 10}});
        bp.SaveConfig();
    }
    const QString dataFolder = AppPaths::ProgramFolder() + "/data";
    QDir().mkpath(dataFolder);
    const QString moved = dataFolder + "/moving.mdb";
    // A leftover file from an earlier run is removed first, because QFile::rename fails when the
    // target exists.
    QFile::remove(moved);
    ASSERT_TRUE(QFile::rename(away, moved));

    CBackProp bp;
    // The open finds moving.mdb by its file name in the program's data folder. It rewrites
    // DatabaseFileName and the link to the new path, with no box.
    bp.Initialize(path);
    EXPECT_TRUE(prompts.Boxes().empty());
    EXPECT_EQ(ConfigValue(path, "DatabaseFileName").toText(), moved);
    kdb::Database db = kdb::Database::Open(path, false, true);
    EXPECT_EQ(db.LinkInfo(kLink)->connect, ";DATABASE=" + moved);
    EXPECT_EQ(db.RecordCount(kLink), 2);
    EXPECT_EQ(bp.State().DatabaseFileName(), moved);
    EXPECT_TRUE(bp.State().DDO()->InitDone());
    // The program's data folder lies outside the test folder, so the moved file is removed by
    // hand.
    QFile::remove(moved);
}

TEST_F(Project, DataFileNowhereToBeFoundClosesTheProject)
{
    const QString path = folder + "/lost.kvp";
    const QString lost = NetTest::MakeSource(folder, "Data", "X1 REAL", {{1, 1.0}}, "lost-data.mdb");
    {
        CSFam sf;
        sf.Initialize(path);
        sf.Attach(lost, "Data");
        sf.SaveConfig();
    }
    // The data file is gone from its saved path, and the program's data folder holds no copy of
    // it.
    QFile::remove(lost);
    prompts.ExpectBox(MsgResult::Ok);
    CSFam sf;
    sf.Initialize(path);
    EXPECT_EQ(prompts.LastBox().title, "Project Open Error");
    EXPECT_EQ(prompts.LastBox().icon, MsgIcon::Exclamation);
    // The box names the last place searched: the program's data folder joined with the saved
    // file's name.
    EXPECT_EQ(prompts.LastBox().text,
              "Cannot Locate Database File: \r\n" + AppPaths::ProgramFolder() + "/data/lost-data.mdb");
    // The host is asked to close the project once.
    EXPECT_EQ(host.closed, 1);
    EXPECT_GE(host.splashHidden, 1);
}

TEST_F(Project, UnconfiguredProjectOpensWithoutDefinition)
{
    const QString path = folder + "/empty.kvp";
    {
        CBackProp bp;
        // The project is created but never attached or configured.
        bp.Initialize(path);
    }
    CBackProp bp;
    bp.Initialize(path);
    EXPECT_TRUE(prompts.Boxes().empty());
    // Reopening such a project is no error: it shows no box, and the project opens with no fields
    // and is not ready.
    EXPECT_EQ(bp.State().DDO()->NumFields(), 0);
    EXPECT_FALSE(bp.State().NetReady());
}

TEST_F(Project, RangesClearWhatDependsOnThem)
{
    const QString path = folder + "/ranges.kvp";
    TestBackProp bp;
    bp.Initialize(path);
    bp.Attach(source, "Data");
    NetTest::Configure(bp, {{"X1", roleInput, 0, 4}, {"Y", roleBPPredict, 0, 10}});
    bp.State().SetTrainHigh(3);
    bp.State().SetTestHigh(3);
    // Both arrays are built from rows 1 to 3 of the three-row source.
    ASSERT_TRUE(bp.BuildArrays(0));
    ASSERT_TRUE(bp.BuildArrays(1));
    // Changing a test bound leaves the network ready and the training arrays built.
    bp.State().SetTestLow(2);
    EXPECT_TRUE(bp.State().NetReady());
    EXPECT_TRUE(bp.State().TrainBuilt());
    // Setting a training bound, even to its current value, clears readiness and both built arrays.
    bp.State().SetTrainLow(bp.State().TrainLow());
    EXPECT_FALSE(bp.State().NetReady() || bp.State().TrainBuilt() || bp.State().TestBuilt());
}

TEST_F(Project, ProjectFileNameReplacesTheFirstFile)
{
    CSFam sf;
    sf.State().SetProjectFileName(folder + "/a.kvp");
    // An empty name is ignored, so the first file stays.
    sf.State().SetProjectFileName("");
    EXPECT_EQ(sf.State().ProjectFileName(), folder + "/a.kvp");
    sf.State().SetProjectFileName(folder + "/b.kvp");
    EXPECT_EQ(sf.State().ProjectFileName(), folder + "/b.kvp");
    // A second name replaces the first rather than adding a file, so the project list keeps one
    // entry.
    EXPECT_EQ(sf.State().Project().Count(), 1);
}

TEST_F(Project, OdbcSourceIsLinkedByItsConnectStringAndNeverSearched)
{
    const QString path = folder + "/odbc.kvp";
    // A connect string well past 255 characters: the driver ignores the unknown attribute.
    const QString connect = "ODBC;DRIVER=SQLite3;Database=" + source + ";NoCreat=1;Padding=" + QString(300, 'p') + ";";
    {
        CBackProp bp;
        bp.Initialize(path);
        bp.Attach(connect, "Data");
        ASSERT_TRUE(prompts.Boxes().empty()) << prompts.LastBox().text.toStdString();
        NetTest::Configure(bp, {{"X1", roleInput, 0, 4}, {"Y", roleBPPredict, 0, 10}});
        bp.SaveConfig();
    }
    EXPECT_EQ(ConfigValue(path, "DatabaseFileName").toText(), connect);
    {
        kdb::Database db = kdb::Database::Open(path, false, true);
        EXPECT_EQ(db.LinkInfo(kLink)->connect, connect);
    }
    CBackProp bp;
    // On reopen, an ODBC source is not searched for as a file: no box is shown and the host is not
    // closed.
    bp.Initialize(path);
    EXPECT_TRUE(prompts.Boxes().empty()) << prompts.LastBox().text.toStdString();
    EXPECT_EQ(bp.State().DatabaseFileName(), connect);
    EXPECT_EQ(host.closed, 0);

    CBackProp lower;
    lower.Initialize(folder + "/lower.kvp");
    prompts.ExpectBox(MsgResult::Ok);
    // Only the capital prefix marks a connect string. "odbc;" is taken as a file name, and that
    // Attach fails with a box.
    lower.Attach("odbc;DRIVER=SQLite3;Database=" + source, "Data");   // small letters: a file name
    EXPECT_EQ(prompts.LastBox().title, "CBackProp::Attach");
}

TEST_F(Project, AFailedRelinkKeepsTheOldLinkAndName)
{
    const QString path = folder + "/relink.kvp";
    const QString away = NetTest::MakeSource(folder, "Data", "X1 REAL, Y REAL", {{1, 1.0, 5.0}}, "wander.mdb");
    {
        CBackProp bp;
        bp.Initialize(path);
        bp.Attach(away, "Data");
        bp.SaveConfig();
    }
    // The program's data folder holds a file of that name, but without the table.
    const QString dataFolder = AppPaths::ProgramFolder() + "/data";
    QDir().mkpath(dataFolder);
    // The program's data folder gets a file named wander.mdb that holds only the table
    // "Elsewhere".
    const QString impostor = NetTest::MakeSource(dataFolder, "Elsewhere", "Z REAL", {}, "wander.mdb");
    QFile::remove(away);

    // The file found there has no such table: the box names it and the project is closed.
    prompts.ExpectBox(MsgResult::Ok);
    CBackProp bp;
    bp.Initialize(path);
    // The relink fails on the missing table, so the saved name and link still point at the old
    // path.
    EXPECT_TRUE(prompts.LastBox().text.startsWith("Cannot Locate Table: \r\nData")) << prompts.LastBox().text.toStdString();
    EXPECT_EQ(ConfigValue(path, "DatabaseFileName").toText(), away);
    kdb::Database db = kdb::Database::Open(path, false, true);
    EXPECT_EQ(db.LinkInfo(kLink)->connect, ";DATABASE=" + away);
    db.Close();
    QFile::remove(impostor);
}

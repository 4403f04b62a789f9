/*
 * Checks how CProcess keeps its four workflow flags as one number in the Config row whose Property
 * is Process, written through NetTest::StoreFlags and read back by Load. Each test gets a fresh
 * project that holds only the Config table. Store and ProcessRows reach that row directly, so a
 * test can plant any value and count the rows. The last test covers WorkflowChange putting a
 * project's workflow state back.
 */
#include "network/workflowflags.h"
#include "data/projectschema.h"
#include "tests/network/netfixture.h"

namespace {
class Process : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestEnv::NewFolder("process");
        project = folder + "/p.kvp";
        kdb::Database db = kdb::Database::Create(project);
        db.ExecuteJet(ProjectSchema::BaseTableStatement(ProjectSchema::ConfigTable()));
    }
    // The upsert is keyed on Property='Process', so it replaces the row's value instead of adding
    // a second row; a default kdb::Value plants a null value.
    void Store(const kdb::Value& v)
    {
        kdb::Database db = kdb::Database::Open(project);
        db.Upsert("Config", {{"Property", "Process"}, {"sValue", v}}, "Property", "Process");
    }
    int64_t ProcessRows()
    {
        kdb::Database db = kdb::Database::Open(project, false, true);
        return db.Scalar("SELECT COUNT(*) FROM Config WHERE Property='Process'").toInt();
    }
    void SetAll(bool c, bool s, bool tr, bool te)
    {
        p.SetIsConfigured(c);
        p.SetIsSplit(s);
        p.SetIsTrained(tr);
        p.SetIsTested(te);
    }
    FakePrompter prompts;
    QString folder, project;
    CProcess p;
};
} // namespace

TEST_F(Process, WriteAddsTheRowOnceThenEditsIt)
{
    // The bits are configured 1, split 2, trained 4 and tested 8, so configured plus split gives 3
    // and adding trained gives 7.
    SetAll(true, true, false, false);
    NetTest::StoreFlags(project, p);
    EXPECT_EQ(NetTest::ConfigValue(project, "Process").toText(), "3");
    p.SetIsTrained(true);
    NetTest::StoreFlags(project, p);
    EXPECT_EQ(NetTest::ConfigValue(project, "Process").toText(), "7");
    // Writing a second time must edit the one row, not add another.
    EXPECT_EQ(ProcessRows(), 1);
    SetAll(false, false, false, true);
    NetTest::StoreFlags(project, p);
    EXPECT_EQ(NetTest::ConfigValue(project, "Process").toText(), "8");
    SetAll(false, false, false, false);
    NetTest::StoreFlags(project, p);
    EXPECT_EQ(NetTest::ConfigValue(project, "Process").toText(), "0");
}

TEST_F(Process, LoadSetsTheFlagsOfTheBitsOnly)
{
    Store("7");
    p.Load(project);
    EXPECT_TRUE(p.IsConfigured() && p.IsSplit() && p.IsTrained());
    EXPECT_FALSE(p.IsTested());
    Store("8");
    p.Load(project);
    EXPECT_TRUE(p.IsTested());
    EXPECT_FALSE(p.IsConfigured() || p.IsSplit() || p.IsTrained());
    // Bits above the four flags are dropped: 16 loads as 0 and 255 loads as 15.
    Store("16");
    p.Load(project);
    EXPECT_EQ(p.Byte(), 0);
    Store("255");
    p.Load(project);
    EXPECT_EQ(p.Byte(), 15);
}

TEST_F(Process, MissingRowNullValueAndMissingFileClearWithoutMessage)
{
    // Each Load starts with all four flags set, so a Byte of 0 shows that Load cleared them for a
    // missing row, a null value and an absent file alike.
    SetAll(true, true, true, true);
    p.Load(project);
    EXPECT_EQ(p.Byte(), 0);
    Store(kdb::Value());
    SetAll(true, true, true, true);
    p.Load(project);
    EXPECT_EQ(p.Byte(), 0);
    SetAll(true, true, true, true);
    p.Load(folder + "/none.kvp");
    EXPECT_EQ(p.Byte(), 0);
    // A project whose file is gone stores nothing as it closes, and makes no file.
    CBackProp net;
    net.State().SetProjectFileName(folder + "/none.kvp");
    net.State().Workflow().flagsOwn = true;
    net.State().Workflow().flags.SetIsConfigured(true);
    net.Close();
    EXPECT_FALSE(QFile::exists(folder + "/none.kvp"));
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(Process, UnconvertibleValuesShowTheBoxAndLeaveAllClear)
{
    // Neither 300 nor abc loads as flags; each raises a critical box titled CProcess::Load and
    // leaves every flag clear.
    for (const char* bad : {"300", "abc"}) {
        Store(bad);
        SetAll(true, true, true, true);
        // The answer is queued before Load because the box appears during it.
        prompts.ExpectBox(MsgResult::Ok);
        p.Load(project);
        EXPECT_EQ(p.Byte(), 0) << bad;
        EXPECT_EQ(prompts.LastBox().title, "CProcess::Load");
        EXPECT_EQ(prompts.LastBox().icon, MsgIcon::Critical);
        EXPECT_TRUE(prompts.LastBox().text.startsWith("Error: ")) << prompts.LastBox().text.toStdString();
    }
}

// A step that ends unsaved puts back its own project's step, flags and ranges, and nothing of
// another project open beside it; a committed one keeps them.
TEST_F(Process, AnUnsavedStepComesBackInItsOwnProjectOnly)
{
    CBackProp a;
    CSFam b;
    a.State().Workflow().step = 2;
    a.State().Workflow().flags.SetIsConfigured(true);
    {
        // No Commit here, so leaving the scope puts a back to step 2, only the configured flag and
        // TrainHigh 1000, while b keeps step 4 and its tested flag.
        CNetworkProject::WorkflowChange change(a, true);
        a.State().Workflow().step = 3;
        a.State().Workflow().flags.SetIsSplit(true);
        a.State().SetTrainHigh(40);
        b.State().Workflow().step = 4;
        b.State().Workflow().flags.SetIsTested(true);
    }
    EXPECT_EQ(a.State().Workflow().step, 2);
    EXPECT_EQ(a.State().Workflow().flags.Byte(), CProcess::kConfigured);
    EXPECT_EQ(a.State().TrainHigh(), 1000);
    EXPECT_EQ(b.State().Workflow().step, 4);
    EXPECT_TRUE(b.State().Workflow().flags.IsTested());
    {
        // Calling Commit before the scope ends keeps the split flag set inside it.
        CNetworkProject::WorkflowChange change(a);
        a.State().Workflow().flags.SetIsSplit(true);
        change.Commit();
    }
    EXPECT_TRUE(a.State().Workflow().flags.IsSplit());
}

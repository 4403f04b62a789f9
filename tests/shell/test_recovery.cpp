// Projects whose writer was killed inside Test or SaveConfig keep a hot journal beside them:
// File Open finishes what was left and opens them; where the file cannot be written, one box
// says why. The kill lands where the child is writing, whatever the machine.
#include "data/importwriter.h"
#include "kdb/backup.h"
#include "network/workflowflags.h"
#include "shell/modmenu.h"
#include "shell/networkopener.h"
#include "tests/network/netfixture.h"
#include "tests/shell/installedopener.h"
#include "tests/shell/test_shell_support.h"
#include "tests/support/hotjournal.h"
#include "tests/support/unwritable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

const char* const kKindVar = "KORVAN_KILLED_KIND";
const char* const kOpVar = "KORVAN_KILLED_OP";
const char* const kDirVar = "KORVAN_KILLED_DIR";
constexpr int kRows = 3000;

QString project(const QString& folder) { return folder + "/p.kvp"; }

std::unique_ptr<CNetworkProject> newNetwork(int kind)
{
    if (kind == ntBackProp)
        return std::make_unique<CBackProp>();
    return std::make_unique<CSFam>();
}

// A configured project of the kind, trained and tested once, over kRows rows.
void prepare(const QString& folder, int kind)
{
    std::vector<QList<kdb::Value>> rows;
    for (int i = 1; i <= kRows; ++i)
        rows.push_back({i, double(i % 10), double((i * 7) % 13), double(i % 5), QString(i % 3 ? "a" : "b")});
    const QString source = NetTest::MakeSource(folder, "Data", "X1 REAL, X2 REAL, Y REAL, C TEXT", rows);
    std::unique_ptr<CNetworkProject> net = newNetwork(kind);
    net->Initialize(project(folder));
    net->Attach(source, "Data");
    if (kind == ntBackProp)
        NetTest::Configure(*net, {{"X1", roleInput, 0, 10}, {"X2", roleInput, 0, 13}, {"Y", roleBPPredict, 0, 5}});
    else
        NetTest::Configure(*net, {{"X1", roleInput, 0, 10}, {"X2", roleInput, 0, 13}, {"C", roleSFamPredict}});
    net->State().SetTrainHigh(kRows);
    net->State().SetTestHigh(kRows);
    if (auto* sf = dynamic_cast<CSFam*>(net.get()))
        sf->BuildClassList();
    net->SaveConfig();
    net->Train();
    net->Verify();
    ASSERT_TRUE(net->State().NetReady());
    net->Revert();       // as Finish does: the best network, saved, then tested
    net->SaveConfig();
    ASSERT_EQ(net->Test(), TestOutcome::Done);
    CProcess flags;
    flags.SetIsConfigured(true);
    flags.SetIsSplit(true);
    NetTest::StoreFlags(project(folder), flags);
}

// The child that repeats `op` ("test" or "save") on the project of the kind in `folder`.
pid_t startWriter(const QString& folder, int kind, const QString& op)
{
    QFile::remove(folder + "/started");
    return KillPoint::RunSelf("DISABLED_KilledWriterChild.Run",
                              {QString("%1=%2").arg(kKindVar).arg(kind), QString("%1=%2").arg(kOpVar, op),
                               QString("%1=%2").arg(kDirVar, folder)});
}

class KilledWriters : public ShellTest {
protected:
    void TearDown() override
    {
        modMenu::FileClose();
        ShellTest::TearDown();
    }
    // The child repeats `op` on the project until it is killed inside one of its writes.
    static void killInside(const QString& folder, int kind, const QString& op)
    {
        const QString started = folder + "/started";
        const pid_t child = startWriter(folder, kind, op);
        const QString journal = project(folder) + "-journal";
        ASSERT_TRUE(KillPoint::KillWhen(child, [&] {
            return QFileInfo::exists(started) && KillPoint::IsLiveJournal(journal);
        })) << op.toStdString();
    }
    InstalledOpener opener;
};

} // namespace

TEST(DISABLED_KilledWriterChild, Run)
{
    FakePrompter prompts;
    prompts.AllowAnyBox();
    RecordingHost host;
    const int kind = qEnvironmentVariableIntValue(kKindVar);
    const QString op = qEnvironmentVariable(kOpVar);
    const QString folder = qEnvironmentVariable(kDirVar);
    std::unique_ptr<CNetworkProject> net = newNetwork(kind);
    net->Initialize(project(folder));
    QFile(folder + "/started").open(QIODevice::WriteOnly);
    for (bool v = true;; v = !v) {
        net->State().SetTestHigh(v ? kRows - 10 : kRows);
        if (op == "save")
            net->SaveConfig();
        else
            net->Test();
    }
}

TEST_F(KilledWriters, ProjectsKilledInsideTestOrSaveConfigOpenThroughFileOpen)
{
    for (const int kind : {ntBackProp, ntSFam}) {
        const QString folder = TestEnv::NewFolder("killed");
        prepare(folder, kind);
        const QString path = project(folder);
        for (const QString op : {"test", "save"}) {
            killInside(folder, kind, op);
            ASSERT_TRUE(KillPoint::IsLiveJournal(path + "-journal"));
            // The program's next start opens it before anything else touches it.
            modMenu::FileOpen(path);
            ASSERT_TRUE(prompts.Boxes().empty()) << op.toStdString() << ": " << prompts.LastBox().text.toStdString();
            ASSERT_EQ(CurrentKind(), kind) << op.toStdString();
            EXPECT_TRUE(CurrentNetwork()->State().NetReady());
            EXPECT_FALSE(QFileInfo::exists(path + "-journal"));
            modMenu::FileClose();
            kdb::Database db = kdb::Database::Open(path, false, true);
            EXPECT_EQ(db.Scalar("PRAGMA integrity_check").toText(), "ok");
            const int64_t high = db.Scalar("SELECT sValue FROM Config WHERE Property = 'TestHigh'").toInt();
            EXPECT_TRUE(high == kRows || high == kRows - 10);
        }
        if (kind != ntSFam)
            continue;
        // Where the file cannot be written the journal cannot be played back: one box says so,
        // and the project is left as it is, to its last byte, until its folder can be written
        // again. Its writer was killed inside a change that had grown the file.
        KillPoint::LeaveHotJournal(path);
        const auto bytes = [](const QString& file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray before = bytes(path);
        {
            Unwritable guard(folder);
            ASSERT_TRUE(guard.Done());
            prompts.ExpectBox(MsgResult::Ok);
            modMenu::FileOpen(path);
            ASSERT_EQ(prompts.Boxes().size(), 1u);
            EXPECT_EQ(prompts.LastBox().title, "Open Project");
            EXPECT_TRUE(prompts.LastBox().text.contains("cannot be written")) << prompts.LastBox().text.toStdString();
            EXPECT_TRUE(prompts.LastBox().text.contains("p.kvp-journal"));
            EXPECT_EQ(CurrentKind(), ntNone);
            EXPECT_TRUE(KillPoint::IsLiveJournal(path + "-journal"));
            EXPECT_TRUE(bytes(path) == before);
        }
        modMenu::FileOpen(path);
        EXPECT_EQ(CurrentKind(), ntSFam);
        EXPECT_EQ(prompts.Boxes().size(), 1u);
    }
}

// Not a test: the figures of kills at random moments, for a run by hand
// (--gtest_also_run_disabled_tests, KORVAN_KILL_TRIALS kills of each kind of work).
TEST_F(KilledWriters, DISABLED_RandomMomentFigures)
{
    const int trials = std::max(1, qEnvironmentVariableIntValue("KORVAN_KILL_TRIALS"));
    int kills = 0, inside = 0, opened = 0, hidden = 0;
    for (const int kind : {ntBackProp, ntSFam}) {
        const QString folder = TestEnv::NewFolder("figures");
        prepare(folder, kind);
        const QString path = project(folder);
        for (const QString op : {"test", "save", "snapshot", "revert"}) {
            for (int trial = 0; trial < trials; ++trial) {
                const bool copy = op == "snapshot" || op == "revert";
                const QString from = op == "revert" ? folder + "/p.snap" : path;
                const QString to = op == "revert" ? path : folder + "/p.snap";
                if (copy && !QFileInfo::exists(folder + "/p.snap"))
                    kdb::CopyDatabaseFile(path, folder + "/p.snap");
                const pid_t child = copy ? KillPoint::Repeat([&] { kdb::CopyDatabaseFile(from, to); })
                                         : startWriter(folder, kind, op);
                if (!copy)
                    while (!QFileInfo::exists(folder + "/started"))
                        ::usleep(1000);
                ::usleep(useconds_t(std::rand() % 100000));
                KillPoint::KillWhen(child, [] { return true; });
                ++kills;
                const QStringList parts = QDir(folder).entryList({".*part*"}, QDir::Files | QDir::Hidden);
                inside += copy ? !parts.isEmpty() : KillPoint::IsLiveJournal(path + "-journal");
                prompts.AllowAnyBox();
                const size_t boxes = prompts.Boxes().size();
                modMenu::FileOpen(path);
                opened += CurrentKind() == kind && prompts.Boxes().size() == boxes;
                modMenu::FileClose();
                DataImport::RemoveLeftoverTemps(folder);
                hidden += QDir(folder).entryList({".*"}, QDir::Files | QDir::Hidden).size();
            }
        }
    }
    std::printf("kills %d, inside an operation %d, projects that opened at the next start %d, hidden files "
                "left after the sweep %d\n", kills, inside, opened, hidden);
}

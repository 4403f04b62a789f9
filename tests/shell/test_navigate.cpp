// The workflow navigation: which steps are remembered and what each step does to the tools.
#include "core/kverror.h"
#include "core/widgets/commandbar.h"
#include "core/widgets/toolnames.h"
#include "data/projectschema.h"
#include "kdb/kdb.h"
#include "network/workflowflags.h"
#include "shell/modmenu.h"
#include "shell/navigate.h"
#include "shell/networkopener.h"
#include "tests/shell/test_shell_support.h"
#include "tests/support/testenv.h"

#include <QFile>

namespace {
// Reports whether the named tool of the main window's bar is enabled; the tests below read every
// tool state through this.
bool on(frmMain* main, const QString& tool)
{
    return main->MainToolBar()->Enabled(tool);
}
} // namespace

using Navigation = ShellTest;

TEST_F(Navigation, OnlyWorkflowStagesAreRemembered)
{
    // The step is the open project's.
    OpenKind(ntBackProp);
    CNavigate& nav = gNavigate();
    nav.Navigate(navSplit);
    // Steps 5 to 9 are views, not stages: after each one, Step still reports navSplit, the last
    // stage entered before them.
    for (int32_t view : {5, 6, 7, 8, 9}) {
        nav.Navigate(view);
        EXPECT_EQ(nav.Step(), navSplit) << view;
    }
    // Stages replace the remembered step exactly as given, including 10 and -1, so Step reads back
    // the same number.
    for (int32_t stage : {0, 1, 2, 3, 4, 10, -1}) {
        nav.Navigate(stage);
        EXPECT_EQ(nav.Step(), stage);
    }
    EXPECT_FALSE(nav.HasVisited(navOpened));
    // Clearing the current network takes the remembered step back to navNoProject, whatever stage
    // was last entered.
    SetCurrentNetwork(nullptr);
    EXPECT_EQ(nav.Step(), navNoProject);
}

TEST_F(Navigation, NoProjectLeavesOnlyTheToolsUsableWithoutOne)
{
    // Close is switched on first, so the check below shows navNoProject turning it off rather than
    // finding it already off.
    main->MainToolBar()->SetEnabled(ToolName::Close, true);
    gNavigate().Navigate(navNoProject);
    // These tools stay usable with no project open, including the training bar's exit tool and the
    // File band itself.
    for (QLatin1StringView tool : {ToolName::Open, ToolName::New, ToolName::Exit, ToolName::NewSFAM, ToolName::Import,
                                   ToolName::HelpAbout, ToolName::HelpContents, ToolName::Autoload, ToolName::NumRec,
                                   ToolName::TrainBPExit, ToolName::File})
        EXPECT_TRUE(on(main, tool)) << tool.data();
    for (QLatin1StringView tool : {ToolName::Close, ToolName::Print, ToolName::Configure, ToolName::SaveSnap,
                                   ToolName::RevertSnap, ToolName::Find})
        EXPECT_FALSE(on(main, tool)) << tool.data();
}

TEST_F(Navigation, StepsChangeOnlyTheToolsTheyName)
{
    gNavigate().Navigate(navOpened);
    EXPECT_TRUE(on(main, ToolName::Close));
    EXPECT_TRUE(on(main, ToolName::Print));
    EXPECT_FALSE(on(main, ToolName::Import));
    EXPECT_FALSE(on(main, ToolName::Split));

    // Entering the split step turns the back-propagation training tool on.
    gNavigate().Navigate(navSplit);
    EXPECT_TRUE(on(main, ToolName::TrainBP));
    // Going back leaves the training tool on: the configured step does not name it.
    gNavigate().Navigate(navConfigured);
    EXPECT_TRUE(on(main, ToolName::TrainBP));
    EXPECT_TRUE(on(main, ToolName::Split));
    EXPECT_FALSE(on(main, ToolName::TestBP));
}

TEST_F(Navigation, ConfiguredStepOffersTheBrowserOfTheProjectsKind)
{
    // With no current network, the configured step offers the SFAM browser and the general
    // ShowAll, but not the back-propagation browser.
    SetCurrentNetwork(nullptr);
    gNavigate().Navigate(navConfigured);
    EXPECT_TRUE(on(main, ToolName::SFShowAll));
    EXPECT_FALSE(on(main, ToolName::BPShowAll));
    EXPECT_TRUE(on(main, ToolName::ShowAll));

    // Once a back-propagation project is open, the same step swaps the two browsers.
    OpenKind(ntBackProp);
    gNavigate().Navigate(navConfigured);
    EXPECT_TRUE(on(main, ToolName::BPShowAll));
    EXPECT_FALSE(on(main, ToolName::SFShowAll));

    // Browsing a back-propagation project leaves the SFAM tools alone.
    gNavigate().Navigate(navBrowsing);
    EXPECT_FALSE(on(main, ToolName::SFShowErrors));
    EXPECT_TRUE(on(main, ToolName::MarkAll));
}

TEST_F(Navigation, SnapshotBesideTheProjectSwitchesRevertOn)
{
    // The opener's `current` path places the project in a fresh folder. Revert then follows a
    // Sales.snap file beside Sales.kvp: it is off while the file is missing, and on after an empty
    // one is created between the two navOpened calls.
    RecordingOpener opener;
    const QString folder = TestEnv::NewFolder(QStringLiteral("snap"));
    opener.current = folder + QStringLiteral("/Sales.kvp");
    gNavigate().Navigate(navOpened);
    EXPECT_FALSE(on(main, ToolName::RevertSnap));

    QFile snap(folder + QStringLiteral("/Sales.snap"));
    ASSERT_TRUE(snap.open(QIODevice::WriteOnly));
    snap.close();
    gNavigate().Navigate(navOpened);
    EXPECT_TRUE(on(main, ToolName::RevertSnap));
}

TEST_F(Navigation, UnknownToolRaisesToTheCaller)
{
    // Enable with a name the bar does not hold throws KvError with ItemNotFound to the caller;
    // ADD_FAILURE marks the case where nothing is thrown.
    try {
        gNavigate().Enable(QStringLiteral("noSuchTool"));
        ADD_FAILURE() << "no error";
    } catch (const KvError& e) {
        EXPECT_EQ(e.number(), KvErr::ItemNotFound);
    }
}

namespace {
// Builds a new project database that holds only the Config table with one Type row, so a Navigate
// row exists only once Save has written it.
QString projectWithConfig()
{
    const QString path = TestEnv::NewFolder(QStringLiteral("nav")) + QStringLiteral("/Nav.kvp");
    kdb::Database db = kdb::Database::Create(path);
    db.ExecuteJet(ProjectSchema::BaseTableStatement(ProjectSchema::ConfigTable()));
    db.Insert(QStringLiteral("Config"), {{QStringLiteral("Property"), QStringLiteral("Type")}, {QStringLiteral("sValue"), QStringLiteral("2")}});
    return path;
}

// A project object over `path` made the open one.
CNetworkProject& openOver(const QString& path)
{
    // Opens a back-propagation project and points its file name at `path`, so Save and Load work
    // on that database.
    OpenKind(ntBackProp);
    RequireNetwork().State().SetProjectFileName(path);
    return RequireNetwork();
}

QString storedStep(const QString& path)
{
    // Reads the stored Navigate value as text; the tests compare it with the step's number in
    // decimal.
    kdb::Database db = kdb::Database::Open(path, false, true);
    return db.Scalar(QStringLiteral("SELECT sValue FROM Config WHERE Property='Navigate';")).toText();
}
} // namespace

TEST_F(Navigation, SaveAddsTheRowThenEditsIt)
{
    const QString path = projectWithConfig();
    CNetworkProject& net = openOver(path);
    for (int32_t step : {navOpened, navConfigured, navSplit, navTrained, navTested, navBrowsing})
        gNavigate().Navigate(step);
    gNavigate().Save(net);
    // The last workflow stage, not the view shown after it.
    EXPECT_EQ(storedStep(path), QStringLiteral("4"));
    // A second Save must edit the row the first one added: the count below stays at one and the
    // value changes from 4 to 3.
    gNavigate().Navigate(navSplit);
    gNavigate().Save(net);
    EXPECT_EQ(storedStep(path), QStringLiteral("3"));
    kdb::Database db = kdb::Database::Open(path, false, true);
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Config WHERE Property='Navigate';")).toInt(), 1);
    SetCurrentNetwork(nullptr);
}

TEST_F(Navigation, LoadEntersTheStoredStep)
{
    const QString path = projectWithConfig();
    CNetworkProject& net = openOver(path);
    gNavigate().Navigate(navConfigured);
    gNavigate().Save(net);
    // Resetting to navNoProject first shows that Load itself enters the stored step and switches
    // its tools back on, such as Split.
    gNavigate().Navigate(navNoProject);
    gNavigate().Load(path);
    EXPECT_EQ(gNavigate().Step(), navConfigured);
    EXPECT_TRUE(main->MainToolBar()->Enabled(ToolName::Split));
    SetCurrentNetwork(nullptr);
}

TEST_F(Navigation, SaveIntoAMissingProjectShowsItsBox)
{
    // One Ok answer is queued for the Critical box that Save shows when the project's file cannot
    // be opened.
    prompts.ExpectBox(MsgResult::Ok);
    CNetworkProject& net = openOver(QStringLiteral("/no/such/project.kvp"));
    gNavigate().Navigate(navSplit);
    gNavigate().Save(net);
    EXPECT_EQ(prompts.LastBox().title, QStringLiteral("CNavigate::Save"));
    EXPECT_EQ(prompts.LastBox().icon, MsgIcon::Critical);
    SetCurrentNetwork(nullptr);
}

// Every place that takes a project's road up again, at each rung of the ladder: the steps it
// enters, then the view it opens. The flag bytes: all four, configured and split, configured
// and trained but not marked split, configured alone, none.
TEST(ResumeRoads, EachPlaceTakesUpItsOwnRungOfTheLadder)
{
    // Sets each workflow flag from its bit of `byte`, asks ResumeRungOf for the place's rung, and
    // renders it as the entered step numbers, then '>' and the view. Empty optional steps are
    // skipped, so byte 15 from Opening gives "5 6>" followed by BrowseTest.
    const auto rung = [](ResumeFrom from, int byte) {
        CProcess flags;
        flags.SetIsConfigured(byte & CProcess::kConfigured);
        flags.SetIsSplit(byte & CProcess::kSplit);
        flags.SetIsTrained(byte & CProcess::kTrained);
        flags.SetIsTested(byte & CProcess::kTested);
        const ResumeRung& r = ResumeRungOf(from, flags);
        QStringList steps;
        for (const std::optional<NavigateStep>& step : r.steps)
            if (step)
                steps << QString::number(*step);
        return steps.join(QLatin1Char(' ')) + QLatin1Char('>') + r.view;
    };
    struct Cell {
        const char* steps;
        QLatin1StringView view;
    };
    const int bytes[] = {15, 3, 5, 1, 0};
    using enum ResumeFrom;
    using namespace ToolName;
    // Each row gives, for each byte in the order above, the steps entered and the view opened. An
    // empty view compares as nothing after '>'; for example, TrainingFinished with byte 0 enters
    // step 1 and opens no view.
    const std::pair<ResumeFrom, std::array<Cell, 5>> roads[] = {
        {Opening, {{{"5 6", BrowseTest}, {"3", TrainBP}, {"3", TrainBP}, {"2", Split}, {"", Configure}}}},
        {ConfigurationUnchanged, {{{"5", BrowseTest}, {"3", TrainBP}, {"2", Split}, {"2", Split}, {"1", ShowAll}}}},
        {ConfigurationCancelled, {{{"", BrowseTest}, {"", TrainBP}, {"", Split}, {"", Split}, {"", {}}}}},
        {RowSplit, {{{"", BrowseTest}, {"", TrainBP}, {"", ShowAll}, {"", ShowAll}, {"", ShowAll}}}},
        {TrainingFinished, {{{"5", BrowseTest}, {"3", ShowAll}, {"2", ShowAll}, {"2", ShowAll}, {"1", {}}}}},
    };
    // The message names the place by its enum value and the byte, so a failing cell can be found
    // in the table.
    for (const auto& [from, cells] : roads)
        for (size_t i = 0; i < std::size(bytes); ++i)
            EXPECT_EQ(rung(from, bytes[i]), QString::fromLatin1(cells[i].steps) + QLatin1Char('>') + cells[i].view)
                << int(from) << " flags " << bytes[i];
}

/*
 * CNavigate is one shared instance that turns main-bar tools on and off for each workflow step,
 * records the step on the current network project, and reloads a stored step from the Navigate
 * config row. Bind must give it a bar first, because every tool change goes through bar(). The
 * kRoads table gives each ResumeFrom place a rung for each workflow stage: a list of steps and a
 * view command. ResumeAtFurthestStep picks the rung for the open project's furthest stage,
 * navigates through its steps in order and then runs its view.
 */
#include "shell/navigate.h"

#include "core/errorbox.h"
#include "core/numformat.h"
#include "core/pathutils.h"
#include "core/widgets/commandbar.h"
#include "core/widgets/toolnames.h"
#include "core/widgets/veltra.h"
#include "data/projectschema.h"
#include "kdb/kdb.h"
#include "network/projectstore.h"
#include "shell/commandtable.h"
#include "shell/modmenu.h"
#include "shell/networkopener.h"
#include "shell/projectopener.h"

#include <initializer_list>

namespace {
using Names = std::initializer_list<QLatin1StringView>;

// The result views that no workflow stage before testing offers.
constexpr Names kResultViews = {ToolName::TestBP, ToolName::SFBrowseTest, ToolName::BPBrowseTest, ToolName::BPShowAll,
                                ToolName::SFShowAll, ToolName::Scatter, ToolName::Series, ToolName::BrowseTest,
                                ToolName::SFShowErrors, ToolName::SFShowCorrect, ToolName::SFFindError,
                                ToolName::Matrix};
// These are the same twelve tools as kResultViews, turned off by the split and trained steps; the
// trained step turns TestBP back on afterwards.
constexpr Names kSplitOff = {ToolName::TestBP, ToolName::SFBrowseTest, ToolName::BPBrowseTest, ToolName::BrowseTest,
                             ToolName::BPShowAll, ToolName::SFShowAll, ToolName::SFShowErrors, ToolName::SFShowCorrect,
                             ToolName::SFFindError, ToolName::Scatter, ToolName::Series, ToolName::Matrix};
// Only the browsing step turns these on; the inactive-browse and browse-all steps turn them off.
constexpr Names kMarkTools = {ToolName::MarkAll, ToolName::UnmarkAll, ToolName::ToggleMarks, ToolName::MarkSelected};

// One place's road: whether a trained project not marked split counts as split, and its rungs.
struct ResumeRoad {
    // This must equal the road's index in kRoads, which the static_assert below checks.
    ResumeFrom from;
    bool trainedCountsAsSplit;
    // Each rung holds its steps and a view: an empty step list navigates nowhere and an empty view
    // runs no command.
    ResumeRung tested, split, configured, unconfigured;
};

// The places side by side, their rungs furthest stage first. Only opening a project takes a
// trained one for split and enters the browsing step after the tested one; the configuration's
// Cancel and the row split change no step; the row split has no view of the configured stage
// of its own; Finish opens the all-data browser for a split or configured project.
constexpr ResumeRoad kRoads[] = {
    {ResumeFrom::Opening, true,
     {{navTested, navBrowsing}, ToolName::BrowseTest},
     {{navSplit}, ToolName::TrainBP},
     {{navConfigured}, ToolName::Split},
     {{}, ToolName::Configure}},
    {ResumeFrom::ConfigurationUnchanged, false,
     {{navTested}, ToolName::BrowseTest},
     {{navSplit}, ToolName::TrainBP},
     {{navConfigured}, ToolName::Split},
     {{navOpened}, ToolName::ShowAll}},
    {ResumeFrom::ConfigurationCancelled, false,
     {{}, ToolName::BrowseTest},
     {{}, ToolName::TrainBP},
     {{}, ToolName::Split},
     {{}, {}}},
    {ResumeFrom::RowSplit, false,
     {{}, ToolName::BrowseTest},
     {{}, ToolName::TrainBP},
     {{}, ToolName::ShowAll},
     {{}, ToolName::ShowAll}},
    {ResumeFrom::TrainingFinished, false,
     {{navTested}, ToolName::BrowseTest},
     {{navSplit}, ToolName::ShowAll},
     {{navConfigured}, ToolName::ShowAll},
     {{navOpened}, {}}},
};

// Each place has its road, at its own index.
constexpr bool oneRoadPerPlace()
{
    // This runs at compile time, so kRoads[size_t(from)] in ResumeRungOf always finds the road for
    // its own place and never reads past the table.
    for (size_t i = 0; i < std::size(kRoads); ++i)
        if (size_t(kRoads[i].from) != i)
            return false;
    return std::size(kRoads) == size_t(ResumeFrom::TrainingFinished) + 1;
}
static_assert(oneRoadPerPlace());

// Unconfigured breaks out of the switch to the final return, and so does any value outside the
// four stages.
const ResumeRung& rungOf(const ResumeRoad& road, WorkflowStage stage)
{
    switch (stage) {
    case WorkflowStage::Tested:
        return road.tested;
    case WorkflowStage::Split:
        return road.split;
    case WorkflowStage::Configured:
        return road.configured;
    case WorkflowStage::Unconfigured:
        break;
    }
    return road.unconfigured;
}
} // namespace

CNavigate& gNavigate()
{
    // This function-local static is built on the first call and shared by every caller.
    static CNavigate navigate;
    return navigate;
}

void CNavigate::Bind(CCommandBar* abrMainBar)
{
    mToolBar = abrMainBar;
}

CCommandBar& CNavigate::bar() const
{
    // Until Bind has given a bar, or after Bind(nullptr), every Enable, Disable and
    // ProcessNavigate throws ObjectNotSet.
    if (!mToolBar)
        throw KvError(KvErr::ObjectNotSet, QStringLiteral("CNavigate"));
    return *mToolBar;
}

void CNavigate::Enable(const QString& sToolName)
{
    bar().SetEnabled(sToolName, true);
}

void CNavigate::Disable(const QString& sToolName)
{
    bar().SetEnabled(sToolName, false);
}

int32_t CNavigate::Step() const
{
    const CNetworkProject* net = CurrentNetwork();
    // Returns navNoProject when there is no current network or it has no step recorded yet.
    return net ? net->State().Workflow().step.value_or(navNoProject) : navNoProject;
}

void CNavigate::Navigate(int32_t eNav)
{
    CNetworkProject* net = CurrentNetwork();
    // Only steps outside navTested..navNoGrid are recorded on the project; steps inside that range
    // still update the tools below but are not stored as the project's step.
    if (net && (eNav < navTested || eNav > navNoGrid))
        net->State().Workflow().step = eNav;
    ProcessNavigate(eNav);
}

void CNavigate::ProcessNavigate(int32_t eNav)
{
    Procedure(QStringLiteral("CNavigate::ProcessNavigate"), [&] {
        auto on = [&](Names names) {
            for (QLatin1StringView name : names)
                Enable(name);
        };
        auto off = [&](Names names) {
            for (QLatin1StringView name : names)
                Disable(name);
        };
        // What every workflow stage from an open project on starts with.
        auto stageCommon = [&] {
            on({ToolName::Close, ToolName::Configure});
            off({ToolName::Import});
            on({ToolName::SaveSnap, ToolName::Print});
            CheckForSnapshot();
        };
        // Each case changes only the tools it names, and the others keep their state from the
        // previous step. Only navNoProject starts by turning every tool off. An unknown value
        // changes no tool but still relays out the bar.
        switch (eNav) {
        case navNoProject: {
            CCommandBar& b = bar();
            for (const QString& name : b.ToolNames())
                b.SetEnabled(name, false);
            on({ToolName::HelpContents, ToolName::File, ToolName::Edit, ToolName::View, ToolName::Help,
                ToolName::NetworkTool, ToolName::Prop, ToolName::New, ToolName::Open, ToolName::Exit, ToolName::NewSFAM,
                ToolName::NewBP, ToolName::Test, ToolName::HelpAbout, ToolName::Util, ToolName::Import,
                ToolName::TrainBPStop, ToolName::TrainBPRevert, ToolName::TrainBPTrain, ToolName::TrainBPJogWeights,
                ToolName::TrainBPReset, ToolName::TrainBPGraphType, ToolName::TrainBPZoom, ToolName::TrainBPExit,
                ToolName::NumRec, ToolName::Autoload, ToolName::ShowIMode});
            gVeltra().MRUList().SetEnabled(true);
            break;
        }
        case navOpened:
            stageCommon();
            break;
        case navConfigured:
            // This matches stageCommon with Split added, then turns the result views off and turns
            // back on the all-data view for the kind: BPShowAll for BackProp, SFShowAll for any
            // other kind.
            on({ToolName::Close, ToolName::Configure, ToolName::Split});
            off({ToolName::Import});
            on({ToolName::SaveSnap, ToolName::Print});
            CheckForSnapshot();
            off(kResultViews);
            on({CurrentKind() == ntBackProp ? ToolName::BPShowAll : ToolName::SFShowAll});
            on({ToolName::ShowAll});
            break;
        case navSplit:
        case navTrained:
            stageCommon();
            on({ToolName::Split, ToolName::TrainBP});
            off(kSplitOff);
            // The trained step differs from the split step only in TestBP, which kSplitOff has
            // just turned off.
            if (eNav == navTrained)
                on({ToolName::TestBP});
            break;
        case navTested:
            stageCommon();
            on({ToolName::Split, ToolName::TrainBP, ToolName::TestBP});
            // Any kind other than BackProp gets the SFAM set of views.
            if (CurrentKind() == ntBackProp)
                on({ToolName::BPShowAll, ToolName::BPBrowseTest, ToolName::Scatter, ToolName::Series});
            else
                on({ToolName::SFShowAll, ToolName::SFBrowseTest, ToolName::Matrix, ToolName::SFShowErrors,
                    ToolName::SFShowCorrect});
            on({ToolName::ShowAll, ToolName::BrowseTest});
            break;
        case navBrowsing:
            // Browsing does not run stageCommon, so Import, SaveSnap and RevertSnap keep whatever
            // state they had.
            on({ToolName::Close, ToolName::Configure, ToolName::Split, ToolName::TrainBP, ToolName::TestBP,
                ToolName::Print});
            on(kMarkTools);
            on({ToolName::Find, ToolName::Export, ToolName::SortAsc, ToolName::SortDesc});
            if (CurrentKind() == ntSFam)
                on({ToolName::SFShowErrors, ToolName::SFShowCorrect, ToolName::SFFindError});
            break;
        case navBrowseInactive:
            on({ToolName::Close, ToolName::Configure, ToolName::Split, ToolName::TrainBP, ToolName::TestBP,
                ToolName::Print});
            off(kMarkTools);
            off({ToolName::Find, ToolName::Export, ToolName::SortAsc, ToolName::SortDesc, ToolName::SFFindError});
            break;
        case navBrowseAll:
            off(kMarkTools);
            off({ToolName::Export});
            on({ToolName::Print});
            // SFFindError is turned off only for SFAM projects.
            if (CurrentKind() == ntSFam)
                off({ToolName::SFFindError});
            on({ToolName::Find, ToolName::SortAsc, ToolName::SortDesc});
            break;
        case navNoGrid:
            off({ToolName::Find});
            on({ToolName::Print});
            off({ToolName::SortAsc, ToolName::SortDesc, ToolName::SFFindError});
            break;
        default:
            break;
        }
        // The bar is relaid out after every step, the default case included.
        bar().RecalcLayout();
        bar().Refresh();
    });
}

bool CNavigate::Save(CNetworkProject& net)
{
    // Returns Procedure's result for the call to SaveWorkflow.
    return Procedure(QStringLiteral("CNavigate::Save"), [&] { net.SaveWorkflow(); });
}

void CNavigate::Load(const QString& sDBFileName)
{
    Procedure(QStringLiteral("CNavigate::Load"), [&] {
        kdb::Database db = kdb::Database::Open(sDBFileName, false, true);
        const kdb::Value value = db.Scalar(ProjectSchema::ConfigValueSelect(), {ProjectSchema::NavigateKey()});
        // The database is closed straight after the one read, before Navigate changes any tools.
        db.Close();
        // A missing or null Navigate value leaves the step and the tools as they are.
        if (value.isNull())
            return;
        const std::optional<int64_t> step = value.ToInt();
        // A value that is not an integer, or one outside the 16-bit range such as 40000, throws
        // TypeMismatch inside Procedure, so no step is taken.
        if (!step || *step < INT16_MIN || *step > INT16_MAX)
            throw KvError(KvErr::TypeMismatch);
        Navigate(int32_t(*step));
    });
}

void CNavigate::CheckForSnapshot()
{
    Procedure(QStringLiteral("CNavigate::CheckForSnapshot"), [&] {
        const IProjectOpener* opener = ProjectOpener::Current();
        const QString path = opener ? opener->ProjectFileName() : QString();
        if (path.isEmpty())
            return;
        // This only ever turns RevertSnap on. Without an opener, a file name or a snapshot file,
        // RevertSnap keeps its current state.
        if (Utilities::FileExists(modMenu::SnapshotName(path)))
            Enable(ToolName::RevertSnap);
    });
}

const ResumeRung& ResumeRungOf(ResumeFrom from, const CProcess& flags)
{
    // For example, with configured and trained set, Opening reaches Split and gives navSplit then
    // TrainBP. TrainingFinished reaches Configured with the same flags and gives navConfigured
    // then ShowAll.
    const ResumeRoad& road = kRoads[size_t(from)];
    return rungOf(road, flags.FurthestStage(road.trainedCountsAsSplit));
}

void ResumeAtFurthestStep(ResumeFrom from)
{
    const ResumeRung& rung = ResumeRungOf(from, OpenFlags());
    // Steps are taken in table order, and unset entries are skipped. The view runs after the last
    // step, so ConfigurationCancelled at the unconfigured stage does nothing at all.
    for (const std::optional<NavigateStep>& step : rung.steps)
        if (step)
            gNavigate().Navigate(*step);
    if (!rung.view.isEmpty())
        modMenu::RunCommand(rung.view);
}

void ShowTestResults(bool sfam)
{
    // SFAM results open the matrix; any other kind opens the scatter view.
    modMenu::RunCommand(sfam ? ToolName::Matrix : ToolName::Scatter);
}

QString TestCompleteText(bool sfam, float currentError, QStringView sfamEnd)
{
    // Success is 100 minus the error, so an error of 12.5 gives 87.5. SFAM formats it with the
    // "0.00" pattern and appends sfamEnd. Other kinds use the general format followed by "%
    // success.".
    const float success = 100.0f - currentError;
    if (sfam)
        return QStringLiteral("Test complete:  ") + NumFormat::FormatSingle(success, QStringLiteral("0.00"))
               + sfamEnd.toString();
    return QStringLiteral("Test complete:  ") + NumFormat::General(NumFormat::SingleAsDecimal(success))
           + QStringLiteral("% success.");
}

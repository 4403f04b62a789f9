#include "config/splitcommand.h"

#include "config/splitdialog.h"
#include "core/errorbox.h"
#include "core/prompts.h"
#include "core/status.h"
#include "core/widgets/hourglass.h"
#include "core/widgets/pointerguard.h"
#include "core/widgets/statusmsg.h"
#include "core/widgets/toolnames.h"
#include "core/widgets/veltra.h"
#include "data/datadef.h"
#include "network/backprop.h"
#include "network/sfam.h"
#include "shell/commandtable.h"
#include "shell/modmenu.h"
#include "shell/navigate.h"
#include "shell/networkopener.h"

#include <QApplication>

#include <memory>
#include <optional>

namespace {

// The open network object (raising 91 without one), kept alive for the command: the main
// bar's shortcuts still work while the dialog is up.
struct HeldNetwork {
    std::shared_ptr<CNetworkProject> keep = SharedNetwork();
    CNetworkProject* net = &RequireNetwork();
    bool backProp = CurrentKind() == ntBackProp;
};

// The view of the current workflow state.
void currentView()
{
    ResumeAtFurthestStep(ResumeFrom::RowSplit);
}

// The training forgotten for a split: the project split, neither trained nor tested, stored
// with the reset (the flags and the row ranges in its one transaction). False when the reset
// failed (its box said why); the caller's WorkflowChange then puts the flags back.
bool resetAsSplit(CNetworkProject& net)
{
    CProcess& flags = net.State().Workflow().flags;
    flags.SetIsTested(false);
    flags.SetIsTrained(false);
    flags.SetIsSplit(true);
    return net.Reset();
}

using StepToSave = std::optional<CNetworkProject::WorkflowChange>;

// "Split The Data" over the project's ranges `before`: the user's choice into `chosen`; true
// when it was cancelled. The dialog ends before anything it chose is applied.
bool chooseRanges(const CNetworkProject& net, const SplitCommand::Ranges& before, SplitCommand::Ranges& chosen)
{
    const std::shared_ptr<CDataDef> ddo = net.State().DDO();
    if (!ddo)
        throw KvError(KvErr::ObjectNotSet);
    // The default pointer while the user chooses, whatever guard is held around the command.
    const CPointerGuard pointer(Qt::ArrowCursor);
    frmDataSelect dialog(gVeltra().MainForm());
    dialog.Init(ddo->RecordCount(), before.trainHigh, before.trainLow, before.testHigh, before.testLow);
    dialog.exec();
    chosen = {dialog.TrainHigh(), dialog.TrainLow(), dialog.TestHigh(), dialog.TestLow()};
    return dialog.Cancel();
}

// A new training range: a trained project asks first. The reset stores the new ranges with the
// flags in one transaction: a reset that fails (its box said why) leaves the project as it was,
// in memory as in the file. Then the training view.
void splitAnew(CNetworkProject& net, const SplitCommand::Ranges& chosen)
{
    if (net.State().Workflow().flags.IsTrained()
        && Prompts::MsgBox(QStringLiteral("This will reset your current Training.  Continue?"), MsgButtons::YesNo,
                           MsgIcon::Exclamation, QStringLiteral("Training Data Selection"))
               == MsgResult::No)
        return;
    const CHourglass hourglass(true);
    CNetworkProject::WorkflowChange split(net, true);
    net.State().SetTrainHigh(chosen.trainHigh);
    net.State().SetTrainLow(chosen.trainLow);
    net.State().SetTestHigh(chosen.testHigh);
    net.State().SetTestLow(chosen.testLow);
    if (!resetAsSplit(net))
        return;
    split.Commit();
    gNavigate().Navigate(navSplit);
    modMenu::RunCommand(ToolName::TrainBP);
}

// Only the testing range is new: stored at once with the project untested; a trained project is
// tested again over it, its step and flags then left to `toSave`. False when the command ends
// here (an untrained project); `testedHere` says whether the test went through.
bool newTestingRange(CNetworkProject& net, bool backProp, const SplitCommand::Ranges& chosen, StepToSave& toSave,
                     bool& testedHere)
{
    CProcess& process = net.State().Workflow().flags;
    {
        CNetworkProject::WorkflowChange ranges(net, true);
        net.State().SetTestHigh(chosen.testHigh);
        net.State().SetTestLow(chosen.testLow);
        process.SetIsTested(false);
        net.SaveRowRanges();
        ranges.Commit();
    }
    if (!process.IsTrained())
        return false;
    toSave.emplace(net);
    for (QLatin1StringView tool : {ToolName::SFBrowseTest, ToolName::BPBrowseTest, ToolName::SFShowAll,
                                   ToolName::BPShowAll, ToolName::Scatter, ToolName::Series, ToolName::Matrix})
        gNavigate().Disable(tool);
    modMenu::RemoveChildForms();
    QApplication::processEvents();
    // A test that fails says why in its own box, and its text goes with it.
    const Status::CStatusText testing(QStringLiteral("Testing Data..."), Status::CStatusText::OnEnd::Restore);
    if (TestProject(net) == TestOutcome::Done) {
        gNavigate().Navigate(navTested);
        process.SetIsTested(true);
        Status::Outcome(TestCompleteText(!backProp, net.State().CurrentError(),
                                         QStringLiteral("% successful predictions.")));
        ShowTestResults(!backProp);
        testedHere = true;
    } else {
        // The test said why it failed; the project stays trained and untested.
        gNavigate().Navigate(navTrained);
    }
    return true;
}

// The common end: a trained project takes up its road again where no test ran here; one not
// trained is split from here on (OK on the rows proposed is a split too) and goes to training.
// The step and flags that changed after their own saves are saved last, and put back when that
// save fails.
void moveOn(CNetworkProject& net, StepToSave& toSave, bool testedHere)
{
    if (net.State().Workflow().flags.IsTrained() || testedHere) {
        if (!testedHere) {
            if (!toSave)
                toSave.emplace(net);
            currentView();
        }
    } else {
        {
            CNetworkProject::WorkflowChange reset(net);
            if (!resetAsSplit(net))
                return;
            reset.Commit();
        }
        toSave.emplace(net);
        gNavigate().Navigate(navSplit);
        modMenu::RemoveChildForms();
        modMenu::RunCommand(ToolName::TrainBP);
    }
    toSave->Save();
}

} // namespace

SplitCommand::Road SplitCommand::Decide(bool cancelled, const Ranges& chosen, const Ranges& project)
{
    if (cancelled)
        return Road::Cancelled;
    if (chosen.trainHigh != project.trainHigh || chosen.trainLow != project.trainLow)
        return Road::TrainingChanged;
    if (chosen.testHigh != project.testHigh || chosen.testLow != project.testLow)
        return Road::TestingChanged;
    return Road::Unchanged;
}

void SplitCommand::SetLimits()
{
    // The ranges, a test and the step and flags all write the project file: a disk that is
    // full says so once.
    const ErrorBox::COneBoxPerFailure oneBox;
    Procedure(QStringLiteral("modMenu::SetLimits"), [&] {
        modMenu::RemoveChildForms();
        const HeldNetwork open;
        CNetworkProject& net = *open.net;
        // The hint speaks of the dialog: a road that ends without a view of its own (No to
        // the question, a testing range kept for later) does not leave it standing.
        const Status::CStatusText hint(DataSelectRules::SelectRowsText(), Status::CStatusText::OnEnd::Clear);

        const ProjectState& state = net.State();
        const Ranges before{state.TrainHigh(), state.TrainLow(), state.TestHigh(), state.TestLow()};
        Ranges chosen;
        const bool cancelled = chooseRanges(net, before, chosen);
        // The main bar's shortcuts work while the dialog is up: a project closed or opened
        // meanwhile is not the one the choice was made for.
        if (CurrentNetwork() != open.net)
            return;

        std::unique_ptr<CHourglass> hourglass;
        bool testedHere = false;
        // What the common end saves: the step and flags that the roads change after their own
        // saves, put back when that save fails.
        StepToSave toSave;
        switch (Decide(cancelled, chosen, before)) {
        case Road::Cancelled:
            currentView();
            return;
        case Road::TrainingChanged:
            splitAnew(net, chosen);
            return;
        case Road::TestingChanged:
            hourglass = std::make_unique<CHourglass>(true);
            if (!newTestingRange(net, open.backProp, chosen, toSave, testedHere))
                return;
            break;
        case Road::Unchanged:
            break;
        }
        moveOn(net, toSave, testedHere);
    });
}

void SplitViews::Install()
{
    gCommands().Add(ToolName::Split, &SplitCommand::SetLimits);
}

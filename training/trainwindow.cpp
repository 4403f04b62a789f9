/*
 * Implements the shared base of the training windows: it builds the counter, the error frame, the
 * personality frame and the chart, and runs training as a step machine on the user-interface
 * thread. StartTrain arms a single-shot timer with the start delay. Each Tick then calls BeginRun
 * once and RunStep after that, re-arming at zero delay while they return true. A scope guard
 * inside Tick calls FinishRun on every other exit, and FinishRun runs EndOfRun, restores the
 * pointer, emits runEnded, queues the AfterRun callbacks and performs a close that was deferred.
 * closeEvent and Departing both route saving through SaveAndLeave, which runs at most once.
 */
#include "training/trainwindow.h"

#include "core/errorbox.h"
#include "core/prompts.h"
#include "core/widgets/statusbar.h"
#include "core/twips.h"
#include "core/widgets/statusmsg.h"
#include "core/widgets/toolnames.h"
#include "core/widgets/veltra.h"
#include "core/widgets/winhelpers.h"
#include "network/networkproject.h"
#include "shell/modmenu.h"
#include "shell/networkopener.h"
#include "training/led.h"
#include "training/trainbar.h"
#include "training/trainlayout.h"
#include "training/updown.h"
#include "training/varedodozpro.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>

#include <cmath>
#include <span>

namespace {
// TrainLayout works in twips; these helpers convert at the widget boundary, so positions read from
// widgets go out through ToTwips and placed positions come back through ToPx.
int ToPx(int twips) { return Twips::ToWholePixels(twips); }
int ToTwips(int pixels) { return Twips::FromPixels(pixels); }
} // namespace

namespace {
// StopTrain writes this status text and FinishRun clears the status only while panel 1 still shows
// it, so both must use this one string.
const QString kPleaseWait = QStringLiteral("Please wait...");
// Digit sizes in pixels: the counter's red digits and the spinners' green ones.
constexpr int kDigitWidth = 18;
constexpr int kDigitHeight = 28;
} // namespace

// m_busy makes repeated calls push a single override cursor, because Qt's override cursors stack;
// without a QApplication nothing is pushed.
void CRunPointer::SetBusy()
{
    if (m_busy || !qApp)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_busy = true;
}

// Pops only a cursor this object pushed, so a second Restore (the destructor included) does
// nothing.
void CRunPointer::Restore()
{
    if (!m_busy)
        return;
    m_busy = false;
    if (qApp)
        QApplication::restoreOverrideCursor();
}

CTrainWindow::CTrainWindow(const CErrorHistory::Shape& shape, int startDelayMs, const QString& caption,
                           const QString& counterCaption, const QString& runTitle, QWidget* parent)
    : QWidget(parent), mHistory(shape), m_runTitle(runTitle), m_startDelay(startDelayMs)
{
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 150);
    resize(ToPx(TrainLayout::kDesignWidth), ToPx(TrainLayout::kDesignHeight));
    // Single-shot, so a step never repeats on its own; only Arm starts the next one.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CTrainWindow::Tick);

    // Seven digits give a box of 7*18+6 = 132 by 28+6 = 34 pixels, so the caption below starts at
    // y = 6+34+2 = 42.
    m_counterBox = DigitBox(m_counter, 7, 255, 0x40, this);
    m_counterBox->setObjectName(QStringLiteral("Picture2"));
    m_counterCaption = new QLabel(counterCaption, this);
    m_counterCaption->setObjectName(QStringLiteral("Label13"));
    m_counterCaption->setAlignment(Qt::AlignCenter);
    m_counterBox->move(0, 6);
    m_counterCaption->setGeometry(0, 6 + m_counterBox->height() + 2, m_counterBox->width(), 18);

    auto* errorFrame = new QFrame(this);
    errorFrame->setObjectName(QStringLiteral("fraError"));
    errorFrame->setFrameShape(QFrame::StyledPanel);
    errorFrame->setFixedSize(200, 62);
    auto* curCaption = new QLabel(QStringLiteral("Current Error:"), errorFrame);
    curCaption->setObjectName(QStringLiteral("Label8"));
    curCaption->setGeometry(8, 8, 100, 20);
    auto* bestCaption = new QLabel(QStringLiteral("Best Error:"), errorFrame);
    bestCaption->setObjectName(QStringLiteral("Label9"));
    bestCaption->setGeometry(8, 34, 100, 20);
    m_curError = new QLabel(errorFrame);
    m_curError->setObjectName(QStringLiteral("lblCurError"));
    m_curError->setGeometry(110, 8, 82, 20);
    m_bestError = new QLabel(errorFrame);
    m_bestError->setObjectName(QStringLiteral("lblBestError"));
    m_bestError->setGeometry(110, 34, 82, 20);
    QFont bold = m_curError->font();
    bold.setBold(true);
    m_curError->setFont(bold);
    m_bestError->setFont(bold);
    m_errorFrame = errorFrame;

    auto* personality = new QFrame(this);
    personality->setObjectName(QStringLiteral("fraPersonality"));
    personality->setFrameShape(QFrame::StyledPanel);
    m_personality = personality;

    // Only a starting position; Arrange sets the chart's full geometry when the layout says it
    // moved.
    m_graph = new VaredOdozPro(this);
    m_graph->setObjectName(QStringLiteral("Graph"));
    m_graph->SetBackColor(0xFFFFFF);
    m_graph->move(ToPx(120), ToPx(1200));
}

CTrainWindow::~CTrainWindow() = default;

// The box is count*18+6 wide, so two digits make 42 by 34 pixels. Without indexZeroLeft, i = 0
// gets place count-1, the rightmost cell, which makes index 0 the units digit. assign discards any
// earlier contents of `digits`.
QWidget* CTrainWindow::DigitBox(std::vector<LED*>& digits, int count, int32_t on, int32_t off, QWidget* parent,
                                bool indexZeroLeft)
{
    auto* box = new QFrame(parent);
    box->setFrameShape(QFrame::Panel);
    box->setFrameShadow(QFrame::Sunken);
    box->setLineWidth(2);
    box->setAutoFillBackground(true);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, Qt::black);
    box->setPalette(pal);
    box->setFixedSize(count * kDigitWidth + 6, kDigitHeight + 6);
    digits.assign(size_t(count), nullptr);
    for (int i = 0; i < count; ++i) {
        auto* led = new LED(box);
        led->SetLEDColorOn(on);
        led->SetLEDColorOff(off);
        const int place = indexZeroLeft ? i : count - 1 - i;
        led->setGeometry(3 + place * kDigitWidth, 3, kDigitWidth, kDigitHeight);
        digits[size_t(i)] = led;
    }
    return box;
}

CTrainWindow::Spinner CTrainWindow::AddSpinner(QWidget* frame, const QString& caption, int min, int max, int value,
                                               int column, bool indexZeroLeft)
{
    Spinner s;
    // Columns are 78 pixels apart from x = 8, so column 1 starts at 86; the up-down then sits at
    // x+42+2 with the box's height.
    const int x = 8 + column * 78;
    auto* label = new QLabel(caption, frame);
    label->setGeometry(x, 4, 76, 18);
    QWidget* box = DigitBox(s.digits, 2, 0x00FF00, 0x003000, frame, indexZeroLeft);
    box->move(x, 24);
    s.updown = new CUpDown(min, max, value, frame);
    s.updown->setGeometry(x + box->width() + 2, 24, 18, box->height());
    return s;
}

QMdiSubWindow* CTrainWindow::SubWindow() const
{
    // Null when the window is not hosted in an MDI subwindow; CloseSelf falls back to closing the
    // widget then.
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

QString CTrainWindow::CurrentErrorText() const { return m_curError->text(); }
QString CTrainWindow::BestErrorText() const { return m_bestError->text(); }

void CTrainWindow::SetErrorLabels(const QString& current, const QString& best)
{
    m_curError->setText(current);
    m_bestError->setText(best);
}

void CTrainWindow::ShowCounter(int64_t number)
{
    // Errors from the digit display are swallowed so a counter update never interrupts a step.
    IgnoreErrors([&] { LEDRow::ShowNumber(std::span<LED* const>(m_counter.data(), m_counter.size()), number); });
}

// --- The run -------------------------------------------------------------------------------

void CTrainWindow::StartTrain()
{
    // A second start during a run is ignored. Clearing m_started makes the first tick call
    // BeginRun, and clearing mStop drops a stop left from an earlier run.
    if (m_active)
        return;
    m_active = true;
    m_started = false;
    mStop = false;
    Arm(m_startDelay);
}

void CTrainWindow::StopTrain()
{
    IgnoreErrors([&] {
        if (!m_active)
            return;
        // Nothing ends here: the flag is read by the first tick before BeginRun and through
        // StopRequested, and the run ends when a step returns false.
        mStop = true;
        m_pointer.SetBusy();
        Utilities::StatusMessage(kPleaseWait);
    });
}

bool CTrainWindow::AfterRun(std::function<void()> then)
{
    if (!m_active)
        return false;
    m_afterRun.push_back(std::move(then));
    return true;
}

bool CTrainWindow::RunPendingStep()
{
    // Refused inside a step, so a test cannot nest one step within another.
    if (!m_active || m_inStep)
        return false;
    Tick();
    return true;
}

void CTrainWindow::Arm(int ms)
{
    // In manual mode nothing is armed and RunPendingStep drives every step.
    if (!m_manual)
        m_timer.start(ms);
}

void CTrainWindow::Tick()
{
    // The m_inStep guard stops a timeout or a direct call from re-entering a step already under
    // way.
    if (!m_active || m_inStep)
        return;
    // A direct call through RunPendingStep may arrive while the timer is pending; stopping it
    // keeps that step from running twice.
    m_timer.stop();
    ++m_steps;
    // A step may destroy the window, since closes delete it; the guard and the final re-arm touch
    // the window only while this pointer is still set.
    QPointer<CTrainWindow> self(this);
    // Every way out of a step that does not arm the next one ends the run with its end steps.
    struct RunEnd {
        QPointer<CTrainWindow> window;
        bool keep = false;
        ~RunEnd()
        {
            if (window) {
                window->m_inStep = false;
                if (!keep)
                    window->FinishRun();
            }
        }
    } end{self};
    // Set after the guard exists, so the guard's destructor always clears it.
    m_inStep = true;
    try {
        if (!m_started) {
            m_started = true;
            // A stop asked for before the first tick ends the run before it begins.
            end.keep = !mStop && BeginRun();
        } else {
            end.keep = RunStep();
        }
    } catch (...) {
        // The error box is shown before the guard's destructor, so FinishRun and runEnded follow
        // its dismissal.
        end.keep = false;
        ErrorBox::ShowStandard(CurrentError(), m_runTitle);
    }
    // A zero-time re-arm lets Qt handle waiting events, such as the Stop tool, before the next
    // step.
    if (self && end.keep)
        Arm(0);
}

void CTrainWindow::FinishRun()
{
    // FinishRun may be reached from both Tick's guard and Departing; only the first call acts.
    if (!m_active)
        return;
    // Cleared before EndOfRun, so an AfterRun request made during the end steps returns false and
    // is not kept.
    m_active = false;
    m_started = false;
    m_timer.stop();
    // The wait a stop announced is over (unless the last cycle wrote its own text since); the
    // window's end steps may then write theirs.
    IgnoreErrors([] {
        CStatusPanels* panels = gVeltra().StatusBar().StatusBar();
        if (panels && panels->Panel(1).Text().trimmed() == kPleaseWait)
            Utilities::StatusMessage(QString());
    });
    // Exceptions from EndOfRun are swallowed so the pointer, the signal and the queued actions
    // still follow.
    try {
        EndOfRun();
    } catch (...) {
    }
    mStop = false;
    m_pointer.Restore();
    emit runEnded();
    // Swapping empties the list before the callbacks run. Each is queued with qApp as context, so
    // it still runs if the window is destroyed first.
    std::vector<std::function<void()>> then;
    then.swap(m_afterRun);
    for (auto& f : then)
        QTimer::singleShot(0, qApp, std::move(f));
    if (m_closeWhenEnded) {
        m_closeWhenEnded = false;
        // Queued with this window as context, so it is dropped if the window is destroyed before
        // it fires; otherwise the second closeEvent finds no active run.
        QTimer::singleShot(0, this, [this] { CloseSelf(); });
    }
}

void CTrainWindow::Departing()
{
    // Cleared first so the FinishRun below does not queue a close of a window already being
    // destroyed.
    m_closeWhenEnded = false;
    if (m_active)
        FinishRun();
    if (!m_saved)
        SaveAndLeave();
}

// --- Chart and layout ----------------------------------------------------------------------

void CTrainWindow::ShowHistory(const HistoryScale& scale)
{
    m_graph->SetHighScale(scale.high);
    m_graph->SetLowScale(scale.low);
    m_graph->SetVerticalTickInterval(scale.tick);
    ShowHistory();
}

void CTrainWindow::ShowHistory()
{
    // The mark is set before the data is registered and the chart refreshed.
    m_graph->SetMarkPoint(mHistory.markPoint());
    m_graph->RegisterData(mHistory.table());
    m_graph->Refresh();
}

void CTrainWindow::ShowRevertedHistory()
{
    if (mZoomed)
        ShowHistory(mHistory.scale(true, CErrorHistory::kZoomHeadroom));
    else
        ShowHistory();
}

void CTrainWindow::InitChart()
{
    // Each series option sits in its own IgnoreErrors, so a failure in one step does not skip the
    // rest.
    IgnoreErrors([&] {
        m_graph->SetLowScale(0);
        m_graph->SetHighScale(100);
        m_graph->SetVerticalTickInterval(10);
        m_graph->SetHorizontalTickFrequency(5);
        ShowHistory();
    });
    IgnoreErrors([&] { m_graph->SetSeriesOptions(0, 255); });
    IgnoreErrors([&] { m_graph->SetSeriesOptions(1, 0xFF0000); });
}

void CTrainWindow::ResetChart()
{
    // Unlike InitChart, no history data is registered here; only the scale and title are reset and
    // redrawn.
    IgnoreErrors([&] {
        m_graph->SetLowScale(0);
        m_graph->SetHighScale(100);
        m_graph->SetVerticalTickInterval(10);
        m_graph->SetHorizontalTickFrequency(5);
        m_graph->SetTitle(QStringLiteral("History Of Error On Training Data"));
        m_graph->Refresh();
    });
}

void CTrainWindow::CloseSelf()
{
    if (QMdiSubWindow* sub = SubWindow())
        sub->close();
    else
        close();
}

void CTrainWindow::ShowTrainingRows(int32_t rows)
{
    IgnoreErrors([&] { gVeltra().StatusBar().Message(QString::number(rows) + QStringLiteral(" Rows"), true); });
}

bool CTrainWindow::BeginActivate(const CNetworkProject* net)
{
    if (RunActive())
        return false;
    if (!net) {
        CloseSelf();
        return false;
    }
    Arrange(ChartOnlyWhenRoom());
    SetErrorLabels(QString(), QString());
    ResetChart();
    // The training rows are an inclusive range: TrainLow 1 and TrainHigh 100 give 100 rows.
    ShowTrainingRows(net->State().TrainHigh() - net->State().TrainLow() + 1);
    return true;
}

bool CTrainWindow::ErrorsKnown(const ProjectState& state)
{
    // -1 in either error means it is not known.
    return state.BestError() != -1 && state.CurrentError() != -1;
}

bool CTrainWindow::ShowKnownErrors(const ProjectState& state)
{
    if (!ErrorsKnown(state)) {
        SetErrorLabels(QString(), QString());
        return false;
    }
    SetErrorLabels(TrainLayout::Percent(state.CurrentError()), TrainLayout::Percent(state.BestError()));
    return true;
}

void CTrainWindow::SeedChart(const ProjectState& state, bool onlyAfterACycle)
{
    // Checked before onlyAfterACycle, so an unknown error always drops the chart's best point.
    if (!ErrorsKnown(state)) {
        mHistory.forgetChartBest();
        return;
    }
    if (onlyAfterACycle && state.CyclesCompleted() < 1)
        return;
    mHistory.setChartBest(state.BestError());
    mHistory.seed(state.CyclesCompleted(), state.CurrentError());
    const double e = state.CurrentError();
    // For a current error of 23.7 the top is 23 plus the shape's passHeadroom and the tick
    // interval is floor(2.37)+1 = 3.
    const double top = std::floor(e) + mHistory.shape().passHeadroom;
    IgnoreErrors([&] { ShowHistory({0, top, std::floor(e / 10) + 1}); });
}

bool CTrainWindow::ResetTraining(CNetworkProject& net, const std::function<void()>& showSettings)
{
    // The warning appears only when cycles were completed, and answering No returns before
    // anything changes.
    if (net.State().CyclesCompleted() > 0
        && Prompts::MsgBox(QStringLiteral("Reset will destroy any previous training and testing.  Continue with Reset?"),
                           MsgButtons::YesNo, MsgIcon::Exclamation, QStringLiteral("Reset Warning"))
               == MsgResult::No)
        return false;
    // The reset stores the flags with the training gone; a reset that fails leaves them.
    CNetworkProject::WorkflowChange trainingGone(net);
    // The flags change before net.Reset, so a successful reset stores them with the reset network;
    // on failure the early return skips Commit.
    net.State().Workflow().flags.SetIsTrained(false);
    net.State().Workflow().flags.SetIsTested(false);
    if (!net.Reset())
        return false;
    trainingGone.Commit();
    showSettings();
    ClearHistory();
    // A network reset after a run that ended at 0 % or on a failure can be trained again.
    TrainBarTools::Set(ToolName::TrainBPTrain, true);
    return true;
}

void CTrainWindow::SaveAndLeave()
{
    // Set before the save, so a save that throws or fails is not tried again. IgnoreErrors leaves
    // `saved` false then, so the flags are reverted.
    m_saved = true;
    bool saved = false;
    IgnoreErrors([&] { saved = SaveOnClose(); });
    if (!saved)
        if (CNetworkProject* net = CurrentNetwork())
            net->State().RevertFlags();
}

void CTrainWindow::Trained(CNetworkProject& net)
{
    net.State().Workflow().flags.SetIsTrained(true);
}

void CTrainWindow::EndOnEngineFailure(CNetworkProject& net)
{
    // This sets the stop flag and the tools without ending the run itself; the run ends when the
    // calling step returns false.
    mStop = true;
    net.State().Workflow().flags.SetIsTrained(false);
    TrainBarTools::Set(ToolName::TrainBPExit, true);
}

void CTrainWindow::RestoreToolsAfterRun(CNetworkProject* net)
{
    // Only a non-null network gets its pass abandoned; the tools are set either way.
    if (net)
        net->AbandonPass();
    TrainBarTools::Set(ToolName::TrainBPExit, true);
    TrainBarTools::Set(ToolName::TrainBPJogWeights, false);
    TrainBarTools::Set(ToolName::TrainBPReset, true);
    TrainBarTools::Set(ToolName::TrainBPRevert, true);
    TrainBarTools::Set(ToolName::TrainBPStop, false);
}

void CTrainWindow::GraphZoom()
{
    IgnoreErrors([&] {
        // The toggle and the rescale share one IgnoreErrors, so an exception thrown before the
        // rescale leaves the flag flipped without a redraw.
        mZoomed = !mZoomed;
        ShowHistory(mHistory.scale(mZoomed, CErrorHistory::kZoomHeadroom));
    });
}

void CTrainWindow::ClearHistory()
{
    ShowCounter(0);
    SetErrorLabels(QString(), QString());
    mHistory.forgetChartBest();
    mHistory.clear();
    mHistory.setMarkPoint(-1);
    // Applies the fixed scale 0 to 100 with tick 10 instead of one derived from the now empty
    // history.
    ShowHistory({0, 100, 10});
}

void CTrainWindow::GraphType()
{
    IgnoreErrors([&] {
        // Type 0 becomes 1 and every other value becomes 0.
        m_graph->SetChartType(m_graph->ChartType() == 0 ? 1 : 0);
        m_graph->Refresh();
    });
}

void CTrainWindow::Arrange(bool chartOnlyWhenRoom)
{
    IgnoreErrors([&] {
        // Layout is skipped while this window or the main form is hidden or minimized, since the
        // sizes read then would not be useful.
        if (!isVisible() || isMinimized())
            return;
        if (QWidget* main = gVeltra().MainForm(); main && main->isMinimized())
            return;
        TrainLayout::Sizes s;
        s.width = ToTwips(width());
        s.height = ToTwips(height());
        s.counterWidth = ToTwips(m_counterBox->width());
        s.counterCaptionWidth = ToTwips(m_counterCaption->width());
        s.personalityWidth = ToTwips(m_personality->width());
        s.errorWidth = ToTwips(m_errorFrame->width());
        const TrainLayout::Places p = TrainLayout::Arrange(s, chartOnlyWhenRoom);
        // Only the counter's horizontal position changes; its y stays as the constructor set it.
        m_counterBox->move(ToPx(p.counterLeft), m_counterBox->y());
        m_counterCaption->move(ToPx(p.counterLeft), m_counterCaption->y());
        m_personality->setVisible(p.framesVisible);
        m_errorFrame->setVisible(p.framesVisible);
        if (p.framesVisible) {
            m_personality->move(ToPx(p.personalityLeft), 4);
            m_errorFrame->move(ToPx(p.errorLeft), 8);
        }
        // Chart sizes are clamped at zero, because a window narrower than the layout's margins can
        // give negative sizes.
        if (p.chartMoved)
            m_graph->setGeometry(ToPx(p.chartLeft), ToPx(p.chartTop), std::max(ToPx(p.chartWidth), 0),
                                 std::max(ToPx(p.chartHeight), 0));
        m_graph->Refresh();
    });
}

void CTrainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Arrange(ChartOnlyWhenRoom());
}

void CTrainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first size arrives before the window counts as shown.
    Arrange(ChartOnlyWhenRoom());
}

void CTrainWindow::keyPressEvent(QKeyEvent* event)
{
    // Toolbar shortcuts get the key first; only keys they leave go to QWidget.
    if (!Utilities::ToolBarKeyDown(event))
        QWidget::keyPressEvent(event);
}

void CTrainWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (!Utilities::ToolBarKeyUp(event))
        QWidget::keyReleaseEvent(event);
}

void CTrainWindow::closeEvent(QCloseEvent* event)
{
    // Nothing saves or destroys the network under a running step: the close waits for the run.
    if (m_active) {
        // The close is refused while the run is active; the flag makes FinishRun queue CloseSelf,
        // which closes the window again once the run has ended.
        event->ignore();
        m_closeWhenEnded = true;
        StopTrain();
        return;
    }
    // A window already saved through Departing skips the save and the signal.
    if (!m_saved) {
        SaveAndLeave();
        // A command that unloads the window sets up the bars for what comes next itself.
        if (!modMenu::CCommandUnload::Active())
            emit closedByUser();
    }
    // An accepted close deletes the window because of WA_DeleteOnClose.
    event->accept();
}

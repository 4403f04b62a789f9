/*
 * Shows a network's test results in modal dialogs and runs the test command. frmTestNetwork, for
 * back-propagation networks, fills its training column from TrainingStatistics when it is built.
 * Its Start then runs TestProject and fills the testing column, and each button closes the dialog
 * with an Outcome that testBackProp turns into the next command. frmSFTest shows an SFAM network's
 * best training error, runs the test in Start and writes the testing error when it is shown.
 * TestShow closes any browsers, makes sure the current network is loaded, and picks the dialog
 * that matches the network's kind.
 */
#include "training/testdialogs.h"

#include "core/errorbox.h"
#include "core/numformat.h"
#include "core/twips.h"
#include "core/widgets/hourglass.h"
#include "core/widgets/pointerguard.h"
#include "core/widgets/toolnames.h"
#include "core/widgets/veltra.h"
#include "core/widgets/winhelpers.h"
#include "network/sfam.h"
#include "network/teststats.h"
#include "shell/commandtable.h"
#include "shell/modmenu.h"
#include "shell/navigate.h"
#include "shell/networkopener.h"
#include "shell/windowcalls.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Colours are given in blue-green-red order and converted by Utilities::ColorFromBgr, so in kBlue
// blue is the high byte and in kRed red is the low byte.
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kRed = 0xFF;

void centre(QWidget* dialog)
{
    IgnoreErrors([&] {
        // The dialog is sized to its content first, so the width and height used for centring are
        // final. A 400 px dialog on a 1920 px screen starting at 0 lands at x 760.
        dialog->adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect s = screen->availableGeometry();
            dialog->move(s.left() + (s.width() - dialog->width()) / 2, s.top() + (s.height() - dialog->height()) / 2);
        }
    });
}

// The row bounds of the training and testing splits, compared before and after a limits change.
struct Limits {
    int32_t trainLow, trainHigh, testLow, testHigh;
};

Limits limitsOf(const CNetworkProject& net)
{
    return {net.State().TrainLow(), net.State().TrainHigh(), net.State().TestLow(), net.State().TestHigh()};
}

void setTextColour(QWidget* w, uint32_t bgr)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, Utilities::ColorFromBgr(bgr));
    w->setPalette(p);
}


} // namespace

// The four strings come in the order of the captions: error with a percent sign, actual RMS error,
// unexplained variance, correlation.
std::array<QString, 4> TestFigures::Column(float error, float rmsError, float unexplained, double correlation)
{
    return {NumFormat::FormatSingle(error, QStringLiteral("0.00")) + QLatin1Char('%'),
            NumFormat::Shown(NumFormat::SingleAsDecimal(rmsError), QStringLiteral("0.00")),
            TestStats::FigureText(unexplained, QStringLiteral("0.000")),
            TestStats::FigureText(correlation, QStringLiteral("0.000"))};
}

QString TestFigures::SFamError(float error)
{
    // A negative error, -1 when unknown or untested, shows as "N/A" instead of a percentage.
    if (error < 0)
        return QStringLiteral("N/A");
    return NumFormat::FormatSingle(error, QStringLiteral("0.00")) + QLatin1Char('%');
}

// --- frmTestNetwork ----------------------------------------------------------------------

frmTestNetwork::frmTestNetwork(std::shared_ptr<CBackProp> net, QWidget* parent)
    : QDialog(parent), m_net(std::move(net))
{
    setWindowTitle(QStringLiteral("Data Test Successful"));
    setModal(true);
    const QString captions[] = {QStringLiteral("Normalized RMS Error:"), QStringLiteral("Actual RMS Error:"),
                                QStringLiteral("Unexplained Variance:"), QStringLiteral("Correlation Coefficient:")};
    // first is 0 for the training frame and 4 for the testing frame, so the two frames fill slots
    // 0–3 and 4–7 of the eight label arrays.
    auto frame = [&](const QString& title, int first) {
        auto* box = new QGroupBox(title, this);
        auto* grid = new QGridLayout(box);
        for (int k = 0; k < 4; ++k) {
            lblCaption[size_t(first + k)] = new QLabel(captions[k], box);
            lblTrainStat[size_t(first + k)] = new QLabel(QString(), box);
            lblTrainStat[size_t(first + k)]->setMinimumWidth(Twips::ToWholePixels(900));
            lblTrainStat[size_t(first + k)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(lblCaption[size_t(first + k)], k, 0);
            grid->addWidget(lblTrainStat[size_t(first + k)], k, 1);
        }
        return box;
    };
    Frame1 = frame(QStringLiteral("Training"), 0);
    Frame2 = frame(QStringLiteral("Testing"), 4);
    // Training stays grey and testing starts blue. Start turns the testing frame red while the
    // test runs.
    setFrameColour(Frame1, kGrey);
    setFrameColour(Frame2, kBlue);

    cmdBrowse = new QPushButton(QStringLiteral("Browse Test Results"), this);
    cmdScatter = new QPushButton(QStringLiteral("Show Scatter Graph"), this);
    cmdSeries = new QPushButton(QStringLiteral("Show Time Series Graph"), this);
    cmdSetLimits = new QPushButton(QStringLiteral("Reset Data Limits"), this);
    cmdExit = new QPushButton(QStringLiteral("Close"), this);
    cmdExit->setDefault(true);
    connect(cmdBrowse, &QPushButton::clicked, this, [this] { end(Outcome::Browse); });
    connect(cmdScatter, &QPushButton::clicked, this, [this] { end(Outcome::Scatter); });
    connect(cmdSeries, &QPushButton::clicked, this, [this] { end(Outcome::Series); });
    // Only this button does not close the dialog directly: it may close it, rerun the test or do
    // nothing.
    connect(cmdSetLimits, &QPushButton::clicked, this, &frmTestNetwork::cmdSetLimits_Click);
    connect(cmdExit, &QPushButton::clicked, this, [this] { end(Outcome::Close); });

    auto* frames = new QHBoxLayout;
    frames->addWidget(Frame1);
    frames->addWidget(Frame2);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdBrowse, cmdScatter, cmdSeries, cmdSetLimits, cmdExit})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(frames);
    layout->addLayout(buttons);

    // The training column: the network over the training rows, before the test runs.
    CBackProp::RowStatistics training;
    IgnoreErrors([&] {
        if (m_net)
            training = m_net->TrainingStatistics();
    });
    // Without valid training statistics, the values are cleared and their captions greyed.
    if (training.valid) {
        const auto column =
            TestFigures::Column(training.error, training.rmsError, training.unexplained, training.correlation);
        for (size_t k = 0; k < 4; ++k)
            lblTrainStat[k]->setText(column[k]);
    } else {
        for (size_t k = 0; k < 4; ++k) {
            lblTrainStat[k]->clear();
            setTextColour(lblCaption[k], kGrey);
        }
    }
    centre(this);
}

void frmTestNetwork::setFrameColour(QGroupBox* frame, uint32_t bgr)
{
    // The testing frame's current colour is also kept in m_testingColour.
    if (frame == Frame2)
        m_testingColour = bgr;
    // The frame's caption only; its labels keep their own colour.
    frame->setStyleSheet(QStringLiteral("QGroupBox { color: %1; font-weight: bold; }")
                             .arg(Utilities::ColorFromBgr(bgr).name()));
    // Only labels parented to this frame are restyled; the null test covers slots not yet created.
    for (size_t k = 0; k < 8; ++k)
        if (lblCaption[k] && lblCaption[k]->parent() == frame) {
            lblCaption[k]->setStyleSheet(QStringLiteral("font-weight: normal;"));
            lblTrainStat[k]->setStyleSheet(QStringLiteral("color: black; font-weight: normal;"));
        }
}

TestOutcome frmTestNetwork::Start()
{
    for (size_t k = 4; k < 8; ++k)
        lblTrainStat[k]->clear();
    // The frame turns red, the dialog is disabled and repainted before the blocking test, so the
    // change shows while it runs.
    setFrameColour(Frame2, kRed);
    setEnabled(false);
    repaint();
    // Stays NoNetwork when there is no network to test.
    TestOutcome outcome = TestOutcome::NoNetwork;
    {
        const CPointerGuard wait(Qt::WaitCursor);
        IgnoreErrors([&] {
            if (m_net)
                outcome = TestProject(*m_net);
        });
        // A test that failed has no figures: never 100 minus an error of -1, nor the figures
        // of rows that were not tested.
        if (outcome == TestOutcome::Done) {
            // -1 remains when a figure cannot be read, and TestFigures::Column then formats that
            // value.
            float rms = -1, u = -1;
            IgnoreErrors([&] { rms = m_net->ActualRMSError(); });
            IgnoreErrors([&] { u = m_net->UnexplainedVar(); });
            const auto column = TestFigures::Column(m_net->State().CurrentError(), rms, u, m_net->Correlation());
            for (size_t k = 0; k < 4; ++k)
                lblTrainStat[k + 4]->setText(column[k]);
        } else {
            for (size_t k = 4; k < 8; ++k)
                lblTrainStat[k]->setText(QStringLiteral("N/A"));
        }
    }
    setFrameColour(Frame2, kBlue);
    setEnabled(true);
    repaint();
    return outcome;
}

std::array<QString, 8> frmTestNetwork::Figures() const
{
    std::array<QString, 8> f;
    // Slots 0–3 hold the training figures and 4–7 the testing figures, as displayed.
    for (size_t k = 0; k < 8; ++k)
        f[k] = lblTrainStat[k]->text();
    return f;
}

void frmTestNetwork::cmdSetLimits_Click()
{
    IgnoreErrors([&] {
        if (!m_net)
            return;
        const Limits before = limitsOf(*m_net);
        // The split command runs its own UI, so the QPointer tells whether this dialog was deleted
        // meanwhile.
        QPointer<frmTestNetwork> self(this);
        // The dialog stays up under the row split (the views it closes leave a shown modal
        // dialog alone).
        modMenu::RunCommand(ToolName::Split);
        if (!self)
            return;
        // The main bar's shortcuts work under the row split: a project closed or opened
        // meanwhile is not the one this dialog tests.
        if (CurrentNetwork() != m_net.get()) {
            end(Outcome::Untested);
            return;
        }
        const Limits after = limitsOf(*m_net);
        // Moving the training bounds, for example trainHigh from 800 to 900, leaves the project
        // untested and ends the dialog. A change to only the test bounds reruns the test here. No
        // change does nothing.
        if (after.trainLow != before.trainLow || after.trainHigh != before.trainHigh)
            end(Outcome::Untested);
        else if (after.testLow != before.testLow || after.testHigh != before.testHigh)
            Start();
    });
}

void frmTestNetwork::end(Outcome outcome)
{
    m_outcome = outcome;
    // Every outcome closes with Accepted; callers read the choice through Result().
    done(QDialog::Accepted);
}

void frmTestNetwork::keyPressEvent(QKeyEvent* event)
{
    // Tool bar shortcuts get each key first; only keys they do not take reach the dialog.
    if (!Utilities::ToolBarKeyDown(event))
        QDialog::keyPressEvent(event);
}

void frmTestNetwork::keyReleaseEvent(QKeyEvent* event)
{
    if (!Utilities::ToolBarKeyUp(event))
        QDialog::keyReleaseEvent(event);
}

// --- frmSFTest ---------------------------------------------------------------------------

frmSFTest::frmSFTest(std::shared_ptr<CSFam> net, QWidget* parent) : QDialog(parent), m_net(std::move(net))
{
    setWindowTitle(QStringLiteral("SFAM Test Results"));
    setModal(true);
    auto frame = [&](const QString& title, QLabel*& value) {
        auto* box = new QGroupBox(title, this);
        auto* row = new QHBoxLayout(box);
        row->addWidget(new QLabel(QStringLiteral("Error: "), box));
        value = new QLabel(QString(), box);
        value->setMinimumWidth(Twips::ToWholePixels(900));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(value);
        return box;
    };
    QGroupBox* Frame1 = frame(QStringLiteral("Training"), lblTrainErr);
    QGroupBox* Frame2 = frame(QStringLiteral("Testing"), lblTestErr);
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setDefault(true);
    connect(cmdClose, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    auto* layout = new QVBoxLayout(this);
    auto* frames = new QHBoxLayout;
    frames->addWidget(Frame1);
    frames->addWidget(Frame2);
    layout->addLayout(frames);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    layout->addLayout(buttons);
    centre(this);
}

TestOutcome frmSFTest::Start()
{
    // The training error is shown before the test; without a network it reads "N/A".
    IgnoreErrors([&] { lblTrainErr->setText(TestFigures::SFamError(m_net ? m_net->BestTrainError() : -1.0f)); });
    const CPointerGuard wait(Qt::WaitCursor);
    // Pending events are handled before the long, blocking test starts.
    QCoreApplication::processEvents();
    IgnoreErrors([&] {
        if (m_net)
            m_outcome = TestProject(*m_net);
    });
    return m_outcome;
}

void frmSFTest::keyPressEvent(QKeyEvent* event)
{
    if (!Utilities::ToolBarKeyDown(event))
        QDialog::keyPressEvent(event);
}

void frmSFTest::keyReleaseEvent(QKeyEvent* event)
{
    if (!Utilities::ToolBarKeyUp(event))
        QDialog::keyReleaseEvent(event);
}

void frmSFTest::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A failed test leaves CurrentError -1: "N/A", never a figure.
    IgnoreErrors([&] {
        const bool tested = m_outcome == TestOutcome::Done && m_net;
        lblTestErr->setText(TestFigures::SFamError(tested ? m_net->State().CurrentError() : -1.0f));
    });
}

// --- the test command --------------------------------------------------------------------

namespace {

// A network that is not in the engine yet (a project just opened) is brought back first.
template <class Net>
void ready(Net& net)
{
    // Only a network not yet ready is reverted; a ready one is left as it is.
    if (!net.State().NetReady())
        net.Revert();
}

void testBackProp(const std::shared_ptr<CBackProp>& net)
{
    // The QPointer becomes null if the dialog is deleted during exec; the outcome is then None.
    QPointer<frmTestNetwork> dialog = new frmTestNetwork(net, gVeltra().MainForm());
    dialog->Start();
    dialog->exec();
    const frmTestNetwork::Outcome outcome = dialog ? dialog->Result() : frmTestNetwork::Outcome::None;
    delete dialog;
    // Close opens the test browser, Browse shows the test rows worst first, and Scatter and Series
    // open their graphs. Each of these, and None, ends on the tested step.
    switch (outcome) {
    case frmTestNetwork::Outcome::Close:
        QCoreApplication::processEvents();
        modMenu::RunCommand(ToolName::BrowseTest);
        break;
    case frmTestNetwork::Outcome::Browse:
        QCoreApplication::processEvents();
        WindowCalls::Current().BrowseTestWorstFirst();
        break;
    case frmTestNetwork::Outcome::Scatter:
        modMenu::RunCommand(ToolName::Scatter);
        break;
    case frmTestNetwork::Outcome::Series:
        modMenu::RunCommand(ToolName::Series);
        break;
    case frmTestNetwork::Outcome::Untested:
        return; // back to training: the project is no longer tested
    case frmTestNetwork::Outcome::None:
        break;
    }
    gNavigate().Navigate(navTested);
}

} // namespace

void TestDialogs::TestShow()
{
    // Browsers are closed before any test.
    modMenu::CloseBrowsers();
    // SFAM is checked before back-propagation. A current network of neither kind opens no dialog.
    if (const auto net = CurrentNetworkAs<CSFam>()) {
        IgnoreErrors([&] { ready(*net); });
        QPointer<frmSFTest> dialog = new frmSFTest(net, gVeltra().MainForm());
        dialog->Start();
        dialog->exec();
        delete dialog;
        gNavigate().Navigate(navTested);
    } else if (const auto net = CurrentNetworkAs<CBackProp>()) {
        IgnoreErrors([&] { ready(*net); });
        testBackProp(net);
    }
}

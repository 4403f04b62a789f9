/*
 * Runs the whole application through its main window for road tests. SetUp copies the sample data
 * file into a fresh folder and starts the main window. Tests press toolbar tools and answer file
 * dialogs and boxes through the prompts double. Each answer must be queued before the click that
 * opens its dialog. Flush and WaitFor pump the event loop so queued work and deferred deletions
 * finish before a check, and the remaining helpers read back the status bar and a project's
 * database.
 */
#include "tests/road/roadfixture.h"

#include "app/submain.h"
#include "config/configureproject.h"
#include "core/apppaths.h"
#include "core/widgets/commandbar.h"
#include "core/widgets/statusbar.h"
#include "core/widgets/veltra.h"
#include "data/projectschema.h"
#include "kdb/kdb.h"
#include "network/backprop.h"
#include "network/workflowflags.h"
#include "network/sfam.h"
#include "shell/modmenu.h"
#include "shell/navigate.h"
#include "tests/support/testenv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QThread>

void RoadTest::SetUp()
{
    // Settings and the current network are reset so nothing from an earlier test carries over.
    TestEnv::ClearSettings();
    SetCurrentNetwork(nullptr);
    folder = TestEnv::NewFolder(QStringLiteral("road"));
    sample = folder + QStringLiteral("/KorvanSample.kvs");
    ASSERT_TRUE(QFile::copy(AppPaths::InstallDataFolder() + QStringLiteral("/samples/KorvanSample.kvs"), sample))
        << AppPaths::InstallDataFolder().toStdString();
    // The copy may keep the installed file's read-only permission, so the owner is given write
    // access and the program can change the sample.
    QFile::setPermissions(sample, QFile::permissions(sample) | QFileDevice::WriteOwner);
    StartupOptions options;
    options.splashMinimumMs = 0;
    options.currentFolder = folder;
    main = SubMain::Main(options);
    ASSERT_TRUE(main);
    main->setGeometry(0, 0, 1280, 1024);
    Flush();
}

void RoadTest::TearDown()
{
    if (main)
        main->close();
    Flush();
    SetCurrentNetwork(nullptr);
}

void RoadTest::Flush()
{
    // processEvents alone does not delete objects scheduled with deleteLater, so each round also
    // sends DeferredDelete. Four rounds let events posted while others were handled run as well.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool RoadTest::WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    // done is tested before the clock, so a condition that is already true returns true even when
    // ms is 0. On timeout the answer is false and the caller decides what that means.
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        // Each round handles events for at most 20 ms, then sleeps 1 ms so the loop does not spin.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void RoadTest::Click(const QString& tool, bool settle)
{
    CCommandBar* bar = main->MainToolBar();
    // A failed ASSERT in this void helper returns only from the helper; the calling test goes on
    // unless it checks HasFatalFailure.
    ASSERT_TRUE(bar->HasTool(tool)) << tool.toStdString();
    ASSERT_TRUE(bar->Enabled(tool)) << tool.toStdString() << " is off";
    ASSERT_TRUE(bar->Visible(tool)) << tool.toStdString() << " is hidden";
    const std::vector<CBandTool*> copies = bar->Copies(tool);
    ASSERT_FALSE(copies.empty()) << tool.toStdString() << " is on no band";
    // A tool can sit on several bands; only the first copy is clicked.
    bar->Click(*copies.front());
    if (settle)
        Flush();
}

void RoadTest::Shot(const QString& name, QWidget* w) const
{
    // Screenshots are taken only when KORVAN_SHOTS names a folder. Each is saved there as
    // road-<name>.png, of w or else of the main window.
    const QString shots = qEnvironmentVariable("KORVAN_SHOTS");
    if (shots.isEmpty())
        return;
    Flush();
    QWidget* target = w ? w : static_cast<QWidget*>(main.data());
    target->grab().save(shots + QStringLiteral("/road-") + name + QStringLiteral(".png"));
}

bool RoadTest::On(const QString& tool) const
{
    return main->MainToolBar()->Enabled(tool);
}

bool RoadTest::Shown(const QString& tool) const
{
    return main->MainToolBar()->Visible(tool);
}

QString RoadTest::Status()
{
    // Panel 1 holds the status message; it is trimmed, unlike the text Panel returns.
    return gVeltra().StatusBar().Panel(1).Text().trimmed();
}

QString RoadTest::Panel(const QString& key)
{
    return gVeltra().StatusBar().Panel(key).Text();
}

frmConfPrj* RoadTest::New(const QString& tool, const QString& name)
{
    FileDialogResult chosen;
    chosen.cancelled = false;
    chosen.fileName = folder + QLatin1Char('/') + name;
    // The file answer is queued before the click because the tool asks for its file during the
    // click. The form returned is whichever configuration form is current afterwards.
    prompts.ExpectFile(chosen);
    Click(tool);
    return frmConfPrj::Current();
}

void RoadTest::Browse(frmConfPrj* w, const QString& file)
{
    FileDialogResult chosen;
    chosen.cancelled = false;
    chosen.fileName = file;
    prompts.ExpectFile(chosen);
    auto* browse = w->findChild<QPushButton*>(QStringLiteral("cmdBrowse"));
    ASSERT_TRUE(browse);
    browse->click();
    Flush();
}

void RoadTest::GiveRoles(frmConfPrj* w, const QStringList& inputs, const QString& prediction)
{
    auto* fields = w->findChild<QListWidget*>(QStringLiteral("lstFields"));
    ASSERT_TRUE(fields);
    // The selection is cleared first so each move takes only the named fields; names that are not
    // in the list are ignored.
    auto select = [&](const QStringList& names) {
        fields->clearSelection();
        for (int i = 0; i < fields->count(); ++i)
            if (names.contains(fields->item(i)->text())) {
                fields->item(i)->setSelected(true);
                fields->setCurrentItem(fields->item(i), QItemSelectionModel::Select);
            }
    };
    select(inputs);
    auto* toInput = w->findChild<QPushButton*>(QStringLiteral("cmdOneToInput"));
    auto* toPrediction = w->findChild<QPushButton*>(QStringLiteral("cmdToPrediction"));
    ASSERT_TRUE(toInput && toPrediction);
    // Inputs move first by one button, then the single prediction field by the other.
    toInput->click();
    select({prediction});
    toPrediction->click();
}

QString RoadTest::Config(const QString& project, const QString& property)
{
    kdb::Database db = kdb::Database::Open(project, false, true);
    // The property name is bound as a parameter of the schema's config select, not pasted into the
    // query text.
    const kdb::Value v = db.Scalar(ProjectSchema::ConfigValueSelect(), QList<kdb::Value>{property});
    return v.toText();
}

int64_t RoadTest::Rows(const QString& project, const QString& table)
{
    return kdb::Database::Open(project, false, true).RecordCount(table);
}

int64_t RoadTest::Marked(const QString& project)
{
    // Gives -1 when the count does not convert to an integer.
    return kdb::Database::Open(project, false, true)
        .Scalar(QStringLiteral("SELECT COUNT(*) FROM Test WHERE Mark <> 0"))
        .ToInt()
        .value_or(-1);
}

RoadTest::Steps RoadTest::StepsOf(const QString& project)
{
    // A fresh CProcess loads the flags saved in the file, not the flags of a project held open in
    // memory.
    CProcess p;
    p.Load(project);
    return {p.IsConfigured(), p.IsSplit(), p.IsTrained(), p.IsTested()};
}

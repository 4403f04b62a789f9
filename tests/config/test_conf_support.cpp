/*
 * Shared fixture and helpers for the configuration tests. SetUp builds the main form and binds the
 * status bar, recent-file list and navigation to it, creates a fresh folder holding a sample
 * source database, installs window calls that open the configuration window, and puts recorders on
 * four tools: each click appends a name to `calls`. TearDown closes the configuration window, the
 * project and the main form, and restores the saved command rows. Projects are made through
 * NewProject or OpenProject; OpenProject reloads the stored workflow flags, so tests store the
 * flags before they reopen a project.
 */
#include "tests/config/test_conf_support.h"

#include "config/advancedconfiguration.h"
#include "config/configureproject.h"
#include "core/widgets/commandbar.h"
#include "core/widgets/statusbar.h"
#include "core/widgets/toolnames.h"
#include "core/widgets/toolstate.h"
#include "core/widgets/veltra.h"
#include "kdb/kdb.h"
#include "network/backprop.h"
#include "network/workflowflags.h"
#include "network/sfam.h"
#include "shell/modmenu.h"
#include "shell/navigate.h"
#include "shell/networkopener.h"
#include "shell/commandtable.h"
#include "shell/windowcalls.h"
#include "tests/support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QFile>

void ConfTest::Flush()
{
    // Several rounds, because handling events can post more of them. The explicit DeferredDelete
    // send carries out pending deleteLater calls, so closed windows are gone before the test
    // checks Current().
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Builds three tables with the same columns ("Order" and two awkward names), each holding `rows`
// rows. It adds "NoKey", which has no primary key, "Many", whose columns hold 1, 2, 256 and 257
// distinct values, and "Ranges", whose rows 1 and 2 give each column its limits. All inserts run
// inside one transaction, committed at the end.
QString ConfTest::MakeSource(const QString& folder, int rows)
{
    const QString path = folder + QStringLiteral("/source.kvs");
    kdb::Database db = kdb::Database::Create(path);
    const QString columns = QStringLiteral(
        "(\"ID\" INTEGER PRIMARY KEY, \"Input A\" DOUBLE, \"Input B\" INTEGER, \"When\" DATE, \"Name\" TEXT, "
        "\"Big\" BIGINT, \"Target\" DOUBLE, \"Class\" TEXT)");
    const QStringList tables{QStringLiteral("Order"), QStringLiteral("a]b"), QStringLiteral("O'Brien")};
    const QStringList classes{QStringLiteral("red"), QStringLiteral("Green"), QStringLiteral("blue")};
    kdb::Transaction t(db);
    for (const QString& table : tables) {
        db.Execute(QStringLiteral("CREATE TABLE ") + kdb::QuoteIdent(table) + columns);
        kdb::Statement ins = db.Prepare(QStringLiteral("INSERT INTO ") + kdb::QuoteIdent(table)
                                        + QStringLiteral(" VALUES (?,?,?,?,?,?,?,?)"));
        for (int i = 1; i <= rows; ++i) {
            // i % 3 picks the class, and odd rows are upper-cased: i=1 gives "GREEN" and i=4 gives
            // "Green", so each class appears in two spellings.
            QString cls = classes[i % 3];
            if (i % 2)
                cls = cls.toUpper(); // the same class in another case
            // Input B is i % 7, the date's day is 1 + i % 28 written with two digits, and Target
            // is 3i + 1.
            ins.Run({int64_t(i), 0.5 * i, int64_t(i % 7), QStringLiteral("2020-01-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                     QStringLiteral("n%1").arg(i), int64_t(i) * 1000, 3.0 * i + 1, cls});
        }
    }
    db.Execute(QStringLiteral("CREATE TABLE \"NoKey\" (\"X\" DOUBLE, \"Y\" DOUBLE)"));
    db.Execute(QStringLiteral("INSERT INTO \"NoKey\" VALUES (1, 2)"));
    db.Execute(QStringLiteral("CREATE TABLE \"Many\" (\"K\" INTEGER PRIMARY KEY, \"X\" DOUBLE, \"C1\" TEXT, "
                              "\"C2\" TEXT, \"C256\" INTEGER, \"C257\" INTEGER)"));
    kdb::Statement many = db.Prepare(QStringLiteral("INSERT INTO \"Many\" VALUES (?,?,?,?,?,?)"));
    // Over i = 0..299, i % 256 takes 256 values and i % 257 takes 257, one each side of the SFAM
    // class limit.
    for (int i = 0; i < 300; ++i)
        many.Run({int64_t(i + 1), double(i), QStringLiteral("one"), i % 2 ? QStringLiteral("a") : QStringLiteral("b"),
                  int64_t(i % 256), int64_t(i % 257)});
    db.Execute(QStringLiteral("CREATE TABLE \"Ranges\" (\"K\" INTEGER PRIMARY KEY, \"R150\" DOUBLE, \"R5\" DOUBLE, "
                              "\"R005\" DOUBLE, \"B\" BYTE, \"C\" CURRENCY, \"D\" DATE, \"T\" TEXT, \"Flag\" BOOLEAN, "
                              "\"X\" DOUBLE)"));
    kdb::Statement ranges = db.Prepare(QStringLiteral("INSERT INTO \"Ranges\" VALUES (?,?,?,?,?,?,?,?,?,?)"));
    ranges.Run({int64_t(1), 0.0, 10.0, 1.0, int64_t(1), 2.5, QStringLiteral("2020-01-01"), QStringLiteral("a"), int64_t(0), 1.0});
    ranges.Run({int64_t(2), 150.0, 15.0, 1.05, int64_t(9), 7.25, QStringLiteral("2020-03-01"), QStringLiteral("b"), int64_t(1), 2.0});
    // Rows inside those ranges, so that the table holds enough rows to train on.
    for (int i = 3; i <= 12; ++i)
        ranges.Run({int64_t(i), 10.0 * i, 10.0 + 0.4 * i, 1.0 + 0.004 * i, int64_t(i % 8 + 1), 2.5 + 0.35 * i,
                    QStringLiteral("2020-02-%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("c"), int64_t(i % 2),
                    1.0 + 0.05 * i});
    t.Commit();
    return path;
}

QByteArray ConfTest::Bytes(const QString& path)
{
    QFile f(path);
    // An unreadable file gives an empty array, so a missing file compares equal to an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList ConfTest::Listing(const QString& folder)
{
    // Files only, sorted by name, so two listings of the folder can be compared as lists.
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

namespace {

// The configuration window as the program opens it.
struct ConfigureCalls : IWindowCalls {
    bool ShowConfigure(bool createdByNew) override
    {
        frmConfPrj::Open(createdByNew);
        return true;
    }
};

ConfigureCalls& configureCalls()
{
    // A function-local static, so the pointer handed to WindowCalls::Install stays valid across
    // tests.
    static ConfigureCalls calls;
    return calls;
}

// The command table as it was before the test's recording rows.
std::vector<CommandRow>& savedRows()
{
    static std::vector<CommandRow> rows;
    return rows;
}

} // namespace

void ConfigTest::SetUp()
{
    TestEnv::ClearSettings();
    SetCurrentNetwork(nullptr);
    main = new frmMain();
    main->resize(1100, 800);
    gVeltra().SetMainForm(main);
    gVeltra().StatusBar().Initialize(main->MainStatusBar()->StatusBar());
    gVeltra().MRUList().Initialize(&main->MainToolBar()->Band(BandName::File));
    gNavigate().Bind(main->MainToolBar());
    gNavigate().Navigate(navNoProject);
    folder = TestEnv::NewFolder(QStringLiteral("conf"));
    source = ConfTest::MakeSource(folder);
    WindowCalls::Install(&configureCalls());
    // The command table is saved before the recorders are added, and TearDown moves it back.
    savedRows() = gCommands().Rows();
    // Replaces a tool's command with one that records a name: a commit that goes on to the row
    // split records "SetLimits".
    const auto record = [this](QLatin1StringView tool, const char* name) {
        gCommands().Add(tool, [this, name](const CommandClick&) { calls << QString::fromLatin1(name); });
    };
    record(ToolName::Split, "SetLimits");
    record(ToolName::TrainBP, "MenuBProp");
    record(ToolName::BrowseTest, "BrowseTest");
    record(ToolName::ShowAll, "ShowDefBrowser");
}

void ConfigTest::TearDown()
{
    // The configuration window is closed and flushed before the project closes, and the main form
    // closes last.
    if (frmConfigProj* a = frmConfigProj::Current())
        a->close();
    ConfTest::Flush();
    CloseProject();
    if (main)
        main->close();
    ConfTest::Flush();
    gCommands().SetRows(std::move(savedRows()));
    WindowCalls::Install(nullptr);
    SetCurrentNetwork(nullptr);
}

QString ConfigTest::NewProject(int32_t kind, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name;
    MakeNetwork(kind, path);
    gNavigate().Navigate(navOpened);
    return path;
}

void ConfigTest::MakeNetwork(int32_t kind, const QString& path)
{
    std::shared_ptr<CNetworkProject> net;
    // Any kind other than ntBackProp makes an SFAM network.
    if (kind == ntBackProp)
        net = std::make_shared<CBackProp>();
    else
        net = std::make_shared<CSFam>();
    // The network becomes current before Initialize runs on the path.
    SetCurrentNetwork(net);
    net->Initialize(path);
}

void ConfigTest::CloseProject()
{
    SetCurrentNetwork(nullptr);
}

void ConfigTest::OpenProject(int32_t kind, const QString& path)
{
    CloseProject();
    MakeNetwork(kind, path);
    RequireNetwork().State().Workflow().flags.Load(path);
}

frmConfPrj* ConfigTest::OpenWindow(bool createdByNew)
{
    main->show();
    // Processes events so the window opened by the menu exists before Current() is read.
    modMenu::EditConfigure(createdByNew);
    QCoreApplication::processEvents();
    return frmConfPrj::Current();
}

void ConfigTest::Browse(frmConfPrj* w, const QString& file)
{
    FileDialogResult chosen;
    chosen.cancelled = false;
    chosen.fileName = file;
    // The expected file answer is queued before the click, so the browse's file dialog returns
    // this file without a user.
    prompts.ExpectFile(chosen);
    w->cmdBrowse_Click();
}

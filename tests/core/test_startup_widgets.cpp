// The real dialogs behind CCommonDialog (answered from a timer), the help window, the splash
// window, and window capture and printing into a PDF file.
#include "core/commondialog.h"
#include "core/widgets/helpwindow.h"
#include "core/widgets/qtprompter.h"
#include "core/widgets/screenprint.h"
#include "core/widgets/splash.h"
#include "tests/support/fakeprompter.h"
#include "tests/support/modalanswerer.h"
#include "tests/support/namedpipe.h"
#include "tests/support/smalldisk.h"
#include "tests/support/testenv.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// Installs the real prompter for one test.
class RealDialogs {
public:
    // Members are initialized in declaration order, so m_prompter is constructed before its
    // address goes to Prompts::Install. The prompter that was active before is returned and kept
    // for the destructor.
    RealDialogs() : m_previous(Prompts::Install(&m_prompter)) {}
    // Puts back the prompter that was active before, so tests after this one are not left with
    // real dialogs.
    ~RealDialogs() { Prompts::Install(m_previous); }
    // Copying is deleted because a copy would restore the same previous prompter a second time,
    // and its own m_prompter would never be the installed one.
    RealDialogs(const RealDialogs&) = delete;
    RealDialogs& operator=(const RealDialogs&) = delete;

private:
    QtPrompter m_prompter;
    IPrompter* m_previous;
};

// Creates or truncates a one-byte file and returns its full path. A failed open is only a
// non-fatal test failure, and the path is still returned.
QString touch(const QString& folder, const QString& name)
{
    QFile f(folder + QLatin1Char('/') + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return f.fileName();
}

// The files the open dialog lists (the model keeps filtered-out files as disabled rows), once
// at least `least` of them are read in (the folder is read in the background).
QStringList listedFiles(QWidget* dialog, int least)
{
    QStringList listed;
    // The view is found by its object name "listView". Without either the view or the model, an
    // empty list comes back, so callers see no files.
    auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    auto* model = dialog->findChild<QFileSystemModel*>();
    if (!view || !model)
        return listed;
    // Polls at most 200 times, 10 ms apart, so after about two seconds it returns whatever it has,
    // which may be fewer than least.
    for (int i = 0; i < 200 && listed.size() < least; ++i) {
        QTest::qWait(10);
        // The list is rebuilt on each pass because more rows may have arrived since the last one.
        listed.clear();
        // Rows are read under the view's root index, which is the folder being shown, not the
        // model's own root.
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < model->rowCount(root); ++r) {
            const QModelIndex index = model->index(r, 0, root);
            // Filtered-out files stay in the model as disabled rows, so without this check
            // other.txt or notes.txt would be counted.
            if (model->flags(index) & Qt::ItemIsEnabled)
                listed << model->fileName(index);
        }
    }
    // The sort is case-sensitive by code unit, so "UPPER.MDB" comes before "lower.mdb" ('U' is
    // below 'l'), and "KorvanSample.kvs" comes before "Sales.MDB".
    listed.sort();
    return listed;
}

// Descriptions and patterns alternate between '|' separators, giving three entries. SetFilterIndex
// counts them from 1, so index 1 is the first, while QtNameFilters(...).value(n) and PickFileType
// count from 0.
const QString kSourceFilter = QStringLiteral("Access DB (*.mdb)|*.mdb|Korvan Sample (*.kvs)|*.kvs|Any (*.*)|*.*");
} // namespace

TEST(QtFilters, ClassicFilterBecomesQtNameFilters)
{
    // A description that names its patterns already is shown as written, not with them twice.
    EXPECT_EQ(QtNameFilters(QStringLiteral("Text (*.txt)|*.txt|Any (*.*)|*.*")),
              QStringList({QStringLiteral("Text (*.txt)"), QStringLiteral("Any (*.*)")}));
    // The pattern *.MDB differs from the description's (*.mdb) only in case, and the result still
    // shows the description once, so the comparison ignores case.
    EXPECT_EQ(QtNameFilters(QStringLiteral("Access DB (*.mdb)|*.MDB")), QStringList({QStringLiteral("Access DB (*.mdb)")}));
    // The description names only *.mdb while the patterns add *.kvs, so the patterns are appended
    // in parentheses with ';' turned into spaces.
    EXPECT_EQ(QtNameFilters(QStringLiteral("Data (*.mdb)|*.mdb;*.kvs")),
              QStringList({QStringLiteral("Data (*.mdb) (*.mdb *.kvs)")}));
    // A description with no parentheses of its own gets the patterns appended.
    EXPECT_EQ(QtNameFilters(QStringLiteral("Data|*.mdb;*.kvs")), QStringList({QStringLiteral("Data (*.mdb *.kvs)")}));
    // The entry without patterns keeps its description alone.
    EXPECT_EQ(QtNameFilters(kSourceFilter + QStringLiteral("|ODBC () |")).value(3), QStringLiteral("ODBC ()"));
    // An empty filter string yields no name filters at all.
    EXPECT_TRUE(QtNameFilters(QString()).isEmpty());
}

TEST(RealFileDialog, ChosenFileGivesFileNameAndTitle)
{
    RealDialogs real;
    const QString folder = TestEnv::NewFolder(QStringLiteral("open"));
    const QString file = touch(folder, QStringLiteral("Sales.mdb"));
    CCommonDialog d;
    d.SetFilter(kSourceFilter);
    d.SetFilterIndex(1);
    d.SetInitDir(folder);
    d.SetDialogTitle(QStringLiteral("Select Data Source"));
    // Flag 4 hides the read-only box, which the callback checks below.
    d.SetFlags(4);
    ModalAnswerer answerer;
    QString title;
    answerer.Then([&](QWidget* w) {
        title = w->windowTitle();
        // The read-only box is hidden with flag 4.
        EXPECT_EQ(w->findChild<QWidget*>(QStringLiteral("chkReadOnly")), nullptr);
        ModalAnswerer::ChooseFile(file)(w);
    });
    // ShowOpen blocks in the modal dialog until the answerer's callback picks the file. Answered()
    // counts the callbacks that ran.
    d.ShowOpen();
    EXPECT_EQ(answerer.Answered(), 1);
    EXPECT_EQ(title, QStringLiteral("Select Data Source"));
    EXPECT_FALSE(d.UserCancel());
    EXPECT_EQ(d.FileName(), file);
    // FileTitle is the chosen name without its folder.
    EXPECT_EQ(d.FileTitle(), QStringLiteral("Sales.mdb"));
}

TEST(RealFileDialog, AnOpenDialogTakesANameThatDoesNotExistYetUnlessItMustExist)
{
    // The new-project dialog is an open dialog naming the file to create: a name typed there
    // is taken although no such file exists yet. Only the must-exist flag (0x1000) asks for an
    // existing file.
    RealDialogs real;
    const QString folder = TestEnv::NewFolder(QStringLiteral("newname"));
    const QString wanted = folder + QStringLiteral("/Fresh.kvp");
    CCommonDialog d;
    d.SetFilter(QStringLiteral("Korvan Projects (*.kvp)|*.kvp"));
    // The default extension is given with its "*." prefix. The third case of the quote test shows
    // it still ends up as ".kvp" on a bare name.
    d.SetDefaultExt(QStringLiteral("*.kvp"));
    d.SetInitDir(folder);
    d.SetFlags(4);
    {
        ModalAnswerer answerer(3000);
        answerer.Then(ModalAnswerer::ChooseFile(wanted));
        d.ShowOpen();
        EXPECT_EQ(answerer.Answered(), 1);
    }
    ASSERT_FALSE(d.UserCancel());
    EXPECT_EQ(d.FileName(), wanted);
    // ShowOpen only records the name; it does not create the file.
    EXPECT_FALSE(QFile::exists(wanted));

    CCommonDialog existing;
    existing.SetInitDir(folder);
    // Both bits are combined: 4 still hides the read-only box, and 0x1000 asks for an existing
    // file.
    existing.SetFlags(4 | 0x1000);
    ModalAnswerer answerer;
    // Starts as AnyFile, so the check below passes only if the callback really saw a dialog in
    // ExistingFile mode.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    answerer.Then([&](QWidget* w) {
        if (auto* dialog = qobject_cast<QFileDialog*>(w))
            mode = dialog->fileMode();
        // Rejected once the mode has been read, so no file needs to exist.
        ModalAnswerer::Reject()(w);
    });
    existing.ShowOpen();
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    EXPECT_TRUE(existing.UserCancel());
}

// A double quote in a typed path: the path, not a list of quoted names. An existing file by
// its full path and by its name alone, and a new file whose name holds quotes.
TEST(RealFileDialog, ATypedPathWithADoubleQuoteIsThatPath)
{
    RealDialogs real;
    // The folder name itself holds quotes, so every case's path contains them.
    const QString folder = TestEnv::NewFolder(QStringLiteral("quote \"dir\""));
    const QString there = touch(folder, QStringLiteral("say \"hi\".csv"));
    const QString fresh = folder + QStringLiteral("/new \"q\".kvp");
    // Case 1 is an existing file by full path and case 2 by bare name, both with must-exist. Case
    // 3 is a new name without extension, so only flag 4 is set and ".kvp" is added, which gives
    // fresh.
    const struct {
        QString typed;
        int flags;
        QString taken;
    } cases[] = {{there, 4 | 0x1000, there},
                 {QStringLiteral("say \"hi\".csv"), 4 | 0x1000, there},
                 {folder + QStringLiteral("/new \"q\""), 4, fresh}};
    for (const auto& c : cases) {
        // Labels any failure with the typed text, so the failing case can be told apart.
        SCOPED_TRACE(c.typed.toStdString());
        CCommonDialog d;
        d.SetInitDir(folder);
        d.SetDefaultExt(QStringLiteral("*.kvp"));
        d.SetFlags(c.flags);
        {
            // The inner block ends the answerer before the results are checked, as in the new-name
            // test.
            ModalAnswerer answerer(3000);
            answerer.Then(ModalAnswerer::ChooseFile(c.typed));
            d.ShowOpen();
            EXPECT_EQ(answerer.Answered(), 1);
        }
        ASSERT_FALSE(d.UserCancel());
        EXPECT_EQ(d.FileName(), c.taken);
    }
    // The dialog's own quoted list still means the names in it.
    EXPECT_EQ(TypedPathWithQuote(QStringLiteral("\"gone.csv\""), folder, false), QString());
}

TEST(RealFileDialog, CancelSetsUserCancel)
{
    RealDialogs real;
    CCommonDialog d;
    d.SetFilter(kSourceFilter);
    // A name set before the dialog opens.
    d.SetFileName(QStringLiteral("keep.mdb"));
    ModalAnswerer answerer;
    answerer.Then(ModalAnswerer::Reject());
    d.ShowOpen();
    EXPECT_TRUE(d.UserCancel());
    // Cancelling leaves the name set before unchanged instead of clearing it.
    EXPECT_EQ(d.FileName(), QStringLiteral("keep.mdb"));
}

TEST(RealFileDialog, ReadOnlyBoxIsReportedInTheFlags)
{
    RealDialogs real;
    const QString folder = TestEnv::NewFolder(QStringLiteral("ro"));
    const QString file = touch(folder, QStringLiteral("a.kvp"));
    CCommonDialog d;
    d.SetFilter(QStringLiteral("Korvan Projects (*.kvp)|*.kvp"));
    d.SetInitDir(folder);
    // No SetFlags(4) here, so the read-only box is present for the callback to tick.
    ModalAnswerer answerer;
    answerer.Then([&](QWidget* w) {
        auto* box = w->findChild<QAbstractButton*>(QStringLiteral("chkReadOnly"));
        ASSERT_NE(box, nullptr);
        box->setChecked(true);
        ModalAnswerer::ChooseFile(file)(w);
    });
    d.ShowOpen();
    ASSERT_FALSE(d.UserCancel());
    // Bit 1 of Flags() reports that the read-only box was ticked.
    EXPECT_EQ(d.Flags() & 1, 1);
}

TEST(RealFileDialog, FiltersMatchWithoutRegardToCase)
{
    RealDialogs real;
    const QString folder = TestEnv::NewFolder(QStringLiteral("case"));
    // Two matching names that differ only in case, plus one name the first type filters out.
    touch(folder, QStringLiteral("UPPER.MDB"));
    touch(folder, QStringLiteral("lower.mdb"));
    touch(folder, QStringLiteral("other.txt"));
    CCommonDialog d;
    d.SetFilter(kSourceFilter);
    d.SetFilterIndex(1);
    d.SetInitDir(folder);
    ModalAnswerer answerer;
    QStringList listed;
    answerer.Then([&](QWidget* w) {
        // Waits for at least the two .mdb rows before reading the list.
        listed = listedFiles(w, 2);
        ModalAnswerer::Reject()(w);
    });
    d.ShowOpen();
    // Both case spellings are listed and other.txt is not, so the *.mdb pattern matches without
    // regard to case.
    EXPECT_EQ(listed, QStringList({QStringLiteral("UPPER.MDB"), QStringLiteral("lower.mdb")}));
}

TEST(RealFileDialog, AWildcardNameListsWhatItMatchesWhateverTypeIsShownFirst)
{
    // The data-source choice: the first type is Access files, the name "*.mdb;*.kvs"; the
    // sample data (.kvs) must be there to pick although the type shown first is .mdb.
    RealDialogs real;
    const QString folder = TestEnv::NewFolder(QStringLiteral("wildcards"));
    touch(folder, QStringLiteral("Sales.MDB"));
    const QString sample = touch(folder, QStringLiteral("KorvanSample.kvs"));
    touch(folder, QStringLiteral("notes.txt"));
    CCommonDialog d;
    d.SetFilter(kSourceFilter);
    d.SetFilterIndex(1);
    // A wildcard file name acts as an extra filter, here widening the listing to .kvs files.
    d.SetFileName(QStringLiteral("*.mdb;*.kvs"));
    d.SetInitDir(folder);
    ModalAnswerer answerer;
    QStringList listed;
    QString shownType;
    answerer.Then([&](QWidget* w) {
        listed = listedFiles(w, 2);
        if (auto* dialog = qobject_cast<QFileDialog*>(w))
            shownType = dialog->selectedNameFilter();
        ModalAnswerer::ChooseFile(sample)(w);
    });
    d.ShowOpen();
    // .mdb and .kvs files are listed and notes.txt is not, although the selected type covers only
    // .mdb.
    EXPECT_EQ(listed, QStringList({QStringLiteral("KorvanSample.kvs"), QStringLiteral("Sales.MDB")}));
    // The wildcard name does not change which type entry is shown selected.
    EXPECT_EQ(shownType, QStringLiteral("Access DB (*.mdb)"));
    ASSERT_FALSE(d.UserCancel());
    EXPECT_EQ(d.FileName(), sample);
}

TEST(RealFileDialog, FourthTypeEntrySetsOdbcChosenAndCancels)
{
    RealDialogs real;
    CCommonDialog d;
    // The appended "|ODBC () |" adds a fourth entry with an empty pattern, whose description is
    // trimmed to "ODBC ()".
    d.SetFilter(kSourceFilter + QStringLiteral("|ODBC () |"));
    d.SetFilterIndex(1);
    d.SetFileName(QStringLiteral("*.mdb;*.kvs"));
    d.SetFlags(d.Flags() + 4);
    bool odbcChosen = false;
    // The hook's result is both stored for the check and returned to the dialog. Picking
    // zero-based entry 3 passes the fourth entry to the hook.
    d.SetUserHook([&](int entry) { return odbcChosen = dbUtilities::FileDialogHook(entry); });
    ModalAnswerer answerer;
    answerer.Then(ModalAnswerer::PickFileType(3));
    d.ShowOpen();
    // The hook reported true for the fourth entry, and the dialog then closed as a cancel.
    EXPECT_TRUE(odbcChosen);
    EXPECT_TRUE(d.UserCancel());
}

TEST(RealFileDialog, OtherTypeEntriesOnlyChangeTheListing)
{
    RealDialogs real;
    CCommonDialog d;
    d.SetFilter(kSourceFilter + QStringLiteral("|ODBC () |"));
    bool odbcChosen = false;
    d.SetUserHook([&](int entry) { return odbcChosen = dbUtilities::FileDialogHook(entry); });
    ModalAnswerer answerer;
    bool stillOpen = false;
    // Picks zero-based entry 1, then runs the follow-up callback. A visible dialog there shows
    // that changing to this entry did not close it.
    answerer.Then(ModalAnswerer::PickFileType(1, [&](QWidget* w) {
        stillOpen = w->isVisible();
        ModalAnswerer::Reject()(w);
    }));
    d.ShowOpen();
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(odbcChosen);
    // The cancel here comes from the follow-up's Reject, not from the hook.
    EXPECT_TRUE(d.UserCancel());
}

TEST(RealFileDialog, SaveDialogAsksNoOverwriteQuestionOfItsOwn)
{
    RealDialogs real;
    const QString folder = TestEnv::NewFolder(QStringLiteral("save"));
    // The target already exists, so a save dialog that asked about overwriting would open a second
    // modal window.
    const QString file = touch(folder, QStringLiteral("exists.kvp"));
    CCommonDialog d;
    d.SetFilter(QStringLiteral("Korvan Projects (*.kvp)|*.kvp"));
    d.SetInitDir(folder);
    ModalAnswerer answerer;
    answerer.Then(ModalAnswerer::ChooseFile(file));
    d.ShowSave();
    EXPECT_EQ(answerer.Answered(), 1); // no second modal window came
    EXPECT_FALSE(d.UserCancel());
    EXPECT_EQ(d.FileName(), file);
}

TEST(RealColorDialog, CancelWithCancelErrorRaises)
{
    RealDialogs real;
    CCommonDialog d;
    // With cancel-error set, a cancel raises KvError instead of only setting UserCancel.
    d.SetCancelError(true);
    ModalAnswerer answerer;
    answerer.Then(ModalAnswerer::Reject());
    try {
        d.ShowColor();
        // Reached only if ShowColor returned without raising.
        ADD_FAILURE() << "no error raised";
    } catch (const KvError& e) {
        EXPECT_EQ(e.number(), -2147220610);
        EXPECT_EQ(e.description(), QStringLiteral("Cancel Pressed"));
    }
    // UserCancel is set even though the cancel raised.
    EXPECT_TRUE(d.UserCancel());
}

TEST(RealColorDialog, ChosenColourComesBackAsBgr)
{
    RealDialogs real;
    CCommonDialog d;
    // Colours are held as BGR, so the low byte 0xFF is red, shown as QColor(255, 0, 0).
    d.SetColor(0x0000FF); // red
    ModalAnswerer answerer;
    QColor shown;
    answerer.Then([&](QWidget* w) {
        auto* dialog = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        shown = dialog->currentColor();
        // Red 0, green 128, blue 255 comes back as 0xFF8000: blue 0xFF in the high byte, green
        // 0x80, red 0x00.
        dialog->setCurrentColor(QColor(0, 128, 255));
        dialog->accept();
    });
    d.ShowColor();
    EXPECT_EQ(shown, QColor(255, 0, 0));
    EXPECT_FALSE(d.UserCancel());
    EXPECT_EQ(d.Color(), 0xFF8000);
}

TEST(HelpWindow, ContextNumbersAddressTheirPages)
{
    // Context 1 is the contents page, and unknown numbers such as 0 and 123456 fall back to it.
    EXPECT_EQ(HelpWindow::PageFor(1), QStringLiteral("qrc:/help/contents.html"));
    EXPECT_EQ(HelpWindow::PageFor(0), HelpWindow::PageFor(1));
    EXPECT_EQ(HelpWindow::PageFor(123456), HelpWindow::PageFor(1));
    EXPECT_EQ(HelpWindow::PageFor(6700), QStringLiteral("qrc:/help/test-results.html"));
    EXPECT_EQ(HelpWindow::PageFor(6400), QStringLiteral("qrc:/help/sfam-results.html"));
    EXPECT_EQ(HelpWindow::PageFor(5410), QStringLiteral("qrc:/help/browse-all.html"));

    // Show opens the window at the page for the context and returns it.
    frmHelp* help = HelpWindow::Show(6700);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->CurrentPage(), QStringLiteral("qrc:/help/test-results.html"));
    EXPECT_TRUE(help->Browser()->toPlainText().contains(QStringLiteral("Browse Test Results")));
    // The one window is reused.
    EXPECT_EQ(HelpWindow::Show(1), help);
    EXPECT_TRUE(help->Browser()->toPlainText().contains(QStringLiteral("User Manual")));
    // Each of these pages yields some text, so none of them loads empty.
    for (int context : {5410, 6400})
        EXPECT_FALSE(HelpWindow::Show(context)->Browser()->toPlainText().isEmpty());
    // Processing the posted DeferredDelete events runs any pending deferred deletion, after which
    // Current() is expected to be null.
    HelpWindow::Close();
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(HelpWindow::Current(), nullptr);
}

TEST(HelpWindow, PrompterCommandsOpenAndCloseIt)
{
    // Used directly rather than installed, so only showHelp itself is exercised.
    QtPrompter prompter;
    HelpRequest open;
    open.context = 6400;
    EXPECT_TRUE(prompter.showHelp(open));
    ASSERT_NE(HelpWindow::Current(), nullptr);
    EXPECT_EQ(HelpWindow::Current()->CurrentPage(), QStringLiteral("qrc:/help/sfam-results.html"));
    HelpRequest quit;
    // Command 2 is the request that this test expects to close the window.
    quit.command = 2;
    EXPECT_TRUE(prompter.showHelp(quit));
    // Passes whether the window was deleted or only hidden.
    EXPECT_FALSE(HelpWindow::Current() && HelpWindow::Current()->isVisible());
}

TEST(Splash, ShowsTitleAndNoticeCentredAndHidesOnClick)
{
    // Constructing the splash makes it the one Current() returns.
    frmSplash splash;
    EXPECT_EQ(frmSplash::Current(), &splash);
    EXPECT_EQ(splash.ProjectName(), QStringLiteral("Korvan Pro"));
    EXPECT_FALSE(splash.Copyright().isEmpty());
    splash.SetProjectName(QStringLiteral("Title"));
    EXPECT_EQ(splash.ProjectName(), QStringLiteral("Title"));
    // The window centre must be within one pixel of the primary screen's centre, which allows for
    // rounding when sizes are odd.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_LE(qAbs(splash.geometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(qAbs(splash.geometry().center().y() - screen.center().y()), 1);

    splash.show();
    ASSERT_TRUE(splash.isVisible());
    // A click on the title label reaches the window.
    auto* label = splash.findChild<QWidget*>(QStringLiteral("lblProjectName"));
    ASSERT_NE(label, nullptr);
    // The click lands on the label's centre in splash coordinates. Hiding shows the click is
    // passed on to the window instead of being eaten by the label.
    QTest::mouseClick(&splash, Qt::LeftButton, {}, label->geometry().center());
    EXPECT_FALSE(splash.isVisible());

    splash.show();
    // A double-click at the default position, the widget centre, hides it as well.
    QTest::mouseDClick(&splash, Qt::LeftButton);
    EXPECT_FALSE(splash.isVisible());
}

namespace {
QWidget* paintedWindow(int width, int height)
{
    // A top-level window painted solid green, so captured pixels can be checked against that
    // colour.
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->resize(width, height);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(10, 200, 30));
    w->setPalette(p);
    w->show();
    return w;
}

// Returns the first n bytes, or an empty array when the file cannot be opened. The tests compare
// against the PDF header "%PDF-".
QByteArray head(const QString& file, int n)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}
} // namespace

TEST(ScreenPrint, GrabbedWindowPrintsToAPdf)
{
    // Message boxes go to the fake prompter, so the test can check that none were shown.
    FakePrompter fp;
    std::unique_ptr<QWidget> window(paintedWindow(400, 300));
    // False captures the whole window, not its client area, from origin 0,0 at 400 by 300.
    const QPixmap picture = MScreenPrint::CaptureWindow(window.get(), false, 0, 0, 400, 300);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(400, 300));
    // The centre pixel (200, 150) has the palette's green, so real content was captured.
    EXPECT_EQ(picture.toImage().pixelColor(200, 150), QColor(10, 200, 30));

    const QString pdf = TestEnv::NewFolder(QStringLiteral("print")) + QStringLiteral("/window.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    EXPECT_TRUE(MScreenPrint::PrintPictureToFitPage(printer, picture));
    // 400 by 300 is wider than tall, so the page is turned to landscape.
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(head(pdf, 5), QByteArray("%PDF-"));
    EXPECT_TRUE(fp.Boxes().empty());
}

TEST(ScreenPrint, TallPictureTurnsThePagePortrait)
{
    FakePrompter fp;
    QPixmap tall(300, 500);
    tall.fill(Qt::blue);
    const QString pdf = TestEnv::NewFolder(QStringLiteral("print")) + QStringLiteral("/tall.pdf");
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // Starts in landscape to show that the 300 by 500 picture turns it back to portrait.
    printer.setPageOrientation(QPageLayout::Landscape);
    EXPECT_TRUE(MScreenPrint::PrintPictureToFitPage(printer, tall));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_TRUE(QFile::exists(pdf));
}

TEST(ScreenPrint, NoPictureIsAnErrorNotABlankPage)
{
    FakePrompter fp;
    fp.ExpectBox(MsgResult::Ok);
    const QString pdf = TestEnv::NewFolder(QStringLiteral("print")) + QStringLiteral("/none.pdf");
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // A null picture fails before any file is written and raises one critical box titled with the
    // function's name.
    EXPECT_FALSE(MScreenPrint::PrintPictureToFitPage(printer, QPixmap()));
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(fp.LastBox().title, QStringLiteral("MScreenPrint::PrintPictureToFitPage"));
    EXPECT_EQ(fp.LastBox().icon, MsgIcon::Critical);
}

TEST(ScreenPrint, ZeroSizeOrNoWindowCapturesNothing)
{
    FakePrompter fp;
    std::unique_ptr<QWidget> window(paintedWindow(100, 80));
    fp.ExpectBox(MsgResult::Ok);
    // A width of 0 gives a null picture and a box.
    EXPECT_TRUE(MScreenPrint::CaptureWindow(window.get(), false, 0, 0, 0, 80).isNull());
    EXPECT_EQ(fp.LastBox().title, QStringLiteral("MScreenPrint::CaptureWindow"));
    fp.ExpectBox(MsgResult::Ok);
    // So does a null window, making two boxes in all.
    EXPECT_TRUE(MScreenPrint::CaptureWindow(nullptr, false, 0, 0, 10, 10).isNull());
    EXPECT_EQ(fp.Boxes().size(), 2u);
}

TEST(ScreenPrint, ClientAreaOfAMainWindowLeavesOutItsBars)
{
    FakePrompter fp;
    QMainWindow main;
    main.resize(300, 200);
    // setCentralWidget reparents the green window, so its area is what the client capture should
    // show.
    main.setCentralWidget(paintedWindow(10, 10));
    main.menuBar()->addMenu(QStringLiteral("File"));
    main.show();
    // Lets the show and the layout be processed, so the central widget's size is final before it
    // is read.
    QTest::qWait(0);
    const QSize central = main.centralWidget()->size();
    // With true, coordinates are relative to the client area, so pixel (1, 1) is the central
    // widget's green rather than the menu bar.
    const QPixmap client = MScreenPrint::CaptureWindow(&main, true, 0, 0, central.width(), central.height());
    ASSERT_FALSE(client.isNull());
    EXPECT_EQ(client.toImage().pixelColor(1, 1), QColor(10, 200, 30));
    const QPixmap whole = MScreenPrint::CaptureWindow(&main, false, 0, 0, main.width(), main.height());
    EXPECT_EQ(whole.size(), main.size());
}

TEST(ScreenPrint, WithoutAPrinterTheUserChoosesAPdfFile)
{
    FakePrompter fp;
    // The file chooser is expected only when no default printer exists, so on machines with one
    // the test is skipped.
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "a default printer is installed";
    QPixmap picture(120, 90);
    picture.fill(Qt::red);
    const QString folder = TestEnv::NewFolder(QStringLiteral("pdf"));
    const QString pdf = folder + QStringLiteral("/out.pdf");
    // The target exists in advance, so the overwrite question must come.
    touch(folder, QStringLiteral("out.pdf"));
    FileDialogResult answer;
    answer.cancelled = false;
    answer.fileName = pdf;
    fp.ExpectFile(answer);
    fp.ExpectBox(MsgResult::Yes); // "... exists.  Overwrite?"
    EXPECT_TRUE(MScreenPrint::PrintOnDefaultPrinter(picture));
    EXPECT_EQ(fp.FileDialogs().back().kind, FileDialogRequest::Kind::Save);
    EXPECT_TRUE(fp.LastBox().text.endsWith(QStringLiteral(" exists.  Overwrite?")));
    EXPECT_EQ(head(pdf, 5), QByteArray("%PDF-"));

    // A default-constructed answer carries no file name, and the print then returns false.
    fp.ExpectFile({});
    EXPECT_FALSE(MScreenPrint::PrintOnDefaultPrinter(picture));

    // A name that cannot take the print is refused before "Overwrite?", in one box, and the
    // print never waits on a pipe nor goes into a device.
    const NamedPipe pipe(folder + QStringLiteral("/pipe.pdf"));
    const QString full = folder + QStringLiteral("/full.pdf");
    // /dev/full is a device whose writes fail for lack of space. The link gives it a .pdf name in
    // the folder.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
    // Three names that cannot take the print: a named pipe, a link to a device, and a folder.
    for (const QString& name : {folder + QStringLiteral("/pipe.pdf"), full, folder}) {
        SCOPED_TRACE(name.toStdString());
        // Clears the earlier records, so each name's box count starts at zero.
        fp.Clear();
        answer.fileName = name;
        fp.ExpectFile(answer);
        fp.ExpectBox(MsgResult::Ok);
        EXPECT_FALSE(MScreenPrint::PrintOnDefaultPrinter(picture));
        // Exactly one box, so no overwrite question came before the refusal, although the pipe and
        // the link already exist.
        ASSERT_EQ(fp.Boxes().size(), 1u);
        EXPECT_EQ(fp.LastBox().title, QStringLiteral("MScreenPrint::PrintPictureToFitPage"));
    }
    // Waited() false means the pipe was never opened for writing.
    EXPECT_FALSE(pipe.Waited());

    // A disk that fills up under the print: one box in the disk's words, and the old file stays.
    const QString disk = folder + QStringLiteral("/disk");
    // A file system of 16 * 1024 = 16384 bytes, mounted at disk.
    const SmallDisk small(disk, 16 * 1024);
    if (!small.Mounted())
        GTEST_SKIP() << "a small file system of its own takes the superuser to mount";
    const QString old = disk + QStringLiteral("/old.pdf");
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    // Takes up the remaining space, so the print's write fails part way.
    small.Fill();
    fp.Clear();
    answer.fileName = old;
    fp.ExpectFile(answer);
    // The first answer, Yes, accepts the overwrite question. The second, Ok, closes the error box.
    fp.ExpectBox(MsgResult::Yes);
    fp.ExpectBox(MsgResult::Ok);
    EXPECT_FALSE(MScreenPrint::PrintOnDefaultPrinter(picture));
    ASSERT_EQ(fp.Boxes().size(), 2u);
    EXPECT_EQ(fp.LastBox().text, QStringLiteral("Error: 3026. \nNot enough space on disk."))
        << fp.LastBox().text.toStdString();
    // The failed print leaves the old contents in place.
    EXPECT_EQ(head(old, 3), QByteArray("old"));
    // Hidden files are counted too, so a leftover from the failed print would raise the count
    // above two.
    EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// The configuration over ODBC: the data-source choice through the file dialog's ODBC entry and
// the program's chooser, a project committed over a table reached through the SQLite ODBC
// driver (a DSN in a private odbc.ini) and reopened; the chooser's dialog and connect text.
#include "config/configureproject.h"
#include "config/odbcchooser.h"
#include "core/prompts.h"
#include "core/widgets/statusbar.h"
#include "core/widgets/veltra.h"
#include "data/datadef.h"
#include "data/projectschema.h"
#include "kdb/kdb.h"
#include "network/backprop.h"
#include "tests/network/netfixture.h"
#include "shell/networkopener.h"
#include "network/sfam.h"
#include "shell/modmenu.h"
#include "tests/config/test_conf_support.h"
#include "tests/support/modalanswerer.h"
#include "tests/support/odbcentryprompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cstdlib>

namespace {

// Name of the DSN section that WriteDsn writes and that ScriptedChooser returns, so a stored data
// source reads "ODBC;DSN=" followed by this name.
const QString kDsn = QStringLiteral("KorvanConfTest");

// A user DSN for the source file, read by unixODBC from $ODBCINI (set before the first ODBC
// call of the process: each test runs in a process of its own).
void WriteDsn(const QString& folder, const QString& file, const QString& more = {})
{
    const QString ini = folder + QStringLiteral("/odbc.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The extra text in `more` goes in as written, after the NoCreat line, so each extra key must
    // end with its own newline, as in "UID=me\nPassword=kept\n".
    f.write(QStringLiteral("[%1]\nDescription=Korvan test\nDriver=SQLite3\nDatabase=%2\nNoCreat=1\n%3")
                .arg(kDsn, file, more)
                .toUtf8());
    f.close();
    qputenv("ODBCINI", ini.toLocal8Bit());
}

// Swaps kdb's data-source chooser for a scripted one for the life of the object: the constructor
// installs the lambda and keeps the chooser it replaced, and the destructor puts that one back.
// The lambda captures this and reads offered, cancel and credentials when it is called, so tests
// can change them between browses, and the object must outlive every browse that may reach the
// chooser.
struct ScriptedChooser {
    ScriptedChooser()
        : previous(kdb::SetDataSourceChooser([this](const QList<kdb::DataSourceEntry>& sources) -> std::optional<QString> {
              for (const kdb::DataSourceEntry& s : sources)
                  offered << s.name;
              if (cancel)
                  return std::nullopt;
              // With credentials ";UID=me;PWD=x" the result is "KorvanConfTest;UID=me;PWD=x", the
              // same form that OdbcChooser::ConnectTail builds.
              return kDsn + credentials;
          }))
    {
    }
    ~ScriptedChooser() { kdb::SetDataSourceChooser(previous); }
    QStringList offered;
    bool cancel = false;
    QString credentials;   // what the user typed: ";UID=...;PWD=..."
    kdb::DataSourceChooser previous;
};

// Marks exactly "Input A" and "Input B" as selected, because every other row is deselected, and
// moves them to the inputs. It then looks the prediction up in the list as it stands after that
// move, clears the selection and makes that row current, so only the prediction goes to
// cmdToPrediction_Click. If no row matches, the current row is left as it was.
void Configure(frmConfPrj* w, const QString& prediction)
{
    auto* fields = w->findChild<QListWidget*>(QStringLiteral("lstFields"));
    for (int i = 0; i < fields->count(); ++i)
        fields->item(i)->setSelected(fields->item(i)->text() == QLatin1String("Input A")
                                     || fields->item(i)->text() == QLatin1String("Input B"));
    w->cmdOneToInput_Click();
    for (int i = 0; i < fields->count(); ++i)
        if (fields->item(i)->text() == prediction) {
            fields->clearSelection();
            fields->setCurrentRow(i);
        }
    w->cmdToPrediction_Click();
}

} // namespace

TEST(ConfOdbcChooser, ConnectTextAndDialog)
{
    // UID and PWD are added only when they are not empty, and a value holding ';' or '}' is braced
    // with each '}' doubled: "x}y" becomes "{x}}y}".
    EXPECT_EQ(OdbcChooser::ConnectTail(QStringLiteral("Sales"), {}, {}), QStringLiteral("Sales"));
    EXPECT_EQ(OdbcChooser::ConnectTail(QStringLiteral("Sales"), QStringLiteral("me"), QStringLiteral("pw")),
              QStringLiteral("Sales;UID=me;PWD=pw"));
    EXPECT_EQ(OdbcChooser::ConnectTail(QStringLiteral("Sales"), QStringLiteral("a;b"), QStringLiteral("x}y")),
              QStringLiteral("Sales;UID={a;b};PWD={x}}y}"));

    // Two sources, the second with an empty description, to check that such an entry can still be
    // chosen.
    const QList<kdb::DataSourceEntry> sources{{QStringLiteral("One"), QStringLiteral("first")},
                                              {QStringLiteral("Two"), QString()}};
    {
        ModalAnswerer answer;
        answer.Then([](QWidget* d) {
            // Row 1 is "Two". Only a user name is typed, so the result carries UID and no PWD.
            d->findChild<QListWidget*>(QStringLiteral("lstSources"))->setCurrentRow(1);
            d->findChild<QLineEdit*>(QStringLiteral("txtUser"))->setText(QStringLiteral("me"));
            static_cast<QDialog*>(d)->accept();
        });
        EXPECT_EQ(OdbcChooser::Choose(sources), std::optional<QString>(QStringLiteral("Two;UID=me")));
    }
    {
        ModalAnswerer answer;
        // The dialog is rejected, so Choose returns nullopt and no connect text.
        answer.Then(ModalAnswerer::Reject());
        EXPECT_EQ(OdbcChooser::Choose(sources), std::nullopt);
    }
}

TEST_F(ConfigTest, BackPropOverOdbcCommittedAndReopened)
{
    // The DSN file is written before the browse, which is the first ODBC call in this process.
    WriteDsn(folder, source);
    ScriptedChooser chooser;
    const QString project = NewProject(ntBackProp);
    frmConfPrj* w = OpenWindow(true);
    {
        // The chooser cancelled: nothing changes, the ODBC box stays ticked.
        chooser.cancel = true;
        OdbcEntryPrompter odbc(prompts);
        // First browse with the chooser cancelling: the window keeps no data source, and the
        // second browse, with cancel cleared, takes the DSN.
        w->cmdBrowse_Click();
        EXPECT_TRUE(w->DatabaseFileName().isEmpty());
        EXPECT_TRUE(w->findChild<QCheckBox*>(QStringLiteral("chkODBC"))->isChecked());
        chooser.cancel = false;
        w->cmdBrowse_Click();
        EXPECT_EQ(odbc.dialogs, 2);
    }
    EXPECT_TRUE(chooser.offered.contains(kDsn));
    // The stored name carries no credentials here, because credentials is empty.
    EXPECT_EQ(w->DatabaseFileName(), QStringLiteral("ODBC;DSN=") + kDsn);
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lblDatabase"))->text(), kDsn);
    auto* tables = w->findChild<QComboBox*>(QStringLiteral("cmbTableList"));
    EXPECT_GE(tables->findText(QStringLiteral("Order")), 0);
    EXPECT_GE(tables->findText(QStringLiteral("O'Brien")), 0);
    // Several tables are listed, including one with a quote in its name, and none is chosen until
    // the user picks one.
    EXPECT_EQ(tables->currentIndex(), -1);

    w->ChooseTable(QStringLiteral("Order"));
    ASSERT_EQ(w->TableName(), QStringLiteral("Order"));
    EXPECT_EQ(gVeltra().StatusBar().Panel(QStringLiteral("User")).Text(), QStringLiteral(" 40 Rows "));
    Configure(w, QStringLiteral("Target"));
    w->cmdOK_Click();
    ConfTest::Flush();
    EXPECT_EQ(calls, QStringList{QStringLiteral("SetLimits")});
    // The flags are stored first, because OpenProject reloads them from the project file.
    NetTest::StoreFlags(project, OpenFlags());

    OpenProject(ntBackProp, project);
    EXPECT_EQ(CurrentNetworkAs<CBackProp>()->State().DatabaseFileName(), QStringLiteral("ODBC;DSN=") + kDsn);
    frmConfPrj* again = OpenWindow(false);
    EXPECT_EQ(again->findChild<QLabel*>(QStringLiteral("lblDatabase"))->text(), kDsn);
    EXPECT_TRUE(again->findChild<QCheckBox*>(QStringLiteral("chkODBC"))->isChecked());
    EXPECT_EQ(again->findChild<QLabel*>(QStringLiteral("lblTable"))->text(), QStringLiteral("Order"));
    EXPECT_EQ(again->Rules().Inputs().size(), 2);
    EXPECT_EQ(again->Rules().PredictionName(), QStringLiteral("Target"));
    EXPECT_EQ(gVeltra().StatusBar().Panel(QStringLiteral("User")).Text(), QStringLiteral(" 40 Rows "));
}

TEST_F(ConfigTest, SfamOverOdbcCountsClassesIgnoringCase)
{
    WriteDsn(folder, source);
    ScriptedChooser chooser;
    const QString project = NewProject(ntSFam);
    frmConfPrj* w = OpenWindow(true);
    {
        OdbcEntryPrompter odbc(prompts);
        w->cmdBrowse_Click();
    }
    w->ChooseTable(QStringLiteral("O'Brien"));
    ASSERT_EQ(w->TableName(), QStringLiteral("O'Brien"));
    Configure(w, QStringLiteral("Class"));
    w->cmdOK_Click();
    ConfTest::Flush();
    EXPECT_TRUE(OpenFlags().IsConfigured());
    // Class cycles "red", "Green" and "blue", and odd rows are upper-cased: row 1 gives "GREEN"
    // and row 4 gives "Green". Six spellings therefore count as 3 classes.
    EXPECT_EQ(kdb::Database::Open(project, false, true).RecordCount(ProjectSchema::ClassesTable()), 3);

    NetTest::StoreFlags(project, OpenFlags());
    OpenProject(ntSFam, project);
    frmConfPrj* again = OpenWindow(false);
    EXPECT_EQ(again->findChild<QLabel*>(QStringLiteral("lblDatabase"))->text(), kDsn);
    EXPECT_EQ(again->findChild<QLabel*>(QStringLiteral("lblTable"))->text(), QStringLiteral("O'Brien"));
    EXPECT_EQ(again->Rules().Inputs().size(), 2);
    EXPECT_EQ(again->Rules().PredictionName(), QStringLiteral("Class"));
    EXPECT_EQ(gVeltra().StatusBar().Panel(QStringLiteral("User")).Text(), QStringLiteral(" 40 Rows "));
}

// A source reached by a driver's connect string that carries a password: the window names it
// without the password, however the string writes it.
TEST_F(ConfigTest, TheSourceLabelNeverShowsThePassword)
{
    NewProject(ntBackProp);
    // The password key has blanks around '=' and a braced value that holds ';', so the label must
    // remove the whole pair and not only the text up to the first ';'.
    const QString connect = QStringLiteral("ODBC;DRIVER=SQLite3;Database=") + source
                            + QStringLiteral(";pwd = {se;cret};NoCreat=1");
    CurrentNetworkAs<CBackProp>()->Attach(connect, QStringLiteral("Order"));
    ASSERT_EQ(CurrentNetworkAs<CBackProp>()->State().TableName(), QStringLiteral("Order"));
    frmConfPrj* w = OpenWindow(false);
    const QString label = w->findChild<QLabel*>(QStringLiteral("lblDatabase"))->text();
    // The label drops the "ODBC;" prefix as well as the pwd pair.
    EXPECT_EQ(label, QStringLiteral("DRIVER=SQLite3;Database=") + source + QStringLiteral(";NoCreat=1"));
    // No message box may appear while the connect string is attached or shown.
    EXPECT_TRUE(prompts.Boxes().empty()) << prompts.LastBox().text.toStdString();
}

// A data source that keeps its own password: the credentials typed in the chooser are not
// stored with the project, which then holds no password and stays as any other file.
TEST_F(ConfigTest, ASourceKeepingItsPasswordStoresNoneInTheProject)
{
    // The DSN itself holds a user and password, and the chooser also returns typed credentials
    // with a braced PWD.
    WriteDsn(folder, source, QStringLiteral("UID=me\nPassword=kept\n"));
    ScriptedChooser chooser;
    chooser.credentials = QStringLiteral(";UID=me;PWD={typed;secret}");
    const QString project = NewProject(ntBackProp);
    frmConfPrj* w = OpenWindow(true);
    {
        OdbcEntryPrompter odbc(prompts);
        w->cmdBrowse_Click();
    }
    EXPECT_EQ(w->DatabaseFileName(), QStringLiteral("ODBC;DSN=") + kDsn);
    w->ChooseTable(QStringLiteral("Order"));
    ASSERT_EQ(w->TableName(), QStringLiteral("Order"));
    QFile file(project);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw bytes of the project file are searched, so the typed password must not appear
    // anywhere in the stored project.
    EXPECT_FALSE(file.readAll().contains("secret"));
}

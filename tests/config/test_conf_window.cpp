// The configuration window end to end: a data source and table chosen, roles given, committed
// and reopened; the SFAM class limits with a refusal that changes nothing; the Cancel paths;
// awkward table and field names; the confirmation of a trained project.
#include "config/configureproject.h"
#include "core/prompts.h"
#include "core/regsettings.h"
#include "core/widgets/commandbar.h"
#include "core/widgets/statusbar.h"
#include "core/widgets/statusmsg.h"
#include "core/widgets/veltra.h"
#include "data/columnstats.h"
#include "data/datadef.h"
#include "data/projectschema.h"
#include "kdb/kdb.h"
#include "network/backprop.h"
#include "tests/network/netfixture.h"
#include "network/sfam.h"
#include "shell/modmenu.h"
#include "shell/windowcalls.h"
#include "shell/networkopener.h"
#include "tests/config/test_conf_support.h"
#include "tests/support/progresslistener.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

template <class T>
T* Child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

void Select(QWidget* w, const char* list, const QStringList& names)
{
    QListWidget* l = Child<QListWidget>(w, list);
    l->clearSelection();
    for (int i = 0; i < l->count(); ++i) {
        if (names.contains(l->item(i)->text())) {
            l->item(i)->setSelected(true);
            l->setCurrentItem(l->item(i), QItemSelectionModel::Select);
        }
    }
}

QString PanelText(const char* key)
{
    return gVeltra().StatusBar().Panel(QString::fromLatin1(key)).Text();
}

QStringList Items(QWidget* w, const char* list)
{
    QStringList names;
    QListWidget* l = Child<QListWidget>(w, list);
    for (int i = 0; i < l->count(); ++i)
        names << l->item(i)->text();
    return names;
}

int16_t RoleOf(const CDataDef& d, const QString& field)
{
    return d.UserMatchType(d.FieldIndex(field));
}

// Roles given by the user: inputs and the prediction, through the window's own buttons.
void GiveRoles(frmConfPrj* w, const QStringList& inputs, const QString& prediction)
{
    Select(w, "lstFields", inputs);
    w->cmdOneToInput_Click();
    Select(w, "lstFields", {prediction});
    w->cmdToPrediction_Click();
}

} // namespace

// A back-propagation project over "Order", committed with one input and "Target" predicted.
class ConfiguredTest : public ConfigTest {
protected:
    QString CommittedProject()
    {
        const QString project = NewProject(ntBackProp);
        frmConfPrj* w = OpenWindow(true);
        Browse(w, source);
        w->ChooseTable(QStringLiteral("Order"));
        GiveRoles(w, {QStringLiteral("Input A")}, QStringLiteral("Target"));
        w->cmdOK_Click();
        ConfTest::Flush();
        return project;
    }
};

TEST_F(ConfigTest, BackPropConfiguredCommittedAndReopened)
{
    const QString project = NewProject(ntBackProp);
    frmConfPrj* w = OpenWindow(true);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Child<QLabel>(w, "lblDatabase")->text(), QStringLiteral("- Select Database File -"));
    EXPECT_FALSE(Child<QWidget>(w, "Frame2")->isEnabled());

    Browse(w, source);
    const FileDialogRequest& dialog = prompts.FileDialogs().back();
    EXPECT_EQ(dialog.title, QStringLiteral("Select Data Source"));
    EXPECT_EQ(dialog.filter, QStringLiteral("Access DB (*.mdb)|*.mdb|Korvan Sample (*.kvs)|*.kvs|Any (*.*)|*.*|ODBC () |"));
    EXPECT_EQ(dialog.fileName, QStringLiteral("*.mdb;*.kvs"));
    EXPECT_EQ(w->DatabaseFileName(), source);
    EXPECT_EQ(Utilities::GetSetting(QStringLiteral("Config"), QStringLiteral("LastDataPath"), {}), folder + QLatin1Char('/'));
    // Several tables: the list waits for the user; a table without a key is refused.
    EXPECT_TRUE(w->TableName().isEmpty());
    prompts.ExpectBox(MsgResult::Ok);
    w->ChooseTable(QStringLiteral("NoKey"));
    EXPECT_EQ(prompts.LastBox().title, QStringLiteral("Unable to use table"));
    EXPECT_TRUE(w->TableName().isEmpty());

    w->ChooseTable(QStringLiteral("Order"));
    EXPECT_EQ(w->TableName(), QStringLiteral("Order"));
    EXPECT_TRUE(Child<QLabel>(w, "lblTable")->isVisible());
    EXPECT_FALSE(Child<QComboBox>(w, "cmbTableList")->isVisible());
    EXPECT_FALSE(Child<QPushButton>(w, "cmdBrowse")->isEnabled());
    EXPECT_EQ(PanelText("User"), QStringLiteral(" 40 Rows "));
    EXPECT_EQ(Items(w, "lstFields").size(), 8);
    EXPECT_FALSE(Child<QPushButton>(w, "cmdOk")->isEnabled());

    GiveRoles(w, {QStringLiteral("Input A"), QStringLiteral("Input B"), QStringLiteral("When")}, QStringLiteral("Target"));
    EXPECT_EQ(Items(w, "lstInput"), (QStringList{QStringLiteral("Input A"), QStringLiteral("Input B"), QStringLiteral("When")}));
    EXPECT_EQ(Child<QLabel>(w, "lblPrediction")->text(), QStringLiteral("Target"));
    // The node count follows the inputs in the window; the project keeps its own until OK.
    EXPECT_EQ(PanelText("Nodes"), QStringLiteral(" 4 Nodes "));
    EXPECT_EQ(CurrentNetworkAs<CBackProp>()->CurrentNodes(), 0);
    ASSERT_TRUE(Child<QPushButton>(w, "cmdOk")->isEnabled());

    w->cmdOK_Click();
    ConfTest::Flush();
    EXPECT_EQ(calls, QStringList{QStringLiteral("SetLimits")});
    EXPECT_EQ(frmConfPrj::Current(), nullptr);
    EXPECT_TRUE(OpenFlags().IsConfigured());
    EXPECT_EQ(CurrentNetworkAs<CBackProp>()->CurrentNodes(), 4);

    NetTest::StoreFlags(project, OpenFlags());
    OpenProject(ntBackProp, project);
    const CDataDef& d = *CurrentNetworkAs<CBackProp>()->State().DDO();
    EXPECT_EQ(RoleOf(d, QStringLiteral("Input A")), roleInput);
    EXPECT_EQ(RoleOf(d, QStringLiteral("When")), roleInput);
    EXPECT_EQ(RoleOf(d, QStringLiteral("Target")), roleBPPredict);
    EXPECT_EQ(RoleOf(d, QStringLiteral("Name")), roleUnused);
    EXPECT_EQ(CurrentNetworkAs<CBackProp>()->CurrentNodes(), 4);
    EXPECT_TRUE(OpenFlags().IsConfigured());

    frmConfPrj* again = OpenWindow(false);
    EXPECT_EQ(Child<QLabel>(again, "lblTable")->text(), QStringLiteral("Order"));
    EXPECT_TRUE(Child<QLabel>(again, "lblTable")->isVisible());
    EXPECT_FALSE(Child<QPushButton>(again, "cmdBrowse")->isEnabled());
    EXPECT_FALSE(Child<QLabel>(again, "lblDatabase")->text().isEmpty());
    EXPECT_EQ(Items(again, "lstInput"), (QStringList{QStringLiteral("Input A"), QStringLiteral("Input B"), QStringLiteral("When")}));
    EXPECT_EQ(Child<QLabel>(again, "lblPrediction")->text(), QStringLiteral("Target"));
    EXPECT_EQ(PanelText("User"), QStringLiteral(" 40 Rows "));
    // OK without a change goes to the view of the state: configured, so the row split.
    calls.clear();
    again->cmdOK_Click();
    ConfTest::Flush();
    EXPECT_EQ(calls, QStringList{QStringLiteral("SetLimits")});
}

TEST_F(ConfigTest, SfamClassLimitsRefuseWithoutChangingAnything)
{
    const QString project = NewProject(ntSFam);
    frmConfPrj* w = OpenWindow(true);
    Browse(w, source);
    w->ChooseTable(QStringLiteral("Many"));
    ASSERT_EQ(w->TableName(), QStringLiteral("Many"));
    GiveRoles(w, {QStringLiteral("X")}, QStringLiteral("C257"));
    const QByteArray before = ConfTest::Bytes(project);
    const uint8_t flags = OpenFlags().Byte();
    Select(w, "lstFields", {QStringLiteral("C1")});

    prompts.ExpectBox(MsgResult::Ok);
    w->cmdOK_Click();
    EXPECT_EQ(prompts.LastBox().title, QStringLiteral("Too Many Classes"));
    EXPECT_TRUE(prompts.LastBox().text.contains(QStringLiteral("contains 257 classes")));
    EXPECT_EQ(prompts.LastBox().text,
              QStringLiteral("The field: [C257] contains 257 classes and cannot be used for SFAM prediction.\r\n"
                             "The prediction field must have between 2 and 256 classes.\r\n\r\n"
                             "Please select a different Prediction Field."));
    EXPECT_FALSE(Child<QPushButton>(w, "cmdOk")->isEnabled());
    EXPECT_EQ(ConfTest::Bytes(project), before);
    EXPECT_EQ(OpenFlags().Byte(), flags);
    EXPECT_FALSE(kdb::Database::Open(project, false, true).HasTable(ProjectSchema::ClassesTable()));
    EXPECT_EQ(RoleOf(*CurrentNetworkAs<CSFam>()->State().DDO(), QStringLiteral("X")), roleUnused);
    EXPECT_EQ(RoleOf(*CurrentNetworkAs<CSFam>()->State().DDO(), QStringLiteral("C257")), roleUnused);
    EXPECT_EQ(frmConfPrj::Current(), w);

    // A click on the field still selected is a click on the list: OK comes back, and the
    // status speaks of that field.
    Utilities::StatusMessage(QStringLiteral("an older text"));
    QListWidget* fields = Child<QListWidget>(w, "lstFields");
    QListWidgetItem* c1 = fields->findItems(QStringLiteral("C1"), Qt::MatchExactly).value(0);
    ASSERT_TRUE(c1 && c1->isSelected());
    QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, fields->visualItemRect(c1).center());
    EXPECT_TRUE(c1->isSelected());
    EXPECT_TRUE(Child<QPushButton>(w, "cmdOk")->isEnabled());
    EXPECT_TRUE(PanelText("Main").contains(QStringLiteral("Field: [C1]"))) << PanelText("Main").toStdString();

    // One class: too few.
    Select(w, "lstFields", {QStringLiteral("C1")});
    w->cmdToPrediction_Click();
    EXPECT_TRUE(Child<QPushButton>(w, "cmdOk")->isEnabled()); // the next button update
    prompts.ExpectBox(MsgResult::Ok);
    w->cmdOK_Click();
    EXPECT_EQ(prompts.LastBox().title, QStringLiteral("Not Enough Classes"));
    EXPECT_EQ(ConfTest::Bytes(project), before);

    // 256 classes: the commit goes on and the class list is built.
    Select(w, "lstFields", {QStringLiteral("C256")});
    w->cmdToPrediction_Click();
    w->cmdOK_Click();
    ConfTest::Flush();
    EXPECT_EQ(calls, QStringList{QStringLiteral("SetLimits")});
    EXPECT_EQ(kdb::Database::Open(project, false, true).RecordCount(ProjectSchema::ClassesTable()), 256);
    EXPECT_EQ(RoleOf(*CurrentNetworkAs<CSFam>()->State().DDO(), QStringLiteral("C256")), roleSFamPredict);
    EXPECT_EQ(PanelText("Nodes"), QStringLiteral(" 0 Nodes "));
}

// A value the networks cannot read (a date whose day and month are open to doubt) is refused
// at OK on both kinds, in one box naming the field, the row's key, the value and the forms
// read, before anything is written; once it reads, OK goes on.
TEST_F(ConfigTest, AnUnreadableValueIsRefusedAtOkNamingItsFieldKeyAndValue)
{
    {
        kdb::Database db = kdb::Database::Open(source);
        db.Execute(QStringLiteral("UPDATE \"Ranges\" SET \"D\" = '05/01/1973' WHERE \"K\" = 7"));
    }
    for (const int kind : {ntBackProp, ntSFam}) {
        const QString project = NewProject(kind);
        frmConfPrj* w = OpenWindow(true);
        Browse(w, source);
        w->ChooseTable(QStringLiteral("Ranges"));
        GiveRoles(w, {QStringLiteral("X"), QStringLiteral("D")}, kind == ntSFam ? QStringLiteral("B") : QStringLiteral("R150"));
        const QByteArray before = ConfTest::Bytes(project);
        prompts.ExpectBox(MsgResult::Ok);
        w->cmdOK_Click();
        EXPECT_EQ(prompts.LastBox().title, QStringLiteral("Unreadable Value"));
        EXPECT_EQ(prompts.LastBox().text,
                  ColumnStats::UnreadableText(QStringLiteral("D"), QStringLiteral("7"), QStringLiteral("05/01/1973"))
                      + QStringLiteral("\r\n\r\nPlease correct the value or select a different field."));
        EXPECT_TRUE(prompts.LastBox().text.contains(QStringLiteral("Row: 7   Value: \"05/01/1973\"")));
        EXPECT_EQ(ConfTest::Bytes(project), before);
        EXPECT_FALSE(OpenFlags().IsConfigured());
        EXPECT_EQ(frmConfPrj::Current(), w);
        w->cmdCancel_Click();
        ConfTest::Flush();
    }
    {
        kdb::Database db = kdb::Database::Open(source);
        db.Execute(QStringLiteral("UPDATE \"Ranges\" SET \"D\" = '1973-5-1' WHERE \"K\" = 7"));
    }
    NewProject(ntBackProp);
    frmConfPrj* w = OpenWindow(true);
    Browse(w, source);
    w->ChooseTable(QStringLiteral("Ranges"));
    GiveRoles(w, {QStringLiteral("X"), QStringLiteral("D")}, QStringLiteral("R150"));
    w->cmdOK_Click();
    ConfTest::Flush();
    EXPECT_TRUE(OpenFlags().IsConfigured());
}

TEST_F(ConfigTest, CancelOfANewProjectRemovesOnlyThatProject)
{
    const QStringList before = ConfTest::Listing(folder);
    const QString project = NewProject(ntBackProp);
    frmConfPrj* w = OpenWindow(true);
    Browse(w, source);
    w->ChooseTable(QStringLiteral("Order"));
    w->cmdCancel_Click();
    ConfTest::Flush();
    EXPECT_EQ(CurrentNetwork(), nullptr);
    EXPECT_FALSE(QFile::exists(project));
    EXPECT_EQ(ConfTest::Listing(folder), before);
    EXPECT_EQ(frmConfPrj::Current(), nullptr);

    // An existing project never configured is not removed by Cancel.
    const QString kept = NewProject(ntSFam, QStringLiteral("kept.kvp"));
    CloseProject();
    OpenProject(ntSFam, kept);
    const QByteArray bytes = ConfTest::Bytes(kept);
    frmConfPrj* again = OpenWindow(false);
    again->cmdCancel_Click();
    ConfTest::Flush();
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_EQ(ConfTest::Bytes(kept), bytes);
    EXPECT_NE(CurrentNetwork(), nullptr);
}

TEST_F(ConfiguredTest, CancelOfAConfiguredProjectChangesNothingAndCloseBoxIsCancel)
{
    const QString project = CommittedProject();
    NetTest::StoreFlags(project, OpenFlags());
    OpenProject(ntBackProp, project);
    const QByteArray bytes = ConfTest::Bytes(project);
    const int16_t nodes = CurrentNetworkAs<CBackProp>()->CurrentNodes();

    // The tools as they are before the window holds them off.
    CCommandBar* bar = main->MainToolBar();
    std::vector<bool> tools;
    for (int i = 0; i < bar->ToolCount(); ++i)
        tools.push_back(bar->Enabled(bar->ToolName(i)));

    calls.clear();
    frmConfPrj* again = OpenWindow(false);
    Select(again, "lstFields", {QStringLiteral("Input B"), QStringLiteral("When"), QStringLiteral("Name")});
    again->cmdOneToInput_Click();
    EXPECT_EQ(gVeltra().StatusBar().Panel(1).Text(), QStringLiteral(" Only Numeric fields allowed as inputs. "));
    EXPECT_EQ(PanelText("Nodes"), QStringLiteral(" 4 Nodes "));
    // The close box is Cancel.
    ASSERT_NE(qobject_cast<QMdiSubWindow*>(again->parentWidget()), nullptr);
    again->parentWidget()->close();
    ConfTest::Flush();
    EXPECT_EQ(frmConfPrj::Current(), nullptr);
    EXPECT_EQ(calls, QStringList{QStringLiteral("SetLimits")});
    EXPECT_EQ(ConfTest::Bytes(project), bytes);
    EXPECT_EQ(CurrentNetworkAs<CBackProp>()->CurrentNodes(), nodes);
    EXPECT_EQ(PanelText("Nodes"), QStringLiteral(" %1 Nodes ").arg(nodes));
    EXPECT_EQ(RoleOf(*CurrentNetworkAs<CBackProp>()->State().DDO(), QStringLiteral("Input B")), roleUnused);
    for (int i = 0; i < bar->ToolCount(); ++i)
        EXPECT_EQ(bar->Enabled(bar->ToolName(i)), tools[size_t(i)]) << bar->ToolName(i).toStdString();
}

TEST_F(ConfigTest, AwkwardTableAndFieldNamesWork)
{
    for (const QString& table : {QStringLiteral("a]b"), QStringLiteral("O'Brien")}) {
        const QString project = NewProject(ntSFam, table == QLatin1String("a]b") ? QStringLiteral("ab.kvp") : QStringLiteral("ob.kvp"));
        frmConfPrj* w = OpenWindow(true);
        Browse(w, source);
        w->ChooseTable(table);
        ASSERT_EQ(w->TableName(), table);
        // A prediction field with a blank in its name: 40 classes.
        GiveRoles(w, {QStringLiteral("Input B")}, QStringLiteral("Input A"));
        w->cmdOK_Click();
        ConfTest::Flush();
        EXPECT_TRUE(OpenFlags().IsConfigured()) << table.toStdString();
        EXPECT_EQ(kdb::Database::Open(project, false, true).RecordCount(ProjectSchema::ClassesTable()), 40);
        const CDataDef& ddo = *CurrentNetworkAs<CSFam>()->State().DDO();
        EXPECT_EQ(ddo.FieldMax(ddo.FieldIndex(QStringLiteral("Input A"))), 20.0);
        CloseProject();
    }
}

// The statistics of the chosen table fail to be read (another program renamed the table just
// as they began): one box, and the status bar does not go on saying "Gathering Statistics...".
TEST_F(ConfigTest, StatisticsThatCannotBeReadLeaveNoGatheringText)
{
    NewProject(ntBackProp);
    frmConfPrj* w = OpenWindow(true);
    Browse(w, source);
    const auto shown = [] { return gVeltra().StatusBar().Panel(1).Text().trimmed(); };
    bool renamed = false;
    ProgressListener gone([&](int percent) {
        if (percent != 0 || shown() != QLatin1String("Gathering Statistics..."))
            return;
        kdb::Database other = kdb::Database::Open(source, false, false);
        other.Execute(QStringLiteral("ALTER TABLE \"Order\" RENAME TO Gone"));
        renamed = true;
    });
    prompts.AllowAnyBox();
    w->ChooseTable(QStringLiteral("Order"));
    EXPECT_TRUE(renamed);
    EXPECT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(shown(), QStringLiteral("Gathering Statistics..."));
    w->cmdCancel_Click();
    ConfTest::Flush();
}

TEST_F(ConfiguredTest, TrainedProjectAsksBeforeResetting)
{
    CommittedProject();
    RequireNetwork().State().Workflow().flags.SetIsTrained(true);

    frmConfPrj* again = OpenWindow(false);
    Select(again, "lstFields", {QStringLiteral("Input B")});
    again->cmdOneToInput_Click();
    prompts.ExpectBox(MsgResult::No);
    again->cmdOK_Click();
    EXPECT_EQ(prompts.LastBox().text, QStringLiteral("This will reset your current Training.  Continue?"));
    EXPECT_EQ(prompts.LastBox().title, QStringLiteral("Project Configuration"));
    ConfTest::Flush();
    EXPECT_EQ(frmConfPrj::Current(), again);
    EXPECT_EQ(RoleOf(*CurrentNetworkAs<CBackProp>()->State().DDO(), QStringLiteral("Input B")), roleUnused);
    EXPECT_TRUE(OpenFlags().IsTrained());
}

TEST_F(ConfigTest, DropsFollowTheRuleTable)
{
    using Place = CRoleRules::Place;
    using Icon = CRoleRules::DragIcon;
    NewProject(ntBackProp);
    frmConfPrj* w = OpenWindow(true);
    Browse(w, source);
    w->ChooseTable(QStringLiteral("Order"));

    // Field list -> input list: the selected fields under the input rule; the icon on entering
    // is decided by the first selected field.
    Select(w, "lstFields", {QStringLiteral("Name"), QStringLiteral("Input A")});
    EXPECT_EQ(w->DragEnter(Place::Inputs, Place::Fields), Icon::Drop); // "Input A" comes first
    Select(w, "lstFields", {QStringLiteral("Name")});
    EXPECT_EQ(w->DragEnter(Place::Inputs, Place::Fields), Icon::NotDrop);
    Select(w, "lstFields", {QStringLiteral("Name"), QStringLiteral("Input A"), QStringLiteral("Input B")});
    w->DropOn(Place::Inputs, Place::Fields);
    EXPECT_EQ(Items(w, "lstInput"), (QStringList{QStringLiteral("Input A"), QStringLiteral("Input B")}));
    EXPECT_EQ(PanelText("Nodes"), QStringLiteral(" 3 Nodes "));
    EXPECT_TRUE(w->Changed());

    // An input dropped on the prediction: the current entry of the input list.
    Select(w, "lstInput", {QStringLiteral("Input B")});
    w->DropOn(Place::Prediction, Place::Inputs);
    EXPECT_EQ(Child<QLabel>(w, "lblPrediction")->text(), QStringLiteral("Input B"));
    EXPECT_EQ(Items(w, "lstInput"), QStringList{QStringLiteral("Input A")});
    EXPECT_EQ(PanelText("Nodes"), QStringLiteral(" 3 Nodes ")); // not recomputed by this move

    // The prediction dropped on the input list and back on the field list.
    w->DropOn(Place::Inputs, Place::Prediction);
    EXPECT_EQ(Items(w, "lstInput"), (QStringList{QStringLiteral("Input A"), QStringLiteral("Input B")}));
    EXPECT_TRUE(Child<QLabel>(w, "lblPrediction")->text().isEmpty());
    Select(w, "lstFields", {QStringLiteral("Target")});
    w->DropOn(Place::Prediction, Place::Fields);
    EXPECT_EQ(Child<QLabel>(w, "lblPrediction")->text(), QStringLiteral("Target"));
    EXPECT_TRUE(Child<QPushButton>(w, "cmdOk")->isEnabled());
    w->DropOn(Place::Fields, Place::Prediction);
    EXPECT_TRUE(Items(w, "lstFields").contains(QStringLiteral("Target")));
    EXPECT_FALSE(Child<QPushButton>(w, "cmdOk")->isEnabled());

    // A text field refused as the prediction: the status says why and nothing moves.
    Select(w, "lstFields", {QStringLiteral("Name")});
    EXPECT_EQ(w->DragEnter(Place::Prediction, Place::Fields), Icon::NotDrop);
    w->DropOn(Place::Prediction, Place::Fields);
    EXPECT_EQ(gVeltra().StatusBar().Panel(1).Text(), QStringLiteral(" Only Numeric fields allowed for BackProp Prediction "));
    EXPECT_TRUE(Child<QLabel>(w, "lblPrediction")->text().isEmpty());

    // Inputs dropped back on the field list, in field order.
    Select(w, "lstInput", {QStringLiteral("Input A")});
    w->DropOn(Place::Fields, Place::Inputs);
    EXPECT_EQ(Items(w, "lstFields").first(), QStringLiteral("ID"));
    EXPECT_EQ(Items(w, "lstFields").at(1), QStringLiteral("Input A"));
}

TEST_F(ConfigTest, CloseBoxIsCancelButAnUnloadByAnotherCommandRemovesNothing)
{
    // The close box of a new project's window removes that project, as Cancel does.
    const QString first = NewProject(ntBackProp);
    frmConfPrj* w = OpenWindow(true);
    ASSERT_NE(w, nullptr);
    w->parentWidget()->close();
    ConfTest::Flush();
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_EQ(CurrentNetwork(), nullptr);

    // Opened again by the command: the old window goes quietly.
    const QString second = NewProject(ntBackProp, QStringLiteral("second.kvp"));
    QPointer<frmConfPrj> old = OpenWindow(true);
    Browse(old, source);
    old->ChooseTable(QStringLiteral("Order"));
    modMenu::EditConfigure(true);
    ConfTest::Flush();
    EXPECT_TRUE(old.isNull());
    ASSERT_NE(frmConfPrj::Current(), nullptr);
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_TRUE(calls.isEmpty());

    // The project closed under the window: nothing is removed and no view follows.
    modMenu::FileClose();
    ConfTest::Flush();
    EXPECT_EQ(frmConfPrj::Current(), nullptr);
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(ConfigTest, NewCommandOpensTheWindowAndItsCancelLeavesTheFolderAsItWas)
{
    const QStringList before = ConfTest::Listing(folder);
    FileDialogResult name;
    name.cancelled = false;
    name.fileName = folder + QStringLiteral("/fresh.kvp");
    prompts.ExpectFile(name);
    modMenu::NewSFam();
    ConfTest::Flush();
    frmConfPrj* w = frmConfPrj::Current();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->NNType(), ntSFam);
    EXPECT_TRUE(QFile::exists(name.fileName));
    Browse(w, source);
    w->ChooseTable(QStringLiteral("Order"));
    GiveRoles(w, {QStringLiteral("Input A")}, QStringLiteral("Class"));
    w->cmdCancel_Click();
    ConfTest::Flush();
    EXPECT_EQ(CurrentNetwork(), nullptr);
    EXPECT_EQ(ConfTest::Listing(folder), before);

    // The same road committed: the project reopens with its roles, labels and row count.
    prompts.ExpectFile(name);
    modMenu::NewSFam();
    ConfTest::Flush();
    w = frmConfPrj::Current();
    ASSERT_NE(w, nullptr);
    Browse(w, source);
    w->ChooseTable(QStringLiteral("Order"));
    GiveRoles(w, {QStringLiteral("Input A"), QStringLiteral("When")}, QStringLiteral("Class"));
    w->cmdOK_Click();
    ConfTest::Flush();
    EXPECT_EQ(calls, QStringList{QStringLiteral("SetLimits")});
    EXPECT_EQ(kdb::Database::Open(name.fileName, false, true).RecordCount(ProjectSchema::ClassesTable()), 3);
    NetTest::StoreFlags(name.fileName, OpenFlags());
    OpenProject(ntSFam, name.fileName);
    frmConfPrj* again = OpenWindow(false);
    EXPECT_EQ(Items(again, "lstInput"), (QStringList{QStringLiteral("Input A"), QStringLiteral("When")}));
    EXPECT_EQ(Child<QLabel>(again, "lblPrediction")->text(), QStringLiteral("Class"));
    EXPECT_EQ(Child<QLabel>(again, "lblTable")->text(), QStringLiteral("Order"));
    EXPECT_EQ(PanelText("User"), QStringLiteral(" 40 Rows "));
}

// A drag with the mouse, which only a display server carries out: offscreen, QDrag::exec
// returns at once without a drag. The build runs this case once more under Xvfb.
TEST_F(ConfigTest, RealDragsMoveFieldsUnderTheRuleTable)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        if (qEnvironmentVariableIsSet("KORVAN_REAL_DRAG"))
            FAIL() << "asked for a real drag, but the platform is offscreen";
        GTEST_SKIP() << "a drag needs a display server";
    }
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    NewProject(ntBackProp);
    frmConfPrj* w = OpenWindow(true);
    Browse(w, source);
    w->ChooseTable(QStringLiteral("Order"));
    ConfTest::Flush();
    QWindow* window = main->windowHandle();
    QListWidget* fields = Child<QListWidget>(w, "lstFields");
    // Presses on the field, moves past the drag distance, and while the drag's own loop runs
    // moves onto the target and lets go there (or gives up with Escape).
    const auto drag = [&](const QString& field, QWidget* target) {
        Select(w, "lstFields", {field});
        const QPoint start =
            fields->viewport()->mapTo(main.data(), fields->visualItemRect(fields->currentItem()).center());
        const QPoint end = target->mapTo(main.data(), target->rect().center());
        bool released = false;
        QTimer drop;
        drop.setSingleShot(true);
        QObject::connect(&drop, &QTimer::timeout, [&] {
            QTest::mouseMove(window, end - QPoint(2, 2));
            QTest::mouseMove(window, end);
            QTest::mouseRelease(window, Qt::LeftButton, {}, end);
            released = true;
        });
        QTimer escape;
        escape.setSingleShot(true);
        QObject::connect(&escape, &QTimer::timeout, [&] { QTest::keyClick(window, Qt::Key_Escape); });
        drop.start(100);
        escape.start(3000);
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        QTest::mouseMove(window, start + QPoint(QApplication::startDragDistance() + 4, 0));
        QTest::mouseMove(window, start + QPoint(QApplication::startDragDistance() + 8, 0));
        EXPECT_TRUE(QTest::qWaitFor([&] { return released; }, 2000)) << qPrintable(field);
        for (int i = 0; i < 5; ++i)
            ConfTest::Flush();
    };

    QListWidget* inputs = Child<QListWidget>(w, "lstInput");
    drag(QStringLiteral("Name"), inputs->viewport()); // text is no input: the drop is refused
    EXPECT_TRUE(Items(w, "lstInput").isEmpty());
    EXPECT_TRUE(Items(w, "lstFields").contains(QStringLiteral("Name")));

    drag(QStringLiteral("Input B"), inputs->viewport());
    drag(QStringLiteral("Input A"), inputs->viewport());
    EXPECT_EQ(Items(w, "lstInput"), (QStringList{QStringLiteral("Input A"), QStringLiteral("Input B")}));
    EXPECT_FALSE(Items(w, "lstFields").contains(QStringLiteral("Input A")));
    EXPECT_EQ(PanelText("Nodes"), QStringLiteral(" 3 Nodes "));

    drag(QStringLiteral("Target"), Child<QLabel>(w, "lblPrediction"));
    EXPECT_EQ(Child<QLabel>(w, "lblPrediction")->text(), QStringLiteral("Target"));
    EXPECT_TRUE(Child<QPushButton>(w, "cmdOk")->isEnabled());
}

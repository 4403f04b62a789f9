// The configuration window's data-source pane: Browse, the ODBC choice and the table list.
#include "config/sourcepane.h"

#include <QFileInfo>

#include "config/configurelook.h"
#include "core/apppaths.h"
#include "core/cfile.h"
#include "core/commondialog.h"
#include "core/errorbox.h"
#include "core/pathutils.h"
#include "core/prompts.h"
#include "core/regsettings.h"
#include "core/widgets/winhelpers.h"
#include "data/dbutilities.h"
#include "kdb/kdb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace ConfLook;

namespace {

// The source as the window names it: the data source's name, or the connect text without
// its "ODBC;" and its password.
QString DsnOf(const QString& connect)
{
    // A connect text that carries a DSN value shows that name alone; any other connect text is
    // shown with its "ODBC;" prefix stripped and its password hidden.
    if (const std::optional<QString> dsn = kdb::ConnectValue(connect, QStringLiteral("DSN")))
        return *dsn;
    return kdb::HidePassword(Utilities::StripOdbcPrefix(connect));
}

} // namespace

// Builds every widget at fixed coordinates through PlaceAt, Label and Button. lblTable takes
// exactly the place and size of cmbTableList (3960, 495, 2655, 360), so one covers the other: the
// pane shows either the editable list or a fixed table name, and the code hides one whenever it
// shows the other.
CSourcePane::CSourcePane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frame1"));
    setAutoFillBackground(true);
    PlaceAt(this, 120, 0, 8535, 1215);
    const QString blueGreen = ColorSheet(kBlue, kGreen);
    const QString heading = QStringLiteral("color: %1;").arg(Utilities::ColorFromBgr(kLabelText).name());
    QLabel* l2 = Label(this, "Label2", QStringLiteral("Database Source File:"), 120, 240, 1920, 195);
    l2->setFont(SansFont(8.25, true));
    l2->setStyleSheet(heading);
    l2->adjustSize();
    lblDatabase = Label(this, "lblDatabase", QStringLiteral("- Select Database File -"), 120, 525, 3495, 315);
    lblDatabase->setStyleSheet(blueGreen + QStringLiteral("border: 1px solid black;"));
    // The filter below lets a click on the source label start Browse.
    lblDatabase->installEventFilter(this);
    cmdBrowse = Button(this, "cmdBrowse", QStringLiteral("Browse..."), 2280, 120, 1335, 375);
    chkODBC = new QCheckBox(QStringLiteral("Use ODBC"), this);
    chkODBC->setObjectName(QStringLiteral("chkODBC"));
    PlaceAt(chkODBC, 2400, 900, 1215, 195);
    // chkODBC only reports the kind of source; ParseName, cmdBrowse_Click and OpenOdbcSource set
    // it.
    chkODBC->setFocusPolicy(Qt::NoFocus);
    chkODBC->setAttribute(Qt::WA_TransparentForMouseEvents); // shows the kind; no click of its own
    QLabel* l3 = Label(this, "Label3", QStringLiteral("Table Name:"), 3960, 240, 1155, 195);
    l3->setFont(SansFont(8.25, true));
    l3->setStyleSheet(heading);
    l3->adjustSize();
    cmbTableList = new QComboBox(this);
    cmbTableList->setObjectName(QStringLiteral("cmbTableList"));
    PlaceAt(cmbTableList, 3960, 495, 2655, 360);
    cmbTableList->setPlaceholderText(QStringLiteral("- Select Table -"));
    cmbTableList->setFont(SansFont(9.75, true, true));
    lblTable = Label(this, "lblTable", QStringLiteral("- Select Table -"), 3960, 495, 2655, 360);
    lblTable->setStyleSheet(blueGreen + QStringLiteral("border: 1px solid black;"));
    lblTable->setFont(SansFont(9.75, true, true));
    lblTable->hide();

    connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });
    // activated is emitted only for a choice the user makes, so the setCurrentIndex calls
    // elsewhere in this pane never reach ChooseTable.
    connect(cmbTableList, &QComboBox::activated, this, [this](int i) { ChooseTable(cmbTableList->itemText(i)); });
}

// Puts the pane in one of two states and answers which. With a source already stored, Browse and
// the ODBC box are locked, the list is refilled and the fixed label shows the table; the answer is
// true. Without one, the pane shows its prompts with the list disabled; the answer is false.
bool CSourcePane::Load()
{
    if (!m_databaseFileName.isEmpty()) {
        cmdBrowse->setEnabled(false);
        chkODBC->setEnabled(false);
        ShowSourceLabel(false);
        lblDatabase->setText(ParseName(m_databaseFileName));
        FillList();
        cmbTableList->setFont(SansFont(9.75, true));
        cmbTableList->setEnabled(true);
        cmbTableList->hide();
        // Shows the stored table name or, when none is stored, whatever FillList left current in
        // the list.
        lblTable->setText(m_tableName.isEmpty() ? cmbTableList->currentText() : m_tableName);
        lblTable->show();
        return true;
    }
    ShowSourceLabel(true);
    lblDatabase->setText(QStringLiteral("- Select Database File -"));
    // With no source, the list's text takes the palette's disabled text colour.
    cmbTableList->setStyleSheet(QStringLiteral("color: %1;").arg(palette().color(QPalette::Disabled, QPalette::Text).name()));
    cmbTableList->setEnabled(false);
    chkODBC->setChecked(false);
    return false;
}

// Once a table is chosen, the fixed label replaces the list, and Browse and the ODBC box are
// disabled so the source cannot change under that choice.
void CSourcePane::ShowChosenTable(const QString& name)
{
    cmbTableList->hide();
    lblTable->setText(name);
    lblTable->show();
    cmdBrowse->setEnabled(false);
    chkODBC->setEnabled(false);
}

// Puts back the source that the last successful Browse remembered. m_previousSource is cleared
// afterwards, so a second call does nothing until another Browse.
void CSourcePane::RestorePreviousSource()
{
    if (!m_previousSource.isEmpty()) {
        m_databaseFileName = m_previousSource;
        lblDatabase->setText(ParseName(m_databaseFileName));
        m_previousSource.clear();
    }
}

void CSourcePane::FocusBrowse()
{
    cmdBrowse->setFocus();
}

// A release on the source label runs Browse only while the button is enabled. singleShot(0) opens
// the dialog after this event's handling returns, and answering false still lets the label receive
// the event.
bool CSourcePane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblDatabase && event->type() == QEvent::MouseButtonRelease) {
        if (cmdBrowse->isEnabled())
            QTimer::singleShot(0, this, [this] { cmdBrowse_Click(); });
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

// Italic marks the prompt state. Only the non-italic state sets the list's blue-on-green sheet;
// Load sets its own sheet for the prompt state.
void CSourcePane::ShowSourceLabel(bool italic)
{
    lblDatabase->setFont(SansFont(9.75, true, italic));
    cmbTableList->setFont(SansFont(9.75, true, italic));
    if (!italic)
        cmbTableList->setStyleSheet(ColorSheet(kBlue, kGreen));
}

// Builds the text the window shows for a source, with a side effect on the ODBC box. An empty
// source gives empty text. A connect string gives DsnOf's text and ticks chkODBC. A file name
// gives CFile's shortened TrimPath form. A failure shows the standard box and returns what was set
// so far.
QString CSourcePane::ParseName(const QString& source)
{
    QString shown;
    Procedure(QStringLiteral("frmConfPrj::ParseName"), [&] {
        if (source.isEmpty())
            return;
        if (Utilities::IsOdbcConnect(source)) {
            shown = DsnOf(source);
            chkODBC->setChecked(true);
            return;
        }
        CFile file;
        file.SetFileName(source);
        shown = file.TrimPath();
    });
    return shown;
}

void CSourcePane::cmdBrowse_Click()
{
    // The click can arrive deferred from eventFilter, and the button may have been disabled in the
    // meantime.
    if (!cmdBrowse->isEnabled())
        return;
    try {
        // The box is cleared first. It is ticked again only when the hook reports ODBC or when
        // ParseName sees a connect string.
        chkODBC->setChecked(false);
        CCommonDialog dialog;
        dialog.SetFilter(QStringLiteral("Access DB (*.mdb)|*.mdb|Korvan Sample (*.kvs)|*.kvs|Any (*.*)|*.*"));
        dialog.SetFilterIndex(1);
        dialog.SetFileName(QStringLiteral("*.mdb;*.kvs"));
        dialog.SetInitDir(Utilities::GetSetting(QStringLiteral("Config"), QStringLiteral("LastDataPath"),
                                                AppPaths::ProgramFolder()));
        dialog.SetDialogTitle(QStringLiteral("Select Data Source"));
        dialog.SetFlags(dialog.Flags() + 4);
        dialog.SetFilter(dialog.Filter() + QStringLiteral("|ODBC () |"));
        bool odbcChosen = false;
        // odbcChosen latches: once any call of the hook answers true, a later false call cannot
        // clear it.
        dialog.SetUserHook([&odbcChosen](int entry) {
            const bool odbc = dbUtilities::FileDialogHook(entry);
            odbcChosen = odbcChosen || odbc;
            return odbc;
        });
        dialog.SethWnd(parentWidget());   // the window's dialog, placed over the window
        dialog.ShowOpen();
        // The ODBC road is checked before UserCancel, so it goes on whatever the dialog reports as
        // a cancel.
        if (odbcChosen) {
            chkODBC->setChecked(true);
            OpenOdbcSource();
            return;
        }
        if (dialog.UserCancel())
            return;
        const QString chosen = dialog.FileName();
        {
            // The file is opened only to prove that it can be, inside a block that ends the
            // probe's lifetime there. A file that does not open leaves the pane as it was.
            kdb::Database probe = Utilities::OpenDb(chosen, true);
            if (!probe.IsOpen())
                return;
        }
        SetChanged();
        // Keeps the old source for RestorePreviousSource, or the chosen one itself when there was
        // no old source.
        m_previousSource = m_databaseFileName.isEmpty() ? chosen : m_databaseFileName;
        m_databaseFileName = chosen;
        lblDatabase->setText(ParseName(m_databaseFileName));
        CFile file;
        file.SetFileName(chosen);
        Utilities::SaveSetting(QStringLiteral("Config"), QStringLiteral("LastDataPath"), file.Drive() + file.Path());
        ShowSourceLabel(false);
        FillList();
        cmbTableList->setEnabled(true);
        update();
        // A source with exactly one table that has a primary key is chosen at once, as though the
        // user had picked it.
        if (cmbTableList->count() == 1 && dbUtilities::HasPrimaryKey(m_databaseFileName, cmbTableList->itemText(0))) {
            cmbTableList->setCurrentIndex(0);
            ChooseTable(cmbTableList->itemText(0));
        }
    } catch (...) {
        // A lock failure gets its own box. Any other failure gets the standard box titled with
        // this procedure.
        const KvError e = CurrentError();
        if (e.number() == KvErr::CouldNotLockFile)
            Prompts::MsgBox(QStringLiteral(
                "This database could not be opened.  Make sure that no other programs are using it and that the drive containing it is writeable."),
                            MsgButtons::Ok, MsgIcon::Critical, QStringLiteral("File In Use"));
        else
            ErrorBox::ShowStandard(e, QStringLiteral("frmConfPrj::cmdBrowse_Click"));
    }
}

// Opens an ODBC source chosen through the driver's own prompt, starting from the bare "ODBC;"
// text. The full connect text the database reports becomes the stored source. The list is filled
// straight from its tables with nothing selected. A source that does not open leaves the label and
// the list unchanged.
void CSourcePane::OpenOdbcSource()
{
    kdb::Database db = Utilities::OpenDb(QStringLiteral("ODBC;"), true);
    if (!db.IsOpen())
        return;
    const QString connect = db.Connect();
    lblDatabase->setText(DsnOf(connect));
    ShowSourceLabel(false);
    cmbTableList->clear();
    cmbTableList->addItems(db.TableNames());
    cmbTableList->setCurrentIndex(-1);
    cmbTableList->setEnabled(true);
    m_databaseFileName = connect;
    db.Close();
}

// Refills the list from the stored source and answers true only when it holds at least one table.
// When there is no source or no table, the stored table name is cleared. The blocker keeps the
// clearing and selecting here from emitting any of the list's signals.
bool CSourcePane::FillList()
{
    bool result = false;
    try {
        QSignalBlocker block(cmbTableList);
        cmbTableList->clear();
        if (m_databaseFileName.isEmpty()) {
            m_tableName.clear();
            return false;
        }
        // A missing file is raised as NotAValidPath into the catch below. The text says the file
        // cannot be read, giving the reason, when the path exists or is a symlink and a reason is
        // known; otherwise it says the file does not exist.
        if (!Utilities::FileExists(m_databaseFileName)) {
            const QFileInfo info(m_databaseFileName);
            const QString why = Utilities::UnreadableReason(m_databaseFileName);
            throw KvError(KvErr::NotAValidPath, QStringLiteral("frmTableList"),
                          (info.exists() || info.isSymLink()) && !why.isEmpty()
                              ? QStringLiteral("File Cannot Be Read: ") + why
                              : QStringLiteral("File Does Not Exist"));
        }
        kdb::Database db = kdb::Database::OpenSource(m_databaseFileName, true);
        for (const QString& name : db.TableNames()) {
            cmbTableList->addItem(name);
            if (!m_tableName.isEmpty() && name == m_tableName)
                cmbTableList->setCurrentIndex(cmbTableList->count() - 1);
        }
        db.Close();
        if (cmbTableList->count() == 0) {
            m_tableName.clear();
            return false;
        }
        // With no stored name the list shows its placeholder instead of the first table that
        // addItem made current.
        if (m_tableName.isEmpty())
            cmbTableList->setCurrentIndex(-1);
        result = true;
    } catch (...) {
        const KvError e = CurrentError();
        if (e.number() == KvErr::CouldNotLockFile)
            Prompts::MsgBox(QStringLiteral(
                "This database could not be opened.  Make sure that no other programs are using it and the drive is writeable."),
                            MsgButtons::Ok, MsgIcon::Critical, QStringLiteral("File In Use"));
        else
            ErrorBox::ShowStandard(e, QStringLiteral("frmConfPrj::FillList"));
        result = false;
    }
    return result;
}

// Clears the list's selection back to its placeholder without emitting signals. m_tableName is
// left as it is.
void CSourcePane::ResetTableList()
{
    QSignalBlocker block(cmbTableList);
    cmbTableList->setCurrentIndex(-1);
    cmbTableList->setPlaceholderText(QStringLiteral("- Select Table -"));
}

/*
 * A browse window: a grid bound to a BrowseModel over the window's own row source m_data, plus a
 * hidden strip holding a second grid. SetRecordSource loads a key list and resets the model. As
 * the loader reports more rows, rowsLoaded grows the model, updates the row count on the status
 * bar and reports a load that was cut short. Resize works out sizes in twips through BrowseLayout
 * and turns them into pixels. Closing runs its cleanup once (m_closed): it removes the window from
 * the project's form list and releases the source. The destructor releases the source again and
 * drops the current view state when this is the current window.
 */
#include "browse/frmbrowse.h"

#include "browse/browsegrid.h"
#include "browse/browselayout.h"
#include "browse/browsemodel.h"
#include "browse/currentbrowse.h"
#include "core/errorbox.h"
#include "core/twips.h"
#include "core/widgets/veltra.h"
#include "core/widgets/winhelpers.h"
#include "shell/frmmain.h"
#include "shell/navigate.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>

#include <algorithm>

frmBrowse::frmBrowse(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmBrowse"));
    setWindowTitle(QStringLiteral("Browse"));
    // The widget deletes itself on close, so closeEvent's cleanup runs before the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    tgBrowse = new CBrowseGrid(this);
    // The model reads its rows from this window's own source m_data.
    m_model = new BrowseModel(m_data, this);
    // Each batch of rows the source loads in the background comes back through rowsLoaded.
    m_data.SetLoadedHandler(m_model, [this] { rowsLoaded(); });
    // A block read that fails is shown in the standard box, with a note that the affected rows
    // show #Error and are read again later.
    connect(m_model, &BrowseModel::ReadFailed, this, [](const KvError& failure) {
        ErrorBox::ShowStandard(KvError(failure.number(), failure.source(),
                                       failure.description()
                                           + QStringLiteral("\nThe rows that could not be read show #Error; they are "
                                                            "read again when the grid shows them.")),
                               QStringLiteral("frmBrowse::Data1"));
    });
    tgBrowse->SetModel(m_model);
    picIMode = new QWidget(this);
    picIMode->setObjectName(QStringLiteral("picIMode"));
    tgIMode = new CBrowseGrid(picIMode);
    tgIMode->setObjectName(QStringLiteral("tgIMode"));
    // Sizes are kept in twips and converted to whole pixels. The strip starts hidden, so Resize
    // gives the grid the full height.
    picIMode->resize(Twips::ToWholePixels(9000), Twips::ToWholePixels(BrowseLayout::StripHeight));
    picIMode->hide();
    resize(Twips::ToWholePixels(9000), Twips::ToWholePixels(6000));
    Resize();
}

frmBrowse::~frmBrowse()
{
    // However the window goes (its close box, the main window's end, a closing project), the
    // view state that drives it goes first: the interactive mode watches this window's grids
    // and must not see them while they are being destroyed.
    if (gBrowseForm() == this)
        CurrentBrowse::Release();
    // The source is released even if closeEvent already did so, which covers a window destroyed
    // without being closed.
    m_data.Release();
}

std::function<void()>& frmBrowse::FindNextHook()
{
    // One hook is shared by every browse window and run on F3 or Alt+N. It stays empty until it is
    // set.
    static std::function<void()> hook;
    return hook;
}

void frmBrowse::SetRecordSource(const BrowseQuery& query)
{
    // The model is reset whether the load succeeds or throws, so it never shows the previous
    // query's rows over the new source. The error still reaches the caller.
    try {
        m_data.Load(query);
    } catch (...) {
        m_model->Reset();
        throw;
    }
    m_model->Reset();
}

void frmBrowse::rowsLoaded()
{
    // The model is updated even after close; only the count and the messages are skipped for a
    // closed window.
    m_model->RowsLoaded();
    if (m_closed)
        return;
    mRowCount = m_data.RowCount();
    // The count is shown where the window's own count stands: while it is the active one.
    IgnoreErrors([&] {
        if (m_sub && m_sub->mdiArea() && m_sub->mdiArea()->activeSubWindow() == m_sub)
            gVeltra().StatusBar().Message(QString::number(mRowCount) + QStringLiteral(" Rows"), true);
    });
    // A view cut short by a failed read says so; the rows read stay to be browsed.
    if (const std::optional<KvError> error = m_data.TakeLoadError())
        ErrorBox::ShowStandard(KvError(error->number(), error->source(),
                                       error->description() + QStringLiteral("\nThe rest of the view could not be read: it shows the first ")
                                           + QString::number(mRowCount) + QStringLiteral(" rows only.")),
                               QStringLiteral("frmBrowse::Data1"));
}

void frmBrowse::Resize()
{
    IgnoreErrors([&] {
        // Nothing is laid out while this window or its MDI frame is minimized.
        if (isMinimized() || (m_sub && m_sub->isMinimized()))
            return;
        // The rule measures the whole window with its borders and caption, which here lie
        // outside this widget: the window is the widget plus the allowance the rule takes off.
        const bool strip = picIMode->isVisibleTo(this);
        const int stripPx = strip ? picIMode->height() : 0;
        const QRect r = BrowseLayout::GridRect(Twips::FromPixels(width()) + BrowseLayout::BorderWidth,
                                               Twips::FromPixels(height()) + BrowseLayout::BorderHeight, strip,
                                               Twips::FromPixels(stripPx));
        // Clamping keeps the grid inside the widget and above the strip, even when the rule's
        // rectangle is larger than the space available.
        const int w = std::clamp(Twips::ToWholePixels(r.width()), 0, width());
        const int h = std::clamp(Twips::ToWholePixels(r.height()), 0, std::max(0, height() - stripPx));
        tgBrowse->setGeometry(0, 0, w, h);
        if (strip)
            picIMode->setGeometry(0, h, w, stripPx);
        // The inner grid fills the strip at the main grid's width.
        tgIMode->setGeometry(0, 0, tgBrowse->width(), picIMode->height());
    });
}

void frmBrowse::Pause()
{
    // Pause stores the source's database name and clears it, and Continue puts it back. Both
    // invalidate the model, so cached rows are dropped and every shown row is asked for again
    // under the current name.
    mSavedDatabaseName = m_data.DatabaseName();
    m_data.SetDatabaseName(QString());
    m_model->Invalidate();
}

void frmBrowse::Continue()
{
    m_data.SetDatabaseName(mSavedDatabaseName);
    m_model->Invalidate();
}

void frmBrowse::ShowInMainWindow()
{
    auto* main = qobject_cast<frmMain*>(gVeltra().MainForm());
    if (main && main->MdiArea()) {
        QMdiArea* area = main->MdiArea();
        // AddChild puts this widget in an MDI subwindow, which is kept in m_sub for the activation
        // checks.
        m_sub = main->AddChild(this);
        // Every activation change in the main window reaches every browse window. The one whose
        // subwindow became active shows its count; each of the others clears the bar and switches
        // navigation to the inactive state.
        connect(main, &frmMain::ChildActivated, this, [this](QMdiSubWindow* sub) {
            if (!m_sub || m_closed)
                return;
            if (sub == m_sub)
                Activated();
            else
                Deactivated();
        });
        m_sub->showMaximized();
        area->setActiveSubWindow(m_sub);
    } else {
        // Without an MDI area the window shows on its own.
        showMaximized();
    }
}

void frmBrowse::Activated()
{
    IgnoreErrors([&] {
        // A count of -1 means there is no count yet, so the bar is left alone.
        if (mRowCount != -1)
            gVeltra().StatusBar().Message(QString::number(mRowCount) + QStringLiteral(" Rows"), true);
    });
}

void frmBrowse::Deactivated()
{
    IgnoreErrors([&] {
        if (mRowCount != -1)
            gVeltra().StatusBar().Message(QString(), true);
    });
    // A separate guard lets navigation run even if clearing the status bar failed.
    IgnoreErrors([&] { gNavigate().Navigate(navBrowseInactive); });
}

void frmBrowse::closeEvent(QCloseEvent* event)
{
    // Close can arrive more than once. The flag runs the cleanup once, while every close event is
    // still accepted.
    if (!m_closed) {
        m_closed = true;
        Deactivated();
        IgnoreErrors([&] {
            auto& forms = gVeltra().Project().Forms();
            // Only the entry with both this window's tag and its pointer is removed.
            forms.erase(std::remove_if(forms.begin(), forms.end(),
                                       [this](const CProject::FormEntry& e) { return e.key == m_tag && e.form == this; }),
                        forms.end());
        });
        m_data.Release();
    }
    event->accept();
}

void frmBrowse::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Resize();
}

void frmBrowse::keyPressEvent(QKeyEvent* event)
{
    // The toolbar's keys come first and consume the event.
    if (Utilities::ToolBarKeyDown(event))
        return;
    const bool f3 = event->key() == Qt::Key_F3;
    const bool altN = event->key() == Qt::Key_N && (event->modifiers() & Qt::AltModifier);
    // F3 and Alt+N run the shared find-next hook only when one is set; otherwise the key goes on
    // to QWidget.
    if ((f3 || altN) && FindNextHook()) {
        FindNextHook()();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmBrowse::keyReleaseEvent(QKeyEvent* event)
{
    // The toolbar's keys come first on release as well.
    if (Utilities::ToolBarKeyUp(event))
        return;
    QWidget::keyReleaseEvent(event);
}

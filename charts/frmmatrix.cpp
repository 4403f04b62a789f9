/*
 * Shows an SFAM test's confusion matrix in four read-only table views, all fed by the window's one
 * MatrixCount: the matrix itself, the class names to its left, the row totals and rates to its
 * right, and the column totals and rates under it. Start fills m_count through
 * MatrixCounting::Count, resets every model and calls ShowMatrix. ShowMatrix also runs on each
 * resize; it sizes the grids in twips through MatrixLayout, then places them, the two outer scroll
 * bars and the corner figures. The models keep a pointer to m_count, so they only need a reset
 * after the count changes. Scroll bars are wired so that moving one moves the rest, and a double
 * click queues a browse of the rows behind a cell, row or column.
 */
#include "charts/frmmatrix.h"

#include "charts/childwindow.h"
#include "core/errorbox.h"
#include "core/numformat.h"
#include "core/twips.h"
#include "core/widgets/winhelpers.h"
#include "data/datadef.h"
#include "network/sfam.h"
#include "shell/windowcalls.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>

namespace {

// Every grid row and the matrix header use this height, which is why the side grids start one row
// below the matrix's top.
constexpr int kRowHeight = 300;       // twips
constexpr int kClassesWidth = 1215;
constexpr int kSumPredictedWidth = 2415;
constexpr int kSumColumn = 1200;
constexpr int kBar = 255;
// BGR integers, turned into colours by Utilities::ColorFromBgr both in the models and in the style
// sheets.
constexpr uint32_t kBlue = 0xFF0000, kGreen = 0xFF00, kYellow = 0xFFFF, kLightGreen = 0xC0FFC0, kWhite = 0xFFFFFF;

// QColor::name gives the #rrggbb form that Qt style sheets accept.
QString css(uint32_t bgr)
{
    return Utilities::ColorFromBgr(bgr).name();
}

// Layout arithmetic is done in twips and converted to pixels only where Qt geometry is set.
int px(int twips)
{
    return Twips::ToWholePixels(twips);
}

int twips(int pixels)
{
    return Twips::FromPixels(pixels);
}

} // namespace

// The model reads `count` on every call and never copies it, so the count must outlive the model;
// here it is frmMatrix::m_count.
MatrixModel::MatrixModel(Kind kind, const MatrixCount* count, QObject* parent)
    : QAbstractTableModel(parent), m_kind(kind), m_count(count)
{
}

// Also drops the shortened labels, so label() falls back to the raw class names until SetLabels
// runs again.
void MatrixModel::Reset()
{
    beginResetModel();
    m_labels.clear();
    endResetModel();
}

// Emits no change signal; ShowMatrix makes the views re-read the model with reset() after
// labelClasses has run.
void MatrixModel::SetLabels(std::vector<QString> labels)
{
    m_labels = std::move(labels);
}

QString MatrixModel::label(int index) const
{
    // An index past the stored labels takes the class name as it is; right after Reset every index
    // does.
    return size_t(index) < m_labels.size() ? m_labels[size_t(index)] : m_count->classes[size_t(index)];
}

int MatrixModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // The column-totals grid has two rows, totals and error rates, and none at all while nothing
    // is counted.
    return m_kind == SumActual ? (m_count->Count() > 0 ? 2 : 0) : m_count->Count();
}

int MatrixModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    switch (m_kind) {
    case Matrix:
    case SumActual:
        return m_count->Count();
    case Classes:
        return m_count->Count() > 0 ? 1 : 0;
    case SumPredicted:
        return m_count->Count() > 0 ? 2 : 0;
    }
    return 0;
}

QVariant MatrixModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int r = index.row(), c = index.column();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    // Matrix cells: the diagonal gets a yellow background and blue text; other rows alternate,
    // light green on even rows and white on odd ones. For example, (2,3) is light green and (3,1)
    // is white.
    if (m_kind == Matrix) {
        if (role == Qt::ToolTipRole)
            return QStringLiteral("Double click any cell for details");
        if (role == Qt::BackgroundRole)
            return Utilities::ColorFromBgr(r == c ? kYellow : (r % 2 == 0 ? kLightGreen : kWhite));
        if (role == Qt::ForegroundRole && r == c)
            return Utilities::ColorFromBgr(kBlue);
    }
    // The class column may show a shortened label, so the tip carries the whole name.
    if (m_kind == Classes && role == Qt::ToolTipRole)
        return m_count->classes[size_t(r)];
    if (role != Qt::DisplayRole)
        return {};
    switch (m_kind) {
    case Matrix:
        // The row is the predicted class and the column the actual class, matching the counting's
        // predicted-by-actual layout.
        return QString::number(m_count->At(r, c));
    case Classes:
        return label(r);
    case SumPredicted:
        // Column 0 holds the row total and column 1 its error rate, (total − diagonal) / total.
        // For example, a total of 10 with 7 on the diagonal gives 30.00%.
        return c == 0 ? QString::number(m_count->sumPredicted[size_t(r)]) : m_count->RowRate(r);
    case SumActual:
        // Row 0 holds each column's total and row 1 its error rate, taken against the same
        // diagonal cell.
        return r == 0 ? QString::number(m_count->sumActual[size_t(c)]) : m_count->ColumnRate(c);
    }
    return {};
}

QVariant MatrixModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the matrix has readable column headings; the other grids fall back to the default, and
    // their headers are hidden anyway.
    if (m_kind == Matrix && orientation == Qt::Horizontal && section >= 0 && section < m_count->Count()) {
        if (role == Qt::DisplayRole)
            return label(section);
        if (role == Qt::ToolTipRole)
            return m_count->classes[size_t(section)];
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

frmMatrix::frmMatrix(std::shared_ptr<CSFam> net, QWidget* parent) : ResultView(parent), m_net(std::move(net))
{
    setWindowTitle(QStringLiteral("SFAM Confusion Matrix"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Utilities::ColorFromBgr(0xC0C0C0));
    setPalette(p);
    resize(px(9600), px(6600));

    // Each label is a child of the window, so Qt owns and deletes it.
    auto label = [&](const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        auto* l = new QLabel(text, this);
        l->setAlignment(align);
        return l;
    };
    lblFormTitle = label(QString(), Qt::AlignCenter);
    QFont heading = lblFormTitle->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.3);
    lblFormTitle->setFont(heading);
    lblTitleActual = label(QStringLiteral("A C T U A L"), Qt::AlignCenter);
    lblTitlePredicted = label(QStringLiteral("Prediction"), Qt::AlignCenter);
    lblTotalPred = label(QStringLiteral("Prediction Totals"), Qt::AlignCenter);
    lblErrorPred = label(QStringLiteral("Prediction Error%"), Qt::AlignCenter);
    lblTotalActual = label(QStringLiteral("Actual Totals "), Qt::AlignRight | Qt::AlignVCenter);
    lblErrorActual = label(QStringLiteral("Actual Error% "), Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {lblTitleActual, lblTitlePredicted, lblTotalPred, lblErrorPred, lblTotalActual, lblErrorActual}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    // Style for the three figures where the totals row and the totals column cross.
    const QString corner = QStringLiteral("QLabel { background: %1; color: %2; font-weight: bold; border: 1px solid gray; }")
                               .arg(css(kBlue), css(kYellow));
    lblSumTotal = label(QString(), Qt::AlignCenter);
    lblSumPredErr = label(QString(), Qt::AlignCenter);
    lblSumActErr = label(QString(), Qt::AlignCenter);
    for (QLabel* l : {lblSumTotal, lblSumPredErr, lblSumActErr})
        l->setStyleSheet(corner);

    // Only the matrix shows a horizontal header, which holds the actual class names.
    Grid = makeGrid(MatrixModel::Matrix, true);
    tdbClasses = makeGrid(MatrixModel::Classes, false);
    tdbSumPredicted = makeGrid(MatrixModel::SumPredicted, false);
    tdbSumActual = makeGrid(MatrixModel::SumActual, false);
    Grid->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background: %1; color: %2; font-weight: bold; border: 1px solid gray; }")
            .arg(css(kBlue), css(kGreen)));
    const QString green = QStringLiteral("QTableView { background: %1; color: %2; font-weight: bold; }");
    tdbClasses->setStyleSheet(green.arg(css(kGreen), css(kBlue)));
    tdbSumPredicted->setStyleSheet(green.arg(css(kGreen), css(kBlue)));
    tdbSumActual->setStyleSheet(green.arg(css(kBlue), css(kGreen)));

    // Both outer bars must exist before synchronise, because it connects to their signals.
    vscRow = new QScrollBar(Qt::Vertical, this);
    hscCol = new QScrollBar(Qt::Horizontal, this);
    synchronise();

    connect(Grid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { DrillGrid(i.row(), i.column()); });
    // A header double click passes row −1, which DrillGrid treats as the whole column.
    connect(Grid->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int c) { DrillGrid(-1, c); });
    connect(tdbClasses, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { DrillClasses(i.row()); });
    connect(tdbSumPredicted, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { DrillSumPredicted(i.row()); });
    connect(tdbSumActual, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { DrillSumActual(i.column()); });
}

frmMatrix::~frmMatrix() = default;

QTableView* frmMatrix::makeGrid(MatrixModel::Kind kind, bool header)
{
    auto* view = new QTableView(this);
    // The model is parented to its view and dies with it; m_models keeps plain pointers to it only
    // so Start can reset it.
    auto* model = new MatrixModel(kind, &m_count, view);
    m_models.push_back(model);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFocusPolicy(Qt::NoFocus);
    view->setTextElideMode(Qt::ElideNone);
    view->horizontalHeader()->setTextElideMode(Qt::ElideNone);
    // The views' own bars stay hidden and vscRow/hscCol drive scrolling. ScrollPerItem makes every
    // bar value a row or column index, so equal values line the grids up.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(px(kRowHeight));
    view->horizontalHeader()->setVisible(header);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setSectionsMovable(false);
    view->horizontalHeader()->setFixedHeight(px(kRowHeight));
    view->setCornerButtonEnabled(false);
    // Grids stay hidden until ShowMatrix has sized and placed them.
    view->hide();
    return view;
}

void frmMatrix::synchronise()
{
    // Setting a first row or column to the one it has signals nothing, so each chain ends.
    QScrollBar* gridRows = Grid->verticalScrollBar();
    QScrollBar* gridCols = Grid->horizontalScrollBar();
    // A change on the matrix's vertical bar fans out to the row sums, the class names and vscRow;
    // their own handlers then send the same value back.
    connect(gridRows, &QScrollBar::valueChanged, this, [this](int v) {
        if (v < 0)
            return;
        tdbSumPredicted->verticalScrollBar()->setValue(v);
        tdbClasses->verticalScrollBar()->setValue(v);
        vscRow->setValue(v);
    });
    connect(tdbClasses->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int v) { Grid->verticalScrollBar()->setValue(v); });
    connect(tdbSumPredicted->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        Grid->verticalScrollBar()->setValue(v);
        tdbClasses->verticalScrollBar()->setValue(v);
    });
    connect(vscRow, &QScrollBar::valueChanged, this, [this](int v) {
        Grid->verticalScrollBar()->setValue(v);
        tdbSumPredicted->verticalScrollBar()->setValue(v);
        tdbClasses->verticalScrollBar()->setValue(v);
    });
    // Horizontal scrolling only involves the matrix, the column totals and hscCol; the side grids
    // have fixed columns.
    connect(gridCols, &QScrollBar::valueChanged, this, [this](int v) {
        if (v < 0)
            return;
        tdbSumActual->horizontalScrollBar()->setValue(v);
        hscCol->setValue(v);
    });
    connect(tdbSumActual->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (v < 0)
            return;
        Grid->horizontalScrollBar()->setValue(v);
    });
    connect(hscCol, &QScrollBar::valueChanged, this, [this](int v) { Grid->horizontalScrollBar()->setValue(v); });
}

void frmMatrix::Display()
{
    // activate refreshes the rows panel; it is handed to ChildWindow::Show here and is also called
    // from Start.
    ChildWindow::Show(this, true, [this] { activate(); });
}

void frmMatrix::activate()
{
    // The span is computed in 64 bits so that high − low + 1 cannot overflow. For example, low 1
    // and high 500 gives "500 Rows". Failures here are ignored.
    IgnoreErrors([&] {
        if (m_net)
            ChildWindow::SetRowsPanel(QString::number(int64_t(m_net->State().TestHigh()) - m_net->State().TestLow() + 1)
                                      + QStringLiteral(" Rows"));
    });
}

bool frmMatrix::Start()
{
    return Procedure(QStringLiteral("frmMatrix::Start"), [&] {
        if (!m_net || !m_net->State().DDO())
            throw KvError(KvErr::ObjectNotSet);
        activate();
        CDataDef& ddo = *m_net->State().DDO();
        const int16_t predict = m_net->PredictField();
        // Field numbers start at 1, so anything lower names no field.
        if (predict < 1)
            throw KvError(KvErr::InvalidCall);
        QString key;
        // If several fields are primary keys, the last one wins; with none, key stays empty.
        for (int16_t i = 1; i <= ddo.NumFields(); ++i)
            if (ddo.PrimaryKeyField(i))
                key = ddo.FieldName(i);
        // Counting into a local first means a throw leaves m_count and the views as they were.
        MatrixCount count = MatrixCounting::Count(m_net->State().ProjectFileName(), ddo.FieldName(predict), key);
        m_count = std::move(count);
        // The reset must follow the new count, so the views ask again for row and column counts.
        for (MatrixModel* model : m_models)
            model->Reset();
        QCoreApplication::processEvents();
        ShowMatrix();
    });
}

void frmMatrix::ShowMatrix()
{
    // Resizes before the first count, and any call once closing has begun, leave the window alone.
    if (m_count.Count() < 1 || m_unloading)
        return;
    // Hidden while their sizes and places change, and shown again once placed.
    for (QTableView* v : {Grid, tdbClasses, tdbSumPredicted, tdbSumActual})
        v->hide();
    IgnoreErrors([&] {
        // The title is set once, on the first layout with a network and data definition.
        if (lblFormTitle->text().isEmpty() && m_net && m_net->State().DDO())
            lblFormTitle->setText(QStringLiteral("SFAM Confusion Matrix\n[")
                                  + m_net->State().DDO()->FieldName(m_net->PredictField()) + QStringLiteral("]"));
    });
    // Sizes are refreshed here because sizeGrids and placeGrids read these labels' heights.
    lblFormTitle->adjustSize();
    lblTitleActual->adjustSize();
    lblTitlePredicted->adjustSize();

    // The order matters: sizeGrids produces m_size, which placeGrids uses, and the bar ranges read
    // the matrix's placed width.
    sizeGrids();
    const GridPlaces at = placeGrids();
    for (QTableView* v : {Grid, tdbClasses, tdbSumPredicted, tdbSumActual}) {
        v->reset();
        v->show();
    }
    placeScrollBars(at);
    placeTotals(at);

    // Returns every grid and both outer bars to the first row and column after each layout.
    Grid->horizontalScrollBar()->setValue(0);
    Grid->verticalScrollBar()->setValue(0);
    tdbSumPredicted->verticalScrollBar()->setValue(0);
    hscCol->setValue(0);
    vscRow->setValue(0);
}

namespace {
// The grid of the column totals: a row of totals and a row of error rates.
constexpr int kSumActualHeight = 2 * kRowHeight + 15;
} // namespace

void frmMatrix::sizeGrids()
{
    // All inputs are twips; the window's pixel size is converted first.
    MatrixLayout::SizeInput in;
    in.windowWidth = twips(width());
    in.windowHeight = twips(height());
    in.vscWidth = kBar;
    in.classesWidth = kClassesWidth;
    in.sumPredictedWidth = kSumPredictedWidth;
    in.hscHeight = kBar;
    in.sumActualHeight = kSumActualHeight;
    in.titleActualHeight = twips(lblTitleActual->height());
    in.formTitleHeight = twips(lblFormTitle->height());
    in.rowHeight = kRowHeight;
    in.classes = m_count.Count();
    // Gives the grid size, the column width and how many rows and columns are visible.
    m_size = MatrixLayout::SizeGrids(in);
    const int n = m_count.Count();
    // The grid holds the columns the size rule counted, whole, inside its frame; the rule's
    // width (30 twips short of them) would cut the last one.
    m_size.gridWidth = std::max(m_size.gridWidth,
                                twips(m_size.visibleColumns * px(m_size.columnWidth) + 2 * Grid->frameWidth()));

    if (!m_columnsBuilt)
        m_columnsBuilt = true;
    // Matrix columns and column-total columns share one width, so they stay aligned while
    // scrolling together.
    for (int i = 0; i < n; ++i) {
        Grid->setColumnWidth(i, px(m_size.columnWidth));
        tdbSumActual->setColumnWidth(i, px(m_size.columnWidth));
    }
    // The side grids' columns keep a fixed width, whatever the window size.
    tdbClasses->setColumnWidth(0, px(kSumColumn));
    tdbSumPredicted->setColumnWidth(0, px(kSumColumn));
    tdbSumPredicted->setColumnWidth(1, px(kSumColumn));
    // The margin is two sides of the style metric plus 2 pixels each. For example, a metric of 4
    // takes 12 pixels off the room given to ClassLabels.
    labelClasses(Grid, px(m_size.columnWidth), 2 * (style()->pixelMetric(QStyle::PM_HeaderMargin) + 2));
    labelClasses(tdbClasses, px(kSumColumn), 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 2));
}

frmMatrix::GridPlaces frmMatrix::placeGrids()
{
    // Window size in twips; every offset below is twips until passed through px.
    const int W = twips(width()), H = twips(height());
    GridPlaces at;
    // Centres the class, matrix and row-sum grids as one block. For example, W 9600 and grid 5000
    // give (9600 − 8630) / 2 = 485.
    const int classesLeft = (W - (kSumPredictedWidth + kClassesWidth + m_size.gridWidth)) / 2;
    // The matrix starts 15 twips left of the class grid's right edge, so the two overlap by that
    // much.
    at.gridLeft = classesLeft + kClassesWidth - 15;
    const int titleHeight = twips(lblFormTitle->height()), actualHeight = twips(lblTitleActual->height());
    // Centres the stack vertically (title, actual caption, grid, column sums, bar, plus 600), but
    // never above 45 twips from the top.
    const int formTop =
        std::max(45, (H - 600 - titleHeight - actualHeight - m_size.gridHeight - kSumActualHeight - kBar) / 2);
    lblFormTitle->move(px(at.gridLeft + (m_size.gridWidth - twips(lblFormTitle->width())) / 2), px(formTop));
    const int actualTop = formTop + titleHeight;
    const int gridTop = actualTop + actualHeight;
    lblTitleActual->setGeometry(px(at.gridLeft), px(actualTop), px(m_size.gridWidth), lblTitleActual->height());
    Grid->setGeometry(px(at.gridLeft), px(gridTop), px(m_size.gridWidth), px(m_size.gridHeight));

    // The column-sum grid starts 15 twips above the matrix's bottom, overlapping it.
    at.sumActualTop = gridTop + m_size.gridHeight - 15;
    tdbSumActual->setGeometry(px(at.gridLeft), px(at.sumActualTop), px(m_size.gridWidth), px(kSumActualHeight));
    at.sumPredLeft = at.gridLeft + m_size.gridWidth - 15;
    // Leaves out the header row. For example, a grid height of 3300 gives 3000, ten rows.
    at.sideHeight = m_size.gridHeight - kRowHeight;
    // Their rows line up with the matrix rows under its header.
    at.rowsTop = gridTop + kRowHeight;
    tdbSumPredicted->setGeometry(px(at.sumPredLeft), px(at.rowsTop), px(kSumPredictedWidth), px(at.sideHeight));
    tdbClasses->setGeometry(px(classesLeft), px(at.rowsTop), px(kClassesWidth), px(at.sideHeight));
    // The "Prediction" caption sits directly above the class names.
    lblTitlePredicted->setGeometry(px(classesLeft), px(at.rowsTop) - lblTitlePredicted->height(), px(kClassesWidth),
                                   lblTitlePredicted->height());
    return at;
}

void frmMatrix::placeScrollBars(const GridPlaces& at)
{
    const int n = m_count.Count();
    // Sits under the column-sum grid, as wide as the matrix.
    hscCol->setGeometry(px(at.gridLeft), px(at.sumActualTop + kSumActualHeight), px(m_size.gridWidth), px(kBar));
    // The bar reaches the first column at which the last one shows whole: the grid's frame
    // and the space left of it take part of the last column the size rule counted.
    hscCol->setRange(0, std::max(0, n - WholeColumnsAtEnd(Grid)));
    hscCol->setPageStep(std::max(1, m_size.visibleColumns));
    hscCol->setSingleStep(1);
    hscCol->setEnabled(hscCol->maximum() != 0);
    // Sits to the right of the row sums and spans only the rows below the header.
    vscRow->setGeometry(px(at.sumPredLeft + kSumPredictedWidth), px(at.rowsTop), px(kBar), px(at.sideHeight));
    // For example, 12 classes with 10 visible rows gives a range of 0 to 2.
    vscRow->setRange(0, std::max(0, n - m_size.visibleRows));
    vscRow->setPageStep(std::max(1, m_size.visibleRows));
    vscRow->setSingleStep(1);
    vscRow->setEnabled(vscRow->maximum() != 0);
}

void frmMatrix::placeTotals(const GridPlaces& at)
{
    const int h = kRowHeight;
    // Two lines tall, taken from the one-line size hint, so the wrapped captions fit.
    const int labelHeight = twips(lblTotalPred->sizeHint().height()) * 2;
    lblTotalPred->setWordWrap(true);
    lblErrorPred->setWordWrap(true);
    lblTotalPred->setGeometry(px(at.sumPredLeft), px(at.rowsTop - labelHeight - 15), px(kSumColumn), px(labelHeight));
    lblErrorPred->setGeometry(px(at.sumPredLeft + kSumColumn), px(at.rowsTop - labelHeight - 15), px(kSumColumn),
                              px(labelHeight));
    lblTotalActual->adjustSize();
    lblErrorActual->adjustSize();
    // Right-aligned against the matrix's left edge, beside the totals row, with the error caption
    // just below it.
    lblTotalActual->move(px(at.gridLeft) - lblTotalActual->width(), px(at.sumActualTop + 30));
    lblErrorActual->move(px(at.gridLeft) - lblErrorActual->width(), lblTotalActual->geometry().bottom() + 1);

    // The total sits at the crossing, the prediction error to its right and the actual error below
    // it; each is 15 twips larger than a cell.
    lblSumTotal->setGeometry(px(at.sumPredLeft), px(at.sumActualTop), px(kSumColumn + 15), px(h + 15));
    lblSumPredErr->setGeometry(px(at.sumPredLeft + kSumColumn), px(at.sumActualTop), px(kSumColumn + 15), px(h + 15));
    lblSumActErr->setGeometry(px(at.sumPredLeft), px(at.sumActualTop + h), px(kSumColumn + 15), px(h + 15));
    // Both errors are fractions, shown with the same 0.00% format the rates use.
    lblSumPredErr->setText(NumFormat::FormatSingle(m_count.predErr, QStringLiteral("0.00%")));
    lblSumTotal->setText(QString::number(m_count.total));
    lblSumActErr->setText(NumFormat::FormatSingle(m_count.actErr, QStringLiteral("0.00%")));
}

void frmMatrix::labelClasses(QTableView* view, int width, int margin)
{
    // The grids' texts are bold; the cut is made here, where names that would read alike are
    // told apart, never again by the view.
    QFont bold = view->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The cast holds because makeGrid gives every grid a MatrixModel.
    static_cast<MatrixModel*>(view->model())
        ->SetLabels(MatrixLayout::ClassLabels(m_count.classes, width - margin,
                                              [&](const QString& text) { return metrics.horizontalAdvance(text); }));
}

int frmMatrix::WholeColumnsAtEnd(const QTableView* grid)
{
    // A grid without a model counts as having no columns, so the answer is 1.
    const int n = grid->model() ? grid->model()->columnCount() : 0;
    // No scroll bars and no row headings: the cells have the grid less its frame.
    const int room = grid->contentsRect().width();
    int used = 0, whole = 0;
    // Adds widths from the last column backwards until they pass the room. For example, room 400
    // and widths of 90 gives 4 columns, since a fifth would make 450.
    for (int c = n - 1; c >= 0; --c) {
        used += grid->columnWidth(c);
        if (used > room)
            break;
        ++whole;
    }
    return std::max(1, whole);
}

void frmMatrix::browse(const QString& predicted, const QString& actual)
{
    // The browse closes every child window, this one included: run it after this handler.
    QTimer::singleShot(0, qApp, [predicted, actual] { WindowCalls::Current().BrowseOutlyers(predicted, actual); });
}

bool frmMatrix::DrillGrid(int row, int column)
{
    const int n = m_count.Count();
    if (column < 0 || column >= n)
        return false;
    // The heading picks every row of that actual class, whatever was predicted.
    if (row < 0) {
        browse(QString(), m_count.classes[size_t(column)]);
        return true;
    }
    // An empty cell has no rows behind it, so nothing is browsed.
    if (row >= n || m_count.At(row, column) < 1)
        return false;
    browse(m_count.classes[size_t(row)], m_count.classes[size_t(column)]);
    return true;
}

bool frmMatrix::DrillClasses(int row)
{
    if (row < 0 || row >= m_count.Count())
        return false;
    // A class name picks every row predicted as that class.
    browse(m_count.classes[size_t(row)], QString());
    return true;
}

bool frmMatrix::DrillSumPredicted(int row)
{
    // A row total covers the same rows as its class name.
    return DrillClasses(row);
}

bool frmMatrix::DrillSumActual(int column)
{
    if (column < 0 || column >= m_count.Count())
        return false;
    // A column total picks every row of that actual class.
    browse(QString(), m_count.classes[size_t(column)]);
    return true;
}

void frmMatrix::resizeEvent(QResizeEvent* event)
{
    ResultView::resizeEvent(event);
    // No layout while minimized; the next resize redoes it.
    if (isMinimized())
        return;
    ShowMatrix();
}

void frmMatrix::closeEvent(QCloseEvent* event)
{
    // From here on ShowMatrix returns at once, including for resize events that arrive while
    // closing.
    m_unloading = true;
    ResultView::closeEvent(event);
}

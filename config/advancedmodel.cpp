/*
 * Holds the advanced configuration grid's rows, one for each field of a CDataDef, copied by Load
 * with the field's name, type, class, user limits, statistics and unread count. Views read the
 * rows through data(): CellText formats a cell by the row's field class and value form, and
 * EditText gives editors the full stored number. Edits come in through setData to SetBound, which
 * parses the text for the row's class and checks it against the other bound. A failed edit is
 * recorded by Refuse as the pending refusal and announced by the refused signal; an accepted one
 * is stored, with dataChanged. UserLimits, SetUserLimits and ApplyTo move the limits between the
 * rows, the owner and the data definition, and m_loaded keeps the snapshot that Changed() compares
 * with.
 */
#include "config/advancedmodel.h"

#include "browse/browsegrid.h"
#include "core/numformat.h"
#include "data/datadef.h"
#include "data/fieldtypes.h"
#include "kdb/value.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

// One heading per Column enum value, in its order; headerData indexes it by section.
const char* const kCaptions[] = {"Field Name", "Field Type", "User Min", "User Max",
                                 "Min",        "Max",        "Avg",      "StdDev"};

} // namespace

CFieldLimitsModel::CFieldLimitsModel(QObject* parent) : QAbstractTableModel(parent) {}

void CFieldLimitsModel::Load(const CDataDef& ddo)
{
    beginResetModel();
    m_rows.clear();
    // Fields are numbered from 1, so row r holds field r + 1; ApplyTo uses the same offset.
    for (int16_t i = 1; i <= ddo.NumFields(); ++i) {
        const DataField& f = ddo.Field(i);
        m_rows.append({f.name, f.type, ddo.VeltraMatchType(i), f.userMin, f.userMax, f.min, f.max, f.avg,
                       f.stdDev, f.unread});
    }
    // The freshly loaded limits become the snapshot for Changed(), and any refusal from an earlier
    // load is forgotten.
    m_loaded = UserLimits();
    m_pending = {};
    endResetModel();
}

QString CFieldLimitsModel::UnreadText() const
{
    QStringList fields;
    for (const Row& r : m_rows)
        if (r.unread > 0)
            fields << QLatin1Char('[') + r.name + QStringLiteral("] ") + QString::number(r.unread)
                          + (r.unread == 1 ? QStringLiteral(" value") : QStringLiteral(" values"));
    if (fields.isEmpty())
        return {};
    return QStringLiteral("Not in Min, Max, Avg and StdDev, being no number, date or time: ")
           + fields.join(QStringLiteral(", ")) + QLatin1Char('.');
}

void CFieldLimitsModel::ApplyTo(CDataDef& ddo) const
{
    // Stops at the shorter of the rows and the fields, so a definition with fewer fields than rows
    // leaves the extra rows unwritten.
    for (int r = 0; r < m_rows.size() && r < ddo.NumFields(); ++r) {
        ddo.SetUserMin(int16_t(r + 1), m_rows[r].userMin);
        ddo.SetUserMax(int16_t(r + 1), m_rows[r].userMax);
    }
}

QList<std::pair<double, double>> CFieldLimitsModel::UserLimits() const
{
    QList<std::pair<double, double>> limits;
    for (const Row& r : m_rows)
        limits.append({r.userMin, r.userMax});
    return limits;
}

void CFieldLimitsModel::SetUserLimits(const QList<std::pair<double, double>>& limits)
{
    for (qsizetype r = 0; r < m_rows.size() && r < limits.size(); ++r) {
        m_rows[r].userMin = limits[r].first;
        m_rows[r].userMax = limits[r].second;
    }
    // The limits just put back become the snapshot, so Changed() is false until they are edited
    // again.
    m_loaded = UserLimits();
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, colUserMin), index(int(m_rows.size()) - 1, colUserMax));
}

QString CFieldLimitsModel::TypeName(int16_t type)
{
    if (type == AutoIncrType)
        return QStringLiteral("AutoIncr");
    const QString name = dbUtilities::FieldTypeName(type);
    // A type the utilities do not name is shown as its number.
    return name == QLatin1String("Unknown") ? QString::number(type) : name;
}

bool CFieldLimitsModel::LimitEditable(int16_t type)
{
    // A Boolean's range is always 0 to 1.
    return type != kdb::dbBoolean && dbUtilities::NetworkReads(type);
}

QString CFieldLimitsModel::CellText(int row, int column) const
{
    // A row out of range, or a column past colStdDev, gives empty text.
    if (row < 0 || row >= m_rows.size())
        return {};
    const Row& r = m_rows[row];
    if (column == colName)
        return r.name;
    if (column == colType)
        return TypeName(r.type);
    double value = 0;
    switch (column) {
    case colUserMin: value = r.userMin; break;
    case colUserMax: value = r.userMax; break;
    case colMin: value = r.min; break;
    case colMax: value = r.max; break;
    case colAvg: value = r.avg; break;
    case colStdDev: value = r.stdDev; break;
    default: return {};
    }
    // A time of day reads as the grid shows its values, the spread too (a duration).
    if (const auto form = dbUtilities::FieldValueForm(r.type); form == dbUtilities::ValueForm::Time)
        return dbUtilities::SerialText(value, form);
    // Past 2^53 a figure held as a double is no longer the whole number it stands for (near the
    // 64-bit limit, one outside the type): it is given to the 15 digits it holds.
    const bool figure = column == colMin || column == colMax || column == colAvg;
    // 0x1p53 is 2^53 = 9007199254740992; only Min, Max and Avg take the general form, while the
    // user limits and StdDev keep the row's pattern.
    if (r.fieldClass == fcNumeric && figure && std::fabs(value) >= 0x1p53)
        return NumFormat::General(value);
    if (r.fieldClass == fcNumeric)
        return NumFormat::Shown(value, NumFormat::Pattern(dbUtilities::FieldDecimals(r.type, r.min, r.max)));
    if (r.fieldClass == fcDate) {
        if (value == NoUserLimit)
            return {};
        if (column == colAvg || column == colStdDev)
            value = std::trunc(value);
        return dbUtilities::SerialText(value, dbUtilities::ValueForm::Date);
    }
    return {};
}

QString CFieldLimitsModel::EditText(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || (column != colUserMin && column != colUserMax))
        return CellText(row, column);
    const Row& r = m_rows[row];
    const double bound = column == colUserMin ? r.userMin : r.userMax;
    // A time within its day starts from the form it is shown in; one outside it (a limit below
    // midnight) from its number, which reads back as the same value.
    const bool timeOfDay = dbUtilities::FieldValueForm(r.type) == dbUtilities::ValueForm::Time && bound >= 0 && bound < 1;
    if (r.fieldClass != fcNumeric || timeOfDay)
        return CellText(row, column);
    // The shortest text that reads back as the very same number.
    return QLocale::c().toString(bound, 'f', QLocale::FloatingPointShortest);
}

bool CFieldLimitsModel::Refuse(int row, int column, const QString& text, const QString& message)
{
    // Records the message and the cell's rejected text, and emits refused; returning false makes
    // setData report the edit as failed.
    m_refusal = message;
    m_pending = {row, column, text, message};
    emit refused(m_refusal);
    return false;
}

bool CFieldLimitsModel::SetBound(int row, int column, const QString& input)
{
    // Cleared first, so an accepted edit or a silently ignored one leaves no earlier message in
    // RefusalText().
    m_refusal.clear();
    if (row < 0 || row >= m_rows.size() || (column != colUserMin && column != colUserMax)
        || !LimitEditable(m_rows[row].type))
        return false;
    Row& r = m_rows[row];
    const bool isMin = column == colUserMin;
    const QString text = input.trimmed();
    const bool time = dbUtilities::FieldValueForm(r.type) == dbUtilities::ValueForm::Time;
    double value = 0;
    if (r.fieldClass == fcDate) {
        if (text.isEmpty()) {
            // An emptied date goes back to the span the statistics gave, as a number does:
            // the limits scale the training input, and the "no limit" marker as a bound
            // would squeeze every date into one end of it.
            value = isMin ? r.min : r.max;
        } else if (const std::optional<double> d = kdb::DateSerial(text)) {
            value = *d;
        } else {
            return Refuse(row, column, input, QStringLiteral("Not a date: ") + text);
        }
    } else if (text.isEmpty()) {
        // An emptied bound goes back to the one the statistics gave.
        value = isMin ? r.avg - 2 * r.stdDev : r.avg + 2 * r.stdDev;
    } else if (time) {
        // A time as the grid shows it, or the number of days the training reads.
        const std::optional<double> t = kdb::DateSerial(kdb::Value(text));
        if (!t || !std::isfinite(*t))
            return Refuse(row, column, input, QStringLiteral("Not a time: ") + text);
        value = *t;
    } else {
        bool ok = false;
        // The C locale is used whatever the user's locale, so "1,5" is refused; a parsed infinity
        // or NaN is refused too.
        value = QLocale::c().toDouble(text, &ok);
        if (!ok || !std::isfinite(value))
            return Refuse(row, column, input, QStringLiteral("Not a number: ") + text);
    }
    const double other = isMin ? r.userMax : r.userMin;
    const bool bothSet = value != NoUserLimit && other != NoUserLimit;
    // Checked only when both bounds are set: with User Max 10, a User Min of 12 is refused; 10 is
    // accepted.
    if (bothSet && (isMin ? value > other : value < other))
        return Refuse(row, column, input, QStringLiteral("User Min must not be greater than User Max."));
    // An accepted edit mends only its own cell's pending refusal; a refusal pending on another
    // cell stays.
    if (m_pending.row == row && m_pending.column == column)
        m_pending = {};
    double& bound = isMin ? r.userMin : r.userMax;
    // A date or a time typed back as it was shown may differ from the stored one below a second.
    const bool same = (time || r.fieldClass == fcDate) && value != NoUserLimit && bound != NoUserLimit
                          ? std::fabs(value - bound) < 0.5 / 86400.0
                          : value == bound;
    // Accepted but unchanged: no dataChanged is emitted, so Changed() and the views see nothing.
    if (same)
        return true;
    bound = value;
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell);
    return true;
}

int CFieldLimitsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CFieldLimitsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount;
}

QVariant CFieldLimitsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return CellText(index.row(), column);
    case Qt::EditRole:
        return EditText(index.row(), column);
    case CBrowseGrid::NumberRole:
        // Marks as numbers the columns from User Min on in numeric rows whose value form is
        // Number; time rows are left out.
        return column >= colUserMin && m_rows[index.row()].fieldClass == fcNumeric
            && dbUtilities::FieldValueForm(m_rows[index.row()].type) == dbUtilities::ValueForm::Number;
    case Qt::TextAlignmentRole:
        return column == colName ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    case Qt::BackgroundRole:
        // User Min and User Max are white and every other column grey, whether or not the row's
        // type lets them be edited.
        return QBrush(column == colUserMin || column == colUserMax ? QColor(Qt::white) : QColor(0xC0, 0xC0, 0xC0));
    case Qt::ForegroundRole:
        return QBrush(QColor(Qt::black));
    default:
        return {};
    }
}

QVariant CFieldLimitsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections out of range fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= colCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromLatin1(kCaptions[section]);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::FontRole: {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    default:
        return {};
    }
}

Qt::ItemFlags CFieldLimitsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the two user columns of a type that LimitEditable allows can be edited, so a Boolean's
    // limits cannot.
    if ((index.column() == colUserMin || index.column() == colUserMax) && LimitEditable(m_rows[index.row()].type))
        f |= Qt::ItemIsEditable;
    return f;
}

bool CFieldLimitsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // The result is SetBound's: false when the text was refused or the cell cannot be edited.
    return SetBound(index.row(), index.column(), value.toString());
}

int GridHeightForWholeRows(int available, int chrome, int rowHeight, int rows)
{
    if (rowHeight <= 0)
        return std::max(available, chrome);
    const int fit = (available - chrome) / rowHeight;
    // With available 300, chrome 50 and rowHeight 24, fit = 250 / 24 = 10 and the height is 290;
    // with only 5 rows, 170. At available 60, fit is 0 and one row is kept, giving 74, more than
    // available.
    return chrome + rowHeight * std::clamp(fit, 1, std::max(rows, 1));
}

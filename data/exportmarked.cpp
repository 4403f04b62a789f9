#include "data/exportmarked.h"

#include "core/cfile.h"
#include "core/commondialog.h"
#include "core/errorbox.h"
#include "core/kverror.h"
#include "core/pathutils.h"
#include "core/prompts.h"
#include "core/status.h"
#include "core/workprogress.h"
#include "data/datadef.h"
#include "data/dbutilities.h"
#include "data/fieldtypes.h"
#include "data/projectschema.h"
#include "kdb/kdb.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>
#include <optional>

namespace {

const QString kTitle = QStringLiteral("Export Marked");
// Lines are gathered to about this size before each write to the file.
constexpr qsizetype kWriteBytes = 1 << 16;

// The text of one value: as the results grid shows it (numbers always with a point, so that
// the file reads back the same in every locale, single-precision columns with the 7 digits
// they hold, others with the fewest digits that read back as the same double; dates and times
// as the source gives them, fractions of a second included), Booleans as True and False. Null
// is an empty cell, and so is the prediction the network could not make (`prediction`: the
// Test table's Predicted column), which the grid shows as "N/A".
QString ValueText(const kdb::Value& v, int16_t type, bool prediction)
{
    if (v.isNull())
        return {};
    if (prediction) {
        const std::optional<double> d = v.ToDouble();
        if ((d && ProjectSchema::IsNoPrediction(*d)) || ProjectSchema::IsNoPrediction(v.toText()))
            return {};
    }
    if (type == kdb::dbBoolean) {
        const std::optional<double> d = v.ToDouble();
        if (d)
            return *d != 0 ? QStringLiteral("True") : QStringLiteral("False");
        return v.toText();
    }
    return dbUtilities::CellText(v, type == kdb::dbSingle ? dbUtilities::TypeDigits(type) : 0);
}

// A write of the export file that failed: for want of room it says so in the words the
// database writes use ("Not enough space on disk."), whatever the file layer made of it.
KvError writeFailure(const QSaveFile& out, int32_t number, int err)
{
    const QStorageInfo volume(QFileInfo(out.fileName()).absolutePath());
    if (err == ENOSPC || err == EDQUOT || (volume.isValid() && volume.bytesAvailable() == 0))
        return KvError(KvErr::DiskFull);
    return KvError(number, {}, out.errorString());
}

void writeOut(QSaveFile& out, const QByteArray& bytes)
{
    if (out.write(bytes) != bytes.size())
        throw writeFailure(out, KvErr::DeviceIO, errno);
}

// The name of the source's key column.
QString keyName(const CDataDef* ddo)
{
    if (ddo) {
        for (int16_t i = 1; i <= ddo->NumFields(); ++i) {
            if (ddo->PrimaryKeyField(i))
                return ddo->FieldName(i);
        }
    }
    return {};
}

// The marked Test rows, each joined with its source row: Test's columns first, then the
// source's, in the source's key order (text keys sorted as the source sorts them), so that
// the file lists the rows as the source does. Test's columns are named with their table: the
// source may have columns of the same names.
QString markedRowsQuery(const kdb::Database& db, const QString& key, bool onServer)
{
    const QString test = ProjectSchema::TestTable();
    const QString linked = ProjectSchema::LinkTable();
    QString order;
    IgnoreErrors([&] {
        order = db.KeyOrder(linked, linked);
    });
    if (order.isEmpty())
        order = QStringLiteral("ORDER BY ") + test + QLatin1Char('.') + ProjectSchema::TestKeyColumn();
    // A server sorts text by its own collation, which only the server can apply: its rows
    // are read in its order and the Test rows found for them.
    const QString on = QStringLiteral(" ON ") + test + QLatin1Char('.') + ProjectSchema::TestKeyColumn()
                       + QStringLiteral(" = ") + linked + QLatin1Char('.') + kdb::QuoteIdent(key);
    const QString from = onServer ? QStringLiteral("SELECT ") + test + QStringLiteral(".*, ") + linked
                                        + QStringLiteral(".* FROM ") + linked + QStringLiteral(" CROSS JOIN ") + test
                                  : QStringLiteral("SELECT * FROM ") + test + QStringLiteral(" INNER JOIN ") + linked;
    return from + on + QStringLiteral(" WHERE ") + test + QLatin1Char('.') + ProjectSchema::MarkColumn()
           + QStringLiteral("<>0 ") + order + u';';
}

// The marked Test rows: the export's total, counted without the join.
int64_t markedCount(kdb::Database& db)
{
    return db.Scalar(QStringLiteral("SELECT count(*) FROM ") + ProjectSchema::TestTable() + QStringLiteral(" WHERE ")
                     + ProjectSchema::MarkColumn() + QStringLiteral("<>0;"))
        .toInt();
}

// Column types: the columns of Test first, then those of the source table; empty when they
// cannot be told.
QList<int16_t> columnTypes(kdb::Database& db)
{
    QList<int16_t> types;
    IgnoreErrors([&] {
        for (const kdb::FieldInfo& f : db.Fields(ProjectSchema::TestTable()))
            types.append(f.type);
        for (const kdb::FieldInfo& f : db.Fields(ProjectSchema::LinkTable()))
            types.append(f.type);
    });
    return types;
}

// The file the user names for the export, once any old file there may be replaced; nothing
// when the user cancels.
std::optional<QString> chosenFile(const QString& projectFile)
{
    CFile project;
    project.SetFileName(projectFile);
    CCommonDialog dialog;
    dialog.SetFileName(project.Path() + project.Name() + QStringLiteral(".txt"));
    dialog.SetDialogTitle(QStringLiteral("Export Marked Rows"));
    dialog.SetFlags(dialog.Flags() + 4);
    dialog.SetFilter(QStringLiteral("Text (*.txt)|*.txt|Any (*.*)|*.*"));
    dialog.ShowSave();
    if (dialog.UserCancel())
        return std::nullopt;
    const QString outputFile = dialog.FileName();
    // A pipe or a device in the file's place is no file to replace, and is never opened.
    if (const QString why = Utilities::NotAFileReason(outputFile); !why.isEmpty())
        throw KvError(KvErr::PathFileAccess, {}, KvError(KvErr::PathFileAccess).description() + QStringLiteral(": ") + why);
    if (Utilities::FileExists(outputFile)
        && Prompts::MsgBox(outputFile + QStringLiteral(" Exists.  Overwrite?"), MsgButtons::YesNo, MsgIcon::Exclamation,
                           QStringLiteral("Warning!"))
               != MsgResult::Yes)
        return std::nullopt;
    return outputFile;
}

// The project and its source are open while the rows are read: a file in use is not replaced
// (it would be lost), as the engine never let one be deleted.
void refuseFilesInUse(const QString& outputFile, const QString& projectFile, const std::optional<kdb::TableInfo>& link)
{
    QStringList inUse{projectFile};
    if (link && !Utilities::IsOdbcConnect(link->connect)) {
        const qsizetype at = link->connect.indexOf(QStringLiteral("DATABASE="), 0, Qt::CaseInsensitive);
        if (at >= 0)
            inUse.append(link->connect.mid(at + 9));
    }
    const QString target = QFileInfo(outputFile).canonicalFilePath();
    for (const QString& file : inUse) {
        if (!target.isEmpty() && target == QFileInfo(file).canonicalFilePath())
            throw KvError(KvErr::PermissionDenied);
    }
}

// The export's lines, each ended by CR LF.
class LineWriter {
public:
    explicit LineWriter(QSaveFile& out) : m_out(out) { m_buffer.reserve(kWriteBytes + 4096); }

    void Field(const QString& text)
    {
        if (!m_first)
            m_buffer.append(',');
        m_first = false;
        m_buffer.append(DataExport::CsvField(text).toUtf8());
    }
    void EndLine()
    {
        m_buffer.append("\r\n");
        m_first = true;
        if (m_buffer.size() >= kWriteBytes)
            Flush();
    }
    void Flush()
    {
        writeOut(m_out, m_buffer);
        m_buffer.clear();
    }

private:
    QSaveFile& m_out;
    QByteArray m_buffer;
    bool m_first = true;
};

// The header and the rows of `rows` (on its first row) into `out`, told to `progress` as
// they go; the rows written.
int64_t writeRows(kdb::Reader& rows, const QList<int16_t>& types, QSaveFile& out, WorkProgress& progress)
{
    const int columns = rows.ColumnCount();
    // The columns of Test come first: its Predicted is the first of that name.
    const int predicted = rows.ColumnIndex(ProjectSchema::PredictedColumn());
    LineWriter lines(out);
    for (int c = 0; c < columns; ++c)
        lines.Field(rows.ColumnName(c));
    lines.EndLine();
    const bool typed = types.size() == columns;
    int64_t written = 0;
    do {
        for (int c = 0; c < columns; ++c)
            lines.Field(ValueText(rows.Get(c), typed ? types[c] : int16_t(0), c == predicted));
        lines.EndLine();
        progress.Units(++written);
    } while (rows.Next());
    lines.Flush();
    return written;
}

void noMarkedRows()
{
    Prompts::MsgBox(QStringLiteral("No marked records to export."), MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
}

// The export into `outputFile`, written beside the old file and moved over it at the end: a
// failed export keeps the old file whole. False when the join holds no row after all.
bool exportInto(kdb::Database& db, const QString& sql, int64_t total, const QString& outputFile)
{
    const QList<int16_t> types = columnTypes(db);
    Status::Message(QStringLiteral(" Exporting marked rows..."));
    WorkProgress progress;
    progress.Start({1});
    progress.Begin(0, total);
    QSaveFile out(outputFile);
    {
        // Read as they are written: the rows are never all held.
        kdb::Reader rows = db.Query(sql);
        if (!rows.Next()) {
            Status::Message(QString());
            return false;
        }
        if (!out.open(QIODevice::WriteOnly))
            throw KvError(KvErr::PermissionDenied, {},
                          QDir::toNativeSeparators(outputFile) + QStringLiteral(": ") + out.errorString());
        writeRows(rows, types, out, progress);
    }
    // The last lines are still in the file's buffer: a disk that is full refuses them here,
    // and the commit alone would not always say so (it would put an empty file in place).
    errno = 0;
    if (!out.flush())
        throw writeFailure(out, KvErr::DeviceIO, errno);
    if (!out.commit())
        throw writeFailure(out, KvErr::PermissionDenied, errno);
    progress.End();
    return true;
}

} // namespace

QString DataExport::CsvField(const QString& text)
{
    bool quote = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r')) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return text;
    QString out = text;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

void Utilities::ExportMarked(const QString& projectFile, const CDataDef* ddo)
{
    try {
        if (!Utilities::FileExists(projectFile)) {
            Status::Message(projectFile + QStringLiteral("does not exist. Aborting Export."));
            return;
        }
        if (!Utilities::TableExists(projectFile, ProjectSchema::TestTable())) {
            Status::Message(QStringLiteral("A test must be run on the data before exporting."));
            return;
        }
        kdb::Database db = kdb::Database::Open(projectFile, false, true);
        dbUtilities::RequireKeyedSource(db);
        // A server's decimals with every digit it holds: the file gets the source's values.
        db.ReadDecimalsAsText(true);
        const std::optional<kdb::TableInfo> source = db.LinkInfo(ProjectSchema::LinkTable());
        const QString sql = markedRowsQuery(db, keyName(ddo), source && Utilities::IsOdbcConnect(source->connect));
        // A join the database refuses is told before the user is asked for a file.
        db.Prepare(sql);
        const int64_t total = markedCount(db);
        if (total == 0) {
            noMarkedRows();
            return;
        }
        const std::optional<QString> outputFile = chosenFile(projectFile);
        if (!outputFile)
            return;
        refuseFilesInUse(*outputFile, projectFile, source);
        // Marked rows whose source rows are all gone.
        if (!exportInto(db, sql, total, *outputFile)) {
            noMarkedRows();
            return;
        }
        db.Close();
        Status::Outcome(QStringLiteral("Export Completed."));
    } catch (...) {
        const KvError e = CurrentError();
        Status::Message(QString());
        Status::Progress(-1);
        Prompts::MsgBox(ErrorBox::PlainText(e), MsgButtons::Ok, MsgIcon::Critical, kTitle);
    }
}

#include "core/widgets/screenprint.h"

#include "core/apppaths.h"
#include "core/commondialog.h"
#include "core/errorbox.h"
#include "core/pathutils.h"
#include "core/printfit.h"
#include "core/prompts.h"
#include "core/widgets/veltra.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScopeGuard>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
const QString kPrintTitle = QStringLiteral("MScreenPrint::PrintPictureToFitPage");

void raiseInvalid(const char* what)
{
    throw KvError(KvErr::InvalidCall, QString(), QString::fromLatin1(what));
}

void requirePicture(const QPixmap& picture)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        raiseInvalid("There is no picture to print.");
}

// Raises why the chosen name cannot take the print, before anything is asked about it: no
// regular file (a pipe would hold the program until some other program read it, a device
// swallows the print), a folder, a file or folder that cannot be written. A link is followed.
void requirePrintable(const QString& name)
{
    const QFileInfo info(name);
    if (const QString why = Utilities::NotAFileReason(name); !why.isEmpty())
        throw KvError(KvErr::PathFileAccess, {}, name + QStringLiteral(":  ") + why);
    if (info.isDir())
        throw KvError(KvErr::PathFileAccess, {}, name + QStringLiteral(":  is a folder."));
    if (info.exists() ? !info.isWritable() : !QFileInfo(info.absolutePath()).isWritable())
        throw KvError(KvErr::PermissionDenied, {},
                      QStringLiteral("Permission denied: ") + name + QStringLiteral(" cannot be written."));
}

// A print file is whole once its last bytes are the document's end: a full disk cuts it short
// without a word from the printer.
void requireWholePdf(const QString& part, const QString& name)
{
    QFile file(part);
    QByteArray tail;
    if (file.open(QIODevice::ReadOnly)) {
        file.seek(std::max<qint64>(0, file.size() - 32));
        tail = file.readAll();
    }
    if (tail.contains("%%EOF"))
        return;
    const QStorageInfo volume(QFileInfo(part).absolutePath());
    if (volume.isValid() && volume.bytesAvailable() == 0)
        throw KvError(KvErr::DiskFull);
    throw KvError(KvErr::DeviceIO, {}, QStringLiteral("The file '%1' could not be written whole.").arg(name));
}
} // namespace

QPixmap MScreenPrint::CreateBitmapPicture(const QImage& bitmap)
{
    QPixmap picture;
    Procedure(QStringLiteral("MScreenPrint::CreateBitmapPicture"), [&] {
        if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
            raiseInvalid("The window gave no picture.");
        picture = QPixmap::fromImage(bitmap);
    });
    return picture;
}

QPixmap MScreenPrint::CaptureWindow(QWidget* window, bool clientArea, int left, int top, int width,
                                    int height)
{
    QImage bitmap;
    const bool ok = Procedure(QStringLiteral("MScreenPrint::CaptureWindow"), [&] {
        if (!window)
            throw KvError(KvErr::ObjectNotSet);
        if (width <= 0 || height <= 0)
            raiseInvalid("The window has no area to capture.");
        QWidget* source = window;
        if (clientArea) {
            if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget())
                source = main->centralWidget();
        }
        bitmap = source->grab(QRect(left, top, width, height)).toImage();
    });
    if (!ok)
        return {};
    return CreateBitmapPicture(bitmap);
}

QPixmap MScreenPrint::CaptureActiveWindow()
{
    QWidget* window = nullptr;
    const bool ok = Procedure(QStringLiteral("MScreenPrint::CaptureActiveWindow"), [&] {
        window = QApplication::activeWindow();
        if (!window)
            window = gVeltra().MainForm();
        if (!window)
            throw KvError(KvErr::ObjectNotSet);
    });
    if (!ok)
        return {};
    return CaptureWindow(window, false, 0, 0, window->width(), window->height());
}

bool MScreenPrint::PrintPictureToFitPage(QPrinter& printer, const QPixmap& picture)
{
    bool printed = false;
    Procedure(kPrintTitle, [&] {
        // Checked before the printer is touched, so that no blank page comes out.
        requirePicture(picture);
        const auto orientation = PrintFit::OrientationFor(QSizeF(picture.size()));
        printer.setPageOrientation(orientation == PrintFit::Orientation::Portrait ? QPageLayout::Portrait
                                                                                  : QPageLayout::Landscape);
        // The printable area as the printer reports it after the orientation is set, in inches:
        // printer pixels are not square on every device, screen pixels are.
        const double dpiX = printer.logicalDpiX(), dpiY = printer.logicalDpiY();
        if (dpiX <= 0 || dpiY <= 0)
            raiseInvalid("The printer reports no resolution.");
        const QSizeF printablePixels = printer.pageRect(QPrinter::DevicePixel).size();
        const QSizeF printable(printablePixels.width() / dpiX, printablePixels.height() / dpiY);
        const QSizeF fitted = PrintFit::FitToPage(QSizeF(picture.size()), printable);
        if (fitted.isEmpty())
            raiseInvalid("The printer reports no printable area.");
        const QSizeF drawn(fitted.width() * dpiX, fitted.height() * dpiY);
        QPainter painter;
        if (!painter.begin(&printer))
            throw KvError(KvErr::DeviceIO);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRectF(QPointF(0, 0), drawn), picture, QRectF(picture.rect()));
        printed = painter.end();
        if (!printed)
            throw KvError(KvErr::DeviceIO);
    });
    return printed;
}

bool MScreenPrint::PrintOnDefaultPrinter(const QPixmap& picture)
{
    if (!Procedure(kPrintTitle, [&] { requirePicture(picture); }))
        return false;
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!info.isNull()) {
        QPrinter printer(info, QPrinter::HighResolution);
        return PrintPictureToFitPage(printer, picture);
    }
    CCommonDialog dialog;
    dialog.SetDialogTitle(QStringLiteral("Print To PDF File"));
    dialog.SetFilter(QStringLiteral("PDF Document (*.pdf)|*.pdf"));
    dialog.SetFilterIndex(1);
    dialog.SetDefaultExt(QStringLiteral("pdf"));
    dialog.SetInitDir(AppPaths::ProgramFolder());
    dialog.SetFileName(QStringLiteral("Korvan Print.pdf"));
    dialog.SetFlags(dialog.Flags() + 4);
    for (;;) {
        dialog.ShowSave();
        if (dialog.UserCancel())
            return false;
        if (!Procedure(kPrintTitle, [&] { requirePrintable(dialog.FileName()); }))
            return false;
        if (!QFile::exists(dialog.FileName()))
            break;
        const MsgResult answer = Prompts::MsgBox(dialog.FileName() + QStringLiteral(" exists.  Overwrite?"),
                                                 MsgButtons::YesNo, MsgIcon::Exclamation,
                                                 QStringLiteral("Print To PDF File"));
        if (answer == MsgResult::Yes)
            break;
    }
    // Printed into a new file beside the one chosen (through its link), which takes its name only
    // once it is whole: a failed print leaves the old file as it was, and a pipe put in the
    // name's place meanwhile is never opened.
    const QString name = dialog.FileName();
    const QFileInfo chosen(name);
    const QString target = chosen.exists() ? chosen.canonicalFilePath() : chosen.absoluteFilePath();
    const QFileInfo targetInfo(target);
    const QString part = targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName()
                         + QStringLiteral(".part") + QString::number(QCoreApplication::applicationPid());
    const auto removePart = qScopeGuard([&] { QFile::remove(part); });
    QFile::remove(part);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(part);
    if (!PrintPictureToFitPage(printer, picture))
        return false;
    return Procedure(kPrintTitle, [&] {
        requireWholePdf(part, name);
        if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0)
            throw KvError(KvErr::PathFileAccess, {},
                          QStringLiteral("Could not replace the file '%1' (%2).")
                              .arg(name, QString::fromLocal8Bit(std::strerror(errno))));
    });
}

/*
 * Builds and updates the strip at the top of both charts. Build places labels at fixed twip
 * positions on a grey window and records, for each statistic value, how many pixels it may use.
 * Fill then writes the network's statistic texts and shortens any that would overrun that room.
 * SetRows writes the two row-range captions.
 */
#include "charts/charthead.h"

#include "charts/chartcommon.h"
#include "charts/childwindow.h"
#include "core/numformat.h"
#include "core/twips.h"
#include "core/widgets/winhelpers.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

QLabel* ChartLabel(QWidget* parent, const QString& text, QPoint twips, uint32_t bgr)
{
    auto* l = new QLabel(text, parent);
    l->move(Twips::ToWholePixels(twips));
    QPalette p = l->palette();
    // The colour is given as 0x00BBGGRR and converted before it is set as the text colour.
    p.setColor(QPalette::WindowText, Utilities::ColorFromBgr(bgr));
    l->setPalette(p);
    l->adjustSize();
    return l;
}

ChartHead ChartHead::Build(QWidget* window, int rightValues, int rows)
{
    window->setAutoFillBackground(true);
    QPalette p = window->palette();
    p.setColor(QPalette::Window, Utilities::ColorFromBgr(0xC0C0C0));
    window->setPalette(p);

    ChartHead head;
    // Two lines at 120 and 360 twips down; the left captions start at x = 120 and the right ones
    // at x = 3600.
    const QPoint names[] = {{120, 120}, {120, 360}, {3600, 120}, {3600, 360}};
    const QPoint values[] = {{2400, 120}, {2400, 360}, {rightValues, 120}, {rightValues, 360}};
    const QString captions[] = {QStringLiteral("Normalized RMS Error"), QStringLiteral("Actual RMS Error"),
                                QStringLiteral("Unexplained Variance"), QStringLiteral("Correlation Coefficient")};
    for (int k = 0; k < 4; ++k) {
        ChartLabel(window, captions[k], names[k]);
        head.values.push_back(ChartLabel(window, QString(), values[k], 0x400000));
        head.values.back()->setMinimumWidth(Twips::ToWholePixels(1000));
        // A left-column value may run up to the right column's captions, and a right-column value
        // up to the row captions, less 60 twips. A value at 2400 gets 3600 - 2400 - 60 = 1140
        // twips.
        head.room.push_back(Twips::ToWholePixels((k < 2 ? names[2].x() : rows) - values[k].x() - 60));
    }
    head.trainRows = ChartLabel(window, QString(), {rows, 120}, 0x400000);
    head.testRows = ChartLabel(window, QString(), {rows, 360}, 0x400000);
    head.trainRows->setMinimumWidth(Twips::ToWholePixels(2400));
    head.testRows->setMinimumWidth(Twips::ToWholePixels(2400));
    head.close = new QPushButton(QStringLiteral("Close"), window);
    head.close->resize(Twips::ToWholePixels(1095), Twips::ToWholePixels(345));
    QObject::connect(head.close, &QPushButton::clicked, window, [window] { ChildWindow::Close(window); });
    return head;
}

void ChartHead::Fill(CBackProp& net)
{
    const ChartFormat::Statistics s = ChartFormat::StatisticTexts(net);
    const QString texts[] = {s.error, s.rms, s.unexplained, s.correlation};
    for (size_t k = 0; k < 4; ++k) {
        // A figure too wide for its place (a field of large values) is given in fewer digits,
        // never run into the next caption.
        const QFontMetrics metrics(values[k]->font());
        const auto fits = [&](const QString& t) { return metrics.horizontalAdvance(t) <= room[k]; };
        // Text that is too wide is trimmed of its padding spaces first; FitNumber then shortens
        // it, testing each try against the same pixel room.
        values[k]->setText(fits(texts[k]) ? texts[k] : NumFormat::FitNumber(texts[k].trimmed(), fits));
        values[k]->adjustSize();
    }
}

void ChartHead::SetRows(const QString& trained, const QString& tested)
{
    trainRows->setText(trained);
    testRows->setText(tested);
    // Resized after the text changes so the label matches its new caption.
    trainRows->adjustSize();
    testRows->adjustSize();
}

/*
 * Turns a back-propagation network's tested results into what the scatter and series charts draw:
 * value-axis formats and label texts, de-normalised row values, the widened value scale, which
 * axis labels to show and the four statistic texts. PredictionRange reads the prediction field's
 * user range and type. That range feeds AxisFormat, FieldText and DifferenceText, and RowsOf and
 * ScaleOf. Reads from the network run inside IgnoreErrors, so a failing read leaves a default
 * value instead of raising.
 */
#include "charts/chartcommon.h"

#include "core/errorbox.h"
#include "core/numformat.h"
#include "core/widgets/winhelpers.h"
#include "data/datadef.h"
#include "data/fieldtypes.h"
#include "network/backprop.h"
#include "network/networkconstants.h"
#include "network/teststats.h"

#include <algorithm>
#include <cmath>

namespace {
// The field type whose values always get two decimals, whatever the range.
constexpr int16_t kCurrency = 5;
}

QString ChartFormat::AxisFormat(int16_t fieldType, double lo, double hi)
{
    if (fieldType == kCurrency)
        return QStringLiteral("0.00");
    const double r = hi - lo;
    if (r > 100 || r > 10)
        return QStringLiteral("0");
    if (r > 1)
        return QStringLiteral("0.0");
    if (r > 0.1)
        return QStringLiteral("0.00");
    if (r > 0.01)
        return QStringLiteral("0.000");
    // A tenth of a smaller range needs more decimals to read apart from the next label.
    if (!(r > 0) || !std::isfinite(r))
        return NumFormat::Pattern(4);
    // Decimals are the ceiling of -log10(r / 10); for r = 0.005 that is ceil(3.3) = 4. The 1e-9
    // keeps an exact power of ten, whose logarithm may come out a hair above a whole number, from
    // gaining a decimal.
    return NumFormat::Pattern(std::clamp(int(std::ceil(-std::log10(r / 10) - 1e-9)), 4, 15));
}

ChartFormat::TenthLabels ChartFormat::LabelsOf(const AxisText& text, double lo, double hi,
                                               const std::function<int(const QString&)>& width)
{
    TenthLabels labels;
    for (int i = 0; i <= 10; ++i) {
        // The ends take lo and hi themselves, since lo + (hi - lo) * 10 / 10 may not come back
        // exactly to hi in floating point.
        labels.texts[size_t(i)] = text(i == 0 ? lo : i == 10 ? hi : lo + (hi - lo) * i / 10);
        labels.widest = std::max(labels.widest, width(labels.texts[size_t(i)]));
    }
    return labels;
}

ChartFormat::AxisText ChartFormat::NumberText(const QString& format)
{
    return [format](double value) { return NumFormat::Format(value, format); };
}

ChartFormat::AxisText ChartFormat::FieldText(int16_t fieldType, const QString& format)
{
    // Date and time forms ignore `format` and go through SerialText; only a plain number uses the
    // axis format.
    if (const dbUtilities::ValueForm form = dbUtilities::FieldValueForm(fieldType); form != dbUtilities::ValueForm::Number)
        return [form](double value) { return dbUtilities::SerialText(value, form); };
    return NumberText(format);
}

ChartFormat::AxisText ChartFormat::DifferenceText(int16_t fieldType, const QString& format)
{
    // Only a Time keeps its field form for a difference; a date's difference is a count of days,
    // so it reads as a plain number.
    if (dbUtilities::FieldValueForm(fieldType) == dbUtilities::ValueForm::Time)
        return FieldText(fieldType, format);
    return NumberText(format);
}

ChartFormat::ChartRows ChartFormat::RowsOf(const TestedPredictions& data, double lo, double hi)
{
    ChartRows rows;
    rows.origin = lo;
    const double range = hi - lo;
    // At least one element, so element 0 exists even when there are no predictions.
    const size_t n = std::max<size_t>(data.predicted.size(), 1);
    // The rows' own values when the network kept them; otherwise the actual array's, which
    // the user range clamps.
    const bool own = data.actualValues.size() == data.predicted.size();
    rows.actual.assign(n, std::nanf(""));
    rows.predicted.assign(n, std::nanf(""));
    // Row 0 is skipped and keeps NaN in both arrays. With lo = 10 and hi = 30, a prediction of 0.5
    // is stored as 10, an offset from origin, which is the value 20.
    for (size_t i = 1; i < data.predicted.size(); ++i) {
        float actual = std::nanf("");
        if (own)
            actual = float(data.actualValues[i] - lo);
        else if (i < data.actual.size())
            actual = float(double(data.actual[i]) * range);
        const float p = data.predicted[i];
        // A value beyond a single's range has no place on a scale either.
        if (p == float(UnusableRow) || !std::isfinite(actual))
            continue;
        rows.actual[i] = actual;
        rows.predicted[i] = float(double(p) * range);
    }
    return rows;
}

ChartFormat::ValueScale ChartFormat::ScaleOf(const ChartRows& rows, double lo, double hi)
{
    ValueScale scale{lo, hi};
    // A reversed or NaN range comes back unchanged.
    if (!(lo <= hi))
        return scale;
    // Compared as the rows hold them: a value on a limit is that limit, not its rounding.
    float low = 0, high = float(hi - rows.origin);
    const float top = high;
    for (int64_t i = 1; i <= rows.Count(); ++i) {
        const float p = rows.predicted[size_t(i)];
        // Rows that RowsOf left unused are skipped, their actual value too.
        if (std::isnan(p))
            continue;
        for (const float v : {p, rows.actual[size_t(i)]})
            if (std::isfinite(v)) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
    }
    if (low < 0)
        scale.lo = rows.origin + double(low);
    if (high > top)
        scale.hi = rows.origin + double(high);
    return scale;
}

int ChartFormat::LabelStep(const std::array<std::pair<double, double>, 11>& spans, double gap)
{
    // Step 2 checks the pairs 0-2, 2-4, ..., 8-10, and step 5 the pairs 0-5 and 5-10. A step
    // passes only if each shown label ends at least `gap` before the next shown one starts.
    for (const int step : {1, 2, 5}) {
        bool clear = true;
        for (int i = 0; i < 10 && clear; i += step) {
            const int next = std::min(i + step, 10);
            clear = spans[size_t(i)].second + gap <= spans[size_t(next)].first;
        }
        if (clear)
            return step;
    }
    // No step fits, so only the end labels are shown.
    return 10;
}

ChartFormat::Statistics ChartFormat::StatisticTexts(float currentError, float rmsError, float unexplained,
                                                    double correlation)
{
    Statistics s;
    s.error = NumFormat::FormatSingle(currentError, QStringLiteral("0.00")) + QLatin1Char('%');
    // A field of small values has a small error: its digits, never "0.00".
    s.rms = NumFormat::Shown(NumFormat::SingleAsDecimal(rmsError), QStringLiteral("0.00    "));
    s.unexplained = TestStats::FigureText(unexplained, QStringLiteral("0.00"));
    s.correlation = TestStats::FigureText(correlation, QStringLiteral("0.00"));
    return s;
}

ChartFormat::Statistics ChartFormat::StatisticTexts(CBackProp& net)
{
    // The -1 values mark a figure that could not be read; IgnoreErrors leaves a variable at its
    // start value when its read throws.
    float error = -1, rms = -1, u = 0;
    double r = std::nan("");
    IgnoreErrors([&] { error = net.State().CurrentError(); });
    const bool rows = net.State().TrainBuilt() || net.State().TestBuilt();
    if (rows) {
        // One pass over the rows for the three figures.
        IgnoreErrors([&] {
            if (const auto f = net.RowFigures()) {
                rms = float(f->rmsError);
                u = float(f->unexplained);
                r = f->correlation;
            }
        });
    } else {
        // Without built rows only the RMS error can be read, and the two row figures are dropped
        // below.
        IgnoreErrors([&] { rms = net.ActualRMSError(); });
    }
    Statistics s = StatisticTexts(error, rms, u, r);
    // A failed test leaves -1, and without rows there is nothing to measure: no figure then.
    if (error < 0)
        s.error.clear();
    if (rms < 0)
        s.rms.clear();
    if (!rows) {
        s.unexplained.clear();
        s.correlation.clear();
    }
    return s;
}

ChartFormat::FieldRange ChartFormat::PredictionRange(CBackProp& net)
{
    FieldRange range;
    IgnoreErrors([&] {
        const int16_t f = net.PredictField();
        auto ddo = net.State().DDO();
        // A missing field or data definition leaves the range invalid with its "0.0000" defaults.
        if (f < 1 || !ddo)
            return;
        range.lo = ddo->UserMin(f);
        range.hi = ddo->UserMax(f);
        const int16_t type = ddo->FieldType(f);
        range.format = AxisFormat(type, range.lo, range.hi);
        range.text = FieldText(type, range.format);
        range.difference = DifferenceText(type, range.format);
        range.name = ddo->FieldName(f);
        // Set last, so a read that throws partway leaves the range invalid.
        range.valid = true;
    });
    return range;
}


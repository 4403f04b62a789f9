// The testing side of a back-propagation project: the test error, the Test rows, the error
// statistics and the hand-over of the tested arrays to the charts.
#include "network/backprop.h"

#include "core/errorbox.h"
#include "core/prompts.h"
#include "data/datadef.h"
#include "data/projectschema.h"
#include "network/enginecodes.h"
#include "network/projectstore.h"
#include "network/teststats.h"

#include <cmath>
#include <optional>

QString CBackProp::TestingText() const
{
    return QStringLiteral("Testing ") + QString::number(m_state.Arrays().rows) + QStringLiteral(" rows.");
}

TestOutcome CBackProp::TestError(int32_t result, float& error)
{
    // A result of -3 is reported as too little data. Any other negative result is reported with
    // the engine's code and its meaning. Both reports go to ReportTestFailure rather than being
    // shown here.
    if (result == -3) {
        ReportTestFailure(ErrorBox::Report::Message(
            QStringLiteral("Not enough data was selected for testing.  Please select more."), MsgIcon::Exclamation,
            QStringLiteral("Not Enough Data")));
        return TestOutcome::NotEnoughData;
    }
    if (result < 0) {
        ReportTestFailure(
            EngineReport(QStringLiteral("DLL Test Error.  Error #"), result, QStringLiteral("CBackProp::Test")));
        return TestOutcome::EngineFailure;
    }
    // The engine measures against the clamped normalised targets; the figure shown is measured
    // against the rows' own values, as the Test rows' Difference is.
    error = float(MeasureRows().error);
    return TestOutcome::Done;
}

QString CBackProp::TestTableStatement(const QString& keyType) const
{
    return ProjectSchema::BackPropTestStatement(keyType);
}

bool CBackProp::SavePrediction(kdb::Database& db)
{
    return Procedure(QStringLiteral("CBackProp::SavePrediction"), [&] {
        // n is the size of the inclusive test range: TestLow 5 and TestHigh 14 give 10. The arrays
        // must hold n rows and valueResults n+1 entries, since entries are read from index 1.
        // Otherwise InvalidCall is raised before any row is written.
        const int64_t n = int64_t(m_state.TestHigh()) - int64_t(m_state.TestLow()) + 1;
        if (n != m_state.Arrays().rows || m_state.Arrays().valueResults.size() != size_t(n + 1))
            throw KvError(KvErr::InvalidCall);
        // The keys and values came with the testing rows; the source is read again only without.
        const bool kept = m_state.Arrays().testKeys.size() == size_t(n + 1)
                          && m_state.Arrays().actuals.size() == size_t(n + 1);
        // Without kept keys and values, a reader over the testing rows supplies the key in column
        // 0 and the predict field in column 1, and it advances in step with i.
        std::optional<kdb::Reader> source;
        if (!kept)
            source.emplace(TestingRows(db, {m_state.DDO()->FieldName(m_state.Arrays().predictField)}));
        const double lo = m_state.DDO()->UserMin(m_state.Arrays().predictField);
        const double hi = m_state.DDO()->UserMax(m_state.Arrays().predictField);
        kdb::Statement insert = ProjectStore(db).BackPropTestRows();
        m_testProgress.Begin(TestProgress::Writing, n);
        for (int64_t i = 1; i <= n; ++i) {
            // Progress counts the rows finished before this one, and is set to n once the loop
            // ends.
            m_testProgress.Rows(i - 1);
            if (!kept && !source->Next())
                throw KvError(KvErr::NoCurrentRecord);
            const kdb::Value key = kept ? m_state.Arrays().testKeys[size_t(i)] : source->Get(0);
            insert.Bind(1, key);
            insert.Bind(4, int64_t(m_keptMarks.Of(key)));
            const float r = m_state.Arrays().valueResults[size_t(i)];
            // A row the engine skipped gets the NoPrediction marker and a null error.
            if (r == UnusableRow) {
                insert.Bind(2, NoPrediction);
                insert.BindNull(3);
            } else {
                // The result, normalised to 0..1, is mapped back onto the user range: lo 10, hi 30
                // and r 0.25 give 15.
                const double predicted = lo + (hi - lo) * double(r);
                insert.Bind(2, predicted);
                // The error against the row's own value, not its clamped normalised form.
                bool isNull = false;
                double actual = 0;
                if (kept) {
                    actual = m_state.Arrays().actuals[size_t(i)];
                    isNull = std::isnan(actual);
                } else {
                    actual = PatternArrays::ColumnValue(*source, 1, isNull);
                }
                // The error is left null for a negative result or a null actual. Otherwise it is
                // the absolute difference: actual 12 and predicted 15 give 3.
                if (r >= 0 && !isNull)
                    insert.Bind(3, std::fabs(actual - predicted));
                else
                    insert.BindNull(3);
            }
            // Step is repeated until it reports no more rows. Reset then lets the same prepared
            // statement take the next row's binds.
            while (insert.Step()) {
            }
            insert.Reset();
        }
        m_testProgress.Rows(n);
    });
}

TestStats::Figures CBackProp::MeasureRows() const
{
    if (!m_state.DDO())
        throw KvError(KvErr::ObjectNotSet);
    // Measure reads actuals and valueResults in step, so both must hold the same number of
    // entries.
    m_state.Arrays().Check(m_state.Arrays().valueResults.size());
    if (m_state.Arrays().actuals.size() != m_state.Arrays().valueResults.size())
        throw KvError(KvErr::InvalidCall);
    const int16_t field = PredictField();
    // lo and hi as the Test rows' predictions take them, so that the figures agree with the
    // Difference column.
    const PatternArrays& a = m_state.Arrays();
    return TestStats::Measure(a.actuals.data(), a.valueResults.data(), a.rows, m_state.DDO()->UserMin(field),
                              m_state.DDO()->UserMax(field));
}

std::optional<TestStats::Figures> CBackProp::RowFigures() const
{
    // With neither training nor testing arrays built, there is nothing to measure and nullopt is
    // returned instead of an error.
    if (!m_state.TrainBuilt() && !m_state.TestBuilt())
        return std::nullopt;
    return MeasureRows();
}

float CBackProp::ActualRMSError()
{
    // Without built arrays, a ready network gives -1 and no network gives 0. Errors from
    // MeasureRows reach the caller here, unlike in UnexplainedVar.
    if (!m_state.TrainBuilt() && !m_state.TestBuilt())
        return m_state.NetReady() ? -1.0f : 0.0f;
    return float(MeasureRows().rmsError);
}

float CBackProp::UnexplainedVar()
{
    if (!m_state.TrainBuilt() && !m_state.TestBuilt())
        return m_state.NetReady() ? -1.0f : 0.0f;
    float answer = 0;
    // The answer stays 0 unless the lambda runs to its end.
    Procedure(QStringLiteral("CBackProp::UnexplainedVar"), [&] { answer = float(MeasureRows().unexplained); });
    return answer;
}

double CBackProp::Correlation()
{
    // NaN stays the answer when no arrays are built or when MeasureRows fails under IgnoreErrors.
    double answer = std::nan("");
    if (m_state.TrainBuilt() || m_state.TestBuilt())
        IgnoreErrors([&] { answer = MeasureRows().correlation; });
    return answer;
}

CBackProp::RowStatistics CBackProp::TrainingStatistics()
{
    RowStatistics stats;
    if (!m_state.NetReady())
        return stats;
    // The training arrays are built on demand with mode 1. TrainBuilt is checked again because
    // BuildArrays returns true without building, for example when there is no finished data
    // definition.
    if (!m_state.TrainBuilt() && (!BuildArrays(1) || !m_state.TrainBuilt()))
        return stats;
    // When the run fails, the box is shown and stats go back as they were made, without valid set.
    const int32_t result = CallEngine(EngineRun);
    if (result < 0) {
        EngineBox(QStringLiteral("DLL Test Error.  Error #"), result, QStringLiteral("CBackProp::Verify"));
        return stats;
    }
    TestStats::Figures figures;
    if (!Procedure(QStringLiteral("CBackProp::ActualRMSError"), [&] { figures = MeasureRows(); }))
        return stats;
    stats.error = float(figures.error);
    stats.rmsError = float(figures.rmsError);
    stats.unexplained = float(figures.unexplained);
    stats.correlation = figures.correlation;
    stats.valid = true;
    return stats;
}

TestedPredictions CBackProp::TestedResults() const
{
    TestedPredictions data;
    // The charts draw the target column only.
    const std::vector<float>& patterns = m_state.Arrays().patterns;
    // Each row takes stride floats in patterns, and its first float is the target. With stride 4
    // and 12 floats, the targets are at 0, 4 and 8.
    const size_t stride = size_t(m_state.PatternStride());
    data.actual.reserve(patterns.size() / stride);
    for (size_t i = 0; i < patterns.size(); i += stride)
        data.actual.push_back(patterns[i]);
    data.predicted = m_state.Arrays().valueResults;
    data.actualValues = m_state.Arrays().actuals;
    data.trainedCaption = QStringLiteral("Trained: ") + QString::number(m_state.TrainLow()) + QStringLiteral(" to ")
                          + QString::number(m_state.TrainHigh());
    data.testedCaption = QStringLiteral(" Tested: ") + QString::number(m_state.TestLow()) + QStringLiteral(" to ")
                         + QString::number(m_state.TestHigh());
    // The count is one less than the size, matching the entries from index 1 that SavePrediction
    // reads.
    data.rowsText = QString::number(qsizetype(m_state.Arrays().valueResults.size()) - 1) + QStringLiteral(" Rows");
    return data;
}

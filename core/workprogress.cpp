/*
 * Turns step weights and unit counts into a whole percent that only rises, for Status::Progress.
 * Start fixes the weights and reports 0, Begin opens one step, Units, Fraction or During move
 * through it, and End reports -1. report converts done units to a percent and stores m_next, the
 * unit count where the next percent falls, so Units compares one number per call. Outside
 * Start..End the calls do nothing, except During, which then just runs its call.
 */
#include "core/workprogress.h"

#include "core/status.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <numeric>
#include <thread>
#include <utility>

namespace {
// A step that cannot count its units is told at least this often, the same percent again if
// need be: a window left undrawn longer than this looks hung.
constexpr qint64 kQuietMs = 50;
// How long During's waiting thread sleeps between two progress reports while the call runs.
constexpr std::chrono::milliseconds kTellEvery{20};
} // namespace

WorkProgress::~WorkProgress()
{
    End();
}

void WorkProgress::Start(std::vector<int> weights)
{
    // Closes a run still open, so its bar hears -1 before the new run's 0.
    End();
    for (int& w : weights)
        w = std::max(w, 0);
    m_weights = std::move(weights);
    // At least 1, so report never divides by zero when every weight is 0.
    m_total = std::max(1, std::accumulate(m_weights.begin(), m_weights.end(), 0));
    m_before = 0;
    m_weight = 0;
    m_units = 1;
    m_next = std::numeric_limits<int64_t>::max();
    m_last = 0;
    m_running = true;
    tell(0);
}

void WorkProgress::End()
{
    if (!m_running)
        return;
    m_running = false;
    m_next = std::numeric_limits<int64_t>::max();
    tell(-1);
}

void WorkProgress::Begin(int step, int64_t units)
{
    if (!m_running || step < 0 || size_t(step) >= m_weights.size())
        return;
    m_before = std::accumulate(m_weights.begin(), m_weights.begin() + step, 0);
    m_weight = m_weights[size_t(step)];
    // At least 1 unit, so a step of 0 units still divides safely; m_next 0 makes the first Units
    // call report.
    m_units = std::max<int64_t>(units, 1);
    m_next = 0;
    report(0);
}

void WorkProgress::Fraction(double fraction)
{
    if (!m_running)
        return;
    const int before = m_last;
    const double units = std::clamp(fraction, 0.0, 1.0) * double(m_units);
    report(int64_t(std::floor(units)));
    if (m_last == before && m_sinceTold.elapsed() >= kQuietMs)
        tell(m_last);
}

void WorkProgress::During(const std::function<void()>& call, double expectedSeconds)
{
    const double expected = std::max(expectedSeconds, 0.01);
    QElapsedTimer clock;
    clock.start();
    // 1 − e^(−t/expected): about 63% of the step at the expected time, 86% at twice it, and never
    // 1.
    During(call, [&] { return 1.0 - std::exp(-double(clock.nsecsElapsed()) / 1e9 / expected); });
}

void WorkProgress::During(const std::function<void()>& call, const std::function<double()>& fraction)
{
    if (!m_running) {
        call();
        return;
    }
    std::exception_ptr error;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::jthread worker([&] {
        try {
            call();
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard guard(lock);
        done = true;
        ended.notify_one();
    });
    std::unique_lock wait(lock);
    // Wakes every kTellEvery or as soon as the worker sets done; the lock is dropped while
    // reporting so the worker can take it.
    while (!ended.wait_for(wait, kTellEvery, [&] { return done; })) {
        wait.unlock();
        Fraction(std::min(fraction(), 1.0 - 1e-9));
        wait.lock();
    }
    wait.unlock();
    worker.join();
    if (error)
        std::rethrow_exception(error);
    Fraction(1.0);
}

void WorkProgress::report(int64_t done)
{
    done = std::clamp<int64_t>(done, 0, m_units);
    const double units = double(m_units);
    // (before + weight·done/units)/total, with no division per unit: weights {1,3}, step 1 of 200
    // units and done 100 give (200 + 300)/800, so 62%.
    const double share = (double(m_before) * units + double(m_weight) * double(done)) / (double(m_total) * units);
    const int percent = int(std::min(100.0, std::floor(share * 100.0)));
    if (percent > m_last) {
        m_last = percent;
        tell(percent);
    }
    // The units at which the next whole percent is reached; none within a step without weight.
    m_next = std::numeric_limits<int64_t>::max();
    if (m_weight > 0 && m_last < 100) {
        // Fewest units whose share reaches m_last+1 percent: with the numbers above, (0.63·4 −
        // 1)·200/3 ≈ 101.3, so 102; past m_units the next percent lies in a later step.
        const double needed = (double(m_last + 1) / 100.0 * double(m_total) - double(m_before)) * units / double(m_weight);
        const auto next = int64_t(std::ceil(needed));
        if (next <= m_units)
            m_next = std::max(next, done + 1);
    }
}

void WorkProgress::tell(int percent)
{
    // Restarts the clock that Fraction reads to decide whether to repeat a percent.
    m_sinceTold.start();
    Status::Progress(percent);
}

/*
 * Announces a long-running step on stderr from a thread of its own. start records the step and
 * when its first report is due; tell wakes every tick, compares the clock with that time and calls
 * report; finish ends the step and may write a closing line. The step's state is guarded by
 * mutex_, except the count in done_, which is atomic so that advance needs no lock.
 */
#include "progress.hxx"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::chrono::milliseconds default_delay{1000};
constexpr std::chrono::milliseconds report_interval{1000};
constexpr std::chrono::milliseconds tick{50};

std::chrono::milliseconds delay_from_environment() {
    const char* text = std::getenv("VEXO_PMI_PROGRESS_DELAY_MS");
    long milliseconds = 0;
    if (text == nullptr)
        return default_delay;
    const char* end = text + std::strlen(text);
    const auto parsed = std::from_chars(text, end, milliseconds);
    // The whole text must be a number: "500" is taken, while "", "500ms", "-5" and a value too big
    // for a long fall back to the default.
    if (parsed.ec != std::errc() || parsed.ptr != end || milliseconds < 0)
        return default_delay;
    // Longer than any command runs is never: kept well inside what the clock's time points
    // hold, so that adding it to one cannot overflow.
    const long longest = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::duration::max() / 4)
                                               .count());
    return std::chrono::milliseconds(std::min(milliseconds, longest));
}

std::string seconds_since(std::chrono::steady_clock::time_point start) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", took.count());
    return text;
}

}  // namespace

// A megabyte is 10^6 bytes here, not 2^20, so 1048576 bytes give "1.0 MB".
std::string megabytes(std::size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

progress::progress(bool enabled) : enabled_(enabled), delay_(delay_from_environment()) {
    if (enabled_)
        teller_ = std::thread([this] { tell(); });
}

progress::~progress() {
    if (!enabled_)
        return;
    {
        // The lock ends before join: the teller needs the mutex to return from its wait, so
        // joining with it held would deadlock.
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    teller_.join();
}

void progress::start(std::string step, std::size_t total, const char* unit) {
    const std::lock_guard<std::mutex> lock(mutex_);
    step_ = std::move(step);
    total_ = total;
    unit_ = unit;
    done_.store(0, std::memory_order_relaxed);
    reported_ = false;
    running_ = true;
    started_ = clock::now();
    next_report_ = started_ + delay_;
}

void progress::finish(const std::string& size) {
    const std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    // A step may pass the delay and end before the next tick notices, hence the test of the time
    // as well as of reported_.
    if (enabled_ && (reported_ || clock::now() - started_ >= delay_))
        report("done" + (size.empty() ? "" : ", " + size) + " in " + seconds_since(started_));
}

// Wakes every tick and tells of a step that is due.
void progress::tell() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // The wait releases the mutex, which lets start and finish in. Waking early does no harm,
        // as the conditions are tested again.
        wake_.wait_for(lock, tick);
        if (!running_ || clock::now() < next_report_)
            continue;
        std::string state;
        // A total of 0 would divide by zero. The percentage is cut, not rounded: 270000 of 600001
        // gives 44%.
        if (total_ > 0)
            state = std::to_string(done_.load(std::memory_order_relaxed) * 100 / total_) + "% of " +
                    std::to_string(total_) + " " + unit_ + ", ";
        report(state + seconds_since(started_));
        next_report_ = clock::now() + report_interval;
    }
}

// "vexo-pmi: reading part.vxt: 2.0 s", "vexo-pmi: printing part.vxt: 45% of 600001 entities,
// 3.0 s", "vexo-pmi: reading part.vxt: done, 35.9 MB in 2.4 s". Called with the mutex held.
void progress::report(const std::string& state) {
    std::fprintf(stderr, "vexo-pmi: %s: %s\n", step_.c_str(), state.c_str());
    reported_ = true;
}

#include "progress.hxx"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::chrono::milliseconds default_delay{1000};
constexpr std::chrono::milliseconds report_interval{1000};

std::chrono::milliseconds delay_from_environment() {
    const char* text = std::getenv("VEXO_PMI_PROGRESS_DELAY_MS");
    long milliseconds = 0;
    if (text == nullptr)
        return default_delay;
    const char* end = text + std::strlen(text);
    const auto parsed = std::from_chars(text, end, milliseconds);
    if (parsed.ec != std::errc() || parsed.ptr != end || milliseconds < 0)
        return default_delay;
    return std::chrono::milliseconds(milliseconds);
}

std::string megabytes(std::size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

}  // namespace

progress::progress(bool enabled) : enabled_(enabled), delay_(delay_from_environment()) {}

void progress::start(std::string step, std::size_t total) {
    step_ = std::move(step);
    total_ = total;
    done_ = 0;
    reported_ = false;
    started_ = clock::now();
    next_report_ = started_ + delay_;
}

void progress::advance(std::size_t done) {
    done_ = done;
    if (!enabled_)
        return;
    const clock::time_point now = clock::now();
    if (now < next_report_)
        return;
    report(nullptr);
    next_report_ = now + report_interval;
}

void progress::finish() {
    if (enabled_ && reported_)
        report("done");
}

// "vexo-pmi: reading part.vxt: 45% of 27.1 MB", "vexo-pmi: saving out.vxt: 3.2 MB", and at the
// end "vexo-pmi: reading part.vxt: done, 27.1 MB in 2.4 s".
void progress::report(const char* state) {
    std::string line = "vexo-pmi: " + step_ + ": ";
    if (state != nullptr) {
        const std::chrono::duration<double> took = clock::now() - started_;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f s", took.count());
        line += std::string(state) + ", " + megabytes(done_) + " in " + seconds;
    } else if (total_ > 0) {
        line += std::to_string(done_ * 100 / total_) + "% of " + megabytes(total_);
    } else {
        line += megabytes(done_);
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    reported_ = true;
}

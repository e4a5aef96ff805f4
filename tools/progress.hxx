#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// Progress of the steps of a command on stderr, for files large enough to take a while: a step
// says nothing until it has run for a second (VEXO_PMI_PROGRESS_DELAY_MS, in milliseconds,
// changes that), then how far it is about once a second, and how long it took when it ends.
class progress {
  public:
    explicit progress(bool enabled);

    // Starts a step of `total` bytes (0 when not known beforehand).
    void start(std::string step, std::size_t total);
    // The step has done `done` bytes so far; cheap enough to call for every block read.
    void advance(std::size_t done);
    // Ends the step; says how long it took if anything was said of it.
    void finish();

  private:
    using clock = std::chrono::steady_clock;
    void report(const char* state);

    bool enabled_;
    clock::duration delay_;
    std::string step_;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
    clock::time_point started_;
    clock::time_point next_report_;
    bool reported_ = false;
};

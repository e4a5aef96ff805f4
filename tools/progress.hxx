#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

// Progress of the steps of a command on stderr, for files large enough to take a while. A step
// says nothing until it has run for a second (VEXO_PMI_PROGRESS_DELAY_MS, in milliseconds,
// changes that); then, about once a second, how long it has run and, where the step counts what
// it does, how far it is; and when it ends, how long it took. A thread of the progress's own
// does the telling, so that steps the program cannot look into (the kernel's restore and save)
// are told of too; it only writes to stderr.
class progress {
  public:
    explicit progress(bool enabled);
    progress(const progress&) = delete;
    progress& operator=(const progress&) = delete;
    ~progress();

    // Starts a step; `total` is what it counts to ("entities"), 0 when it counts nothing.
    void start(std::string step, std::size_t total = 0, const char* unit = "");
    // The step has done `done` of its total; cheap enough to call for every entity.
    void advance(std::size_t done) { done_.store(done, std::memory_order_relaxed); }
    // Ends the step; says how long it took when it took longer than the delay. `size`, when not
    // empty, is what it made or read ("35.9 MB").
    void finish(const std::string& size = "");

    // A step from construction to destruction.
    class step {
      public:
        step(progress& progress, std::string name, std::size_t total = 0, const char* unit = "")
            : progress_(progress) {
            progress_.start(std::move(name), total, unit);
        }
        step(const step&) = delete;
        step& operator=(const step&) = delete;
        ~step() { progress_.finish(); }

      private:
        progress& progress_;
    };

  private:
    using clock = std::chrono::steady_clock;
    void tell();
    void report(const std::string& state);

    const bool enabled_;
    const clock::duration delay_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool running_ = false;  // a step is under way
    std::string step_;
    std::size_t total_ = 0;
    const char* unit_ = "";
    std::atomic<std::size_t> done_{0};
    clock::time_point started_;
    clock::time_point next_report_;
    bool reported_ = false;
    std::thread teller_;
};

// "35.9 MB"
std::string megabytes(std::size_t bytes);

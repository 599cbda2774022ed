#pragma once
// The app thread owns every piece of core state. Work done elsewhere (HTTP on
// worker threads) hands its result back through an AppLoop. The desktop host
// implements it on the GLib main loop; tests and the CLI use QueueLoop.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace aq {

class AppLoop {
public:
    virtual ~AppLoop() = default;
    // Thread-safe: fn runs later on the app thread.
    virtual void post(std::function<void()> fn) = 0;
    // Thread-safe: fn runs on the app thread once the delay has passed.
    virtual void postDelayed(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
};

// A loop for tests and the command line: the thread that calls run* is the app thread.
class QueueLoop : public AppLoop {
public:
    void post(std::function<void()> fn) override;
    void postDelayed(std::chrono::milliseconds delay, std::function<void()> fn) override;

    // Runs everything that is due now; returns how many functions ran.
    int runPending();
    // Runs posted work until done() holds or the wait runs out; returns done().
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

private:
    using Clock = std::chrono::steady_clock;
    struct Item {
        Clock::time_point due;
        std::function<void()> fn;
    };
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Item> items_;
};

// Runs blocking jobs each on its own thread, so calls never wait for one
// another; the destructor waits for those still running.
class BackgroundJobs {
public:
    BackgroundJobs() = default;
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;
    ~BackgroundJobs();

    void start(std::function<void()> job);

private:
    struct Job {
        std::thread thread;
        bool finished = false;
    };
    void reapFinished();

    std::mutex mutex_;
    std::list<Job> jobs_;
};

}  // namespace aq

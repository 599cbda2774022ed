#include "app/app_loop.h"

#include <algorithm>

namespace aq {

void QueueLoop::post(std::function<void()> fn) { postDelayed(std::chrono::milliseconds(0), std::move(fn)); }

void QueueLoop::postDelayed(std::chrono::milliseconds delay, std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        items_.push_back({Clock::now() + delay, std::move(fn)});
    }
    wake_.notify_all();
}

int QueueLoop::runPending() {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(mutex_);
        auto now = Clock::now();
        // Stable so that work posted earlier runs earlier.
        auto split = std::stable_partition(items_.begin(), items_.end(), [&](const Item& i) { return i.due <= now; });
        for (auto it = items_.begin(); it != split; ++it) due.push_back(std::move(it->fn));
        items_.erase(items_.begin(), split);
    }
    for (auto& fn : due) fn();
    return static_cast<int>(due.size());
}

bool QueueLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    while (!done()) {
        if (runPending() > 0) continue;
        std::unique_lock lock(mutex_);
        auto next = deadline;
        for (const auto& i : items_) next = std::min(next, i.due);
        if (Clock::now() >= deadline) break;
        wake_.wait_until(lock, next);
    }
    return done();
}

BackgroundJobs::~BackgroundJobs() {
    std::list<Job> jobs;
    {
        std::lock_guard lock(mutex_);
        jobs.swap(jobs_);
    }
    for (auto& j : jobs)
        if (j.thread.joinable()) j.thread.join();
}

void BackgroundJobs::start(std::function<void()> job) {
    reapFinished();
    std::lock_guard lock(mutex_);
    auto& slot = jobs_.emplace_back();
    // The list never moves its nodes, so the thread can mark its own slot.
    slot.thread = std::thread([this, &slot, job = std::move(job)] {
        job();
        std::lock_guard inner(mutex_);
        slot.finished = true;
    });
}

void BackgroundJobs::reapFinished() {
    std::list<Job> done;
    {
        std::lock_guard lock(mutex_);
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            auto next = std::next(it);
            if (it->finished) done.splice(done.end(), jobs_, it);
            it = next;
        }
    }
    for (auto& j : done) j.thread.join();
}

}  // namespace aq

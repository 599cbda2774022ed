#include "gateway/work_pool.h"

#include <iostream>
#include <memory>

#include "gateway/db.h"

namespace aq::gw {

WorkPool::WorkPool(size_t threads, size_t queueLimit, std::optional<std::string> db)
    : queueLimit_(queueLimit), dbPath_(std::move(db)) {
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

WorkPool::~WorkPool() { stop(); }

bool WorkPool::trySubmit(Job job) {
    {
        std::lock_guard lock(mu_);
        if (stopping_ || queue_.size() >= queueLimit_) return false;
        queue_.push_back(std::move(job));
    }
    cv_.notify_one();
    return true;
}

void WorkPool::submit(Job job) {
    {
        std::lock_guard lock(mu_);
        queue_.push_back(std::move(job));
    }
    cv_.notify_one();
}

bool WorkPool::hasRoom() const {
    std::lock_guard lock(mu_);
    return !stopping_ && queue_.size() < queueLimit_;
}

void WorkPool::stop() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

void WorkPool::loop() {
    std::unique_ptr<Db> db;
    if (dbPath_) db = openDb(*dbPath_);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mu_);
            cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // A job answers its own errors; anything escaping here is a bug, not a reason to die.
        try {
            job(db.get());
        } catch (const std::exception& e) {
            std::cerr << "error: " << e.what() << "\n";
        }
    }
}

}  // namespace aq::gw

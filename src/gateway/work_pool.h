#pragma once
// A fixed set of threads taking jobs from a bounded queue. A pool made with a
// database target gives each of its threads a connection of its own.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace aq::gw {

class Db;

class WorkPool {
public:
    using Job = std::function<void(Db*)>;
    WorkPool(size_t threads, size_t queueLimit, std::optional<std::string> db = {});
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // False when the queue is full or the pool has stopped: the caller answers "busy".
    bool trySubmit(Job job);
    // For the second half of work already accepted: never refused while running.
    void submit(Job job);
    bool hasRoom() const;
    // Finishes the jobs already queued, then joins the threads.
    void stop();

private:
    void loop();

    const size_t queueLimit_;
    const std::optional<std::string> dbPath_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace aq::gw

#pragma once
#include <functional>
#include <memory>

#include "gateway/service.h"
#include "gateway/work_pool.h"

namespace aq::gw {

struct ActResult {
    int status;
    std::string body;
};
using ActDone = std::function<void(ActResult)>;

// Database work goes to `db`, password hashing to `hash`.
struct Pools {
    WorkPool& db;
    WorkPool& hash;
};

// Answers one act (HTTP status and envelope); unknown acts get 400, a full
// queue 503. `done` is called exactly once, on whichever thread finished.
void dispatchAct(Service& svc, Pools pools, std::shared_ptr<const ActRequest> req, ActDone done);

// The answer when a queue is full.
ActResult busyResult();
// The answer to an act that failed inside; the reason goes to the error log.
ActResult failedResult(const std::exception* e);

}  // namespace aq::gw

#pragma once
// The app thread of the host is the GLib main loop of the default context;
// other threads hand work to it here.
#include <chrono>
#include <functional>

#include "app/app_loop.h"

namespace aq {

class GlibLoop : public AppLoop {
public:
    // Thread-safe: fn runs later on the thread that runs the default main context.
    void post(std::function<void()> fn) override;
    void postDelayed(std::chrono::milliseconds delay, std::function<void()> fn) override;
};

}  // namespace aq

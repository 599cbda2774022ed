#pragma once
// The one dispatcher between the page and the core. Both bridge transports
// (the web view's message handler and browser mode's HTTP) end here, and it
// runs only on the app thread.
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/events.h"

namespace aq {

// A refusal or failure whose text goes back to the page as the rejection.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a command answers: a result, or an error text the page's promise rejects with.
struct CommandReply {
    bool ok = true;
    nlohmann::json result;
    std::string error;
};

class Commands {
public:
    using Handler = std::function<nlohmann::json(const nlohmann::json& args)>;
    using Done = std::function<void(CommandReply)>;
    // Handlers that finish later (network, downloads) call done exactly once,
    // on the app thread.
    using AsyncHandler = std::function<void(const nlohmann::json& args, Done done)>;
    // Decides whether a command may be called at all; throws CommandError to refuse.
    using Gate = std::function<void(std::string_view name)>;

    // Throws std::logic_error when the name is taken: two modules claiming
    // one command is a build mistake, not something to resolve at run time.
    void add(std::string name, Handler handler);
    void addAsync(std::string name, AsyncHandler handler);
    // A module's commands, registered from one table.
    struct Named {
        Named(std::string n, Handler h);
        Named(std::string n, AsyncHandler h) : name(std::move(n)), handler(std::move(h)) {}
        std::string name;
        AsyncHandler handler;
    };
    void add(std::vector<Named> table);
    bool has(std::string_view name) const;

    void setGate(Gate gate) { gate_ = std::move(gate); }

    // Runs the command; every failure, including an unknown name or a
    // handler's exception, arrives as a reply with ok == false.
    void invoke(std::string_view name, const nlohmann::json& args, Done done);

    // For synchronous callers and tests: throws CommandError on failure, and
    // std::logic_error if the command did not finish before returning.
    nlohmann::json invokeNow(std::string_view name, const nlohmann::json& args);

    // Events to the page. Without a sink they are dropped.
    void setEventSink(EventSink sink) { sink_ = std::move(sink); }
    void emit(const std::string& name, const nlohmann::json& payload) const;
    EventSink eventSink() const;

private:
    std::map<std::string, AsyncHandler, std::less<>> handlers_;
    Gate gate_;
    EventSink sink_;
};

}  // namespace aq

/*
 * Keeps a table of named handlers and turns every call into one kind of reply. Plain handlers are
 * wrapped into the asynchronous form on registration, so the table holds a single type and invoke
 * has a single path. That path asks the gate first, then looks up the name, then runs the handler.
 * Events go the other way, from emit to the sink.
 */
#include "app/commands.h"

#include <memory>
#include <optional>

namespace aq {

void Commands::add(std::string name, Handler handler) {
    Named n(std::move(name), std::move(handler));
    addAsync(std::move(n.name), std::move(n.handler));
}

Commands::Named::Named(std::string n, Handler h)
    : name(std::move(n)), handler([h = std::move(h)](const nlohmann::json& args, Done done) {
          // An exception from `h` leaves before done is called, and invoke turns it into the error
          // reply.
          done(CommandReply{true, h(args), {}});
      }) {}

void Commands::add(std::vector<Named> table) {
    for (auto& n : table) addAsync(std::move(n.name), std::move(n.handler));
}

void Commands::addAsync(std::string name, AsyncHandler handler) {
    if (handlers_.count(name)) throw std::logic_error("command registered twice: " + name);
    handlers_.emplace(std::move(name), std::move(handler));
}

bool Commands::has(std::string_view name) const { return handlers_.find(name) != handlers_.end(); }

void Commands::invoke(std::string_view name, const nlohmann::json& args, Done done) {
    // A handler that throws after calling done must not produce a second reply.
    auto answered = std::make_shared<bool>(false);
    auto once = [answered, done = std::move(done)](CommandReply reply) {
        if (*answered) return;
        *answered = true;
        // The flag is already set here, so if done itself throws, the catch blocks below cannot
        // answer again.
        done(std::move(reply));
    };
    try {
        // The gate comes before the lookup, so a refused name gets the gate's error whether or not
        // it is registered.
        if (gate_) gate_(name);
        auto it = handlers_.find(name);
        if (it == handlers_.end()) throw CommandError("unknown command: " + std::string(name));
        it->second(args, once);
    } catch (const std::exception& e) {
        once(CommandReply{false, nullptr, e.what()});
    } catch (...) {
        once(CommandReply{false, nullptr, "unknown failure"});
    }
}

nlohmann::json Commands::invokeNow(std::string_view name, const nlohmann::json& args) {
    std::optional<CommandReply> got;
    invoke(name, args, [&got](CommandReply r) { got = std::move(r); });
    // An empty `got` means the handler kept done for later, which this synchronous form cannot
    // wait for.
    if (!got) throw std::logic_error("command did not finish at once: " + std::string(name));
    if (!got->ok) throw CommandError(got->error);
    return std::move(got->result);
}

void Commands::emit(const std::string& name, const nlohmann::json& payload) const {
    if (sink_) sink_(name, payload);
}

EventSink Commands::eventSink() const {
    // Looks up the sink at each event, so one set later is still used. It holds `this`, so the
    // Commands object must outlive it.
    return [this](const std::string& name, const nlohmann::json& payload) { emit(name, payload); };
}

}  // namespace aq

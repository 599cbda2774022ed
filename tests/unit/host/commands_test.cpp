/*
 * Exercises the Commands registry by itself, with no server or loop. A handler is added under a
 * name, an optional gate may refuse the call first, and the outcome reaches the caller as a
 * CommandReply or, through invokeNow, as a return value or an exception. Handlers can finish at
 * once or keep a Done callback for later, and events take a separate way out through the sink.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/commands.h"

namespace aq {
namespace {

using nlohmann::json;

// For commands that reply before invoke returns: the callback refers to a local vector, so a later
// reply would write to a dead object. It gathers every reply to catch doubles, and supplies a
// failed one if none came, so that callers can go on checking.
CommandReply call(Commands& c, std::string_view name, const json& args = json::object()) {
    std::vector<CommandReply> replies;
    c.invoke(name, args, [&](CommandReply r) { replies.push_back(std::move(r)); });
    EXPECT_EQ(replies.size(), 1u) << name;
    return replies.empty() ? CommandReply{false, nullptr, "no reply"} : replies.front();
}

TEST(Commands, RepliesWithTheHandlersResultOrItsFailureText) {
    Commands c;
    c.add("sum", [](const json& a) { return json(a.at("a").get<int>() + a.at("b").get<int>()); });
    c.add("refuse", [](const json&) -> json { throw CommandError("不能为空"); });
    c.add("crash", [](const json&) -> json { throw std::out_of_range("index"); });
    // Not derived from std::exception, so there is no text to pass on and a fixed one is expected.
    c.add("weird", [](const json&) -> json { throw 42; });

    struct Case {
        const char* name;
        json args;
        bool ok;
        json result;
        std::string error;
    };
    const Case cases[] = {
        {"sum", {{"a", 2}, {"b", 3}}, true, 5, ""},
        {"refuse", json::object(), false, nullptr, "不能为空"},
        {"crash", json::object(), false, nullptr, "index"},
        {"weird", json::object(), false, nullptr, "unknown failure"},
        {"missing", json::object(), false, nullptr, "unknown command: missing"},
        // A handler reading an argument that is not there fails; it does not bring the host down.
        {"sum", json::object(), false, nullptr, ""},
    };
    for (const auto& k : cases) {
        CommandReply r = call(c, k.name, k.args);
        EXPECT_EQ(r.ok, k.ok) << k.name;
        if (k.ok) {
            EXPECT_EQ(r.result, k.result) << k.name;
        }
        // An empty expected error means that the wording belongs to the JSON library; the check
        // after this one still demands some text.
        if (!k.ok && !k.error.empty()) {
            EXPECT_EQ(r.error, k.error) << k.name;
        }
        if (!k.ok) {
            EXPECT_FALSE(r.error.empty()) << k.name;
        }
    }
}

TEST(Commands, AsyncHandlerRepliesLaterAndOnlyOnce) {
    Commands c;
    Commands::Done later;
    c.addAsync("wait", [&](const json&, Commands::Done done) { later = std::move(done); });
    // Replies and then throws. The failure must not become a second reply, which call() would
    // count.
    c.addAsync("twice", [](const json&, Commands::Done done) {
        done(CommandReply{true, "first", {}});
        throw std::runtime_error("after the reply");
    });

    std::vector<CommandReply> replies;
    c.invoke("wait", {}, [&](CommandReply r) { replies.push_back(r); });
    EXPECT_TRUE(replies.empty());
    // Calling an empty std::function would throw, so the test stops here if the handler never ran.
    ASSERT_TRUE(later);
    later(CommandReply{true, "done", {}});
    later(CommandReply{false, nullptr, "again"});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].result, "done");

    CommandReply r = call(c, "twice");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.result, "first");
}

TEST(Commands, GateRefusesBeforeTheHandlerRuns) {
    Commands c;
    // Both handlers raise the same counter, so 0 after the refused call proves that its handler
    // did not run, and 1 after the open one that only that handler did.
    int runs = 0;
    c.add("secret.op", [&](const json&) { return json(++runs); });
    c.add("open.op", [&](const json&) { return json(++runs); });
    c.setGate([](std::string_view name) {
        if (name.starts_with("secret.")) throw CommandError(std::string(name) + " not allowed");
    });
    CommandReply refused = call(c, "secret.op");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "secret.op not allowed");
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(call(c, "open.op").ok);
    EXPECT_EQ(runs, 1);
}

TEST(Commands, InvokeNowThrowsTheFailureAndRefusesUnfinishedCommands) {
    Commands c;
    c.add("one", [](const json&) { return json(1); });
    c.add("bad", [](const json&) -> json { throw CommandError("出错：x"); });
    // Drops its Done without replying, so invokeNow has no result to return and must throw.
    c.addAsync("never", [](const json&, Commands::Done) {});
    EXPECT_EQ(c.invokeNow("one", {}), 1);
    // Caught by hand because EXPECT_THROW checks the type but not the message.
    try {
        c.invokeNow("bad", {});
        FAIL() << "no throw";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "出错：x");
    }
    EXPECT_THROW(c.invokeNow("never", {}), std::logic_error);
}

TEST(Commands, ANameCanBeClaimedOnce) {
    Commands c;
    c.add("x", [](const json&) { return json(1); });
    EXPECT_THROW(c.add("x", [](const json&) { return json(2); }), std::logic_error);
    // Plain and async handlers share one set of names.
    EXPECT_THROW(c.addAsync("x", [](const json&, Commands::Done) {}), std::logic_error);
    EXPECT_TRUE(c.has("x"));
    EXPECT_FALSE(c.has("y"));
    // Still 1 and not 2: a rejected claim leaves the first handler in place.
    EXPECT_EQ(c.invokeNow("x", {}), 1);
}

TEST(Commands, EventsReachTheSinkAndAreDroppedWithoutOne) {
    Commands c;
    c.emit("toast", {{"title", "dropped"}});  // no sink yet: nothing to crash on
    std::vector<std::pair<std::string, json>> seen;
    c.setEventSink([&](const std::string& n, const json& p) { seen.emplace_back(n, p); });
    c.add("notify", [&c](const json& a) {
        c.emit("toast", {{"title", a.at("title")}});
        return json(nullptr);
    });
    c.invokeNow("notify", {{"title", "已保存"}});
    EventSink forward = c.eventSink();
    forward("navigate", {{"to", 2}});
    // Two, not three: the event emitted before the sink was set is lost, not kept for later.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, "toast");
    EXPECT_EQ(seen[0].second["title"], "已保存");
    EXPECT_EQ(seen[1].first, "navigate");
}

}  // namespace
}  // namespace aq

/*
 * Reads the service's reply envelope defensively: a missing or wrongly typed member becomes a
 * default, not an exception. replySummary builds on the single-member readers, and replyOrReject
 * wraps it into the completion handed to a gateway call.
 */
#include "app/gateway_reply.h"

namespace aq {

int replyCode(const nlohmann::ordered_json& reply) {
    const auto code = reply.find("code");
    if (code == reply.end() || !code->is_number()) return -1;
    const double v = code->get<double>();
    // The round trip through int accepts 0.0 as 0; 1.5 truncates to 1, no longer matches and gives
    // -1.
    return v == static_cast<int>(v) ? static_cast<int>(v) : -1;
}

std::string replyMsg(const nlohmann::ordered_json& reply) {
    const auto msg = reply.find("msg");
    return msg != reply.end() && msg->is_string() ? msg->get<std::string>() : std::string();
}

const nlohmann::ordered_json& replyData(const nlohmann::ordered_json& reply) {
    // Static, because the function returns a reference; the other branch points into `reply`,
    // which must outlive the result.
    static const nlohmann::ordered_json kNone = nlohmann::ordered_json::object();
    const auto data = reply.find("data");
    return data != reply.end() ? *data : kNone;
}

nlohmann::json userOf(const nlohmann::ordered_json& reply) {
    const auto user = reply.find("user");
    // Dumping and parsing again converts the ordered document into the plain json type.
    if (user != reply.end() && user->is_object()) return nlohmann::json::parse(user->dump());
    const auto data = reply.find("data");
    if (data != reply.end() && data->is_object()) {
        const auto inner = data->find("user");
        if (inner != data->end() && inner->is_object()) return nlohmann::json::parse(inner->dump());
    }
    return nlohmann::json::object();
}

nlohmann::json replySummary(const nlohmann::ordered_json& reply, bool withData) {
    nlohmann::json out{{"code", replyCode(reply)}, {"msg", replyMsg(reply)}};
    const auto data = reply.find("data");
    if (withData && data != reply.end()) out["data"] = nlohmann::json::parse(data->dump());
    return out;
}

GatewayDone replyOrReject(Commands::Done done, bool withData) {
    return [done = std::move(done), withData](const GatewayResult& r) {
        // Only a failed exchange rejects; a reply with a non-zero code still succeeds, and the
        // page judges the code.
        if (!r.ok) return done(CommandReply{false, nullptr, r.error});
        done(CommandReply{true, replySummary(r.reply, withData), {}});
    };
}

}  // namespace aq

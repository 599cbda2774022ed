#include "app/account_commands.h"

#include "app/gateway_acts.h"
#include "app/gateway_reply.h"

namespace aq {

using nlohmann::json;

std::string fixedWebPage(const std::string& serviceUrl, const std::string& lookupUrl, int n) {
    switch (n) {
        case 1:
            return serviceUrl + "/user-agreement.html";
        case 2:
            return serviceUrl + "/privacy-policy.html";
        case 3:
            return lookupUrl;
        case 4:
            return serviceUrl;
        default:
            return {};
    }
}

AccountCommands::AccountCommands(Commands& commands, AccountContext ctx) : ctx_(std::move(ctx)) {
    AccountContext& c = ctx_;
    // The dispatcher's sink is set after registration; it is looked up at each toast.
    ToastFn toast = toastThroughEvents(commands.eventSink());

    commands.add({
        {"main.options", [&c](const json&) { return json::parse(optionsToJson(c.options.get()).dump()); }},
        {"main.user",
         [&c](const json&) {
             const UserRecord& u = c.users.get();
             return json{{"loggedIn", c.users.isLoggedInUser()},
                         {"userName", u.userName},
                         {"nickName", u.nickName},
                         {"avatarPath", u.avatarPath},
                         {"haveGDReply", u.haveGDReply}};
         }},
        {"main.refreshUser",
         [&c, toast](const json& a, Commands::Done done) {
             ToastFn shown = a.value("silent", true) ? ToastFn{} : toast;
             refreshUser(c.gateway, shown, [&c, done](const GatewayResult& r) {
                 if (!r.ok) return done(CommandReply{false, nullptr, r.error});
                 if (replyCode(r.reply) == 0) c.users.setUserData(userOf(r.reply));
                 done(CommandReply{true, replySummary(r.reply, true), {}});
             });
         }},
        {"main.logout",
         [&c, toast](const json&, Commands::Done done) { logout(c.gateway, toast, replyOrReject(done, true)); }},
        {"main.clearUser",
         [&c](const json&) {
             c.users.clearUserData();
             return json::object();
         }},
        // Clears the account; with a return, the page to reopen after logging in.
        {"main.goToLogin",
         [&c](const json& a) {
             cacheRemove(c.cache, "redirect");
             c.users.clearUserData();
             int back = a.value("returnToolId", -1);
             if (back > 0) cacheSave(c.cache, "redirect", nlohmann::ordered_json{{"toolId", back}});
             return json::object();
         }},
        // At load: a redirect in the address is recorded; at mount: the record is taken.
        {"main.redirect",
         [&c](const json& a) {
             auto given = a.find("redirectToolId");
             if (given != a.end() && !given->is_null()) {
                 nlohmann::ordered_json r;
                 std::string t = given->is_string() ? given->get<std::string>() : given->dump();
                 bool digits = !t.empty() && t.size() < 10 && t.find_first_not_of("0123456789") == std::string::npos;
                 if (digits) r["toolId"] = std::stoi(t);
                 else r["toolId"] = t;
                 cacheSave(c.cache, "redirect", r);
                 return json{{"toolId", nullptr}};
             }
             nlohmann::ordered_json r = cacheLoadOrNull(c.cache, "redirect");
             auto id = r.is_object() ? r.find("toolId") : r.end();
             if (!r.is_object() || id == r.end() || !id->is_number() || id->get<double>() <= 0)
                 return json{{"toolId", nullptr}};
             int toolId = static_cast<int>(id->get<double>());
             // A record with more members belongs to the page it names.
             if (r.size() == 1) cacheRemove(c.cache, "redirect");
             return json{{"toolId", toolId}};
         }},
        {"main.formSize",
         [&c](const json&) {
             json out{{"w", 710}, {"h", 738}, {"remember", c.options.get().autoRestoreFormSize}};
             if (!c.options.get().autoRestoreFormSize) return out;
             nlohmann::ordered_json r = cacheLoadOrNull(c.cache, "formsize");
             if (r.is_object() && r.contains("w") && r.contains("h") && r["w"].is_number() && r["h"].is_number() &&
                 r["w"].get<double>() > 0 && r["h"].get<double>() > 0) {
                 out["w"] = r["w"].get<double>();
                 out["h"] = r["h"].get<double>();
             }
             return out;
         }},
        {"main.saveFormSize",
         [&c](const json& a) {
             if (!c.options.get().autoRestoreFormSize) return json{{"saved", false}};
             double w = a.value("w", 0.0), h = a.value("h", 0.0);
             if (!(w > 0 && h > 0)) throw CommandError("the window size must be positive");
             cacheSave(c.cache, "formsize", nlohmann::ordered_json{{"w", w}, {"h", h}});
             return json{{"saved", true}};
         }},
        {"main.startup",
         [&c](const json&) {
             nlohmann::ordered_json seen = cacheLoadOrNull(c.cache, "haveShowWhatsNew");
             bool shown = seen.is_boolean() && seen.get<bool>();
             return json{{"whatsNew", !shown}};
         }},
        {"main.whatsNew",
         [&c, toast](const json&, Commands::Done done) { getWhatsNew(c.gateway, toast, replyOrReject(done, true)); }},
        {"main.whatsNewSeen",
         [&c](const json&) {
             cacheSave(c.cache, "haveShowWhatsNew", true);
             return json::object();
         }},
        {"main.webPage",
         [&c](const json& a) {
             return json{{"url", fixedWebPage(c.serviceUrl, c.recordLookupUrl, a.value("n", 0))},
                         {"serviceUrl", c.serviceUrl}};
         }},
    });
}

}  // namespace aq

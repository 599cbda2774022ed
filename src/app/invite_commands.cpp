// The invitation page's commands: the user's code, link and invited users,
// and the text that goes on the clipboard.
#include "app/gateway_acts.h"
#include "app/service_pages.h"

namespace aq {

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

constexpr const char* kDefaultTip = "将邀请链接或邀请码发送给好友，好友注册后将显示在下方的邀请用户列表中";

std::string textOf(const ordered_json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    if (v.is_number()) return v.dump();
    return {};
}

std::string member(const ordered_json& obj, const char* name) {
    if (!obj.is_object()) return {};
    auto it = obj.find(name);
    return it == obj.end() ? std::string() : textOf(*it);
}

struct InviteRecord {
    std::string code, url, tip, count = "0";
    json users = json::array();
};

struct InvitePage {
    ServicePagesContext ctx;
    InviteRecord record;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    explicit InvitePage(const ServicePagesContext& c) : ctx(c) { reset(); }
    ~InvitePage() { *alive = false; }

    void reset() {
        record = InviteRecord{};
        record.url = ctx.serviceUrl;
        record.tip = kDefaultTip;
    }

    void fill(const ordered_json& data) {
        reset();
        record.code = member(data, "YQCode");
        if (std::string url = member(data, "YQURL"); !url.empty()) record.url = url;
        if (std::string tip = member(data, "YQTip"); !tip.empty()) record.tip = tip;
        if (std::string n = member(data, "YQSuccessNum"); !n.empty()) record.count = n;
        auto rows = data.is_object() ? data.find("YQData") : data.end();
        if (data.is_object() && rows != data.end() && rows->is_array()) {
            for (const auto& row : *rows) {
                std::string name = row.is_array() && !row.empty() ? textOf(row[0]) : std::string();
                std::string time = row.is_array() && row.size() > 1 ? textOf(row[1]) : std::string();
                record.users.push_back({{"username", name}, {"time", time}, {"date", time.substr(0, time.find(' '))}});
            }
        }
    }

    json view() const {
        return {{"loggedIn", ctx.users.isLoggedInUser()},
                {"YQCode", record.code},
                {"YQURL", record.url},
                {"YQTip", record.tip},
                {"YQSuccessNum", record.count},
                {"YQData", record.users}};
    }
};

}  // namespace

std::string invitationText(bool loggedIn, const std::string& url, const std::string& code,
                           const std::string& homePage) {
    if (!loggedIn) return "发现超好用的Aqualith！快速通道：" + homePage + " 支持多平台，专业计算一键搞定～";
    return "我在用Aqualith做给排水设计计算，专业计算一键搞定，推荐给你！链接：" + url + " 邀请码：" + code +
           " 注册时填写邀请码，一起来用吧～";
}

std::shared_ptr<void> registerInviteCommands(Commands& commands, const ServicePagesContext& ctx) {
    auto page = std::make_shared<InvitePage>(ctx);
    InvitePage* p = page.get();

    commands.add({
        // Shown: the service's record for a logged-in user; nothing is sent otherwise.
        {"invite.load",
         [p](const json&, Commands::Done done) {
             p->reset();
             if (!p->ctx.users.isLoggedInUser()) return done(CommandReply{true, {{"record", p->view()}}, {}});
             std::weak_ptr<bool> live = p->alive;
             getInviteData(p->ctx.gateway, ToastFn{}, [p, live, done](const GatewayResult& r) {
                 auto l = live.lock();
                 if (!l || !*l) return done(CommandReply{false, nullptr, "invitation page closed"});
                 json out;
                 if (!r.ok) {
                     out["toast"] = toastJson(Toast::plain(r.error, 3000));
                 } else {
                     auto code = r.reply.find("code");
                     if (code != r.reply.end() && code->is_number() && code->get<double>() == 0) {
                         auto data = r.reply.find("data");
                         p->fill(data != r.reply.end() ? *data : ordered_json::object());
                     } else {
                         out["toast"] = toastJson(Toast::plain(member(r.reply, "msg")));
                     }
                 }
                 out["record"] = p->view();
                 done(CommandReply{true, std::move(out), {}});
             });
         }},
        {"invite.text",
         [p](const json&) {
             return json{{"text", invitationText(p->ctx.users.isLoggedInUser(), p->record.url, p->record.code,
                                                 p->ctx.serviceUrl)}};
         }},
        // The login offer: the page reopens after the login.
        {"invite.loginOffer",
         [p](const json&) {
             cacheSave(p->ctx.cache, "redirect", ordered_json{{"toolId", 3}});
             return json::object();
         }},
    });
    return page;
}

}  // namespace aq

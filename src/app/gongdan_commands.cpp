// The work-order page's commands. The page holds the typed texts; the open
// order, the tab, the notice, the type list and the chosen pictures live here.
#include <map>
#include <optional>
#include <memory>

#include <sodium.h>

#include "app/gateway_acts.h"
#include "app/gateway_reply.h"
#include "app/gongdan.h"
#include "app/held_pictures.h"
#include "app/service_pages.h"

namespace aq {

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Cache key of the new-order form saved before a login; gongdan.saveRedirect writes it and
// applyData consumes it.
constexpr const char* kRedirect = "redirect";
// Stored as `toolId` in the saved form. A record with a different id is ignored and stays in the
// cache.
constexpr int kPageId = 2;

// What one open page shows, found by its handle. An empty `order.id` means no open order. Each tab
// has its own picture, so switching tabs keeps both.
struct Page {
    GongDanOrder order;
    std::vector<std::string> types;
    std::string tab = "new";
    std::string notice;
    HeldPicture newPicture, replyPicture;
    // Filled when the service confirms a close, and moved into `types` by afterClose.
    std::vector<std::string> typesAfterClose;
    // Set once a new-order form has been handed out; from then on the carried form is not applied
    // to this page again.
    bool loaded = false;
};

json toastOf(const std::string& title, std::optional<int> durationMs = std::nullopt) {
    return toastJson(Toast::plain(title, durationMs));
}

// A missing or non-string argument reads as empty, so the emptiness checks in submit and reply
// cover it too.
std::string text(const json& args, const char* name) {
    auto it = args.find(name);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string memberText(const ordered_json& r, const char* name) {
    auto it = r.find(name);
    return it != r.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Also rejects the null that loadRedirect returns for a damaged record.
bool redirectIsOurs(const ordered_json& r) {
    if (!r.is_object()) return false;
    auto id = r.find("toolId");
    return id != r.end() && id->is_number() && id->get<double>() == kPageId;
}

// State shared by the page's commands. Requests finish later, when the page or this whole object
// may be gone, so their completions keep a weak pointer and a handle, never a Page reference. A
// command with a visible outcome usually answers with `state`, the full picture of the page, plus
// one-off members such as `toast`, `alert` or `form`.
struct GongDanPages : std::enable_shared_from_this<GongDanPages> {
    ServicePagesContext ctx;
    HeldPictures pictures;
    std::map<int, Page> pages;
    // Handles start at 1, so a missing `page` argument, read as 0, matches no page.
    int nextHandle = 1;
    // The form brought back from before a login: the main page re-creates its
    // pages once the account is refreshed, so a new page gets it too, until
    // an order is posted or found open.
    std::optional<json> carriedForm;

    explicit GongDanPages(const ServicePagesContext& c) : ctx(c), pictures(c.pictureDir) {}
    // Pages still open at shutdown release their held pictures here; gongdan.close does it for the
    // others.
    ~GongDanPages() {
        for (auto& [h, p] : pages) dropPictures(p);
    }

    std::int64_t now() const { return readClock(ctx.nowMs); }

    // The reference stays valid while other pages are opened or closed, as std::map does not move
    // its elements; it ends when this page is erased.
    Page& page(const json& args) {
        auto it = pages.find(args.value("page", 0));
        if (it == pages.end()) throw CommandError("no such work-order page");
        return it->second;
    }

    void dropPictures(Page& p) {
        pictures.drop(p.newPicture);
        pictures.drop(p.replyPicture);
    }

    ToastFn toast() const { return {}; }  // the page shows its own waiting state

    // A redirect record read as absent when damaged: the page must open anyway.
    ordered_json loadRedirect() {
        try {
            return cacheLoad(ctx.cache, kRedirect);
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    // `order` is null unless an order with an id is open. Pictures are described by label only, so
    // their stored paths are not part of the state.
    json state(const Page& p) const {
        json order = nullptr;
        if (!p.order.id.empty()) {
            json list = json::array();
            for (const auto& m : p.order.list)
                list.push_back(
                    {{"type", m.type}, {"time", m.time}, {"content", m.content}, {"hasAttachment", m.hasAttachment}});
            order = {{"id", p.order.id},       {"title", p.order.title},
                     {"state", p.order.state}, {"stateText", gongDanStateText(p.order.state)},
                     {"time", p.order.time},   {"type", p.order.type},
                     {"list", std::move(list)}};
        }
        // An empty slot gives an empty label, whereas a held picture without a name gets the
        // generic one.
        auto label = [](const HeldPicture& h) { return h ? attachmentLabel(h.name) : std::string(); };
        const UserRecord& u = ctx.users.get();
        return {{"tab", p.tab},
                {"guest", !ctx.users.isLoggedInUser()},
                {"notice", p.notice},
                {"types", p.types},
                {"order", std::move(order)},
                {"attachment", {{"new", label(p.newPicture)}, {"detail", label(p.replyPicture)}}},
                {"user", {{"nickName", u.nickName}, {"avatarPath", u.avatarPath}}},
                {"maxText", kMaxGongDanText},
                {"maxPictureBytes", kMaxPictureBytes}};
    }

    // Reads a `getGongDanData` reply into the page; `out` gathers what the page must show.
    void applyData(Page& p, const ordered_json& reply, json& out) {
        // A refusal returns before anything on the page changes, `loaded` included, so a later
        // load can still bring the carried form.
        if (replyCode(reply) != 0) {
            out["toast"] = toastOf(replyMsg(reply));
            return;
        }
        // The page now shows every staff answer there is: the red dot has done its work.
        if (ctx.users.get().haveGDReply) {
            // Written only when it was set, so `userChanged` is reported only for a real change.
            ctx.users.setHaveGDReply(false);
            out["userChanged"] = true;
        }
        const ordered_json& data = replyData(reply);
        // Cleared before reading, so an order the service no longer lists disappears from the
        // page.
        p.order = GongDanOrder{};
        p.notice.clear();
        // Read before the branch because both outcomes use the record up: an open order discards
        // it with an alert, and otherwise it fills the form.
        ordered_json redirect = loadRedirect();
        const bool saved = redirectIsOurs(redirect);
        if (auto order = gongDanOrderFrom(data)) {
            p.order = std::move(*order);
            p.tab = "detail";
            // With an order open, no new one can be started, so the carried text is given up.
            carriedForm.reset();
            if (saved) {
                out["alert"] = "您有未关闭的工单，请关闭后再发起新工单";
                cacheRemove(ctx.cache, kRedirect);
            }
            out["scrollToEnd"] = p.order.list.size() > 1;
            return;
        }
        // The contains test guards the const lookup, which is undefined for an absent key. Without
        // `gd_types` the value is null and the type list comes out empty.
        auto types = data.is_object() && data.contains("gd_types") ? data["gd_types"] : ordered_json();
        p.types = splitGongDanTypes(types);
        json form{{"type", p.types.empty() ? std::string() : p.types.front()}};
        p.tab = "new";
        // The saved type replaces the first service type even when the new list lacks it. A
        // picture already chosen is dropped because the record holds none.
        if (saved) {
            form["title"] = memberText(redirect, "GDTitle");
            if (auto t = redirect.find("GDType"); t != redirect.end() && t->is_string())
                form["type"] = t->get<std::string>();
            form["content"] = memberText(redirect, "GDcenter");
            pictures.drop(p.newPicture);
            // The cached record is used once; the copy in `carriedForm` then serves pages created
            // later in this run.
            cacheRemove(ctx.cache, kRedirect);
            carriedForm = form;
        } else if (carriedForm && !p.loaded) {
            // Only on the page's first form. A later load sends just the default type.
            form = *carriedForm;
        }
        p.loaded = true;
        out["form"] = std::move(form);
    }

    // A guest has no orders to fetch: the new-order form with the default type,
    // so that what is typed can be carried across the login.
    void loadAsGuest(Page& p, json& out) {
        // Answers without a request, so it also puts in the `state` that load adds after the
        // service's reply.
        p.order = GongDanOrder{};
        p.notice.clear();
        p.tab = "new";
        p.types = {kDefaultGongDanType};
        json form{{"type", kDefaultGongDanType}};
        if (carriedForm && !p.loaded) form = *carriedForm;
        p.loaded = true;
        out["form"] = std::move(form);
        out["state"] = state(p);
    }

    // Sends `getGongDanData` and finishes with the page's new state.
    void load(int handle, json out, Commands::Done done) {
        // Takes the handle instead of the page, since the page may be closed before the answer
        // arrives. `out` may already hold members from the caller, as after a submit, and the load
        // adds to them.
        if (!ctx.users.isLoggedInUser()) {
            loadAsGuest(pages.at(handle), out);
            return done(CommandReply{true, std::move(out), {}});
        }
        std::weak_ptr<GongDanPages> self = weak_from_this();
        getGongDanData(ctx.gateway, toast(), [self, handle, out, done](const GatewayResult& r) mutable {
            auto me = self.lock();
            // Checks the shared object first, then the handle; a page closed meanwhile rejects the
            // command instead of being touched.
            if (!me || !me->pages.count(handle)) return done(CommandReply{false, nullptr, "work-order page closed"});
            Page& p = me->pages.at(handle);
            // A failed exchange is still a successful command: the page gets a three-second toast
            // and its unchanged state.
            if (!r.ok) out["toast"] = toastOf(r.error, 3000);
            else me->applyData(p, r.reply, out);
            out["state"] = me->state(p);
            done(CommandReply{true, std::move(out), {}});
        });
    }

    // A command that finishes when the service has answered, holding the page by its handle.
    template <typename Finish>
    GatewayDone whenAnswered(int handle, Commands::Done done, Finish finish) {
        // Handles a closed page and a failed exchange itself, so `finish` runs only with a live
        // page and a parsed reply. `finish` must still check the reply's code and must see that
        // `done` is called.
        std::weak_ptr<GongDanPages> self = weak_from_this();
        return [self, handle, done, finish](const GatewayResult& r) {
            auto me = self.lock();
            if (!me || !me->pages.count(handle)) return done(CommandReply{false, nullptr, "work-order page closed"});
            Page& p = me->pages.at(handle);
            if (!r.ok)
                return done(CommandReply{true, {{"toast", toastOf(r.error, 3000)}, {"state", me->state(p)}}, {}});
            finish(*me, p, r.reply);
        };
    }

    // The tab changes even when it has nothing to offer; the notice then says why. An order open
    // while "new" is chosen, or none while "detail" is chosen, sets it, and a matching choice
    // clears it.
    void selectTab(Page& p, const std::string& tab) {
        if (tab != "new" && tab != "detail") throw CommandError("unknown tab");
        p.tab = tab;
        const bool open = !p.order.id.empty();
        if (tab == "new" && open) p.notice = "请关闭已有工单后，再发起新的工单！";
        else if (tab == "detail" && !open) p.notice = "暂无处理中的工单！";
        else p.notice.clear();
    }

    // attach and detach both choose the slot by the current tab, so the tab must be selected
    // before either is called.
    HeldPicture& currentPicture(Page& p) { return p.tab == "detail" ? p.replyPicture : p.newPicture; }

    // The page hands over the chosen file's bytes (Base64); refusals come back as toasts.
    json attach(Page& p, const json& args) {
        const std::string name = text(args, "name");
        const auto size = args.value("size", static_cast<std::uint64_t>(0));
        // The size stated by the page is checked before decoding, which spares the work for a file
        // that is too large. pictureProblem repeats the check below on the decoded bytes.
        if (auto problem = pictureSizeProblem(size)) return {{"toast", toastOf(*problem)}, {"state", state(p)}};
        const std::string b64 = text(args, "data");
        // Four Base64 characters carry three bytes; the extra 3 covers a remainder. For 8
        // characters that is 9 bytes of room for at most 6.
        std::string bytes(b64.size() / 4 * 3 + 3, '\0');
        std::size_t length = 0;
        // With no ignore list and no end pointer, the whole text must be plain padded Base64; a
        // "data:" prefix or a line break makes it fail.
        if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), b64.data(), b64.size(),
                              nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
            return {{"toast", toastOf("无法选择图片")}, {"state", state(p)}};
        // Cuts the spare room off, so that only decoded bytes are checked and kept.
        bytes.resize(length);
        if (auto problem = pictureProblem(bytes)) return {{"toast", toastOf(*problem)}, {"state", state(p)}};
        HeldPicture& slot = currentPicture(p);
        HeldPicture kept;
        try {
            // The new picture is stored before the old one is dropped, so a failure leaves the
            // earlier attachment in place.
            kept = pictures.keep(name, bytes);
        } catch (const std::exception&) {
            return {{"toast", toastOf("无法选择图片")}, {"state", state(p)}};
        }
        pictures.drop(slot);
        slot = std::move(kept);
        return {{"state", state(p)}};
    }

    static std::optional<std::string> pathOf(const HeldPicture& h) {
        // No picture becomes nullopt, which tells the gateway call that there is no attachment.
        if (!h) return std::nullopt;
        return h.path.string();
    }

    void submit(int handle, const json& args, Commands::Done done) {
        Page& p = pages.at(handle);
        // Comes before the form checks, so a guest is sent to log in even with an incomplete form.
        if (!ctx.users.isLoggedInUser()) return done(CommandReply{true, {{"loginNeeded", true}}, {}});
        GongDanForm form{text(args, "title"), text(args, "type"), text(args, "content")};
        // The checks see the text as typed; the conversion for the service happens only in the
        // call below.
        if (auto problem = newOrderProblem(form))
            return done(CommandReply{true, {{"toast", toastOf(*problem)}, {"state", state(p)}}, {}});
        postNewGongDan(
            ctx.gateway, toast(), titleForService(form.title), contentForService(form.content), form.type,
            pathOf(p.newPicture),
            whenAnswered(handle, done, [handle, done](GongDanPages& me, Page& pg, const ordered_json& r) {
                // A refusal keeps the pictures, so the order can be sent again without choosing
                // them anew.
                if (replyCode(r) != 0)
                    return done(CommandReply{true, {{"toast", toastOf(replyMsg(r))}, {"state", me.state(pg)}}, {}});
                me.dropPictures(pg);
                // Without this, a page created later would be offered the text of an order already
                // posted.
                me.carriedForm.reset();
                json out{{"alert", replyMsg(r)},
                         {"replyCleared", true},
                         {"form", {{"title", ""}, {"type", kDefaultGongDanType}, {"content", ""}}}};
                // Fetches the order just created. If the service lists it, the blank form set
                // above stands; if it lists none, applyData replaces `form`. `done` is answered by
                // load, not here.
                me.load(handle, std::move(out), done);
            }));
    }

    void reply(int handle, const json& args, Commands::Done done) {
        Page& p = pages.at(handle);
        const std::string typed = text(args, "content");
        if (typed.empty())
            return done(CommandReply{true, {{"toast", toastOf("反馈内容不能为空")}, {"state", state(p)}}, {}});
        // Noted at sending time, because the page can change its picture before the answer
        // arrives.
        const bool withPicture = static_cast<bool>(p.replyPicture);
        postReplyGongDan(
            ctx.gateway, toast(), p.order.id, contentForService(typed), pathOf(p.replyPicture),
            whenAnswered(handle, done, [done, typed, withPicture](GongDanPages& me, Page& pg, const ordered_json& r) {
                if (replyCode(r) != 0)
                    return done(CommandReply{true, {{"toast", toastOf(replyMsg(r))}, {"state", me.state(pg)}}, {}});
                // The sent message is added locally instead of loading the order again. It keeps
                // the typed line breaks, not the "<BR>" form that went to the service.
                pg.order.list.push_back({"user", utcTimeStamp(me.now()), typed, withPicture ? 1 : 0});
                me.pictures.drop(pg.replyPicture);
                done(CommandReply{true,
                                  {{"toast", toastOf(replyMsg(r))},
                                   {"replyCleared", true},
                                   {"scrollToEnd", pg.order.list.size() > 1},
                                   {"state", me.state(pg)}},
                                  {}});
            }));
    }

    void closeOrder(int handle, Commands::Done done) {
        Page& p = pages.at(handle);
        // Tested here because the service needs the id to know which order to close.
        if (p.order.id.empty())
            return done(CommandReply{true, {{"toast", toastOf("工单ID无效，无法关闭")}, {"state", state(p)}}, {}});
        closeGongDan(
            ctx.gateway, toast(), p.order.id,
            whenAnswered(handle, done, [done](GongDanPages& me, Page& pg, const ordered_json& r) {
                if (replyCode(r) != 0)
                    return done(CommandReply{true, {{"toast", toastOf(replyMsg(r))}, {"state", me.state(pg)}}, {}});
                const ordered_json& data = replyData(r);
                // Closing has two steps: the order stays on the page while the page is told
                // `closed`, and the new types wait here until gongdan.closed runs afterClose.
                pg.typesAfterClose = splitGongDanTypes(data.is_object() && data.contains("gd_types") ? data["gd_types"]
                                                                                                     : ordered_json());
                done(CommandReply{
                    true, {{"toast", toastOf(replyMsg(r))}, {"closed", true}, {"state", me.state(pg)}}, {}});
            }));
    }

    // What a closed order leaves: the new-order tab with the types the service sent.
    json afterClose(Page& p) {
        p.order = GongDanOrder{};
        p.types = std::move(p.typesAfterClose);
        // A moved-from vector has unspecified content, so it is emptied explicitly.
        p.typesAfterClose.clear();
        p.tab = "new";
        p.notice.clear();
        return {{"form", {{"type", p.types.empty() ? std::string() : p.types.front()}}}, {"state", state(p)}};
    }
};

}  // namespace

// The returned pointer is the only lasting owner of the state, while the handlers capture it raw.
// The caller must hold it for as long as a command can run; releasing it also makes pending
// completions reject.
std::shared_ptr<void> registerGongDanCommands(Commands& commands, const ServicePagesContext& ctx) {
    auto pages = std::make_shared<GongDanPages>(ctx);
    GongDanPages* g = pages.get();

    commands.add({
        {"gongdan.open",
         [g](const json&) {
             int handle = g->nextHandle++;
             // Indexing creates the page with its defaults; nothing is fetched until gongdan.load.
             Page& p = g->pages[handle];
             return json{{"page", handle}, {"state", g->state(p)}};
         }},
        {"gongdan.close",
         [g](const json& a) {
             // Closing an unknown or already closed handle does nothing and still succeeds.
             auto it = g->pages.find(a.value("page", 0));
             if (it != g->pages.end()) {
                 g->dropPictures(it->second);
                 g->pages.erase(it);
             }
             return json::object();
         }},
        {"gongdan.load",
         [g](const json& a, Commands::Done done) {
             // Called for its check alone: an unknown handle throws CommandError here, before load
             // looks the page up with at(). Submit, reply and closeOrder do the same.
             g->page(a);
             g->load(a.value("page", 0), json::object(), std::move(done));
         }},
        {"gongdan.tab",
         [g](const json& a) {
             Page& p = g->page(a);
             g->selectTab(p, text(a, "tab"));
             return json{{"state", g->state(p)}};
         }},
        {"gongdan.attach", [g](const json& a) { return g->attach(g->page(a), a); }},
        {"gongdan.detach",
         [g](const json& a) {
             Page& p = g->page(a);
             g->pictures.drop(g->currentPicture(p));
             return json{{"state", g->state(p)}};
         }},
        {"gongdan.submit",
         [g](const json& a, Commands::Done done) {
             g->page(a);
             g->submit(a.value("page", 0), a, std::move(done));
         }},
        {"gongdan.reply",
         [g](const json& a, Commands::Done done) {
             g->page(a);
             g->reply(a.value("page", 0), a, std::move(done));
         }},
        {"gongdan.closeOrder",
         [g](const json& a, Commands::Done done) {
             g->page(a);
             g->closeOrder(a.value("page", 0), std::move(done));
         }},
        {"gongdan.closed", [g](const json& a) { return g->afterClose(g->page(a)); }},
        // The new-order form kept across a login; the picture is not kept.
        {"gongdan.saveRedirect",
         [g](const json& a) {
             ordered_json r;
             r["toolId"] = kPageId;
             r["GDTitle"] = text(a, "title");
             r["GDType"] = text(a, "type");
             r["GDcenter"] = text(a, "content");
             r["GDAttachment"] = nullptr;
             r["GDAttachmentStr"] = "";
             // The record saved next replaces any form carried earlier, so an older text cannot
             // come back in its place.
             g->carriedForm.reset();
             cacheSave(g->ctx.cache, kRedirect, r);
             return json::object();
         }},
    });
    return pages;
}

}  // namespace aq

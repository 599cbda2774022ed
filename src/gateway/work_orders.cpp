#include "gateway/work_orders.h"

#include "gateway/acts.h"
#include "gateway/clock.h"
#include "gateway/policy.h"
#include "gateway/terminal_text.h"
#include "gateway/validate.h"

namespace aq::gw {
namespace {

using nlohmann::ordered_json;

const char* const kNoOrder = "工单不存在或已关闭";

std::optional<int64_t> openOrder(Db& db, int64_t uid) {
    auto st = db.prepare("SELECT id FROM work_orders WHERE user_id=? AND closed_at IS NULL");
    st.bind(uid);
    if (st.step()) return st.i64(0);
    return std::nullopt;
}

// The user's open order named by gid; another user's order is as unknown as none.
std::optional<int64_t> ownOpenOrder(Call& c) {
    auto gid = parseCount(trim(c.req.field("gid")));
    auto open = openOrder(c.db, *c.uid);
    if (!gid || !open || *gid != *open) return std::nullopt;
    return open;
}

std::optional<std::string> contentProblem(const std::string& content) {
    if (content.empty()) return "工单内容不能为空";
    if (utf8Length(content) > policy::kMaxContent) return "工单内容过长";
    return std::nullopt;
}

// Refusal text for an attached file, or nothing when it is absent or acceptable.
std::optional<std::string> fileProblem(const std::optional<Upload>& f) {
    if (!f) return std::nullopt;
    if (f->content.empty()) return "附件为空，请重新选择图片";
    if (f->content.size() > policy::kMaxPicture) return "附件不能超过5MB";
    if (!pictureType(f->content)) return "附件只能是PNG、JPEG、GIF或WebP图片";
    return std::nullopt;
}

void addMessage(Db& db, int64_t gid, const char* sender, const std::string& content, const std::string* picture,
                int64_t now) {
    auto ins = db.prepare(
        "INSERT INTO work_messages(order_id, sender, content, created_at) VALUES(?,?,?,?) "
        "RETURNING id");
    ins.bind(gid, sender, content, now);
    if (!ins.step()) throw DbError("message not stored");
    const int64_t mid = ins.i64(0);
    if (picture)
        db.prepare("INSERT INTO attachments(message_id, mime, data) VALUES(?,?,?)")
            .bind(mid, *pictureType(*picture), std::vector<unsigned char>(picture->begin(), picture->end()))
            .run();
}

// What the user has sent in the last day: orders, messages and attachment bytes.
struct DayUse {
    int64_t orders = 0;
    int64_t messages = 0;
    int64_t bytes = 0;
};

DayUse dayUse(Db& db, int64_t uid, int64_t now) {
    DayUse u;
    const int64_t since = now - 24 * 3600;
    auto st = db.prepare("SELECT count(*) FROM work_orders WHERE user_id=? AND created_at>?");
    st.bind(uid, since);
    if (st.step()) u.orders = st.i64(0);
    auto m = db.prepare(
        "SELECT count(*), coalesce(sum(length(a.data)),0) FROM work_messages m "
        "JOIN work_orders o ON o.id=m.order_id LEFT JOIN attachments a ON a.message_id=m.id "
        "WHERE o.user_id=? AND m.sender='user' AND m.created_at>?");
    m.bind(uid, since);
    if (m.step()) {
        u.messages = m.i64(0);
        u.bytes = m.i64(1);
    }
    return u;
}

// The "too busy" refusal when this message would pass a daily limit.
std::optional<std::string> overDailyLimit(Call& c, bool newOrder) {
    DayUse u = dayUse(c.db, *c.uid, c.now());
    const int64_t adding = c.req.file ? static_cast<int64_t>(c.req.file->content.size()) : 0;
    if ((newOrder && u.orders >= policy::kWorkOrdersPerUserDay) ||
        (!newOrder && u.messages >= policy::kRepliesPerUserDay) ||
        (adding > 0 && u.bytes + adding > policy::kAttachmentBytesPerUserDay))
        return kTooBusy;
    return std::nullopt;
}

ordered_json typesData() {
    ordered_json d;
    d["gd_types"] = kWorkOrderTypes;
    return d;
}

}  // namespace

std::optional<std::string> pictureType(std::string_view b) {
    auto starts = [&](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
    if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts("\xFF\xD8\xFF")) return "image/jpeg";
    if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
    if (b.size() >= 12 && starts("RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
    return std::nullopt;
}

int haveGDReply(Db& db, int64_t uid) {
    auto st = db.prepare(
        "SELECT 1 FROM work_orders o JOIN work_messages m ON m.order_id=o.id "
        "WHERE o.user_id=? AND o.closed_at IS NULL AND m.sender='admin' AND m.id>o.seen_message "
        "LIMIT 1");
    st.bind(uid);
    return st.step() ? 1 : 0;
}

Reply actGetGongDanData(Call& c) {
    Db& db = c.db;
    ordered_json data = typesData();
    data["gd_info"] = ordered_json::array();
    data["gd_list"] = ordered_json::array();
    auto st = db.prepare("SELECT id, title, type, created_at FROM work_orders WHERE user_id=? AND closed_at IS NULL");
    st.bind(*c.uid);
    if (!st.step()) return ok("获取成功", std::move(data));
    const int64_t gid = st.i64(0);

    auto msgs = db.prepare(
        "SELECT m.id, m.sender, m.created_at, m.content, "
        "CASE WHEN EXISTS(SELECT 1 FROM attachments a WHERE a.message_id=m.id) THEN 1 ELSE 0 END "
        "FROM work_messages m WHERE m.order_id=? ORDER BY m.id");
    msgs.bind(gid);
    int64_t lastId = 0;
    std::string lastSender = "user";
    while (msgs.step()) {
        lastId = msgs.i64(0);
        lastSender = msgs.text(1);
        data["gd_list"].push_back({lastSender, utcText(msgs.i64(2)), msgs.text(3), msgs.i64(4)});
    }
    const int state = lastSender == "admin" ? 2 : 1;
    data["gd_info"] = {std::to_string(gid), st.text(1), state, utcText(st.i64(3)), st.text(2)};
    db.prepare("UPDATE work_orders SET seen_message=? WHERE id=?").bind(lastId, gid).run();
    return ok("获取成功", std::move(data));
}

Reply actPostNewGongDan(Call& c) {
    Db& db = c.db;
    const std::string title = trim(c.req.field("Titel"));
    const std::string type = trim(c.req.field("type"));
    const std::string content = trim(c.req.field("center"));
    if (title.empty()) return refuse("工单标题不能为空");
    if (utf8Length(title) > policy::kMaxTitle) return refuse("工单标题不能超过100个字");
    if (type.empty()) return refuse("工单类型不能为空");
    bool known = false;
    std::string_view types = kWorkOrderTypes;
    for (size_t b = 0; b <= types.size();) {
        size_t e = types.find('|', b);
        if (e == std::string_view::npos) e = types.size();
        known = known || types.substr(b, e - b) == type;
        b = e + 1;
    }
    if (!known) return refuse("工单类型不正确");
    if (auto p = contentProblem(content)) return refuse(*p);
    if (auto p = fileProblem(c.req.file)) return refuse(*p);
    if (openOrder(db, *c.uid)) return refuse("您有未关闭的工单，请关闭后再发起新工单");
    if (auto p = overDailyLimit(c, true)) return refuse(*p);

    const int64_t now = c.now();
    auto ins = db.prepare("INSERT INTO work_orders(user_id, title, type, created_at) VALUES(?,?,?,?) RETURNING id");
    ins.bind(*c.uid, title, type, now);
    if (!ins.step()) throw DbError("work order not stored");
    addMessage(db, ins.i64(0), "user", content, c.req.file ? &c.req.file->content : nullptr, now);
    return ok("工单已提交，客服会尽快回复您");
}

Reply actPostReplyGongDan(Call& c) {
    const std::string content = trim(c.req.field("center"));
    auto gid = ownOpenOrder(c);
    if (!gid) return refuse(kNoOrder);
    if (content.empty()) return refuse("反馈内容不能为空");
    if (utf8Length(content) > policy::kMaxContent) return refuse("反馈内容过长");
    if (auto p = fileProblem(c.req.file)) return refuse(*p);
    if (auto p = overDailyLimit(c, false)) return refuse(*p);
    addMessage(c.db, *gid, "user", content, c.req.file ? &c.req.file->content : nullptr, c.now());
    return ok("回复成功");
}

Reply actCloseGongDan(Call& c) {
    auto gid = ownOpenOrder(c);
    if (!gid) return refuse(kNoOrder);
    c.db.prepare("UPDATE work_orders SET closed_at=? WHERE id=?").bind(c.now(), *gid).run();
    return ok("工单已关闭", typesData());
}

void staffList(Db& db, std::ostream& out) {
    auto st = db.prepare(
        "SELECT o.id, u.phone, o.type, o.title, o.created_at, "
        "(SELECT sender FROM work_messages WHERE order_id=o.id ORDER BY id DESC LIMIT 1) "
        "FROM work_orders o JOIN users u ON u.id=o.user_id WHERE o.closed_at IS NULL ORDER BY o.id");
    int n = 0;
    while (st.step()) {
        ++n;
        out << st.i64(0) << '\t' << escapeControls(st.text(1)) << '\t' << utcText(st.i64(4)) << '\t'
            << escapeControls(st.text(2)) << '\t' << escapeControls(st.text(3)) << '\t'
            << (st.text(5) == "admin" ? "answered" : "waiting") << '\n';
    }
    if (n == 0) out << "no open work orders\n";
}

bool staffShow(Db& db, int64_t gid, std::ostream& out) {
    auto st = db.prepare(
        "SELECT o.title, o.type, u.phone, o.closed_at FROM work_orders o JOIN users u "
        "ON u.id=o.user_id WHERE o.id=?");
    st.bind(gid);
    if (!st.step()) {
        out << "no work order " << gid << '\n';
        return false;
    }
    out << '#' << gid << ' ' << escapeControls(st.text(0)) << " [" << escapeControls(st.text(1)) << "] "
        << escapeControls(st.text(2)) << (st.isNull(3) ? "" : " (closed)") << '\n';
    auto msgs = db.prepare(
        "SELECT m.sender, m.created_at, m.content, a.mime, length(a.data) FROM work_messages m "
        "LEFT JOIN attachments a ON a.message_id=m.id WHERE m.order_id=? ORDER BY m.id");
    msgs.bind(gid);
    while (msgs.step()) {
        out << "--- " << msgs.text(0) << ' ' << utcText(msgs.i64(1));
        if (!msgs.isNull(3)) out << " [" << msgs.text(3) << ", " << msgs.i64(4) << " bytes]";
        out << '\n' << escapeControls(msgs.text(2)) << '\n';
    }
    return true;
}

bool staffReply(Db& db, int64_t gid, const std::string& text, const std::string* picture, int64_t now,
                std::ostream& out) {
    std::string content;
    for (char ch : text) {
        if (ch == '\r') continue;
        if (ch == '\n') content += "<BR>";
        else content += ch;
    }
    content = trim(content);
    if (content.empty() || !isValidUtf8(content)) {
        out << "the reply must be non-empty UTF-8 text\n";
        return false;
    }
    if (picture && !pictureType(*picture)) {
        out << "the attachment is not a PNG, JPEG, GIF or WebP picture\n";
        return false;
    }
    Transaction tx(db);
    bool open = false;
    {
        auto st = db.prepare("SELECT 1 FROM work_orders WHERE id=? AND closed_at IS NULL");
        st.bind(gid);
        open = st.step();
    }
    if (!open) {
        out << "no open work order " << gid << '\n';
        return false;
    }
    addMessage(db, gid, "admin", content, picture, now);
    tx.commit();
    out << "replied to work order " << gid << '\n';
    return true;
}

}  // namespace aq::gw

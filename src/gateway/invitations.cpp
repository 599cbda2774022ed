#include "gateway/acts.h"
#include "gateway/clock.h"

namespace aq::gw {

Reply actGetInviteData(Call& c) {
    Db& db = c.db;
    auto st = db.prepare("SELECT invite_code FROM users WHERE id=?");
    st.bind(*c.uid);
    if (!st.step()) throw DbError("account vanished");
    const std::string code = st.text(0);

    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    auto list = db.prepare("SELECT nick, created_at FROM users WHERE invited_by=? ORDER BY id DESC");
    list.bind(*c.uid);
    while (list.step()) rows.push_back({list.text(0), utcText(list.i64(1)), 1});

    nlohmann::ordered_json data;
    data["YQCode"] = code;
    data["YQURL"] = c.svc.baseUrl() + "/download.html?yq=" + code;
    data["YQTip"] = "好友通过您的链接下载Aqualith，注册时填写您的邀请码即计入邀请记录";
    data["YQSuccessNum"] = rows.size();
    data["YQData"] = std::move(rows);
    return ok("获取成功", std::move(data));
}

}  // namespace aq::gw

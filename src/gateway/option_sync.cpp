#include "gateway/acts.h"
#include "gateway/policy.h"
#include "gateway/validate.h"

namespace aq::gw {

// The newer side wins; on a tie the stored copy stays.
Reply actSyncOption(Call& c) {
    Db& db = c.db;
    std::string mtText = trim(c.req.field("modifyTime"));
    auto mt = mtText.empty() ? std::optional<int64_t>(0) : parseCount(mtText);
    if (!mt) return refuse("配置修改时间不正确");
    const std::string text = c.req.field("options");
    if (text.size() > policy::kMaxOptions) return refuse("配置数据格式不正确");
    auto options = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!options.is_object()) return refuse("配置数据格式不正确");
    for (const auto& [k, v] : options.items())
        if (!v.is_primitive() || v.is_null()) return refuse("配置数据格式不正确");

    auto st = db.prepare("SELECT modify_time, options FROM user_options WHERE user_id=?");
    st.bind(*c.uid);
    nlohmann::ordered_json data;
    if (st.step() && st.i64(0) >= *mt) {
        data["modifyTime"] = st.i64(0);
        data["options"] = nlohmann::ordered_json::parse(st.text(1));
    } else {
        db.prepare(
              "INSERT INTO user_options(user_id, modify_time, options) VALUES(?,?,?) "
              "ON CONFLICT(user_id) DO UPDATE SET modify_time=excluded.modify_time, "
              "options=excluded.options")
            .bind(*c.uid, *mt, options.dump())
            .run();
        data["modifyTime"] = *mt;
        data["options"] = std::move(options);
    }
    return ok("同步配置成功", std::move(data));
}

}  // namespace aq::gw

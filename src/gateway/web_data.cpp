#include "gateway/web_data.h"

#include "gateway/acts.h"
#include "gateway/policy.h"

namespace aq::gw {

std::map<std::string, std::string> serialiseReferenceData(const nlohmann::json& items) {
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : items.items()) out[key] = value.dump();
    return out;
}

static bool isName(const nlohmann::json& v) {
    if (!v.is_string()) return false;
    const auto& s = v.get_ref<const std::string&>();
    if (s.empty() || s.size() > 32) return false;
    for (char ch : s)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' ||
              ch == '-'))
            return false;
    return true;
}

Reply actGetWebData(Call& c) { return webDataReply(c.svc, c.req); }

Reply webDataReply(const Service& svc, const ActRequest& req) {
    const char* const kBad = "请求参数不正确";
    nlohmann::json items = nlohmann::json::parse(req.field("paramstr"), nullptr, false);
    if (!items.is_array() || items.empty() || items.size() > policy::kMaxWebItems) return refuse(kBad);
    Reply r = ok("获取成功");
    for (const auto& item : items) {
        if (!item.is_object() || !isName(item.value("type", nlohmann::json())) ||
            !isName(item.value("param", nlohmann::json())))
            return refuse(kBad);
        std::string key = item["type"].get<std::string>() + "_" + item["param"].get<std::string>();
        auto it = svc.refData.find(key);
        if (it == svc.refData.end()) return refuse("没有找到请求的数据：" + key);
        bool seen = false;
        for (const auto& [k, _] : r.rawData) seen = seen || k == key;
        if (!seen) r.rawData.emplace_back(key, &it->second);
    }
    return r;
}

}  // namespace aq::gw

#pragma once
// A tool session driven as the page would: reference data from a small
// fixture (or the project's data folder), a real in-memory local store.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calc/options.h"
#include "store/cache.h"
#include "store/local_store.h"
#include "tools/registry.h"
#include "tools/tool.h"

namespace aq::test {

using J = nlohmann::ordered_json;

inline std::string percentEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
        else out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string projectTemplate(int id) {
    char name[16];
    std::snprintf(name, sizeof name, "%05d.txt", id);
    return readFile(std::filesystem::path(AQ_TEST_DATA_DIR) / "calcbook" / name);
}

// Rows: id, name, -, symbol, -, diameters, inner diameters, -, -, C, -, -, n.
inline nlohmann::json pipeTable() {
    return nlohmann::json::parse(R"J([
      [1, "镀锌钢管", "", "DN", "", "15|20|25|32|40|50|65|80|100", "15.8|21.3|27|35.8|41|53|68|80.5|106", "", "", 100, "", "", 0.012],
      [2, "不锈钢管", "", "DN", "", "15|20|25|32|40|50|65|80|100|125|150", "16|20|26|32|39|51|67|80|100|125|150", "", "", "140", "", "", "0.011"],
      [77, "PVC-U排水管", "", "De", "", "50|75|110|160", "46|70.6|103.6|152", "", "", 150, "", "", 0.009],
      [80, "柔性铸铁排水管", "", "DN", "", "50|75|100|150", "50|75|100|150", "", "", 100, "", "", 0.013],
      [200, "不在任何一类", "", "DN", "", "50", "50", "", "", 100, "", "", 0.013]
    ])J");
}

inline nlohmann::json fixtureData() {
    nlohmann::json d;
    d["datebase_pipe"] = pipeTable();
    d["datebase_ResidentialWaterStandard"] = nlohmann::json::parse(R"J([
      [1, "普通住宅(热水器)", "", "130~300", "", "2.8~2.3"],
      [2, "普通住宅(集中热水或家用热水机组)", "", "180~320", "", "2.5~2.0"],
      [3, "别墅(家用热水机组)", "", "200~350", "", "2.3~1.8"]])J");
    d["datebase_UseWaterFlowDL"] = nlohmann::json::parse(R"J([
      [1, "洗涤盆", "0.7~1.0", "0.5~0.7"],
      [2, "洗脸盆", "0.75", "0.5"],
      [3, "坐便器", "0.5", "0.5"]])J");
    d["datebase_U0_ac"] = nlohmann::json::parse(R"J([
      [1, 1.0, 0.00323], [2, 1.5, 0.00697], [3, 2.0, 0.01097], [4, 2.5, 0.01512],
      [5, 3.0, 0.01939], [6, 3.5, 0.02374], [7, 4.0, 0.02816]])J");
    for (int id : {1001, 1004, 3001}) {
        char key[24];
        std::snprintf(key, sizeof key, "calcbook_%05d", id);
        d[key] = percentEncode(projectTemplate(id));
    }
    return d;
}

struct Harness {
    LocalStore store{":memory:"};
    Cache cache{store, {}, {}};
    nlohmann::json data = fixtureData();
    std::vector<nlohmann::json> toasts;
    std::unique_ptr<ToolSession> s;
    int requests = 0;

    Harness() { setCalcOptions(Options{}); }
    ~Harness() { setCalcOptions(Options{}); }

    ToolSession& open(int id) {
        s = std::make_unique<ToolSession>(
            *findTool(id), cache,
            [this](const std::vector<RefItem>& items, RefCallback done) {
                ++requests;
                nlohmann::json answer = nlohmann::json::object();
                for (const auto& i : items)
                    if (data.contains(i.type + "_" + i.param))
                        answer[i.type + "_" + i.param] = data[i.type + "_" + i.param];
                done(answer);
            },
            [this](const std::string& name, const nlohmann::json& payload) {
                if (name == "toast") toasts.push_back(payload);
            });
        s->open();
        return *s;
    }

    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& t : toasts) out.push_back(t["title"].get<std::string>());
        return out;
    }
    std::string lastToast() const { return toasts.empty() ? "" : toasts.back()["title"].get<std::string>(); }

    void option(void (*change)(Options&)) {
        Options o = calcOptions();
        change(o);
        setCalcOptions(o);
        s->optionsChanged();
    }
};

// The first result cell of a view bound to `key`, or null.
// The first n characters of a text member: long quotients compared to the digits that matter.
inline std::string prefix(const J& v, size_t n) { return v.get<std::string>().substr(0, n); }

// How many times a text holds `needle` (a book line that must appear once, or not at all).
inline size_t occurrences(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

inline J findCell(const J& rows, const std::string& key) {
    for (const auto& r : rows)
        for (const auto& c : r["cells"])
            if (c.contains("key") && c["key"] == key) return c;
    return nullptr;
}

}  // namespace aq::test

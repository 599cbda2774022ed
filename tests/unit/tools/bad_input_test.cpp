// Bad input, everywhere: every number field of every tool, typed badly and
// run through the command line's path. Each gives a clear message or a finite
// result; nothing shows, books or saves a non-number, and blanks around or
// inside a number read as the number.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "cli/headless.h"
#include "harness.h"
#include "store/cache.h"
#include "store/local_store.h"
#include "tools/finite_results.h"

namespace aq::test {
namespace {

struct BadValue {
    const char* typed;
    const char* sameAs;  // reads as this number, or nullptr
};

const BadValue kBadValues[] = {
    {"", nullptr},      {"abc", nullptr},    {"-1", nullptr},          {"0", nullptr},
    {"1e999", nullptr}, {"-1e999", nullptr}, {"1e-99999999", nullptr}, {"12345678901234567890123456", nullptr},
    {"3,2", nullptr},   {"1 2", "12"},       {" 12 ", "12"},           {"\u300012\u3000", "12"},
    {"1\u30002", "12"}, {"１２", "12"},
};

// A number field as the page meets it: bound to a key, or typed into an action,
// and shown under a label (its row's, or its column's).
struct NumberField {
    std::string key, action, label;
    std::string typing(const std::string& value) const {
        return key.empty() ? action + value : "set " + key + "=" + value;
    }
    std::string name() const { return key.empty() ? action : key; }
};

void inputsOf(const J& rows, std::vector<NumberField>& out, const J& columns = J()) {
    if (!rows.is_array()) return;
    for (const auto& row : rows) {
        std::string shownAs;
        const J cells = row.value("cells", J::array());
        for (size_t j = 0; j < cells.size(); ++j) {
            const J& cell = cells[j];
            const std::string kind = cell.value("kind", "");
            if (kind == "label" || kind == "check") shownAs = cell.value("text", "");
            if (cell.contains("label")) shownAs = cell["label"];
            if (columns.is_array() && j < columns.size()) shownAs = columns[j];
            if (kind != "input" || cell.value("disabled", false)) continue;
            // A cell with an action is typed into it, as the page does; else it is bound to its key.
            // The lines of a fixture list hold the same fields: the first line stands for all.
            if (cell.contains("action")) {
                const std::string action = cell["action"];
                const auto line = action.find(' ');
                const bool laterLine = line != std::string::npos && action.compare(line, 3, " 0 ") != 0 &&
                                       action.find('=') != std::string::npos;
                if (!laterLine) out.push_back({"", action, shownAs});
            } else if (cell.contains("key")) out.push_back({cell["key"].get<std::string>(), "", shownAs});
        }
    }
}

std::vector<NumberField> fieldsOfView(const J& view) {
    std::vector<NumberField> out;
    for (const char* part : {"params", "paramsAfter", "results"}) inputsOf(view.value(part, J()), out);
    for (const auto& table : view.value("tables", J::array()))
        inputsOf(table.value("rows", J()), out, table.value("columns", J()));
    if (view.contains("panel")) {
        inputsOf(view["panel"].value("rows", J()), out, view["panel"].value("columns", J()));
        for (const auto& field : view["panel"].value("fields", J::array())) {
            J line;
            line["cells"] = J::array({field});
            inputsOf(J::array({line}), out);
        }
    }
    return out;
}

bool offers(const J& view, const std::string& action) {
    return view.dump().find("\"action\":\"" + action + "\"") != std::string::npos;
}

bool listed(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// What the user sees fail must say what to mend, in the program's words.
bool clearMessage(const std::string& t) {
    for (const char* internal : {"无效的变量", "无效的数字", "无法识别", "未知错误", "Infinity", "NaN"})
        if (t.find(internal) != std::string::npos) return false;
    return std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// State keys carry their unit and list markers ("_h", "_c", "kh", "_tmp"): a
// message holding one shows a key, not what the user reads on screen.
bool showsKey(const std::string& t) {
    for (const char* fragment : {"_", "kh", "tmp", "S_", "I_", "B_"})
        if (t.find(fragment) != std::string::npos) return true;
    return false;
}

// The name a field check puts before its verdict, or "" for another message.
std::string checkedName(const std::string& t) {
    for (const std::string verdict : {"不能为空", "必须是有效数字", "必须大于0", "必须不小于0", "数值超出范围"})
        if (t.size() > verdict.size() && t.compare(t.size() - verdict.size(), verdict.size(), verdict) == 0) {
            std::string name = t.substr(0, t.size() - verdict.size());
            if (const std::string failed = "出错："; name.rfind(failed, 0) == 0) name.erase(0, failed.size());
            // A fixture line's fields go by the line's quoted name and the column.
            if (name.rfind('"', 0) == 0) name.erase(0, name.find('"', 1) + 1);
            return name;
        }
    return {};
}

// The label as the user reads it names the field: the label itself, without
// its colon, its unit or its parenthesised range ("管长m：" is 管长, "流量L/s" 流量,
// "冷水温度℃：" 冷水温度, "充满度(0~1)：" 充满度).
bool namedAsShown(const std::string& name, std::string label) {
    for (const std::string colon : {"：", ":"})
        if (label.size() >= colon.size() && label.compare(label.size() - colon.size(), colon.size(), colon) == 0)
            label.erase(label.size() - colon.size());
    if (name.empty() || label.compare(0, name.size(), name) != 0) return false;
    const std::string rest = label.substr(name.size());
    if (rest.empty() || rest == "℃") return true;
    if (rest.rfind("(", 0) == 0 || rest.rfind("（", 0) == 0) return true;
    return std::all_of(rest.begin(), rest.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '/'; });
}

bool holdsNonNumber(const J& v) { return firstNonNumber(J{{"v", v}}).has_value(); }

class BadInput : public ::testing::TestWithParam<int> {
protected:
    std::filesystem::path store =
        std::filesystem::temp_directory_path() / ("aq_bad_input_" + std::to_string(::getpid()) + ".db");
    ~BadInput() override { std::filesystem::remove(store); }

    J run(const std::vector<std::string>& actions) {
        std::filesystem::remove(store);
        HeadlessRequest r;
        r.id = GetParam();
        r.dataDir = AQ_TEST_DATA_DIR;
        r.storePath = store;
        r.actions = actions;
        return runHeadless(r);
    }

    J saved() {
        LocalStore s(store);
        Cache cache{s, {}, {}};
        return cacheLoad(cache, saveKey(GetParam()));
    }
};

TEST_P(BadInput, EveryNumberFieldGivesAMessageOrAFiniteResult) {
    const int id = GetParam();
    const ToolDef& def = *findTool(id);
    const J opened = run({});
    const bool rows = offers(opened["view"], "add");
    const bool panel = offers(opened["view"], "panel");

    std::vector<NumberField> fields = fieldsOfView(opened["view"]);
    if (panel) {
        std::vector<NumberField> inPanel = fieldsOfView(run({"panel"})["view"]);
        fields.insert(fields.end(), inPanel.begin(), inPanel.end());
    }
    std::vector<std::string> declared = def.textFields;
    declared.insert(declared.end(), def.numericFields.begin(), def.numericFields.end());
    for (const auto& key : declared)
        if (std::none_of(fields.begin(), fields.end(), [&](const NumberField& f) { return f.key == key; }))
            fields.push_back({key, "", ""});  // not on screen now: no label to be named by
    ASSERT_FALSE(fields.empty());

    for (const auto& field : fields) {
        const bool inPanel = !field.action.empty() && field.action.rfind("panel", 0) == 0;
        const bool entry = listed(def.entryFields, field.key) || inPanel;
        // The first line of a fixture list counted twice, so the field under test is used.
        const std::string seed = inPanel ? "panel-set 0 FNum=" : "fitting-set 0 FNum=";
        const bool seeded = inPanel || offers(opened["view"], "fitting-set 0 FNum=");
        auto steps = [&](const std::string& value) {
            std::vector<std::string> a;
            if (inPanel) a.push_back("panel");
            if (seeded) a.push_back(seed + "2");
            if (rows && !entry) a.push_back("add");
            a.push_back(field.typing(value));
            if (inPanel) a.push_back("panel-confirm");
            if (rows && entry) a.push_back("add");
            a.push_back("calc");
            a.push_back("book");
            return a;
        };
        const J twelve = run(steps("12"));
        for (const auto& v : kBadValues) {
            SCOPED_TRACE(std::to_string(id) + " " + field.name() + " = \"" + v.typed + "\"");
            J out;
            ASSERT_NO_THROW(out = run(steps(v.typed)));
            for (const auto& t : out["toasts"]) {
                const std::string title = t["title"];
                EXPECT_TRUE(clearMessage(title)) << title;
                EXPECT_FALSE(showsKey(title)) << title;
                const std::string name = checkedName(title);
                if (!name.empty() && !field.label.empty()) {
                    EXPECT_TRUE(namedAsShown(name, field.label)) << title << " for " << field.label;
                }
            }
            if (out["computed"].get<bool>()) {
                EXPECT_FALSE(holdsNonNumber(out["result"])) << out["result"].dump();
                EXPECT_FALSE(holdsNonNumber(out["book"])) << out["book"];
            } else {
                EXPECT_FALSE(out["toasts"].empty()) << "no message and no result";
            }
            EXPECT_FALSE(holdsNonNumber(out["view"])) << out["view"].dump();
            EXPECT_FALSE(holdsNonNumber(saved()));
            if (v.sameAs) {
                EXPECT_EQ(out["result"], twelve["result"]);
                EXPECT_EQ(out["computed"], twelve["computed"]);
            }
        }
    }
}

std::vector<int> everyTool() {
    std::vector<int> ids;
    for (const ToolDef* t : allTools()) ids.push_back(t->id);
    return ids;
}

INSTANTIATE_TEST_SUITE_P(EveryTool, BadInput, ::testing::ValuesIn(everyTool()),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param); });

}  // namespace
}  // namespace aq::test

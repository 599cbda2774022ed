// The program's core on a fresh store while the service is down: every tool
// opens on the built-in tables and templates and calculates its worked
// example; once the service answers, its copy is what the cache keeps.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_loop.h"
#include "app/commands.h"
#include "gateway_process.h"
#include "host/app_core.h"

namespace aq::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kOffline = "离线：使用内置数据";

// A loopback port with nothing listening on it (free when asked).
int unusedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("no free loopback port");
    ::close(fd);
    return ntohs(a.sin_port);
}

// What the page shows for a key: an input's value, a result's text.
std::string shown(const json& node, const std::string& key) {
    if (node.is_object()) {
        if (node.value("key", "") == key) {
            if (node.contains("text")) return node["text"].get<std::string>();
            if (node.contains("value"))
                return node["value"].is_string() ? node["value"].get<std::string>() : node["value"].dump();
        }
        for (const auto& [k, v] : node.items()) {
            std::string s = shown(v, key);
            if (!s.empty()) return s;
        }
    } else if (node.is_array()) {
        for (const auto& v : node) {
            std::string s = shown(v, key);
            if (!s.empty()) return s;
        }
    }
    return {};
}

// The rows of the view's first table, each as its cells' texts joined by " | ".
std::vector<std::string> tableRows(const json& view) {
    std::vector<std::string> rows;
    if (!view.contains("tables") || view["tables"].empty()) return rows;
    for (const auto& r : view["tables"][0]["rows"]) {
        std::string line;
        for (const auto& c : r["cells"]) {
            if (!line.empty()) line += " | ";
            line += c.value("mark", "") + c.value("text", "");
        }
        rows.push_back(line);
    }
    return rows;
}

struct Step {
    enum Kind { Set, Action, Calc } kind;
    std::string a, b;  // Set: key, value; Action: name, arguments separated by blanks
};
Step set(std::string k, std::string v) { return {Step::Set, std::move(k), std::move(v)}; }
Step act(std::string name, std::string args = {}) { return {Step::Action, std::move(name), std::move(args)}; }
Step calc() { return {Step::Calc, {}, {}}; }

struct Example {
    int tool;
    std::vector<Step> steps;
    std::vector<std::pair<std::string, std::string>> expected;  // key, shown text
    std::string tableRow;                                       // a row the first table must hold
};

// The worked examples on the project's tables (the same the page tests type in).
const std::vector<Example>& examples() {
    static const std::vector<Example> all = {
        {1001,
         {set("I_管材id", "2"), set("I_管径id", "8"), set("S_海澄威廉系数", "140"), set("S_管道计算内径_mm", "100"),
          set("S_流量_tmp", "10"), set("S_管长_m", "100"), calc()},
         {{"S_平均流速_ms", "1.27"},
          {"S_流量_m3h", "36.00"},
          {"S_单位长度水头损失", "0.000166"},
          {"S_沿程水头损失", "0.017"},
          {"S_局部水头损失", "0.005"},
          {"S_全部水头损失", "0.022"}},
         {}},
        {1002,
         {set("I_管材id", "3"), set("B_按内径计算", "false"), set("S_流量_tmp", "10"), set("S_管长_m", "100"), calc()},
         {},
         "√DN100 | 0.022 | 1.27"},
        {1003,
         {set("I_管径id_tmp", "2"), set("S_管件数量_tmp", "3"), act("add"), set("I_管径id_tmp", "5"),
          set("S_管件数量_tmp", "2"), act("add"), calc()},
         {{"S_总折算管长_m", "4.20"}},
         {}},
        {1004,
         {set("S_用水定额_lpd", "200"), set("S_户均人数", "3.5"), set("S_户均当量", "1"), set("S_时变化系数kh", "2.5"),
          set("S_用水小时_h", "24"), set("S_相同户数", "1"), act("add"), calc()},
         {{"S_流量_ls", "0.20"}, {"S_最优管径", "DN20"}},
         {}},
        // q2 capped at 0.2 × 5.5 = 1.1 L/s, below the largest fixture's 1.2 L/s.
        {1005, {act("add"), calc()}, {{"S_设计秒流量_ls", "1.20"}}, {}},
        {1006,
         {act("fitting-set", "3 FNum=10"), act("fitting-set", "3 FPersent=50"), act("fitting-set", "5 FNum=2"), calc()},
         {{"S_设计秒流量_ls", "1.70"}, {"S_最优管径", "DN50"}, {"S_平均流速_ms", "0.78"}},
         {}},
        {1007,
         {set("S_最高日用水定额", "200"), set("S_用水小时_h", "24"), set("S_时变化系数kh", "2.5"), set("S_数量", "10"),
          act("add"), calc()},
         {{"S_最高日用水量_m3d", "2.20"}, {"S_最大时用水量_m3h", "0.23"}, {"S_平均时用水量_m3h", "0.092"}},
         {}},
        {1008, {set("I_工作压力单位id", "3"), set("S_工作压力", "50"), calc()}, {}, "0.98 MPa"},
        {1009,
         {calc()},
         {{"S_气压水罐总容积_m3", "11.98"}, {"S_气压设备最大时供水量_m3h", "34.22"}, {"S_气压水罐调节容积_m3", "1.71"}},
         {}},
        {2001,
         {act("add"), calc()},
         {{"S_设计小时耗热量_kjh", "42417.66"}, {"S_设计小时耗热量_wh", "11782.68"}, {"S_设计小时热水量_lh", "160.00"}},
         {}},
        {3001,
         {set("S_管道计算内径_mm", "100"), set("S_充满度", "0.5"), set("S_坡度_千分之", "10"),
          set("S_管渠粗糙系数", "0.009"), set("I_系统类型id", "201"), calc()},
         {{"S_流量_ls", "3.73"}, {"S_流量_m3h", "13.43"}, {"S_平均流速_ms", "0.95"}, {"S_水力半径_m", "0.025"}},
         {}},
        {3002,
         {set("I_建筑物用途id", "2"), set("S_管段当量", "100"), calc()},
         {{"S_设计秒流量_ls", "3.90"}, {"S_立管管径", "De110"}, {"S_立管排水能力_ls", "4.00"}},
         {}},
        {3003,
         {act("fitting-set", "0 FNum=10"), act("fitting-set", "0 FPersent=80"), act("fitting-set", "4 FNum=4"),
          act("fitting-set", "4 FPersent=30"), act("fitting-set", "2 FNum=6"), calc()},
         {{"S_设计秒流量_ls", "4.70"}, {"S_横管管径", "De110"}, {"S_横管排水能力_ls", "6.61"}, {"S_立管管径", "De160"}},
         {}},
    };
    return all;
}

class FirstStartOffline : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("aq-offline-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "home");
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old) savedXdg = old;
        ::setenv("XDG_DATA_HOME", (dir / "home").c_str(), 1);
        port = unusedPort();
        commands.setEventSink([this](const std::string& name, const json& payload) {
            if (name == "toast" && payload.contains("title")) toasts.push_back(payload["title"].get<std::string>());
        });
        core = makeAppCore(commands, loop, {"http://127.0.0.1:" + std::to_string(port), 0, 0});
    }
    void TearDown() override {
        core.reset();
        if (savedXdg) ::setenv("XDG_DATA_HOME", savedXdg->c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(dir);
    }

    // Opens a tool page and waits until its tables have arrived; the page handle.
    int open(int tool) {
        json opened = commands.invokeNow("tool.open", {{"toolId", tool}});
        int page = opened["page"].get<int>();
        bool ready = loop.runUntil(
            [&] {
                return commands.invokeNow("tool.view", {{"page", page}})["view"].value("ready", false);
            },
            std::chrono::seconds(10));
        EXPECT_TRUE(ready) << "tool " << tool << " never got its data";
        return page;
    }

    json run(int page, const Step& s) {
        switch (s.kind) {
            case Step::Set:
                return commands.invokeNow("tool.set", {{"page", page}, {"key", s.a}, {"value", s.b}});
            case Step::Action: {
                json args = json::array();
                std::istringstream in(s.b);
                for (std::string w; in >> w;) args.push_back(w);
                return commands.invokeNow("tool.action", {{"page", page}, {"name", s.a}, {"args", args}});
            }
            case Step::Calc:
                return commands.invokeNow("tool.calc", {{"page", page}});
        }
        return {};
    }

    std::string book(int page) { return commands.invokeNow("tool.book", {{"page", page}})["view"].value("book", ""); }

    int count(const std::string& title) const {
        return static_cast<int>(std::count(toasts.begin(), toasts.end(), title));
    }

    fs::path dir;
    std::optional<std::string> savedXdg;
    int port = 0;
    QueueLoop loop;
    Commands commands;
    std::vector<std::string> toasts;
    std::unique_ptr<AppCore, void (*)(AppCore*)> core{nullptr, [](AppCore*) {}};
};

TEST_F(FirstStartOffline, EveryToolCalculatesItsWorkedExampleOnTheBuiltInData) {
    for (const Example& e : examples()) {
        SCOPED_TRACE("tool " + std::to_string(e.tool));
        int page = open(e.tool);
        json view;
        for (const Step& s : e.steps) view = run(page, s)["view"];
        ASSERT_TRUE(view.value("computed", false));
        for (const auto& [key, text] : e.expected) EXPECT_EQ(shown(view, key), text) << key;
        if (!e.tableRow.empty()) {
            auto rows = tableRows(view);
            bool found = std::any_of(rows.begin(), rows.end(),
                                     [&](const std::string& r) { return r.find(e.tableRow) != std::string::npos; });
            EXPECT_TRUE(found) << "no row with " << e.tableRow << " in " << json(rows).dump();
        }
        std::string text = book(page);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find("<--"), std::string::npos);
        commands.invokeNow("tool.close", {{"page", page}});
    }
    // Said once for the whole run, and no failure of the service reached the user.
    EXPECT_EQ(count(kOffline), 1);
    for (const auto& t : toasts) {
        EXPECT_EQ(t.find("出错"), std::string::npos) << t;
        EXPECT_EQ(t.find("网络"), std::string::npos) << t;
        EXPECT_EQ(t.find("服务器"), std::string::npos) << t;
    }
}

TEST_F(FirstStartOffline, TheServicesCopyReplacesTheBuiltInOneOnceItAnswers) {
    // The service's template of 1001 differs from the built-in one by a marker line.
    const fs::path served = dir / "served";
    fs::copy(AQ_TEST_DATA_DIR, served, fs::copy_options::recursive);
    std::ofstream(served / "calcbook" / "01001.txt", std::ios::app) << "\n服务端模板\n";

    int page = open(1001);
    run(page, calc());
    EXPECT_EQ(book(page).find("服务端模板"), std::string::npos);
    EXPECT_EQ(count(kOffline), 1);
    commands.invokeNow("tool.close", {{"page", page}});

    {
        GatewayProcess service(AQ_GATEWAY_BIN, served, dir, {}, "127.0.0.1:" + std::to_string(port));
        page = open(1001);
        run(page, calc());
        EXPECT_NE(book(page).find("服务端模板"), std::string::npos);
        commands.invokeNow("tool.close", {{"page", page}});
    }

    // Down again: the cache answers with the service's copy, and nothing is announced.
    page = open(1001);
    run(page, calc());
    EXPECT_NE(book(page).find("服务端模板"), std::string::npos);
    EXPECT_EQ(count(kOffline), 1);
}

}  // namespace
}  // namespace aq::test

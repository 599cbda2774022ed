// The catalog search: what each kind of text finds, and a catalog that
// agrees with the tools that exist.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/catalog.h"
#include "tools/registry.h"

namespace aq {
namespace {

std::vector<int> found(std::string_view text) {
    std::vector<int> out;
    for (const auto& s : searchCatalog(text)) out.insert(out.end(), s.tools.begin(), s.tools.end());
    return out;
}

std::vector<int> sections(std::string_view text) {
    std::vector<int> out;
    for (const auto& s : searchCatalog(text)) out.push_back(s.category);
    return out;
}

const std::vector<int> kSupply{1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010};
const std::vector<int> kAll{1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010,
                            2001, 3001, 3002, 3003, 4001, 4002, 5001, 6001, 1101};

TEST(CatalogSearch, FindsByTitleCategoryNumberAndInitials) {
    struct Case {
        const char* text;
        std::vector<int> tools;
    };
    const Case cases[] = {
        {"", kAll},
        {"  \t", kAll},
        {"排水", {3001, 3002, 3003}},
        {"  排水 ", {3001, 3002, 3003}},  // blanks around the text do not count
        {"给水", kSupply},                // the category brings 1003 and 1007, whose titles lack it
        {"当量法", {1005, 3002}},
        {"(同时", {1006, 3003}},
        {"3002", {3002}},
        {"30", {3001, 3002, 3003}},
        {"100", {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009}},
        {"101", {1010}},
        {"最不利", {1010}},
        {"001", {}},      // a number counts from its start
        {"gs", kSupply},  // 给水 tools, not 排水横管水力 with its 管水
        {"GS", kSupply},
        {"rs", {2001}},
        {"shps", {3001, 3002, 3003}},
        {"gsg", {1001, 1002}},  // three letters may sit inside a title: 给水管
        {"sjmll", {1004}},
        {"gd", {1008}},
        {"雨水", {4001, 4002}},
        {"ys", {4001, 4002}},
        {"扬程", {1101}},  // not 1009, whose hint alone names it
        {"水泵", {1101}},
        {"sb", {1101}},
        {"sheng", {}},
        {"消防栓", {}},
        {"x", {5001}},  // one letter: the start of 消火栓
        {"消火栓", {5001}},
        {"自动喷淋", {6001}},
        {"喷头", {6001}},
        {"g s", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(found(c.text), c.tools) << '"' << c.text << '"';
}

TEST(CatalogSearch, OnlyCategoriesWithVisibleToolsShow) {
    EXPECT_EQ(sections(""), (std::vector<int>{1, 2, 3, 4, 5, 6, 11}));
    EXPECT_EQ(sections("排水"), (std::vector<int>{3}));
    EXPECT_EQ(sections("雨水"), (std::vector<int>{4}));
    EXPECT_EQ(sections("人防"), (std::vector<int>{}));  // a category without tools never shows
    EXPECT_EQ(sections("计算"), (std::vector<int>{1, 2, 3, 11}));
    EXPECT_EQ(sections("扬程"), (std::vector<int>{11}));  // the pump belongs to 水泵, not 给水
    EXPECT_TRUE(searchCatalog("没有这个").empty());
}

// Titles shown in the catalog are the tools' own, and the initials are one
// lower-case letter per Chinese character of the title.
TEST(CatalogSearch, EntriesAgreeWithTheToolsAndTheirTitles) {
    std::size_t tools = 0;
    for (const auto& e : catalogEntries()) {
        const ToolDef* def = findTool(e.id);
        ASSERT_NE(def, nullptr) << e.id;
        EXPECT_EQ(def->title, e.title) << e.id;
        std::size_t chinese = 0;
        for (unsigned char c : e.title) chinese += (c & 0xF0) == 0xE0;  // three-byte characters
        EXPECT_EQ(e.initials.size(), chinese) << e.title;
        for (char c : e.initials) EXPECT_TRUE(c >= 'a' && c <= 'z') << e.title;
        ++tools;
    }
    EXPECT_EQ(tools, allTools().size());
    for (const auto& c : catalogCategories()) {
        std::size_t chinese = 0;
        for (unsigned char ch : c.name) chinese += (ch & 0xF0) == 0xE0;
        EXPECT_EQ(c.initials.size(), chinese) << c.name;
    }
}

}  // namespace
}  // namespace aq

#include "app/catalog.h"

#include <algorithm>
#include <cctype>

#include "tools/registry.h"

namespace aq {

const std::vector<CatalogCategory>& catalogCategories() {
    static const std::vector<CatalogCategory> all = {
        {1, "给水", "gs"},
        {2, "热水", "rs"},
        {3, "排水", "ps"},
        {4, "雨水", "ys"},
        {5, "消火栓", "xhs"},
        {6, "自动喷淋", "zdpl"},
        {7, "水喷雾细水雾", "spwxsw"},
        {8, "气体灭火", "qtmh"},
        {9, "其他消防", "qtxf"},
        {10, "保温防结露及电伴热", "bwfjljdbr"},
        {11, "水泵", "sb"},
        {12, "管道", "gd"},
        {13, "人防", "rf"},
        {14, "医用气体", "yyqt"},
        {15, "公路涵洞计算", "glhdjs"},
        {60, "其他", "qt"},
    };
    return all;
}

const std::vector<CatalogEntry>& catalogEntries() {
    static const std::vector<CatalogEntry> all = [] {
        std::vector<CatalogEntry> out;
        for (const ToolDef* t : allTools()) out.push_back({t->id, t->category, t->title, t->hint, t->initials});
        return out;
    }();
    return all;
}

const std::vector<MenuPage>& menuPages() {
    static const std::vector<MenuPage> all = {{2, "工单系统"}, {3, "邀请分享"}, {4, "设置关于"}};
    return all;
}

std::string pageTitle(int id) {
    for (const auto& m : menuPages())
        if (m.id == id) return m.title;
    const ToolDef* t = findTool(id);
    return t ? t->title : std::string();
}

namespace {

std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool allLetters(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

bool allDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Two letters already name most syllable pairs somewhere inside a title
// ("gs" is in 管水 as well as 给水), so short initials count from the start only.
bool initialsMatch(std::string_view initials, std::string_view needle) {
    return needle.size() < 3 ? startsWith(initials, needle) : contains(initials, needle);
}

bool categoryMatches(const CatalogCategory& c, const std::string& needle, bool letters) {
    return contains(c.name, needle) || (letters && startsWith(c.initials, needle));
}

bool entryMatches(const CatalogEntry& e, const std::string& needle, bool letters, bool digits) {
    if (contains(lower(e.title), needle)) return true;
    if (digits && startsWith(std::to_string(e.id), needle)) return true;
    return letters && initialsMatch(e.initials, needle);
}

}  // namespace

std::vector<CatalogSection> searchCatalog(std::string_view text) {
    const std::string needle = lower(trimmed(text));
    const bool letters = !needle.empty() && allLetters(needle);
    const bool digits = !needle.empty() && allDigits(needle);
    std::vector<CatalogSection> out;
    for (const auto& c : catalogCategories()) {
        const bool wholeCategory = needle.empty() || categoryMatches(c, needle, letters);
        CatalogSection section{c.id, {}};
        for (const auto& e : catalogEntries())
            if (e.category == c.id && (wholeCategory || entryMatches(e, needle, letters, digits)))
                section.tools.push_back(e.id);
        if (!section.tools.empty()) out.push_back(std::move(section));
    }
    return out;
}

}  // namespace aq

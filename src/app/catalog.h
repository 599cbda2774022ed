#pragma once
// The tool catalog of the sidebar and its search: by title, category name,
// tool number or the pinyin initials of either.
#include <string>
#include <string_view>
#include <vector>

namespace aq {

struct CatalogCategory {
    int id;
    std::string name;
    std::string initials;  // pinyin initials of the name, lower case
};

struct CatalogEntry {
    int id;
    int category;
    std::string title;
    std::string initials;  // pinyin initials of the title's Chinese characters, lower case
};

const std::vector<CatalogCategory>& catalogCategories();
const std::vector<CatalogEntry>& catalogEntries();

struct CatalogSection {
    int category;
    std::vector<int> tools;  // in catalog order
};

// The sections left visible by a search, in catalog order; a category with
// no visible tool is left out. Blank text shows everything.
std::vector<CatalogSection> searchCatalog(std::string_view text);

inline constexpr const char* kNoCatalogMatch = "没有找到匹配的计算工具";

}  // namespace aq

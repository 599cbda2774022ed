#pragma once
// The tool catalog of the sidebar and its search: by title, category name,
// tool number or the pinyin initials of either. The entries are the tools'
// own declarations; the page asks for them (catalog.list) and repeats none.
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
    std::string hint;
    std::string initials;  // pinyin initials of the title's Chinese characters, lower case
};

// The pages of the sidebar's menu icons, which open in the work area like tools.
struct MenuPage {
    int id;
    std::string title;
};

const std::vector<CatalogCategory>& catalogCategories();
// In tool id order.
const std::vector<CatalogEntry>& catalogEntries();
const std::vector<MenuPage>& menuPages();
// The title a work-area page shows: its tool's or menu page's; empty for an unknown id.
std::string pageTitle(int id);

struct CatalogSection {
    int category;
    std::vector<int> tools;  // in catalog order
};

// The sections left visible by a search, in catalog order; a category with
// no visible tool is left out. Blank text shows everything.
std::vector<CatalogSection> searchCatalog(std::string_view text);

inline constexpr const char* kNoCatalogMatch = "没有找到匹配的计算工具";

}  // namespace aq

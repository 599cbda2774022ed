#pragma once
// The main page's list of open pages: which pages stay alive, their order,
// and which one is on top.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace aq {

struct OpenPage {
    int toolId = -1;
    std::string toolTitle;
    std::int64_t timeStamp = 0;  // ms when last brought forward
};

enum class Slide { None, FromRight, FromLeft };

struct WorkArea {
    std::vector<OpenPage> pages;
    int index = -1;
    int currentId = -1;
    std::string currentTitle;
    int previousId = -1;
    Slide slide = Slide::None;
    bool swipeFlag = false;
    int maxCount = 9;
};

struct PageChange {
    bool repeat = false;         // the current page was selected again
    bool changed = false;        // another page is now on top
    std::optional<int> evicted;  // a page dropped from a full list
    std::string evictedTitle;
};

// Makes `id` the current page: brings it forward, evicting the page brought
// forward least recently when the list is full.
PageChange selectPage(WorkArea& w, int id, const std::string& title, bool narrow, std::int64_t nowMs);
// The back button and Escape in the wide layout: the previous entry, order kept.
PageChange goBack(WorkArea& w, std::int64_t nowMs);
// A horizontal swipe in the wide layout: the next (leftward) or previous entry.
PageChange swipePage(WorkArea& w, bool leftward, std::int64_t nowMs);
// A page picked from the strip of open pages: it comes on top, the order is kept.
PageChange switchToPage(WorkArea& w, int id, std::int64_t nowMs);
// Drops every page (the main page is going away).
void clearWorkArea(WorkArea& w);

nlohmann::json workAreaJson(const WorkArea& w);

// What is kept of the open pages for the next start: ids, titles, times and the current one.
nlohmann::json savedPages(const WorkArea& w);
// The open pages of `saved` that `known` accepts, at most `maxCount` of them
// (the most recently used), with the saved current page on top when it is kept.
WorkArea restoredArea(const nlohmann::json& saved, int maxCount, const std::function<bool(int)>& known);

}  // namespace aq

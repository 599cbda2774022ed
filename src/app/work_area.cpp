/*
 * Keeps the list of open pages, the index and the current id in step as the user selects, goes
 * back, swipes or picks a page. The entry points choose the slide direction and go through
 * changeTo, which updates the ids and lets bringForward insert, move or evict entries. swipeFlag
 * is the signal between them: when set, bringForward leaves the order alone and clears it. The
 * state lives in the caller's WorkArea, and a reduced form of it is saved as JSON and checked
 * entry by entry when restored.
 */
#include "app/work_area.h"

#include <algorithm>

namespace aq {

namespace {

// Removes the entry at `from` and inserts it at `to`.
void moveEntry(std::vector<OpenPage>& list, int from, int to) {
    // `to` counts in the list after the removal, so the entry ends up exactly there: moving 0 to 2
    // in A B C gives B C A.
    if (from == to) return;
    OpenPage e = std::move(list[static_cast<size_t>(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, std::move(e));
}

// `limit` is the last usable index, and a position past it wraps to the front. With a limit of 4,
// index 3 gives 4 and index 4 gives 0.
int positionAfterCurrent(const WorkArea& w, int limit) {
    int p = w.index + 1;
    return p > limit ? 0 : p;
}

// A page not yet listed is inserted behind the current one, or takes the oldest page's entry when
// the list is full. A listed page moves behind the current one, unless swipeFlag asks to keep the
// order.
PageChange bringForward(WorkArea& w, int id, const std::string& title, bool narrow, std::int64_t now) {
    PageChange change;
    int size = static_cast<int>(w.pages.size());
    auto found = std::find_if(w.pages.begin(), w.pages.end(), [id](const OpenPage& p) { return p.toolId == id; });
    int position = 0;
    if (found == w.pages.end()) {
        w.slide = (size == 0 || narrow) ? Slide::None : Slide::FromRight;
        int maxCount = std::max(1, w.maxCount);
        if (size < maxCount) {
            // An empty list has index -1, which gives position 0.
            position = std::clamp(w.index + 1, 0, size);
            w.pages.insert(w.pages.begin() + position, OpenPage{id, title, now});
        } else {
            position = positionAfterCurrent(w, maxCount - 1);
            position = std::min(position, size - 1);
            // The first of the oldest wins a tie.
            auto oldest = std::min_element(w.pages.begin(), w.pages.end(), [](const OpenPage& a, const OpenPage& b) {
                return a.timeStamp < b.timeStamp;
            });
            int from = static_cast<int>(oldest - w.pages.begin());
            // Read before moveEntry, which invalidates the iterator.
            change.evicted = oldest->toolId;
            change.evictedTitle = oldest->toolTitle;
            // The evicted entry is moved and then overwritten. With a limit of 3, pages A B C, A
            // current and C oldest, C goes to position 1 and the new page N replaces it, giving A
            // N B.
            moveEntry(w.pages, from, position);
            w.pages[static_cast<size_t>(position)] = OpenPage{id, title, now};
        }
    } else {
        int i = static_cast<int>(found - w.pages.begin());
        if (size < 2) {
            position = i;
        } else if (w.swipeFlag) {
            // The time stamp stays as it is, so passing over a page by swiping does not protect it
            // from eviction.
            position = i;
            w.swipeFlag = false;
        } else {
            w.slide = Slide::FromRight;
            position = positionAfterCurrent(w, size - 1);
            // With A B C and B current, selecting A gives B C A, and the index becomes 2.
            moveEntry(w.pages, i, position);
            w.pages[static_cast<size_t>(position)].timeStamp = now;
        }
    }
    w.index = position;
    change.changed = true;
    return change;
}

PageChange changeTo(WorkArea& w, int id, const std::string& title, bool narrow, std::int64_t now) {
    // The ids change before the list does, so an exception in between, such as a failed
    // allocation, would leave them in disagreement; the copy restores the area as it was on entry.
    WorkArea before = w;
    w.previousId = w.currentId;
    w.currentId = id;
    w.currentTitle = title;
    try {
        return bringForward(w, id, title, narrow, now);
    } catch (...) {
        w = std::move(before);
        throw;
    }
}

PageChange moveIndex(WorkArea& w, int step, std::int64_t now) {
    int n = static_cast<int>(w.pages.size());
    if (n == 0) return {};
    // The remainder of a negative number is negative in C++, hence the second step: index 0, step
    // -1 and 3 pages give (-1 + 3) % 3 = 2.
    int target = ((w.index + step) % n + n) % n;
    const OpenPage& p = w.pages[static_cast<size_t>(target)];
    // With a single page the target is the current page itself. bringForward is not reached then,
    // so the flag is cleared here.
    if (p.toolId == w.currentId) {
        w.swipeFlag = false;
        return {};
    }
    // Copied because changeTo takes the title by reference and may rearrange the vector that holds
    // the original.
    OpenPage copy = p;
    return changeTo(w, copy.toolId, copy.toolTitle, false, now);
}

const char* slideName(Slide s) {
    switch (s) {
        case Slide::FromRight:
            return "right";
        case Slide::FromLeft:
            return "left";
        default:
            return "none";
    }
}

}  // namespace

PageChange selectPage(WorkArea& w, int id, const std::string& title, bool narrow, std::int64_t nowMs) {
    // Selecting the current page again leaves the area untouched, including its time stamp.
    if (id == w.currentId) {
        PageChange c;
        c.repeat = true;
        return c;
    }
    return changeTo(w, id, title, narrow, nowMs);
}

PageChange goBack(WorkArea& w, std::int64_t nowMs) {
    // Tested before the flag and slide are set, so a back step with nowhere to go changes nothing.
    if (w.pages.size() < 2) return {};
    w.swipeFlag = true;
    w.slide = Slide::FromLeft;
    return moveIndex(w, -1, nowMs);
}

PageChange swipePage(WorkArea& w, bool leftward, std::int64_t nowMs) {
    w.swipeFlag = true;
    w.slide = leftward ? Slide::FromRight : Slide::FromLeft;
    return moveIndex(w, leftward ? 1 : -1, nowMs);
}

PageChange switchToPage(WorkArea& w, int id, std::int64_t nowMs) {
    if (id == w.currentId) {
        PageChange c;
        c.repeat = true;
        return c;
    }
    auto found = std::find_if(w.pages.begin(), w.pages.end(), [id](const OpenPage& p) { return p.toolId == id; });
    if (found == w.pages.end()) return {};
    const int target = static_cast<int>(found - w.pages.begin());
    w.swipeFlag = true;
    // Must be worked out while w.index still points at the page being left.
    w.slide = target < w.index ? Slide::FromLeft : Slide::FromRight;
    OpenPage copy = *found;
    PageChange c = changeTo(w, copy.toolId, copy.toolTitle, false, nowMs);
    // w.index now points at the picked page. It is stamped here because the order-keeping path in
    // bringForward does not do it, and a picked page should count as recently used.
    w.pages[static_cast<size_t>(w.index)].timeStamp = nowMs;
    return c;
}

void clearWorkArea(WorkArea& w) {
    // The limit is the only value that survives the reset.
    int maxCount = w.maxCount;
    w = WorkArea{};
    w.maxCount = maxCount;
}

nlohmann::json workAreaJson(const WorkArea& w) {
    nlohmann::json pages = nlohmann::json::array();
    for (const auto& p : w.pages)
        pages.push_back({{"toolId", p.toolId}, {"toolTitle", p.toolTitle}, {"timeStamp", p.timeStamp}});
    return {{"pages", pages},
            {"index", w.index},
            {"currentId", w.currentId},
            {"currentTitle", w.currentTitle},
            {"previousId", w.previousId},
            {"slide", slideName(w.slide)},
            {"maxCount", w.maxCount}};
}

nlohmann::json savedPages(const WorkArea& w) {
    nlohmann::json pages = nlohmann::json::array();
    for (const auto& p : w.pages)
        pages.push_back({{"toolId", p.toolId}, {"toolTitle", p.toolTitle}, {"timeStamp", p.timeStamp}});
    // The index is left out because entries may be dropped on restoring; restoredArea finds it
    // again from currentId.
    return {{"pages", pages}, {"currentId", w.currentId}};
}

WorkArea restoredArea(const nlohmann::json& saved, int maxCount, const std::function<bool(int)>& known) {
    WorkArea w;
    w.maxCount = maxCount;
    if (!saved.is_object() || !saved.contains("pages") || !saved["pages"].is_array()) return w;
    for (const auto& p : saved["pages"]) {
        // A malformed entry is skipped on its own, without giving up the rest of the list.
        if (!p.is_object()) continue;
        auto id = p.find("toolId");
        auto title = p.find("toolTitle");
        auto stamp = p.find("timeStamp");
        if (id == p.end() || !id->is_number_integer() || title == p.end() || !title->is_string()) continue;
        const int toolId = id->get<int>();
        const bool twice =
            std::any_of(w.pages.begin(), w.pages.end(), [toolId](const OpenPage& o) { return o.toolId == toolId; });
        // The first of two entries with the same id wins.
        if (twice || !known(toolId)) continue;
        // A missing or unusable time counts as 0, which puts the page among the first to be
        // dropped below.
        std::int64_t t = stamp != p.end() && stamp->is_number_integer() ? stamp->get<std::int64_t>() : 0;
        w.pages.push_back(OpenPage{toolId, title->get<std::string>(), t});
    }
    // A smaller limit than before keeps the pages used last.
    while (static_cast<int>(w.pages.size()) > std::max(1, maxCount)) {
        auto oldest = std::min_element(w.pages.begin(), w.pages.end(),
                                       [](const OpenPage& a, const OpenPage& b) { return a.timeStamp < b.timeStamp; });
        w.pages.erase(oldest);
    }
    if (w.pages.empty()) return w;
    auto cur = saved.find("currentId");
    const int current = cur != saved.end() && cur->is_number_integer() ? cur->get<int>() : -1;
    auto on =
        std::find_if(w.pages.begin(), w.pages.end(), [current](const OpenPage& p) { return p.toolId == current; });
    // The saved current page may be absent or dropped above; the page with the latest time then
    // takes its place. The list is not empty here, so `on` is valid afterwards.
    if (on == w.pages.end())
        on = std::max_element(w.pages.begin(), w.pages.end(),
                              [](const OpenPage& a, const OpenPage& b) { return a.timeStamp < b.timeStamp; });
    w.index = static_cast<int>(on - w.pages.begin());
    w.currentId = on->toolId;
    w.currentTitle = on->toolTitle;
    return w;
}

}  // namespace aq

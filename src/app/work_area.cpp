#include "app/work_area.h"

#include <algorithm>

namespace aq {

namespace {

// Removes the entry at `from` and inserts it at `to`.
void moveEntry(std::vector<OpenPage>& list, int from, int to) {
    if (from == to) return;
    OpenPage e = std::move(list[static_cast<size_t>(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, std::move(e));
}

int positionAfterCurrent(const WorkArea& w, int limit) {
    int p = w.index + 1;
    return p > limit ? 0 : p;
}

PageChange bringForward(WorkArea& w, int id, const std::string& title, bool narrow, std::int64_t now) {
    PageChange change;
    int size = static_cast<int>(w.pages.size());
    auto found = std::find_if(w.pages.begin(), w.pages.end(), [id](const OpenPage& p) { return p.toolId == id; });
    int position = 0;
    if (found == w.pages.end()) {
        w.slide = (size == 0 || narrow) ? Slide::None : Slide::FromRight;
        int maxCount = std::max(1, w.maxCount);
        if (size < maxCount) {
            position = std::clamp(w.index + 1, 0, size);
            w.pages.insert(w.pages.begin() + position, OpenPage{id, title, now});
        } else {
            position = positionAfterCurrent(w, maxCount - 1);
            position = std::min(position, size - 1);
            // The first of the oldest wins a tie.
            auto oldest = std::min_element(w.pages.begin(), w.pages.end(),
                                           [](const OpenPage& a, const OpenPage& b) { return a.timeStamp < b.timeStamp; });
            int from = static_cast<int>(oldest - w.pages.begin());
            change.evicted = oldest->toolId;
            moveEntry(w.pages, from, position);
            w.pages[static_cast<size_t>(position)] = OpenPage{id, title, now};
        }
    } else {
        int i = static_cast<int>(found - w.pages.begin());
        if (size < 2) {
            position = i;
        } else if (w.swipeFlag) {
            position = i;
            w.swipeFlag = false;
        } else {
            w.slide = Slide::FromRight;
            position = positionAfterCurrent(w, size - 1);
            moveEntry(w.pages, i, position);
            w.pages[static_cast<size_t>(position)].timeStamp = now;
        }
    }
    w.index = position;
    change.changed = true;
    return change;
}

PageChange changeTo(WorkArea& w, int id, const std::string& title, bool narrow, std::int64_t now) {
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
    int target = ((w.index + step) % n + n) % n;
    const OpenPage& p = w.pages[static_cast<size_t>(target)];
    if (p.toolId == w.currentId) {
        w.swipeFlag = false;
        return {};
    }
    OpenPage copy = p;
    return changeTo(w, copy.toolId, copy.toolTitle, false, now);
}

const char* slideName(Slide s) {
    switch (s) {
        case Slide::FromRight: return "right";
        case Slide::FromLeft: return "left";
        default: return "none";
    }
}

}  // namespace

PageChange selectPage(WorkArea& w, int id, const std::string& title, bool narrow, std::int64_t nowMs) {
    if (id == w.currentId) {
        PageChange c;
        c.repeat = true;
        return c;
    }
    return changeTo(w, id, title, narrow, nowMs);
}

PageChange goBack(WorkArea& w, std::int64_t nowMs) {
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

void clearWorkArea(WorkArea& w) {
    int maxCount = w.maxCount;
    w = WorkArea{};
    w.maxCount = maxCount;
}

nlohmann::json workAreaJson(const WorkArea& w) {
    nlohmann::json pages = nlohmann::json::array();
    for (const auto& p : w.pages)
        pages.push_back({{"toolId", p.toolId}, {"toolTitle", p.toolTitle}, {"timeStamp", p.timeStamp}});
    return {{"pages", pages},           {"index", w.index},     {"currentId", w.currentId},
            {"currentTitle", w.currentTitle}, {"previousId", w.previousId},
            {"slide", slideName(w.slide)}, {"maxCount", w.maxCount}};
}

}  // namespace aq

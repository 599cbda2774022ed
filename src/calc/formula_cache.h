#pragma once
// Parsed formulas by their text. The tools evaluate the same few formulas over
// and over; a hit costs one hash, a mask and one comparison of texts, where a
// node-based map also divided by its bucket count. Bounded so that formulas
// with values written into them cannot grow it without end.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/formula_parser.h"

namespace aq {

class FormulaCache {
public:
    static constexpr size_t kCapacity = 256;

    static size_t hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

    const FormulaNode* find(std::string_view text, size_t h) const {
        // At most half the slots are used, so every probe ends at an empty one.
        for (size_t i = h & kMask;; i = (i + 1) & kMask) {
            const Slot& s = slots_[i];
            if (!s.node) return nullptr;
            if (s.hash == h && s.text == text) return &*s.node;
        }
    }

    // Empties the cache first when it is full; references found before stay
    // valid until the next insert.
    const FormulaNode& insert(std::string_view text, size_t h, FormulaNode node) {
        if (used_ >= kCapacity) {
            for (Slot& s : slots_) s = Slot{};
            used_ = 0;
        }
        size_t i = h & kMask;
        while (slots_[i].node) i = (i + 1) & kMask;
        Slot& s = slots_[i];
        s.hash = h;
        s.text = text;
        ++used_;
        return s.node.emplace(std::move(node));
    }

private:
    static constexpr size_t kSlots = 2 * kCapacity;
    static constexpr size_t kMask = kSlots - 1;
    static_assert((kSlots & kMask) == 0, "the slot count must be a power of two");

    struct Slot {
        size_t hash = 0;
        std::string text;
        std::optional<FormulaNode> node;
    };
    std::vector<Slot> slots_ = std::vector<Slot>(kSlots);
    size_t used_ = 0;
};

}  // namespace aq

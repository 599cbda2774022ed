/*
 * Finds results that are not finite numbers, blanks them, and turns a record key into a name a
 * user can recognise. The record functions share one recursive test, so a key that firstNonNumber
 * reports is also one that blankNonNumbers clears. fieldLabel searches the view before it falls
 * back on the key's own text.
 */
#include "tools/finite_results.h"

#include <cmath>
#include <string_view>

namespace aq {

namespace {

using J = nlohmann::ordered_json;

bool asciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The word on its own, not inside a longer ASCII word.
bool hasWord(std::string_view text, std::string_view word) {
    // Goes on after a rejected hit, since a later one may stand alone. "-Infinity" and "流量NaN"
    // match, as only ASCII letters count as neighbours; "NaNs" does not.
    for (size_t p = text.find(word); p != std::string_view::npos; p = text.find(word, p + 1)) {
        const bool before = p > 0 && asciiLetter(text[p - 1]);
        const bool after = p + word.size() < text.size() && asciiLetter(text[p + word.size()]);
        if (!before && !after) return true;
    }
    return false;
}

bool nonNumber(const J& v) {
    // Covers real floating-point values; the string case below catches numbers already turned into
    // text.
    if (v.is_number_float()) return !std::isfinite(v.get<double>());
    if (v.is_string()) {
        const std::string& t = v.get_ref<const std::string&>();
        return hasWord(t, "NaN") || hasWord(t, "Infinity");
    }
    // Nested values are searched too, and an empty array or object counts as clean of them.
    if (v.is_structured())
        for (const auto& member : v)
            if (nonNumber(member)) return true;
    return false;
}

std::string withoutColon(std::string t) {
    for (std::string_view colon : {"：", ":"})
        if (t.size() >= colon.size() && t.compare(t.size() - colon.size(), colon.size(), colon) == 0)
            t.erase(t.size() - colon.size());
    return t;
}

std::optional<std::string> labelInRows(const J& rows, const std::string& key) {
    if (!rows.is_array()) return std::nullopt;
    for (const auto& row : rows) {
        if (!row.contains("cells") || !row["cells"].is_array()) continue;
        // Reset for each row, so a cell takes the nearest label before it in its own row and never
        // one from the row above.
        std::string lastLabel;
        for (const auto& cell : row["cells"]) {
            if (cell.value("kind", "") == "label") lastLabel = withoutColon(cell.value("text", ""));
            if (cell.value("key", "") == key && !lastLabel.empty()) return lastLabel;
        }
    }
    return std::nullopt;
}

std::optional<std::string> labelInTables(const J& tables, const std::string& key) {
    if (!tables.is_array()) return std::nullopt;
    for (const auto& table : tables) {
        const J columns = table.value("columns", J::array());
        for (const auto& row : table.value("rows", J::array())) {
            const J cells = row.value("cells", J::array());
            // Cells pair with headings by position, and the shorter of the two ends the search.
            for (size_t i = 0; i < cells.size() && i < columns.size(); ++i)
                if (cells[i].value("key", "") == key && columns[i].is_string()) return columns[i].get<std::string>();
        }
    }
    return std::nullopt;
}

std::string nameOfKey(const std::string& key) {
    // "S_流量_ls" loses its prefix and then its unit, leaving "流量"; "FNum0" has no prefix and loses
    // only the digit. If nothing remains, as with "S_12", the whole key is returned.
    std::string name = key.size() > 2 && key[1] == '_' ? key.substr(2) : key;
    if (auto unit = name.find('_'); unit != std::string::npos && unit > 0) name.erase(unit);
    while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.pop_back();
    return name.empty() ? key : name;
}

}  // namespace

std::optional<std::string> firstNonNumber(const J& record) {
    // The guard matters because items() on an array would give indexes as keys.
    if (!record.is_object()) return std::nullopt;
    for (const auto& [key, value] : record.items())
        if (nonNumber(value)) return key;
    return std::nullopt;
}

void blankNonNumbers(J& record) {
    if (!record.is_object()) return;
    // A structured member with one bad value inside is replaced whole by an empty string.
    for (auto& [key, value] : record.items())
        if (nonNumber(value)) value = "";
}

std::string fieldLabel(const J& view, const std::string& key) {
    if (view.is_object()) {
        // A missing part comes back as null, which labelInRows answers with nothing, so the search
        // moves on to the next.
        for (const char* part : {"results", "params", "paramsAfter"})
            if (auto l = labelInRows(view.value(part, J()), key)) return *l;
        if (auto l = labelInTables(view.value("tables", J()), key)) return *l;
    }
    return nameOfKey(key);
}

}  // namespace aq

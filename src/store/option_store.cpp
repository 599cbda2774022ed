/*
 * Moves the options between memory and a JSON record through one table of member pointers, and
 * keeps the live copy in step with the local store. Loading lays the stored record over the
 * defaults. Later changes come through update or reset, which alter the copy in memory and then
 * share one commit: write the record, hand the options to the calculation core, tell the
 * listeners. A failed read or write is swallowed, so the copy in memory is what counts for the
 * run.
 */
#include "store/option_store.h"

#include <vector>

#include "store/store_json.h"
#include "store/text_codec.h"

namespace aq {

namespace {

// One row per field, in record order.
struct Field {
    // At most one of the three pointers is set in a row. The code below tests integer, then flag,
    // and takes text for granted otherwise, so a row with none set would dereference a null member
    // pointer.
    const char* name;
    int Options::*integer = nullptr;
    bool Options::*flag = nullptr;
    std::string Options::*text = nullptr;
};

constexpr Field kFields[] = {
    {"decimalPrecision", &Options::decimalPrecision},
    {"decimalRounding", &Options::decimalRounding},
    {"significantDigits", &Options::significantDigits},
    {"decimalPlaces", &Options::decimalPlaces},
    {"keepTrailingZeros", nullptr, &Options::keepTrailingZeros},
    {"mpa2Shuizhu", nullptr, nullptr, &Options::mpa2Shuizhu},
    {"mpa2PSI", nullptr, nullptr, &Options::mpa2PSI},
    {"mpa2Kgfcm2", nullptr, nullptr, &Options::mpa2Kgfcm2},
    {"const_g_ms2", nullptr, nullptr, &Options::const_g_ms2},
    {"const_P0_KPa", nullptr, nullptr, &Options::const_P0_KPa},
    {"pressureMainUnit", nullptr, nullptr, &Options::pressureMainUnit},
    {"showAllVariant", nullptr, &Options::showAllVariant},
    {"syncOption", nullptr, &Options::syncOption},
    {"autoRestoreFormSize", nullptr, &Options::autoRestoreFormSize},
    {"autoUpdate", nullptr, &Options::autoUpdate},
    {"autoUpdateInterval", &Options::autoUpdateInterval},
    {"maxActiveToolCount", &Options::maxActiveToolCount},
    {"disableSwipe", nullptr, &Options::disableSwipe},
};
// Trips when a row is added or dropped without this count. A new member of Options with no row
// goes unnoticed here and would be neither saved nor loaded.
static_assert(std::size(kFields) == 18);

}  // namespace

nlohmann::ordered_json optionsToJson(const Options& options) {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    for (const Field& f : kFields) {
        if (f.integer) record[f.name] = options.*f.integer;
        else if (f.flag) record[f.name] = options.*f.flag;
        else record[f.name] = options.*f.text;
    }
    return record;
}

bool assignOptionField(Options& options, std::string_view name, const nlohmann::json& value) {
    for (const Field& f : kFields) {
        if (name != f.name) continue;
        if (f.integer) {
            int v = options.*f.integer;
            if (!readInt(value, v) || v == options.*f.integer) return false;
            options.*f.integer = v;
        } else if (f.flag) {
            bool v = options.*f.flag;
            if (!readFlag(value, v) || v == options.*f.flag) return false;
            options.*f.flag = v;
        } else {
            std::string v = options.*f.text;
            if (!readText(value, v) || v == options.*f.text) return false;
            options.*f.text = std::move(v);
        }
        return true;
    }
    return false;
}

Options optionsFromJson(const nlohmann::json& record, Options base) {
    if (!record.is_object()) return base;
    // The result is ignored on purpose: a member that is unknown or does not fit is skipped alone,
    // and the rest still load.
    for (auto it = record.begin(); it != record.end(); ++it) assignOptionField(base, it.key(), it.value());
    return base;
}

OptionStore::OptionStore(LocalStore& store) : store_(store) {
    try {
        std::string text = store_.get(kOptionStoreKey);
        // options_ is assigned only after decoding and parsing have succeeded, so a throw on the
        // way leaves the defaults whole.
        if (!text.empty()) options_ = optionsFromJson(nlohmann::json::parse(decodeText(text)));
    } catch (const std::exception&) {
        // An unreadable record leaves the defaults.
    }
    // Runs even when nothing was read, so the calculation core starts from the same values as
    // options_.
    setCalcOptions(options_);
}

void OptionStore::commit() {
    try {
        store_.set(kOptionStoreKey, encodeText(optionsToJson(options_).dump()));
    } catch (const std::exception&) {
        // The options in memory stay current for this run.
    }
    setCalcOptions(options_);
    // A listener may subscribe or unsubscribe others while being told.
    std::vector<int> ids;
    ids.reserve(listeners_.size());
    for (const auto& [id, fn] : listeners_) ids.push_back(id);
    // Each id is looked up again because an earlier listener may have removed it. With ids 1, 2,
    // 3, if listener 1 drops 2 and adds 4, then 2 is skipped and 4 first hears of the next commit.
    for (int id : ids) {
        auto it = listeners_.find(id);
        if (it == listeners_.end()) continue;
        auto listener = it->second;  // survives its own unsubscribe
        listener(options_);
    }
}

void OptionStore::update(const std::function<void(Options&)>& change) {
    Options before = options_;
    change(options_);
    if (options_ == before) return;  // nothing to persist or recalculate
    commit();
}

void OptionStore::reset() {
    // Commits even when the options already are the defaults, unlike update.
    options_ = Options{};
    commit();
}

int OptionStore::subscribe(std::function<void(const Options&)> listener) {
    // Ids only rise and the map is ordered by id, so listeners run in the order they subscribed.
    int id = nextId_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void OptionStore::unsubscribe(int id) { listeners_.erase(id); }

}  // namespace aq

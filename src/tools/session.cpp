#include "tools/tool.h"

#include <cstdio>

#include "calc/errors.h"
#include "calc/options.h"
#include "store/cache.h"
#include "store/option_store.h"
#include "tools/finite_results.h"

namespace aq {

std::string saveKey(int id) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "save_%04d", id);
    return buf;
}

ToolSession::ToolSession(const ToolDef& d, Cache& c, RefProvider p, EventSink s)
    : def(d), cache(c), provider(std::move(p)), sink(std::move(s)) {
    state = def.initialState();
    result = def.initialResult ? def.initialResult() : nlohmann::ordered_json::object();
}

ToolSession::~ToolSession() {
    if (options_) options_->unsubscribe(subscription_);
}

void ToolSession::listen(OptionStore& options) {
    if (options_) options_->unsubscribe(subscription_);
    options_ = &options;
    subscription_ = options.subscribe([this](const Options&) { optionsChanged(); });
}

void ToolSession::toast(const Toast& t) const { sendToast(sink, t); }

ToastFn ToolSession::toaster() const {
    return [this](const Toast& t) { toast(t); };
}

void ToolSession::open() {
    std::vector<RefItem> items = def.items;
    char book[16];
    std::snprintf(book, sizeof book, "%05d", def.id);
    items.push_back({"calcbook", book});
    provider(items, [this](const nlohmann::json& data) { arrive(data); });
}

void ToolSession::arrive(const nlohmann::json& data) {
    if (def.onData) def.onData(*this, data);

    char key[24];
    std::snprintf(key, sizeof key, "calcbook_%05d", def.id);
    auto it = data.find(key);
    if (it != data.end() && it->is_string() && !it->get<std::string>().empty()) {
        try {
            bookTemplate = percentDecode(it->get<std::string>());
        } catch (const std::exception&) {
            bookTemplate.reset();
        }
    }
    if (!bookTemplate) toast({"出错：获取计算书数据失败！"});

    nlohmann::ordered_json saved;
    try {
        saved = seed ? *seed : cacheLoad(cache, saveKey(def.id));
    } catch (const std::exception&) {
        saved = nullptr;
    }
    if (saved.is_object()) {
        restoring = true;
        try {
            if (def.restore) def.restore(*this, saved);
            else
                for (const auto& [k, v] : saved.items()) state[k] = v;
        } catch (const std::exception&) {
            // A saved form that no longer fits the tables restores as far as it can.
        }
        restoring = false;
    } else {
        try {
            if (def.setDefaults) def.setDefaults(*this);
        } catch (const std::exception&) {
            // Defaults drawn from a missing table cannot be set; nothing to calculate.
            dataArrived = true;
            return;
        }
    }
    dataArrived = true;
    // Opening is not an edit the user could take back.
    undo_.clear();
    redo_.clear();
    typing_.clear();
    if (!def.calcWhen || def.calcWhen(*this)) calculateNow();
}

// A non-number stops the calculation, named by the field that holds it.
void ToolSession::refuseNonNumbers() {
    std::optional<std::string> key = firstNonNumber(state);
    if (!key) key = firstNonNumber(result);
    if (!key) return;
    nlohmann::ordered_json shown;
    try {
        shown = view();
    } catch (const std::exception&) {
        shown = nullptr;
    }
    const std::string label = fieldLabel(shown, *key);
    blankNonNumbers(state);
    clearRecord(result);
    throw CalcError(label + kOutOfRange);
}

bool ToolSession::calculateNow() {
    typing_.clear();
    computed = false;
    stale = false;
    if (state.contains("S_压力主单位")) state["S_压力主单位"] = calcOptions().pressureMainUnit;
    try {
        bool done = false;
        try {
            done = def.calculate(*this);
        } catch (const std::exception& e) {
            // A later formula that read a NaN or Infinity fails less clearly than the field would.
            refuseNonNumbers();
            const std::string m = e.what();
            if (m == "无效的变量:Infinity" || m == "无效的变量:NaN") {
                clearRecord(result);
                throw CalcError(std::string("计算结果") + kOutOfRange);
            }
            throw;
        }
        refuseNonNumbers();
        if (!done) return false;
        nlohmann::ordered_json toSave;
        if (def.savedKeys.empty()) {
            toSave = state;
        } else {
            toSave = nlohmann::ordered_json::object();
            for (const auto& k : def.savedKeys)
                if (state.contains(k)) toSave[k] = state[k];
        }
        cacheSave(cache, saveKey(def.id), toSave);
        computed = true;
        return true;
    } catch (const std::exception& e) {
        toast({std::string("出错：") + e.what()});
        return false;
    }
}

void ToolSession::calcButton() {
    calculateNow();
    bookPage = false;
}

std::optional<std::string> ToolSession::fillBook() {
    if (!bookTemplate) {
        toast({"获取计算书失败，请刷新重试！"});
        return std::nullopt;
    }
    if (!computed) {
        toast({"请先完成计算！"});
        return std::string();
    }
    try {
        BookOptions o = def.bookOptions ? def.bookOptions(*this) : BookOptions{};
        return fillCalcBook(*bookTemplate, state, o);
    } catch (const std::exception& e) {
        toast({std::string("出错：") + e.what()});
        return std::string();
    }
}

std::string ToolSession::bookButton() {
    // Inputs changed since the results: a book of both would not add up.
    if (stale && !calculateNow()) {
        bookText.clear();
        bookPage = false;
        return bookText;
    }
    bookText = fillBook().value_or("");
    bookPage = true;
    return bookText;
}

std::optional<std::string> ToolSession::copyBook() {
    if (trim(bookText).empty()) {
        toast({"请先完成计算"});
        return std::nullopt;
    }
    return bookText;
}

void ToolSession::refreshBook() {
    bookText.clear();
    bookButton();
    toast({"刷新成功"});
}

void ToolSession::optionsChanged() {
    if (!dataArrived) return;
    if (def.calcWhen && !def.calcWhen(*this)) return;
    const bool ok = calculateNow();
    // A book on screen follows the options it is formatted by.
    if (!bookPage || !bookTemplate) return;
    if (ok) {
        bookText = fillBook().value_or("");
    } else {
        bookText.clear();
        bookPage = false;
    }
}

template <class Change>
void ToolSession::changing(Change change, const std::string& typing) {
    auto inputs = [this] {
        nlohmann::ordered_json out = state;
        for (const auto& k : def.entryFields) out.erase(k);
        return out;
    };
    Snapshot before = snapshot();
    const bool watchStale = computed && !stale;
    const nlohmann::ordered_json inputsBefore = watchStale ? inputs() : nlohmann::ordered_json();
    change();
    if (watchStale && inputs() != inputsBefore) stale = true;
    if (state == before.state) return;
    redo_.clear();
    if (!typing.empty() && typing == typing_ && !undo_.empty()) return;
    typing_ = typing;
    undo_.push_back(std::move(before));
    if (undo_.size() > kUndoSteps) undo_.pop_front();
}

ToolSession::Snapshot ToolSession::snapshot() const { return {state, result, local, computed, stale}; }

void ToolSession::bringBack(Snapshot s) {
    state = std::move(s.state);
    result = std::move(s.result);
    local = std::move(s.local);
    computed = s.computed;
    stale = s.stale;
}

bool ToolSession::stepOver(std::deque<Snapshot>& from, std::deque<Snapshot>& to) {
    typing_.clear();
    if (from.empty()) return false;
    to.push_back(snapshot());
    bringBack(std::move(from.back()));
    from.pop_back();
    return true;
}

bool ToolSession::undo() { return stepOver(undo_, redo_); }

bool ToolSession::redo() { return stepOver(redo_, undo_); }

static bool listed(const std::vector<std::string>& keys, const std::string& key) {
    for (const auto& k : keys)
        if (k == key) return true;
    return false;
}

static nlohmann::ordered_json typed(const std::string& key, const nlohmann::ordered_json& value) {
    if (key.rfind("I_", 0) == 0 && value.is_string()) {
        const std::string& t = value.get_ref<const std::string&>();
        try {
            size_t used = 0;
            long long n = std::stoll(t, &used);
            if (used == t.size()) return n;
        } catch (const std::exception&) {}
        throw std::invalid_argument(key + " takes an integer, not \"" + t + "\"");
    }
    if (key.rfind("B_", 0) == 0 && value.is_string()) {
        const std::string& t = value.get_ref<const std::string&>();
        if (t == "true" || t == "1") return true;
        if (t == "false" || t == "0") return false;
        throw std::invalid_argument(key + " takes true or false, not \"" + t + "\"");
    }
    if (key.rfind("S_", 0) == 0 && value.is_number()) return text({{"v", value}}, "v");
    return value;
}

void ToolSession::set(const std::string& key, const nlohmann::ordered_json& raw) {
    nlohmann::ordered_json value = typed(key, raw);
    // What is not a number stays as typed, so the check names it rather than calling it empty.
    if (value.is_string() && (listed(def.textFields, key) || listed(def.numericFields, key)))
        value = typedNumber(value.get<std::string>());
    changing(
        [&] {
            state[key] = value;
            if (!restoring && def.react) def.react(*this, key);
        },
        value.is_string() ? key : std::string());
}

void ToolSession::overlay(const nlohmann::ordered_json& values) {
    if (!values.is_object()) throw std::invalid_argument("the state overlay must be a JSON object");
    changing([&] {
        for (const auto& [k, v] : values.items()) state[k] = typed(k, v);
    });
}

bool ToolSession::action(const std::string& name, const std::vector<std::string>& args) {
    bool known = false;
    changing([&] { known = def.act ? def.act(*this, name, args) : false; });
    return known;
}

nlohmann::ordered_json ToolSession::view() const {
    nlohmann::ordered_json v;
    v["id"] = def.id;
    v["title"] = def.title;
    v["computed"] = computed;
    // Results of inputs since changed: the page greys them.
    v["stale"] = stale;
    // Until the tables arrive the form holds placeholders the defaults will replace.
    v["ready"] = dataArrived;
    v["bookPage"] = bookPage;
    v["book"] = bookText;
    v["canUndo"] = canUndo();
    v["canRedo"] = canRedo();
    nlohmann::ordered_json body = def.view ? def.view(*this) : nlohmann::ordered_json::object();
    for (const auto& [k, val] : body.items()) v[k] = val;
    return v;
}

}  // namespace aq

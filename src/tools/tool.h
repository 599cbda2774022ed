#pragma once
// A tool is a plain record of functions; ToolSession runs the shared
// lifecycle (reference data, restore or defaults, calculate, save, book,
// recalculation on option changes) for every tool.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "tools/calcbook.h"
#include "tools/events.h"
#include "tools/frame.h"

namespace aq {

struct Cache;
class OptionStore;
struct ToolSession;

struct RefItem {
    std::string type, param;
};
using RefCallback = std::function<void(const nlohmann::json& data)>;
// Answers once with one member per item, named type + "_" + param.
using RefProvider = std::function<void(const std::vector<RefItem>&, RefCallback)>;

// A tool is declared with designated initialisers; a piece left out takes the
// session's default named beside it.
struct ToolDef {
    int id = 0;
    std::string title;
    // The catalog: the category it is listed under, the hint of its entry, and the
    // pinyin initials of the title's Chinese characters (lower case) the search matches.
    int category = 0;
    std::string hint;
    std::string initials;
    std::vector<RefItem> items;
    std::vector<std::string> savedKeys;  // empty: the whole form state record is saved
    std::function<nlohmann::ordered_json()> initialState;
    std::function<nlohmann::ordered_json()> initialResult;  // none: an empty record
    // Builds the lists from the tables; toasts what is missing.
    std::function<void(ToolSession&, const nlohmann::json& data)> onData;
    // None: the saved members are laid over the state.
    std::function<void(ToolSession&, const nlohmann::ordered_json& saved)> restore;
    // None: the initial state is the default.
    std::function<void(ToolSession&)> setDefaults;
    // Whether a calculation runs after the data arrived and after an option change; none: always.
    std::function<bool(const ToolSession&)> calcWhen;
    // Computes into state and result; false for a stop already reported by a
    // toast; exceptions become "出错：" + message.
    std::function<bool(ToolSession&)> calculate;
    // A user choice of `key` (already written to the state).
    std::function<void(ToolSession&, const std::string& key)> react;
    // Row and panel actions: name and arguments; false when the name is unknown.
    std::function<bool(ToolSession&, const std::string& name, const std::vector<std::string>& args)> act;
    std::function<BookOptions(const ToolSession&)> bookOptions;
    std::function<nlohmann::ordered_json(const ToolSession&)> view;
    // Fields the user types numbers into: full-width characters read as
    // ASCII and every blank dropped as typed (typedNumber); any other text stays.
    std::vector<std::string> textFields;
    std::vector<std::string> numericFields;
    // A list editor's entry fields: they feed its "add", not the results, so
    // typing there leaves the results current.
    std::vector<std::string> entryFields;
};

struct ToolSession {
    ToolSession(const ToolDef& def, Cache& cache, RefProvider provider, EventSink sink);
    ~ToolSession();
    ToolSession(const ToolSession&) = delete;
    ToolSession& operator=(const ToolSession&) = delete;

    // Recalculate on every change of the store's options, until destroyed.
    void listen(OptionStore& options);

    // Lifecycle step 1: ask for the reference data; the rest follows on arrival.
    void open();
    // "计 算": calculate, then back to the parameters page.
    void calcButton();
    // "计算书": the book text (empty when refused), and the book page shown.
    std::string bookButton();
    // The title bar's copy: the text to put on the clipboard, or nothing (toast shown).
    std::optional<std::string> copyBook();
    // The title bar's refresh on the book page.
    void refreshBook();
    // Every option change.
    void optionsChanged();
    // A user's choice or typing: writes the value, then runs the reaction.
    void set(const std::string& key, const nlohmann::ordered_json& value);
    // Restored values laid over the state: no reactions.
    void overlay(const nlohmann::ordered_json& values);
    bool action(const std::string& name, const std::vector<std::string>& args);
    nlohmann::ordered_json view() const;

    // Every change of the form through set, overlay or action is one step
    // (typing on in one field stays one step until something else happens);
    // undo brings the form back as it was before it, results included.
    bool undo();
    bool redo();
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    static constexpr std::size_t kUndoSteps = 100;

    // Runs one calculation through the frame (used by the buttons and options).
    bool calculateNow();
    void toast(const Toast& t) const;
    ToastFn toaster() const;

    const ToolDef& def;
    Cache& cache;
    RefProvider provider;
    EventSink sink;

    nlohmann::ordered_json state;
    nlohmann::ordered_json result;
    nlohmann::json local = nlohmann::json::object();  // tool-local lists and panel state
    std::optional<std::string> bookTemplate;
    // A saved case to open with instead of the tool's own saved form.
    std::optional<nlohmann::ordered_json> seed;
    bool computed = false;
    // An input or row changed after the last successful calculation.
    bool stale = false;
    bool restoring = false;
    bool dataArrived = false;
    bool bookPage = false;
    std::string bookText;

private:
    struct Snapshot {
        nlohmann::ordered_json state, result;
        nlohmann::json local;
        bool computed = false, stale = false;
    };
    Snapshot snapshot() const;
    void bringBack(Snapshot s);
    bool stepOver(std::deque<Snapshot>& from, std::deque<Snapshot>& to);
    std::deque<Snapshot> undo_, redo_;
    std::string typing_;  // the field whose typing made the last step
    OptionStore* options_ = nullptr;
    int subscription_ = 0;
    void arrive(const nlohmann::json& data);
    void refuseNonNumbers();
    // Runs a change of the form and marks the results stale when an input moved.
    template <class Change>
    void changing(Change change, const std::string& typing = {});
    std::optional<std::string> fillBook();
};

// "save_" + the four-digit tool id.
std::string saveKey(int id);

}  // namespace aq

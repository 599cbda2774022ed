#include "cli/headless.h"

#include <sstream>
#include <stdexcept>

#include "calc/options.h"
#include "store/builtin_data.h"
#include "store/cache.h"
#include "store/local_store.h"
#include "store/option_store.h"
#include "store/reference_data.h"
#include "tools/registry.h"

namespace aq {
namespace {

std::vector<std::string> words(const std::string& action) {
    std::istringstream in(action);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::pair<std::string, std::string> keyValue(const std::string& arg) {
    auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) throw std::invalid_argument("expected KEY=VALUE, got \"" + arg + "\"");
    return {arg.substr(0, eq), arg.substr(eq + 1)};
}

Options withFields(Options base, const nlohmann::json& fields) {
    if (!fields.is_object()) throw std::invalid_argument("--options must be a JSON object");
    for (const auto& [name, value] : fields.items()) {
        if (assignOptionField(base, name, value)) continue;
        // Refused: an unknown name or a wrong type, unless it already held that value.
        const nlohmann::ordered_json now = optionsToJson(base);
        if (!now.contains(name)) throw std::invalid_argument("unknown option " + name);
        if (now[name] != value) throw std::invalid_argument("bad value for option " + name);
    }
    return base;
}

}  // namespace

std::string headlessActionsHelp() {
    return "  set KEY=VALUE          a user choice or typing (runs the tool's reaction)\n"
           "  calc                   the \"计 算\" button\n"
           "  book                   the \"计算书\" button\n"
           "  refresh                the title bar's refresh on the book page\n"
           "  copy                   the title bar's copy (toasts when there is no book)\n"
           "  option NAME=VALUE      change one option (every open tool recalculates)\n"
           "  add                    tools with a list of rows: add a row from the form fields\n"
           "  delete N               tools with a list of rows: delete row N (from 1)\n"
           "  panel / panel-close    1004: open or close the equivalents panel (1005, 3002: open)\n"
           "  panel-set I FNum=V     1004, 1005, 3002: fixture I (from 0): count (or FDLShow=V: equivalent)\n"
           "  panel-segments V       1004, 1005, 3002: the panel's number of identical segments\n"
           "  panel-single true|false 1004, 1005: the panel's check box \"单算热水或冷水\"\n"
           "  panel-clear            1004, 1005, 3002: the panel's \"清 零\"\n"
           "  panel-confirm          1004, 1005, 3002: the panel's \"确 定\"\n"
           "  fitting-set I FNum=V   1006, 3003: fixture line I (from 0): count (FFlow=V flow, FPersent=V percentage)\n";
}

nlohmann::ordered_json runHeadless(const HeadlessRequest& req) {
    const ToolDef* def = findTool(req.id);
    if (!def) throw std::invalid_argument("no tool with id " + std::to_string(req.id));

    LocalStore store(req.storePath);
    Options options = OptionStore(store).get();
    if (!req.options.is_null()) options = withFields(options, req.options);
    const Options saved = calcOptions();
    setCalcOptions(options);
    struct Restore {
        Options o;
        ~Restore() { setCalcOptions(o); }
    } restoreOptions{saved};

    nlohmann::ordered_json toasts = nlohmann::ordered_json::array();
    Cache cache{store, [&](const std::string& m) { toasts.push_back(nlohmann::ordered_json(toastJson({m}))); }, {}};
    const nlohmann::json data = req.dataDir.empty() ? builtinReferenceData() : loadReferenceData(req.dataDir);
    RefProvider provider = [&](const std::vector<RefItem>& items, RefCallback done) {
        nlohmann::json answer = nlohmann::json::object();
        for (const auto& item : items) {
            auto it = data.find(item.type + "_" + item.param);
            if (it != data.end()) answer[item.type + "_" + item.param] = *it;
        }
        done(answer);
    };
    ToolSession session(*def, cache, provider, [&](const std::string& name, const nlohmann::json& payload) {
        if (name == "toast") toasts.push_back(nlohmann::ordered_json(payload));
    });
    session.open();
    if (!req.state.is_null()) session.overlay(req.state);

    nlohmann::ordered_json book = nullptr;
    for (const auto& action : req.actions) {
        auto w = words(action);
        if (w.empty()) throw std::invalid_argument("empty action");
        const std::string name = w[0];
        std::vector<std::string> args(w.begin() + 1, w.end());
        if (name == "set") {
            // The value may hold spaces: everything after the first '='.
            auto rest = action.substr(action.find("set") + 3);
            rest = rest.substr(rest.find_first_not_of(' '));
            auto [key, value] = keyValue(rest);
            session.set(key, value);
        } else if (name == "calc" && args.empty()) {
            session.calcButton();
        } else if (name == "book" && args.empty()) {
            book = session.bookButton();
        } else if (name == "refresh" && args.empty()) {
            session.refreshBook();
            book = session.bookText;
        } else if (name == "copy" && args.empty()) {
            if (session.copyBook()) toasts.push_back(nlohmann::ordered_json(toastJson({"复制成功"})));
        } else if (name == "option" && args.size() == 1) {
            auto [field, value] = keyValue(args[0]);
            nlohmann::json v = nlohmann::json::parse(value, nullptr, false);
            if (v.is_discarded()) v = value;
            setCalcOptions(withFields(calcOptions(), nlohmann::json{{field, v}}));
            session.optionsChanged();
        } else if (!session.action(name, args)) {
            throw std::invalid_argument("unknown action \"" + action + "\"");
        }
    }

    nlohmann::ordered_json out;
    out["state"] = session.state;
    out["result"] = session.result;
    out["computed"] = session.computed;
    out["toasts"] = toasts;
    out["book"] = book;
    out["view"] = session.view();
    return out;
}

}  // namespace aq

// One option change with nine tools open, as the main page meets it: the
// record written to the store (a real SQLite file), every open tool
// recalculated by its subscription, and the nine views serialized as the
// `tool:view` events carry them. Each tool is filled with a worked example
// of tests/unit/tools/golden, replayed as the user's actions.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/cache.h"
#include "store/option_store.h"
#include "store/reference_data.h"
#include "tools/registry.h"

namespace {

using nlohmann::json;

struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "aq-recalc-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
};

// The worked examples, one per tool, in the order of the catalog.
constexpr const char* kExamples[] = {
    "1001-worked-example-mpa", "1002-worked-example", "1003-two-fittings", "1004-branch-u0", "1005-two-uses",
    "1006-valve-minimum",      "1007-one-row",        "1008-half-mpa",     "1009-defaults",
};

// The user's actions of a golden file, as the headless runner reads them.
void replay(aq::ToolSession& session, const json& steps) {
    for (const auto& step : steps) {
        std::istringstream in(step.get<std::string>());
        std::vector<std::string> w;
        for (std::string word; in >> word;) w.push_back(word);
        if (w[0] == "set") {
            auto eq = w[1].find('=');
            session.set(w[1].substr(0, eq), w[1].substr(eq + 1));
        } else if (w[0] == "calc") {
            session.calcButton();
        } else if (w[0] != "book" && !session.action(w[0], {w.begin() + 1, w.end()})) {
            throw std::runtime_error("unknown action " + w[0]);
        }
    }
}

struct NineTools {
    Scratch scratch;
    aq::LocalStore store{scratch.dir / "store.db"};
    aq::Cache cache{store, {}, {}};
    aq::OptionStore options{store};
    json data = aq::loadReferenceData(AQ_BENCH_DATA_DIR);
    std::vector<std::unique_ptr<aq::ToolSession>> open;
    std::vector<std::string> views;

    explicit NineTools(bool listen) {
        aq::RefProvider provider = [this](const std::vector<aq::RefItem>& items, aq::RefCallback done) {
            json out = json::object();
            for (const auto& i : items)
                if (data.contains(i.type + "_" + i.param)) out[i.type + "_" + i.param] = data[i.type + "_" + i.param];
            done(out);
        };
        for (const char* name : kExamples) {
            std::ifstream file(std::filesystem::path(AQ_BENCH_GOLDEN_DIR) / (std::string(name) + ".json"));
            const json example = json::parse(file);
            const aq::ToolDef* def = aq::findTool(example["tool"].get<int>());
            open.push_back(std::make_unique<aq::ToolSession>(*def, cache, provider, nullptr));
            if (listen) open.back()->listen(options);
            open.back()->open();
            replay(*open.back(), example["do"]);
        }
        views.resize(open.size());
    }

    bool allComputed() const {
        for (const auto& t : open)
            if (!t->computed) return false;
        return open.size() == 9;
    }

    // As the tool pages send them: each view through its JSON text.
    void serializeViews() {
        for (size_t i = 0; i < open.size(); ++i) views[i] = json::parse(open[i]->view().dump()).dump();
    }
};

// The whole path: the store's durable write is most of the wall time.
void BM_OptionChangeNineTools(benchmark::State& state) {
    NineTools t(true);
    if (!t.allComputed()) {
        state.SkipWithError("nine tools did not open calculated");
        return;
    }
    // After the sessions, as the tool pages subscribe: the views go out recalculated.
    t.options.subscribe([&t](const aq::Options&) { t.serializeViews(); });
    int places = 2;
    for (auto _ : state) {
        places = places == 2 ? 3 : 2;
        t.options.update([&](aq::Options& o) { o.decimalPlaces = places; });
    }
}
BENCHMARK(BM_OptionChangeNineTools)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same without the store: the nine recalculations and their views alone.
void BM_NineToolsRecalculate(benchmark::State& state) {
    NineTools t(false);
    if (!t.allComputed()) {
        state.SkipWithError("nine tools did not open calculated");
        return;
    }
    aq::Options o = aq::calcOptions();
    for (auto _ : state) {
        o.decimalPlaces = o.decimalPlaces == 2 ? 3 : 2;
        aq::setCalcOptions(o);
        for (auto& s : t.open) s->optionsChanged();
        t.serializeViews();
    }
    aq::setCalcOptions(aq::Options{});
}
BENCHMARK(BM_NineToolsRecalculate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

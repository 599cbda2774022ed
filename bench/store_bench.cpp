// Costs of the local store as the program meets them: a saved form written
// durably, a reference table read back, the codec on a large table, and one
// option change (record rewrite plus notification).
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/cache.h"
#include "store/option_store.h"
#include "store/text_codec.h"

namespace {

using nlohmann::ordered_json;

struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "aq-store-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
};

ordered_json savedForm() {
    ordered_json form;
    for (int i = 0; i < 40; ++i) form["S_流量_ls" + std::to_string(i)] = "1.2345";
    form["I_管材id"] = 3;
    form["B_按内径计算"] = true;
    return form;
}

// About the size of the pipe table: rows of mixed numbers and Chinese names.
ordered_json pipeTable(int rows) {
    ordered_json table = ordered_json::array();
    for (int i = 0; i < rows; ++i)
        table.push_back({i, "钢塑复合管", "DN" + std::to_string(15 + i), 20.5 + i, 2.75, 100, "1.0", "GB/T 28897"});
    return table;
}

void BM_CacheSaveForm(benchmark::State& state) {
    Scratch s;
    aq::LocalStore store(s.dir / "store.db");
    aq::Cache cache{store, {}, {}};
    const ordered_json form = savedForm();
    for (auto _ : state) cacheSave(cache, "save_1001", form);
}
BENCHMARK(BM_CacheSaveForm)->Unit(benchmark::kMillisecond);

void BM_CacheLoadTable(benchmark::State& state) {
    Scratch s;
    aq::LocalStore store(s.dir / "store.db");
    aq::Cache cache{store, {}, {}};
    cacheSave(cache, "datebase_pipe", pipeTable(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(cacheLoad(cache, "datebase_pipe"));
}
BENCHMARK(BM_CacheLoadTable)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_EncodeText(benchmark::State& state) {
    const std::string text = pipeTable(static_cast<int>(state.range(0))).dump();
    for (auto _ : state) benchmark::DoNotOptimize(aq::encodeText(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EncodeText)->Arg(2000);

void BM_DecodeText(benchmark::State& state) {
    const std::string encoded = aq::encodeText(pipeTable(static_cast<int>(state.range(0))).dump());
    for (auto _ : state) benchmark::DoNotOptimize(aq::decodeText(encoded));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(BM_DecodeText)->Arg(2000);

void BM_OptionChange(benchmark::State& state) {
    Scratch s;
    aq::LocalStore store(s.dir / "store.db");
    aq::OptionStore options(store);
    int listeners = 0;
    for (int i = 0; i < 9; ++i) options.subscribe([&](const aq::Options&) { ++listeners; });
    int places = 0;
    for (auto _ : state) options.update([&](aq::Options& o) { o.decimalPlaces = ++places % 10; });
    benchmark::DoNotOptimize(listeners);
}
BENCHMARK(BM_OptionChange)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

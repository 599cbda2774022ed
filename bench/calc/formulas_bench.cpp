// evaluateFormula on the formulas the tools write, at the default options
// (20 digits, half-up). Keep the texts in step with formulas.json, which the
// decimal.js side reads.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "calc/decimal.h"
#include "calc/evaluator.h"

namespace {

void evaluate(benchmark::State& state, const char* formula) {
    for (auto _ : state) benchmark::DoNotOptimize(aq::evaluateFormula(formula));
}

BENCHMARK_CAPTURE(evaluate, hazen_williams, "105*130**(-1.85)*0.0511**(-4.87)*0.00125**(1.85)");
BENCHMARK_CAPTURE(evaluate, manning_velocity, "0.02865**(2/3)*((5/1000)**(1/2))/0.013");
BENCHMARK_CAPTURE(evaluate, outflow_probability, "100*(1+0.01939*(600-1)**0.49)/600**0.5");
BENCHMARK_CAPTURE(evaluate, pipe_velocity, "0.00125/(PI()*(0.0511/2)**2)");
BENCHMARK_CAPTURE(evaluate, division, "2/3");

// The tools write their values into the text, so most texts are new to the
// parse cache: each of 4096 variants has more digits on its first number.
void firstSeen(benchmark::State& state, const char* formula) {
    std::string f = formula;
    size_t end = f.find_first_not_of("0123456789.");
    bool point = f.substr(0, end).find('.') != std::string::npos;
    std::vector<std::string> texts;
    for (int i = 1; i <= 4096; ++i)
        texts.push_back(f.substr(0, end) + (point ? "0000" : ".0000") + std::to_string(i) + f.substr(end));
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(aq::evaluateFormula(texts[next]));
        next = (next + 1) % texts.size();
    }
}

BENCHMARK_CAPTURE(firstSeen, hazen_williams, "105*130**(-1.85)*0.0511**(-4.87)*0.00125**(1.85)");
BENCHMARK_CAPTURE(firstSeen, manning_velocity, "0.02865**(2/3)*((5/1000)**(1/2))/0.013");
BENCHMARK_CAPTURE(firstSeen, outflow_probability, "100*(1+0.01939*(600-1)**0.49)/600**0.5");
BENCHMARK_CAPTURE(firstSeen, pipe_velocity, "0.00125/(PI()*(0.0511/2)**2)");
BENCHMARK_CAPTURE(firstSeen, division, "2/3");

void decimalDivide(benchmark::State& state) {
    aq::Decimal a("2"), b("3");
    for (auto _ : state) benchmark::DoNotOptimize(a / b);
}
BENCHMARK(decimalDivide);

}  // namespace

BENCHMARK_MAIN();

// The cost the shared binding layer adds to a call: the handle checks of
// the registry, the array bound of atPos and the call through the operation
// table, against the same library call made directly through a function
// pointer (what any binding pays at least).  The registry holds a few
// thousand records, as after a long script.
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "bindings/common/operations.h"
#include "bindings/common/registry.h"
#include "frame/Kestrane"

namespace {

struct Setup {
    KT::Kestrane* frame = new KT::Kestrane;
    unsigned int* pixels = nullptr;
    Setup() {
        frame->setWidth(64);
        frame->setHeight(64);
        std::vector<unsigned int> values(64 * 64, 3);
        frame->setImage(values.data());
        KB::registry().recordObject(frame, 0, 1);
        pixels = frame->getImage();
        KB::registry().recordStorage(pixels, 11, frame, 0, KB::Storage::FramePixels, 64 * 64);
        static std::vector<int> others(4000);
        for (int& o : others) KB::registry().recordObject(&o, 4, 1);
    }
};

Setup& setup() {
    static Setup* s = new Setup;
    return *s;
}

// A layer's call: every handle checked, the arrays bounded, then run.
int tableCall(const KB::Form& form, KB::Value* args) {
    for (int i = 0; i < form.paramCount; ++i)
        if (KB::registry().checkHandle(form, i, args[i]).kind != KB::Problem::None) return -1;
    if (KB::registry().checkArrays(form, args).kind != KB::Problem::None) return -1;
    KB::Value result{};
    KB::registry().run(form, args, result);
    return result.i;
}

int (*volatile directWidth)(KT::Kestrane*) = [](KT::Kestrane* f) { return f->getWidth(); };
int (*volatile directElement)(unsigned int*, int) = [](unsigned int* p, int i) { return static_cast<int>(p[i]); };

void baselineDirectGetWidth(benchmark::State& state) {
    KT::Kestrane* f = setup().frame;
    for (auto _ : state) benchmark::DoNotOptimize(directWidth(f));
}

void tableGetWidth(benchmark::State& state) {
    const KB::Form& form = KB::findOperation("Kestrane_getWidth")->forms[0];
    KB::Value args[1];
    args[0].pointer = setup().frame;
    for (auto _ : state) benchmark::DoNotOptimize(tableCall(form, args));
}

void baselineDirectElement(benchmark::State& state) {
    unsigned int* p = setup().pixels;
    for (auto _ : state) benchmark::DoNotOptimize(directElement(p, 100));
}

void tableAtPos(benchmark::State& state) {
    const KB::Form& form = KB::findOperation("atPos")->forms[1];
    KB::Value args[2];
    args[0].i = 100;
    args[1].pointer = setup().pixels;
    for (auto _ : state) benchmark::DoNotOptimize(tableCall(form, args));
}

}  // namespace

BENCHMARK(baselineDirectGetWidth);
BENCHMARK(tableGetWidth);
BENCHMARK(baselineDirectElement);
BENCHMARK(tableAtPos);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kt_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The fastest repetition of each (--benchmark_repetitions=N): the
    // machine's other load only ever adds time.
    auto ratio = [&](const char* ours, const char* base) {
        const double a = reporter.best(ours), b = reporter.best(base);
        if (a <= 0 || b <= 0) return;
        std::printf("%-14s %5.2f x %s (%.1f ns against %.1f ns a call)\n", ours, a / b, base, a, b);
    };
    ratio("tableGetWidth", "baselineDirectGetWidth");
    ratio("tableAtPos", "baselineDirectElement");
    return 0;
}

// Throughput of the text codec, the counted-string reader and Variant arithmetic: the inner loops
// of template loading and expression evaluation.
#include "base/BinaryStream.h"
#include "base/Codec.h"
#include "base/Variant.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vantaro;

void BM_GbToUtf8(benchmark::State& state)
{
    // The GB-encoded input is made once, outside the timed loop, so only the decoding to UTF-8 is
    // measured; 200 ASCII bytes precede the Chinese text.
    const std::string gb = Utf8ToGb(std::string(200, 'a') + "门诊收费日报表，合计金额");
    for (auto _ : state)
        benchmark::DoNotOptimize(GbToUtf8(gb));
    // Throughput is counted in bytes of GB input per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gb.size()));
}
BENCHMARK(BM_GbToUtf8);

void BM_ReadStringList(benchmark::State& state)
{
    // Each run serializes range(0) identical lines, 10 or 1000, as one counted list.
    std::vector<std::string> lines(static_cast<size_t>(state.range(0)), "[Query1.\"金额\"] 合计");
    BinaryWriter w;
    w.WriteStringList(lines);
    const std::string data = w.Take();
    for (auto _ : state) {
        // A fresh reader each pass starts again at the first byte of the same buffer.
        BinaryReader r(data);
        benchmark::DoNotOptimize(r.ReadStringList(24));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ReadStringList)->Arg(10)->Arg(1000);

void BM_VariantArithmetic(benchmark::State& state)
{
    Variant sum = 0;
    // The operands mix a double, a string and an integer.
    const Variant a = 2.5, b = "3", c = 7;
    for (auto _ : state) {
        // The sum carries over between iterations rather than restarting at zero.
        sum = sum + a * c - b;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_VariantArithmetic);

} // namespace

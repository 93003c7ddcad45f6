// Serving every embedded file once (decompression included), and the table's compression ratio.
#include <benchmark/benchmark.h>

#include "context/web_assets.hpp"
#include "framework/embedded_assets.hpp"

namespace {

void serve_every_embedded_file(benchmark::State& state) {
    const auto& assets = talvor::context::web_assets();
    std::size_t compressed = 0;
    std::size_t plain = 0;
    // Both sums are taken before the timed loop, so adding them up costs the measurement nothing.
    for (const auto& file : assets.files) {
        compressed += file.brotli.size();
        plain += file.plain_size;
    }
    for (auto _ : state) {
        for (const auto& file : assets.files) {
            auto response = talvor::fw::serve_embedded(assets, file.path, "default-src 'self'");
            benchmark::DoNotOptimize(response);
        }
    }
    // Throughput counts plain_size, not the brotli bytes, so the rate reads as uncompressed bytes
    // served per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain));
    state.counters["files"] = static_cast<double>(assets.files.size());
    state.counters["compressed_bytes"] = static_cast<double>(compressed);
    state.counters["plain_bytes"] = static_cast<double>(plain);
    // Compressed over plain, so smaller is better: 25 bytes standing for 100 give 0.25. The casts
    // matter, since integer division would round that down to 0.
    state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(plain);
}
BENCHMARK(serve_every_embedded_file)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

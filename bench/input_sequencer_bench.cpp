// What the input order costs a key or a pointer move when nothing waits (the common case while
// typing), and one full wait: a click held behind keys, confirmed, and handed over.
#include <benchmark/benchmark.h>

#include "framework/input_sequencer.hpp"

namespace {

using talvor::fw::InputSequencer;
using Kind = InputSequencer::Kind;

class Host final : public talvor::fw::InputSequencerHost {
  public:
    void send_marker(unsigned id) override { marker = id; }
    void watch(bool) override {}
    void press_in_order() override {}
    unsigned marker = 0;
};

void key_straight_through(benchmark::State& state) {
    Host host;
    InputSequencer sequencer(host);
    sequencer.ready(InputSequencer::Clock::now());
    for (auto _ : state) {
        benchmark::DoNotOptimize(sequencer.admit(Kind::key));
        benchmark::DoNotOptimize(sequencer.admit(Kind::pointer));
    }
}
BENCHMARK(key_straight_through);

void click_held_behind_keys(benchmark::State& state) {
    Host host;
    InputSequencer sequencer(host);
    const auto now = InputSequencer::Clock::now();
    sequencer.ready(now);
    int delivered = 0;
    for (auto _ : state) {
        sequencer.admit(Kind::key);
        if (!sequencer.admit(Kind::button_press))
            sequencer.hold(
                Kind::button_press, 0, [&delivered] { ++delivered; }, now);
        sequencer.marker_seen(host.marker, now);
        sequencer.button_seen(true, now);
    }
    benchmark::DoNotOptimize(delivered);
}
BENCHMARK(click_held_behind_keys);

}  // namespace

BENCHMARK_MAIN();

// The command bridge's own cost: a trivial command through the headless port (origin and
// permission check, decode, dispatch, answer) per call, and locating and decoding large JSON
// arguments (4 MB of small objects, 10 MB of mostly string bytes).
#include <benchmark/benchmark.h>

#include "framework/args.hpp"
#include "framework/headless/harness.hpp"

namespace fw = talvor::fw;

namespace {

fw::Builder echo_builder() {
    fw::Builder builder;
    builder.invoke_handler([](fw::App&, fw::Invocation& inv) {
        if (inv.command() != "echo")
            return false;
        auto account = fw::arg_text(inv, "account");
        if (!account)
            return inv.reject(account.error()), true;
        inv.resolve(nullptr);
        return true;
    });
    return builder;
}

// A workspace-like document of about `bytes` bytes: many small entity objects.
std::string document_text(std::size_t bytes) {
    fw::Json entities = fw::Json::array();
    std::string text;
    for (int i = 0; text.size() < bytes; ++i) {
        entities.push_back(
            {{"id", "0190c0de-0000-7000-8000-" + std::to_string(100000000000 + i)},
             {"title", "Task number " + std::to_string(i) + " with a \"quoted\" word"},
             {"done", i % 3 == 0},
             {"priority", i % 4},
             {"tags", {"home", "work"}},
             {"notes", std::string(120, 'x')}});
        if (i % 512 == 0)
            text = entities.dump();
    }
    fw::Json document{{"userId", "u"}, {"version", 11}, {"generation", 42}, {"entities", entities}};
    return document.dump();
}

void BM_TrivialCommandThroughBridge(benchmark::State& state) {
    fw::headless::HeadlessHarness h(echo_builder());
    if (!h.start()) {
        state.SkipWithError("start failed");
        return;
    }
    for (auto _ : state) {
        auto answer = h.invoke("echo", R"({"account":"0190c0de-0000-7000-8000-000000000001"})");
        benchmark::DoNotOptimize(answer.ready());
    }
}
BENCHMARK(BM_TrivialCommandThroughBridge);

void BM_Decode4MbJsonArgument(benchmark::State& state) {
    std::string body = R"({"account":"u","expected":41,"document":)" + document_text(4 << 20) + "}";
    for (auto _ : state) {
        fw::Invocation inv("local_write", body, fw::Invocation::BodyKind::json, "main",
                           fw::Responder([](fw::CommandResult) {}));
        auto document = fw::arg_json(inv, "document");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Decode4MbJsonArgument)->Unit(benchmark::kMillisecond);

// The same argument taken as raw text: what a store that keeps the document's text pays.
void BM_Raw4MbJsonArgument(benchmark::State& state) {
    std::string body = R"({"account":"u","expected":41,"document":)" + document_text(4 << 20) + "}";
    for (auto _ : state) {
        fw::Invocation inv("local_write", body, fw::Invocation::BodyKind::json, "main",
                           fw::Responder([](fw::CommandResult) {}));
        auto document = fw::arg_raw_json(inv, "document");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Raw4MbJsonArgument)->Unit(benchmark::kMillisecond);

// A 10 MB document that is nearly all string bytes (long notes with the odd escape and accented
// letter), the shape of a real workspace: what the index pays per byte of string.
std::string prose_document(std::size_t bytes) {
    const std::string note =
        "Call the supplier about the delivery window, then update the \"shared\" plan. "
        "Caf\u00e9 meeting moved to Thursday; bring the numbers for the r\xC3\xA9sum\xC3\xA9 "
        "review and the notes from last week.\n";
    fw::Json entities = fw::Json::array();
    std::size_t size = 0;
    for (int i = 0; size < bytes; ++i) {
        std::string notes;
        for (int k = 0; k < 8; ++k)
            notes += note;
        fw::Json entity{{"id", "0190c0de-0000-7000-8000-" + std::to_string(100000000000 + i)},
                        {"title", "Task number " + std::to_string(i)},
                        {"notes", std::move(notes)}};
        size += entity.dump().size() + 1;
        entities.push_back(std::move(entity));
    }
    fw::Json document{{"userId", "u"}, {"version", 11}, {"entities", entities}};
    return document.dump();
}

void BM_Raw10MbStringHeavyArgument(benchmark::State& state) {
    std::string body =
        R"({"account":"u","expected":41,"document":)" + prose_document(10 << 20) + "}";
    for (auto _ : state) {
        fw::Invocation inv("local_write", body, fw::Invocation::BodyKind::json, "main",
                           fw::Responder([](fw::CommandResult) {}));
        auto document = fw::arg_raw_json(inv, "document");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Raw10MbStringHeavyArgument)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

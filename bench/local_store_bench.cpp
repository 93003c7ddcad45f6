// local_write and local_read of realistic workspace documents (1, 4 and 9 MB), from the raw
// invocation bytes to the committed row, against SQLite doing the same work on the same bytes
// with the same pragmas and transaction shape through prepared statements.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "framework/args.hpp"
#include "framework/command_table.hpp"
#include "framework/headless/harness.hpp"
#include "framework/invocation.hpp"
#include "framework/json_scan.hpp"
#include "store/local_store.hpp"

namespace fs = std::filesystem;
using namespace talvor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view account = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
constexpr std::string_view device = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a00";

// Benchmarks never touch the real home folder. The folder goes when the process ends: a
// function's static is destroyed after every use of it.
class BenchFolder {
  public:
    BenchFolder() {
        std::string pattern = (fs::temp_directory_path() / "talvor-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        setenv("HOME", pattern.c_str(), 1);
        setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
        path_ = pattern;
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    ~BenchFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }

    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

const fs::path& bench_folder() {
    static const BenchFolder folder;
    return folder.path();
}

std::string uuid7(std::mt19937_64& random) {
    const auto a = random();
    const auto b = random();
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-7%03x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>(a & 0xffff), static_cast<unsigned>((a >> 16) & 0xfff),
                  static_cast<unsigned>(0x8000 | (b & 0x3fff)),
                  static_cast<unsigned long long>((b >> 16) & 0xffffffffffffULL));
    return text;
}

std::string words(std::mt19937_64& random, int count) {
    static constexpr std::string_view vocabulary[] = {
        "review", "quarterly", "report",        "call",    "the",   "dentist", "plan",
        "garden", "groceries", "budget",        "meeting", "notes", "design",  "update",
        "fix",    "team",      "email",         "Ana",     "about", "launch",  "draft",
        "and",    "send",      "\\\"final\\\"", "version", "café",  "before",  "Friday"};
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ' ';
        out += vocabulary[random() % std::size(vocabulary)];
    }
    return out;
}

std::string date(std::mt19937_64& random) {
    char text[11];
    std::snprintf(text, sizeof text, "2025-%02d-%02d", static_cast<int>(1 + random() % 12),
                  static_cast<int>(1 + random() % 28));
    return text;
}

std::string task(std::mt19937_64& random, const std::string& id, const std::string& list) {
    return "{\"id\":\"" + id + "\",\"kind\":\"task\",\"title\":\"" + words(random, 5) +
           "\",\"description\":\"" + words(random, 40) + "\",\"due\":{\"date\":\"" + date(random) +
           "\",\"time\":null},\"priority\":\"medium\",\"listId\":\"" + list +
           "\",\"tagIds\":[],\"status\":\"open\",\"revision\":" + std::to_string(random() % 40) +
           ",\"createdAt\":\"2025-01-0" + std::to_string(1 + random() % 9) +
           "T08:15:00.000Z\",\"updatedAt\":\"2025-02-11T17:42:10.512Z\",\"completedAt\":null,"
           "\"deletedAt\":null}";
}

// A version 11 account document of about `target` bytes: tasks in the projection and the same
// tasks as confirmed snapshots, some lists, and a queue of operations.
std::string workspace_document(std::size_t target) {
    std::mt19937_64 random(20250211);
    std::string lists;
    std::vector<std::string> list_ids;
    for (int i = 0; i < 12; ++i) {
        list_ids.push_back(uuid7(random));
        if (i > 0)
            lists += ',';
        lists += "{\"id\":\"" + list_ids.back() + "\",\"kind\":\"list\",\"name\":\"" +
                 words(random, 2) + "\",\"color\":\"indigo\",\"revision\":3}";
    }
    std::string tasks;
    std::string canonical;
    std::string queue;
    int sequence = 0;
    while (tasks.size() + canonical.size() + queue.size() < target) {
        const std::string id = uuid7(random);
        const std::string body = task(random, id, list_ids[random() % list_ids.size()]);
        if (!tasks.empty())
            tasks += ',';
        tasks += body;
        if (!canonical.empty())
            canonical += ',';
        canonical +=
            "{\"kind\":\"task\",\"id\":\"" + id + "\",\"revision\":7,\"entity\":" + body + "}";
        if (random() % 8 == 0) {
            if (!queue.empty())
                queue += ',';
            queue += "{\"operation\":{\"operationId\":\"" + uuid7(random) + "\",\"deviceId\":\"" +
                     std::string(device) + "\",\"command\":{\"type\":\"task.update\",\"id\":\"" +
                     id + "\",\"changes\":{\"title\":\"" + words(random, 4) +
                     "\"}},\"baseRevisions\":{\"" + id +
                     "\":7},\"schemaVersion\":1,"
                     "\"localSeq\":" +
                     std::to_string(++sequence) +
                     "},\"at\":\"2025-02-11T17:42:10.512Z\",\"status\":\"acknowledged\"}";
        }
    }
    return "{\"version\":11,\"generation\":1,\"userId\":\"" + std::string(account) +
           "\",\"deviceId\":\"" + std::string(device) + "\",\"projection\":{\"tasks\":[" + tasks +
           "],\"lists\":[" + lists +
           "],\"tags\":[],\"reminders\":[],\"routines\":[],\"notes\":[],\"noteGroups\":[],"
           "\"documents\":[],\"documentGroups\":[]},\"canonical\":[" +
           canonical + "],\"queue\":[" + queue + "],\"sequence\":" + std::to_string(sequence) +
           ",\"cursor\":\"18233\",\"deliveries\":{}}";
}

// The arguments of a local_write call, rebuilt for each expected generation. The interface
// writes them with JSON.stringify, without any white space; `blanks` puts one after every colon
// and comma outside the strings, which the store must drop.
class WriteArguments {
  public:
    WriteArguments(std::size_t target, bool blanks) {
        std::string document = workspace_document(target);
        if (blanks)
            document = spaced(document);
        const std::string marker = blanks ? "\"generation\": 1" : "\"generation\":1";
        const std::size_t number_at = document.find(marker) + marker.size() - 1;
        head_ = std::string("{\"account\":\"") + std::string(account) + "\",\"expected\":";
        middle_ = ",\"document\":" + document.substr(0, number_at);
        tail_ = document.substr(number_at + 1) + "}";
    }

    // The bytes as the port hands them over.
    const std::string& text(std::uint64_t expected) {
        const std::string number = std::to_string(expected);
        text_.assign(head_).append(number).append(middle_);
        text_.append(std::to_string(expected + 1)).append(tail_);
        document_at_ = head_.size() + number.size() + middle_.find('{');
        return text_;
    }

    // The document of the last text.
    std::string_view document() const {
        return std::string_view(text_).substr(document_at_, text_.size() - document_at_ - 1);
    }

  private:
    static std::string spaced(std::string_view compact) {
        std::string out;
        out.reserve(compact.size() * 11 / 10);
        bool in_string = false;
        for (std::size_t i = 0; i < compact.size(); ++i) {
            const char c = compact[i];
            out += c;
            if (c == '\\' && in_string) {
                out += compact[++i];
            } else if (c == '"') {
                in_string = !in_string;
            } else if (!in_string && (c == ':' || c == ',')) {
                out += ' ';
            }
        }
        return out;
    }

    std::string head_, middle_, tail_, text_;
    std::size_t document_at_ = 0;
};

// The bytes the store keeps for a document: its compact form.
std::string compact_text(std::string_view document) {
    return std::string(fw::ScannedJson::scan(document).value().view().compact());
}

std::unique_ptr<store::Database> open_store(const std::string& name) {
    const fs::path folder = bench_folder() / name;
    fs::remove_all(folder);
    auto connection = store::open_local_store(folder);
    if (!connection)
        std::abort();
    return std::make_unique<store::Database>(std::move(*connection));
}

// The command as the dispatcher runs it: decode the three arguments, then the body.
void command_write(store::Database& db, std::string body) {
    fw::Invocation inv("local_write", std::move(body), fw::Invocation::BodyKind::json, "main",
                       fw::Responder([](fw::CommandResult) {}));
    auto account_arg = fw::arg_text(inv, "account");
    auto expected_arg = fw::arg_u64(inv, "expected");
    auto document_arg = fw::arg_json_view(inv, "document");
    if (!account_arg || !expected_arg || !document_arg)
        std::abort();
    auto answer = store::local_write(db, *account_arg, *expected_arg, *document_arg);
    if (!answer)
        std::abort();
    inv.respond(fw::Json(nullptr));
}

// The same transaction shape on the raw C API: begin immediate, read the generation, upsert the
// compact bytes, commit.
class RawWriter {
  public:
    RawWriter() {
        auto store = open_store("raw");  // same schema and pragmas
        store.reset();
        sqlite3_open_v2((bench_folder() / "raw" / "talvor.sqlite3").c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(db_,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA busy_timeout=5000;",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db_, "SELECT generation FROM documents WHERE account_id=?", -1, &select_,
                           nullptr);
        sqlite3_prepare_v2(db_,
                           "INSERT INTO documents(account_id,generation,body) VALUES(?,?,?) ON "
                           "CONFLICT(account_id) DO UPDATE SET generation=excluded.generation,"
                           "body=excluded.body",
                           -1, &upsert_, nullptr);
        sqlite3_prepare_v2(db_, "SELECT body FROM documents WHERE account_id=?", -1, &read_,
                           nullptr);
    }
    ~RawWriter() {
        sqlite3_finalize(select_);
        sqlite3_finalize(upsert_);
        sqlite3_finalize(read_);
        sqlite3_close_v2(db_);
    }

    void write(std::int64_t generation, std::string_view body) {
        sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_text(select_, 1, account.data(), static_cast<int>(account.size()),
                          SQLITE_STATIC);
        sqlite3_step(select_);
        benchmark::DoNotOptimize(sqlite3_column_int64(select_, 0));
        sqlite3_reset(select_);
        sqlite3_bind_text(upsert_, 1, account.data(), static_cast<int>(account.size()),
                          SQLITE_STATIC);
        sqlite3_bind_int64(upsert_, 2, generation);
        sqlite3_bind_text64(upsert_, 3, body.data(), body.size(), SQLITE_STATIC, SQLITE_UTF8);
        if (sqlite3_step(upsert_) != SQLITE_DONE)
            std::abort();
        sqlite3_reset(upsert_);
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }

    std::string read() {
        sqlite3_bind_text(read_, 1, account.data(), static_cast<int>(account.size()),
                          SQLITE_STATIC);
        std::string body;
        if (sqlite3_step(read_) == SQLITE_ROW) {
            body.assign(reinterpret_cast<const char*>(sqlite3_column_text(read_, 0)),
                        static_cast<std::size_t>(sqlite3_column_bytes(read_, 0)));
        }
        sqlite3_reset(read_);
        return body;
    }

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* read_ = nullptr;
};

double elapsed_ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Medians: a write that happens to trigger a WAL checkpoint costs several times the others, and
// either side may draw it.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void report(benchmark::State& state, const std::vector<double>& command,
            const std::vector<double>& raw) {
    const double command_median = median(command);
    const double raw_median = median(raw);
    state.counters["command_ms"] = command_median;
    state.counters["sqlite_ms"] = raw_median;
    state.counters["ratio"] = command_median / raw_median;
}

// Each iteration runs the command and the raw write once, alternately, so both see the same
// disk; the counters give their median times and the ratio.
void local_write_vs_sqlite(benchmark::State& state) {
    WriteArguments args(static_cast<std::size_t>(state.range(0)) * 1'000'000, state.range(1) != 0);
    auto store = open_store("command");
    RawWriter raw;
    args.text(0);
    const std::string compact = compact_text(args.document());
    std::vector<double> command_times;
    std::vector<double> raw_times;
    std::uint64_t generation = 0;
    // Untimed rounds first: the allocator settles on this document size (a size larger than any
    // before it is first served by fresh pages, on both sides).
    for (; generation < 3; ++generation) {
        command_write(*store, args.text(generation));
        raw.write(static_cast<std::int64_t>(generation + 1), compact);
    }
    for (auto _ : state) {
        std::string body = args.text(generation);
        const auto start = Clock::now();
        command_write(*store, std::move(body));
        command_times.push_back(elapsed_ms(start));

        const auto raw_start = Clock::now();
        raw.write(static_cast<std::int64_t>(generation + 1), compact);
        raw_times.push_back(elapsed_ms(raw_start));
        ++generation;
    }
    state.counters["document_bytes"] = static_cast<double>(args.document().size());
    report(state, command_times, raw_times);
}
// The local_write row as the command table serves it, run on the window's thread (sync) or as a
// task on the runtime. The window cannot paint or take input while a call holds its thread:
// window_ms is how long dispatching the call held it, answer_ms when the page has its answer,
// body_ms how long the body itself took on whichever thread ran it.
std::vector<double> body_times;
store::StoreAnswer local_write_row_body(fw::App&, store::Database& db, std::string account_id,
                                        std::uint64_t expected, fw::JsonView document) {
    const auto start = Clock::now();
    auto answer = store::local_write(db, account_id, expected, document);
    body_times.push_back(elapsed_ms(start));
    return answer;
}
template <fw::Runs runs>
constexpr std::array<fw::CommandRow, 1> local_write_table{fw::CommandRow{
    "local_write", runs,
    fw::taking<local_write_row_body, fw::arg::state<store::Database>, fw::arg::text<"account">,
               fw::arg::u64<"expected">, fw::arg::json_view<"document">>,
    store::storage_unavailable}};

void local_write_on_the_window_thread(benchmark::State& state) {
    const bool as_task = state.range(1) != 0;
    WriteArguments args(static_cast<std::size_t>(state.range(0)) * 1'000'000, false);
    const fs::path folder = bench_folder() / (as_task ? "task" : "sync");
    fs::remove_all(folder);
    auto connection = store::open_local_store(folder);
    if (!connection)
        std::abort();
    fw::Builder builder;
    builder.manage<store::Database>(std::move(*connection))
        .invoke_handler([as_task](fw::App& app, fw::Invocation& inv) {
            return as_task ? fw::dispatch_with(local_write_table<fw::Runs::task>, app, inv)
                           : fw::dispatch_with(local_write_table<fw::Runs::sync>, app, inv);
        });
    fw::headless::HeadlessHarness harness(std::move(builder));
    if (!harness.start())
        std::abort();
    std::vector<double> window_times;
    std::vector<double> answer_times;
    std::uint64_t generation = 0;
    auto write = [&](bool timed) {
        std::string body = args.text(generation++);
        const auto start = Clock::now();
        auto pending = harness.invoke("local_write", std::move(body));
        const double window_ms = elapsed_ms(start);
        auto answer = harness.await(pending, std::chrono::seconds(60));
        const double answer_ms = elapsed_ms(start);
        if (!answer)
            std::abort();
        if (timed) {
            window_times.push_back(window_ms);
            answer_times.push_back(answer_ms);
        }
    };
    for (int i = 0; i < 3; ++i)
        write(false);
    body_times.clear();
    for (auto _ : state)
        write(true);
    state.counters["body_ms"] = median(body_times);
    state.counters["window_ms"] = median(window_times);
    state.counters["answer_ms"] = median(answer_times);
}
BENCHMARK(local_write_on_the_window_thread)
    ->ArgNames({"MB", "task"})
    ->Args({9, 0})
    ->Args({9, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The interface's compact documents, and at 9 MB one with blanks to drop.
BENCHMARK(local_write_vs_sqlite)
    ->ArgNames({"MB", "blanks"})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({9, 0})
    ->Args({9, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// local_read from the invocation to the answer text the port sends, against a plain SELECT.
void local_read_vs_sqlite(benchmark::State& state) {
    WriteArguments args(static_cast<std::size_t>(state.range(0)) * 1'000'000, false);
    auto store = open_store("command");
    RawWriter raw;
    command_write(*store, args.text(0));
    raw.write(1, compact_text(args.document()));
    std::vector<double> command_times;
    std::vector<double> raw_times;
    for (auto _ : state) {
        const auto start = Clock::now();
        {
            // Answered as the port sends it: the stored text, unchanged.
            std::string answered;
            fw::Invocation inv(
                "local_read", "{\"account\":\"" + std::string(account) + "\"}",
                fw::Invocation::BodyKind::json, "main",
                fw::Responder([](fw::CommandResult) { std::abort(); },
                              [&](std::string text) { answered = std::move(text); }));
            auto account_arg = fw::arg_text(inv, "account");
            auto answer = store::local_read(*store, *account_arg);
            if (!answer)
                std::abort();
            inv.resolve_json_text(std::move(answer->text));
            benchmark::DoNotOptimize(answered);
        }
        command_times.push_back(elapsed_ms(start));
        const auto raw_start = Clock::now();
        auto body = raw.read();
        benchmark::DoNotOptimize(body);
        raw_times.push_back(elapsed_ms(raw_start));
    }
    report(state, command_times, raw_times);
}
BENCHMARK(local_read_vs_sqlite)
    ->Arg(1)
    ->Arg(4)
    ->Arg(9)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

BENCHMARK_MAIN();

// Command tables: a row names a command, where it runs, the arguments it takes and the code
// answered when its body throws; dispatch finds the row and runs it. The application's commands
// and the framework's own plug-in commands are both served this way.
//
//   fw::CommandRow{"local_write", fw::Runs::sync,
//                  fw::taking<local_write_body, fw::arg::state<Database>,
//                             fw::arg::text<"account">, fw::arg::u64<"expected">,
//                             fw::arg::json_view<"document">>,
//                  storage_unavailable}
//
// The arguments are taken in the order the row names them; the first that cannot be taken
// answers its decoder's text and the body does not run. The body receives the App and the
// taken values and returns its answer.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "framework/app.hpp"
#include "framework/args.hpp"
#include "framework/invocation.hpp"

namespace talvor::fw {

enum class Runs {
    sync,  // answered before dispatch returns, on the thread that dispatched
    task,  // one task on the runtime takes the arguments, runs the body and answers
};

struct CommandRow {
    std::string_view name;
    Runs runs;
    // Takes the arguments, runs the body and answers the call once.
    void (*run)(App& app, Invocation& inv);
    // Answered if the body throws instead of answering: the owning service's unavailable code.
    // Empty leaves the exception to the bridge, which answers its text.
    std::string_view failure_code;
};

// The row of a table ordered by name length whose name has the same length and the same bytes;
// nullptr when none has.
const CommandRow* find_command(std::span<const CommandRow> table, std::string_view name);

// Dispatches through a table ordered by name length: false (the call untouched) when no row
// matches; otherwise the row runs now or as a task, and answers.
bool dispatch_with(std::span<const CommandRow> table, App& app, Invocation& inv);

// A table's rows ordered by name length (stable), as find_command needs them; tables of several
// folders joined into one.
template <std::size_t... N>
consteval auto table_by_name_length(const std::array<CommandRow, N>&... parts) {
    std::array<CommandRow, (N + ... + 0)> out{};
    std::size_t at = 0;
    ((std::ranges::copy(parts, out.begin() + at), at += N), ...);
    // Insertion keeps rows of one length in the order written (std::stable_sort is no constexpr).
    for (std::size_t i = 1; i < out.size(); ++i)
        for (std::size_t j = i; j > 0 && out[j - 1].name.size() > out[j].name.size(); --j)
            std::swap(out[j - 1], out[j]);
    return out;
}

// An argument's name as a template argument: fw::arg::text<"account">.
template <std::size_t N>
struct ArgKey {
    char text[N]{};
    consteval ArgKey(const char (&name)[N]) { std::copy_n(name, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// What a row takes. Each taker has a static take(app, inv) answering the value or the text the
// call is answered with.
namespace arg {

// A member of the arguments object through one of the decoders of framework/args.hpp (or any
// function of that shape).
template <auto Decode, ArgKey Key>
struct from {
    static auto take(const App&, const Invocation& inv) { return Decode(inv, Key.view()); }
};

template <ArgKey K>
using text = from<arg_text, K>;
template <ArgKey K>
using text_or_null = from<arg_text_or_null, K>;
template <ArgKey K>
using boolean = from<arg_bool, K>;
template <ArgKey K>
using u32 = from<arg_u32, K>;
template <ArgKey K>
using u64 = from<arg_u64, K>;
template <ArgKey K>
using i64_or_null = from<arg_i64_or_null, K>;
template <ArgKey K>
using json = from<arg_json, K>;
template <ArgKey K>
using json_or_null = from<arg_json_or_null, K>;
template <ArgKey K>
using json_view = from<arg_json_view, K>;
template <ArgKey K>
using texts = from<arg_texts, K>;
template <ArgKey K>
using texts_or_null = from<arg_texts_or_null, K>;
template <ArgKey K>
using text_object = from<arg_text_object, K>;

// A managed state the body needs: its absence answers "state() called before manage() for …".
template <class T>
struct state {
    static Arg<std::reference_wrapper<T>> take(const App& app, const Invocation&) {
        auto found = app.state<T>();
        if (!found)
            return std::unexpected(std::move(found.error()));
        return std::ref(**found);
    }
};

// A managed state the body can do without: nullptr when it is not managed.
template <class T>
struct state_if_managed {
    static Arg<T*> take(const App& app, const Invocation&) { return app.try_state<T>(); }
};

// The label of the window whose page made the call.
struct caller_window {
    static Arg<std::string> take(const App&, const Invocation& inv) { return inv.window_label(); }
};

}  // namespace arg

// How a body's result answers the call. Other result types answer through an overload of
// answer_with found beside them.
inline void answer_with(const Invocation& inv, CommandResult result) {
    inv.respond(std::move(result));
}
inline void answer_with(const Invocation& inv, OrderedCommandResult result) {
    if (!result) {
        inv.reject(std::move(result.error()));
        return;
    }
    inv.resolve_json_text(result->dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

namespace detail {

template <class Taker>
using taken_t = typename decltype(Taker::take(std::declval<const App&>(),
                                              std::declval<const Invocation&>()))::value_type;

template <class First, class... Rest>
std::expected<std::tuple<taken_t<First>, taken_t<Rest>...>, std::string> take_each(
    const App& app, const Invocation& inv) {
    auto first = First::take(app, inv);
    if (!first)
        return std::unexpected(std::move(first.error()));
    if constexpr (sizeof...(Rest) == 0) {
        return std::tuple<taken_t<First>>(std::move(*first));
    } else {
        auto rest = take_each<Rest...>(app, inv);
        if (!rest)
            return std::unexpected(std::move(rest.error()));
        return std::tuple_cat(std::tuple<taken_t<First>>(std::move(*first)), std::move(*rest));
    }
}

template <class... Takers>
std::expected<std::tuple<taken_t<Takers>...>, std::string> take_all(const App& app,
                                                                    const Invocation& inv) {
    if constexpr (sizeof...(Takers) == 0) {
        return std::tuple<>{};
    } else {
        return take_each<Takers...>(app, inv);
    }
}

}  // namespace detail

// A row's run: takes what the row names in order, then answers with the body's result.
template <auto Body, class... Takers>
void taking(App& app, Invocation& inv) {
    auto taken = detail::take_all<Takers...>(app, inv);
    if (!taken) {
        inv.reject(std::move(taken.error()));
        return;
    }
    std::apply([&](auto&&... values) { answer_with(inv, Body(app, std::move(values)...)); },
               std::move(*taken));
}

}  // namespace talvor::fw

// Builder: collects states, plug-ins and handlers, claims the single instance and builds the App
// with its main window.
#include "framework/app.hpp"

#include "framework/app_core.hpp"

namespace talvor::fw {

using detail::AppCore;

// Holds what the chained setters collect until build takes it over as a whole. Nothing here
// reaches the port or an AppCore before build runs.
struct Builder::Parts {
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> states;
    detail::Plugins plugins;
    detail::Handlers handlers;
    std::vector<std::string> argv;
    std::string cwd;
    std::size_t threads = 4;
    std::optional<PageStoppedMessage> page_stopped;
};

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
// Defaulted here, where Parts is complete, because destroying the owning pointer needs the full
// type.
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

// States are type-erased and told apart only by their type_index, so a program can hold one value
// per C++ type.
void Builder::add_state(std::type_index type, std::shared_ptr<void> value) {
    for (const auto& [known, _] : parts_->states)
        if (known == type)
            return;  // the first value of a type stays, as App::manage does
    parts_->states.emplace_back(type, std::move(value));
}

// In this and the following setters the assignment runs before the comma yields the builder for
// chaining. A repeated call replaces the earlier value, unlike add_state.
Builder& Builder::plugin(SingleInstancePlugin p) {
    return parts_->plugins.single_instance = std::move(p), *this;
}
Builder& Builder::plugin(DeepLinkPlugin p) {
    return parts_->plugins.deep_link = p, *this;
}
Builder& Builder::plugin(OpenerPlugin p) {
    return parts_->plugins.opener = p, *this;
}
Builder& Builder::plugin(NotificationPlugin p) {
    return parts_->plugins.notification = p, *this;
}
Builder& Builder::plugin(AutostartPlugin p) {
    return parts_->plugins.autostart = std::move(p), *this;
}
Builder& Builder::invoke_handler(CommandHandler h) {
    return parts_->handlers.command = std::move(h), *this;
}
Builder& Builder::setup(SetupHook h) {
    return parts_->handlers.setup = std::move(h), *this;
}
Builder& Builder::on_window_event(WindowEventHandler h) {
    return parts_->handlers.window_event = std::move(h), *this;
}
Builder& Builder::on_run_event(RunEventHandler h) {
    return parts_->handlers.run_event = std::move(h), *this;
}
Builder& Builder::args(std::vector<std::string> argv, std::string cwd) {
    parts_->argv = std::move(argv);
    parts_->cwd = std::move(cwd);
    return *this;
}
Builder& Builder::worker_threads(std::size_t count) {
    return parts_->threads = count, *this;
}
Builder& Builder::page_stopped_message(PageStoppedMessage message) {
    return parts_->page_stopped = std::move(message), *this;
}

std::expected<App, BuildFailure> Builder::build(Context context, std::shared_ptr<Port> port) {
    if (!port)
        return std::unexpected(BuildFailure{BuildFailure::Kind::error, "no port"});
    // Only a builder that was moved from has no parts; build itself puts a fresh set back.
    if (!parts_)
        return std::unexpected(BuildFailure{BuildFailure::Kind::error, "builder used"});
    // Taking the parts out first means a later build on this object starts from defaults, even
    // when this one fails.
    auto parts = std::move(parts_);
    parts_ = std::make_unique<Parts>();

    // The claim comes before the core and the window exist, so a process that hands over creates
    // neither. It also has to precede the core's construction because argv and cwd are moved away
    // there.
    if (parts->plugins.single_instance) {
        auto first =
            port->claim_single_instance(context.identity.identifier, parts->argv, parts->cwd);
        // An outer error means the claim itself failed; a false value means another instance is
        // running, which the caller can tell apart by the failure's kind.
        if (!first)
            return std::unexpected(
                BuildFailure{BuildFailure::Kind::error, "single instance: " + first.error()});
        if (!*first)
            return std::unexpected(BuildFailure{BuildFailure::Kind::handed_over,
                                                "handed over to the running instance"});
    }

    auto core = std::make_shared<AppCore>(std::move(context), port, std::move(parts->plugins),
                                          std::move(parts->handlers), std::move(parts->argv),
                                          std::move(parts->cwd), parts->threads);
    for (auto& [type, value] : parts->states)
        core->states.emplace(type, std::move(value));
    // The product name is read through the core because context has been moved from by now. States
    // and this message are in place before the port is attached.
    core->page_stopped_message = parts->page_stopped.value_or(
        default_page_stopped_message(core->context.identity.product_name));
    port->attach(*core);

    if (core->plugins.deep_link) {
        // A desktop that refuses the handler entry must not stop the program from starting.
        (void)port->register_url_schemes(core->deep_link_schemes);
        // Links in the start arguments are handled before the main window is created.
        core->deep_link_take(core->argv, false);
    }
    // The port is already attached at this point, so a failed window needs a shutdown before the
    // error is returned, unlike the earlier exits.
    if (auto made = core->create_main_window(); !made) {
        App(core).shutdown();
        return std::unexpected(BuildFailure{BuildFailure::Kind::error, made.error()});
    }
    return App(core);
}

}  // namespace talvor::fw

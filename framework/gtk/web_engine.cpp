// The web context, the two custom schemes and automation.
#include "framework/gtk/web_engine.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "framework/context.hpp"
#include "framework/gtk/drag_guard.hpp"
#include "framework/gtk/field_undo.hpp"
#include "framework/gtk/gtk_port.hpp"

namespace talvor::fw::gtk {

namespace {

constexpr const char* label_key = "talvor-window-label";
// Command bodies larger than this are refused before they are read further; the largest real
// argument (a workspace document) stays far below it.
constexpr std::size_t max_ipc_body = 64u << 20;
// Room for the first read of a body: nearly every command's arguments fit in it. Past it the
// room grows to `large_room` and then doubles. Once a block that size has been freed, glibc
// serves the next from its heap (blocks up to 32 MB qualify), so a large body lands in pages
// already faulted in rather than in a fresh mapping, whose page faults cost more than the copy.
constexpr std::size_t first_room = 256u << 10;
constexpr std::size_t large_room = 16u << 20;

using Headers = std::vector<std::pair<std::string, std::string>>;

// Hands a body to WebKit without copying it again.
GInputStream* stream_of(std::string body, gint64& length) {
    auto* owned = new std::string(std::move(body));
    length = static_cast<gint64>(owned->size());
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    return stream;
}

void finish(WebKitURISchemeRequest* request, guint status, std::string body,
            const std::string& content_type, const Headers& headers) {
    gint64 length = 0;
    GObjectPtr<GInputStream> stream(stream_of(std::move(body), length));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(soup_headers, "Content-Type", content_type.c_str());
    for (const auto& [name, value] : headers) {
        soup_message_headers_replace(soup_headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Only the answer's own origin may read command answers; nothing is echoed from the request.
Headers ipc_headers() {
    return {{"Access-Control-Allow-Origin", std::string(app_origin)},
            {"Cache-Control", "no-store"},
            {"Vary", "Origin"}};
}

bool host_is_localhost(const char* uri) {
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed)
        return false;
    const char* host = g_uri_get_host(parsed);
    const bool local = host && std::strcmp(host, "localhost") == 0;
    g_uri_unref(parsed);
    return local;
}

// The origin of the page the view shows, from the UI process's own record of it (the Origin
// header comes from the web process).
bool view_shows_app(WebKitWebView* view) {
    if (!view)
        return false;
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri)
        return false;
    const std::string prefix = std::string(app_origin) + "/";
    return std::strncmp(uri, prefix.c_str(), prefix.size()) == 0;
}

// The answer of one command call. It may be given on any thread; WebKit is only touched on
// the event-loop thread. A call that is dropped unanswered still ends the page's request.
class PendingAnswer {
  public:
    explicit PendingAnswer(WebKitURISchemeRequest* request)
        : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;
    ~PendingAnswer() {
        if (!answered_.exchange(true)) {
            send(500, "The command was not answered", "text/plain; charset=utf-8");
        }
        // The last reference may only be dropped where WebKit lives.
        post_to_main([request = request_] { g_object_unref(request); });
    }

    void answer(CommandResult result) {
        if (!result) {
            refuse(400, std::move(result.error()));
        } else if (!answered_.exchange(true)) {
            send(200, result->dump(-1, ' ', false, Json::error_handler_t::replace),
                 "application/json");
        }
    }

    // A failure with its own status, such as the port's refusal of a body it cannot take.
    void refuse(guint status, std::string text) {
        if (answered_.exchange(true))
            return;
        send(status, std::move(text), "text/plain; charset=utf-8");
    }

    // The caller vouches for the text being one JSON value; it goes out as it is.
    void answer_json_text(std::string text) {
        if (answered_.exchange(true))
            return;
        send(200, std::move(text), "application/json");
    }

  private:
    void send(guint status, std::string body, std::string content_type) {
        g_object_ref(request_);
        post_to_main([request = request_, status, body = std::move(body),
                      content_type = std::move(content_type)]() mutable {
            finish(request, status, std::move(body), content_type, ipc_headers());
            g_object_unref(request);
        });
    }

    WebKitURISchemeRequest* request_;
    std::atomic<bool> answered_{false};
};

// Reads a request body on the event loop straight into the string the call will own. The body
// stream is WebKit's in-memory one and carries no length, so the first read gets modest room
// and a body that fills it gets room for a large document at once: one read then takes it
// whole, with no chunk-by-chunk copying and no regrowth.
struct BodyRead {
    GObjectPtr<GInputStream> stream;
    std::string body;  // [0, filled) has been read; the rest is room for the next read
    std::size_t filled = 0;
    IpcRequest call;
    // Also held by the call's answer functions: a refused body is answered through it, so
    // that the request is finished once.
    std::shared_ptr<PendingAnswer> pending;
    PortEvents* events = nullptr;
};

void read_next(std::unique_ptr<BodyRead> read);

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
    GError* error = nullptr;
    const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    if (got < 0) {
        GErrorPtr owned(error);
        read->pending->refuse(400, "The command body could not be read");
        return;
    }
    if (got == 0) {
        read->body.resize(read->filled);
        // The usual small body should not hold its whole first room while the call runs.
        if (read->filled < first_room / 4)
            read->body.shrink_to_fit();
        read->call.body = std::move(read->body);
        read->events->ipc(std::move(read->call));
        return;
    }
    read->filled += static_cast<std::size_t>(got);
    if (read->filled > max_ipc_body) {
        read->pending->refuse(413, "The command body is too large");
        return;
    }
    read_next(std::move(read));
}

void read_next(std::unique_ptr<BodyRead> read) {
    if (read->filled == read->body.size()) {
        // One byte past the limit is enough to tell a body that is too large. The room is
        // not cleared: a read writes every byte of it that is ever kept.
        const std::size_t wanted =
            read->filled == 0 ? first_room
                              : std::min(std::max(large_room, 2 * read->filled), max_ipc_body + 1);
        read->body.resize_and_overwrite(wanted, [](char*, std::size_t size) { return size; });
    }
    char* room = read->body.data() + read->filled;
    const std::size_t room_size = read->body.size() - read->filled;
    GInputStream* stream = read->stream.get();
    g_input_stream_read_async(stream, room, room_size, G_PRIORITY_DEFAULT, nullptr, on_read,
                              read.release());
}

// A hidden page's timers are held to one firing a second and, after a while, slower still; the
// interface's background work (sync, reminders, badge) runs from a timer while the window sits
// in the tray, so these engine features are switched off.
void keep_timers_running(WebKitSettings* settings) {
    static constexpr std::string_view throttling[] = {
        "HiddenPageDOMTimerThrottling",
        "HiddenPageDOMTimerThrottlingAutoIncreases",
        "PageVisibilityBasedProcessSuppression",
    };
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        const char* id = webkit_feature_get_identifier(feature);
        for (const auto name : throttling) {
            if (id && name == id)
                webkit_settings_set_feature_enabled(settings, feature, FALSE);
        }
    }
    webkit_feature_list_unref(features);
}

}  // namespace

std::string window_label_of(WebKitWebView* view) {
    if (!view)
        return {};
    const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), label_key));
    return label ? label : "";
}

bool automation_requested(int argc, char** argv) {
#ifdef TALVOR_AUTOMATION
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0)
            return true;
    }
    return false;
#else
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) {
            std::fprintf(stderr, "Talvor: this build does not accept automation\n");
        }
    }
    return false;
#endif
}

void prepare_web_process_environment() {
    // The page process paints with Skia on the CPU. Its GPU painting would bring up a GL
    // context in that process (llvmpipe where there is no GPU driver), which holds about 40 MB
    // of its own to paint the same pixels of a page that is not composited anyway. Whoever
    // starts the program may still choose otherwise.
    g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
    // The engine's memory pressure monitor is a thread of this process that reads
    // /proc/meminfo and the cgroup's memory files a byte per system call every one to five
    // seconds (the fuller the machine, the more often): 0.1 to 0.4 % of a core for as long as
    // the program sits in the tray. Its one use, telling the page process to drop caches when
    // the machine runs short, is worth little for one page of our own; the page process still
    // watches its own size (see WebEngine). Read by the engine in this process when the web
    // context is made.
    g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);
}

WebEngine::WebEngine(PortEvents& events, WebEngineOptions options)
    : events_(events), options_(std::move(options)) {
#ifdef TALVOR_AUTOMATION
    automation_ = options_.automation;
#endif
    const auto data = options_.data_dir / "webview";
    const auto cache = options_.cache_dir / "webview";
    GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    // The page process measures its own memory by reading /proc/self/smaps, whose text grows
    // with the engine's many small mappings: with a workspace of 10,000 tasks that is 2.3 MB,
    // a tenth of a second of the page's main thread, every 30 seconds by default (about half a
    // percent of a core, and a pause of the page). The page stays far below the engine's
    // thresholds (a third of its 3 GB limit before it so much as drops caches), so a measure
    // every ten minutes is enough to catch one that runs away.
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_poll_interval(pressure, 600);
    context_.reset(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                   manager.get(), "memory-pressure-settings",
                                                   pressure, nullptr)));
    webkit_memory_pressure_settings_free(pressure);
    webkit_cookie_manager_set_persistent_storage(
        webkit_web_context_get_cookie_manager(context_.get()), (data / "cookies.sqlite").c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // The page is served from memory; a memory cache of it would only double it.
    webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    // Secure, so that the page is a secure context (crypto.subtle, crypto.randomUUID) and may
    // call the bridge without mixed-content blocking; CORS-enabled, so that fetch and module
    // scripts with crossorigin work on both schemes.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
    for (const char* scheme : {"talvor", "ipc"}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    webkit_web_context_register_uri_scheme(context_.get(), "talvor", on_asset_request, this,
                                           nullptr);
    webkit_web_context_register_uri_scheme(context_.get(), "ipc", on_ipc_request, this, nullptr);

    if (automation_) {
        webkit_web_context_set_automation_allowed(context_.get(), TRUE);
        g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started),
                         this);
    }
}

WebEngine::~WebEngine() {
    if (driver_wait_)
        g_source_remove(driver_wait_);
    if (automation_session_)
        g_object_weak_unref(G_OBJECT(automation_session_), on_automation_session_gone, this);
    if (context_)
        g_signal_handlers_disconnect_by_data(context_.get(), this);
}

WebKitWebView* WebEngine::create_view(const std::string& label, const std::string& init_script,
                                      bool keep_timers) {
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    const std::string pattern = std::string(app_origin) + "/*";
    const gchar* allow[] = {pattern.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
    add_drag_guard(content.get());
    add_field_undo(content.get());

    GObjectPtr<WebKitSettings> settings(webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
        "enable-back-forward-navigation-gestures", FALSE, nullptr));
    if (keep_timers)
        keep_timers_running(settings.get());
    // The page is a flat document interface: nothing in it needs a composited layer tree. With
    // one, the page process holds every layer's tiles and the GL stack that draws them (about
    // 130 MB more with the signed-in window open, where a bare window at about:blank takes
    // 140 MB), for the same pixels; bench/memory_pss measures it.
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
#ifdef TALVOR_AUTOMATION
    // Test builds put the page's console on standard output, where the end-to-end logs keep it.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), TRUE);
#endif

    const bool driven = automation_ && automation_view_ == nullptr;
    auto* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager", content.get(),
        "settings", settings.get(), "is-controlled-by-automation", driven ? TRUE : FALSE, nullptr));
    g_object_set_data_full(G_OBJECT(view), label_key, g_strdup(label.c_str()), g_free);
    if (driven) {
        automation_view_ = view;
        g_signal_connect(view, "close", G_CALLBACK(on_automation_view_closed), this);
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_automation_page_ended),
                         this);
    }
    return view;
}

void WebEngine::forget_view(WebKitWebView* view) {
    if (view == automation_view_) {
        g_signal_handlers_disconnect_by_func(
            view, reinterpret_cast<gpointer>(on_automation_view_closed), this);
        g_signal_handlers_disconnect_by_func(
            view, reinterpret_cast<gpointer>(on_automation_page_ended), this);
        automation_view_ = nullptr;
    }
}

void WebEngine::on_asset_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* engine = static_cast<WebEngine*>(self);
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (!host_is_localhost(webkit_uri_scheme_request_get_uri(request)) || !path) {
        finish(request, 404, "Not found", "text/plain; charset=utf-8", {});
        return;
    }
    auto answer = engine->events_.serve(path);
    if (!answer) {
        finish(request, 404, "Not found", "text/plain; charset=utf-8", {});
        return;
    }
    Headers headers;
    if (answer->content_security_policy) {
        headers.emplace_back("Content-Security-Policy", *answer->content_security_policy);
    }
    finish(request, 200, std::move(answer->body), answer->content_type, headers);
}

void WebEngine::on_ipc_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* engine = static_cast<WebEngine*>(self);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);

    if (method && std::strcmp(method, "OPTIONS") == 0) {
        auto allow = ipc_headers();
        allow.emplace_back("Access-Control-Allow-Methods", "POST");
        allow.emplace_back("Access-Control-Allow-Headers", "Content-Type");
        allow.emplace_back("Access-Control-Max-Age", "600");
        finish(request, 204, "", "text/plain", allow);
        return;
    }
    if (!method || std::strcmp(method, "POST") != 0) {
        finish(request, 405, "Commands are sent with POST", "text/plain; charset=utf-8",
               ipc_headers());
        return;
    }
    // The framework judges the caller's origin (only its own page may call commands). The
    // Origin header comes from the web process, so it is passed on only when this process's own
    // record says the view shows the application's page and the call went to the command host;
    // otherwise the caller has no origin, which the framework refuses like any foreign one.
    const bool trusted_caller = origin && view_shows_app(view) &&
                                host_is_localhost(webkit_uri_scheme_request_get_uri(request));
    const char* path = webkit_uri_scheme_request_get_path(request);
    GCharPtr command(path && path[0] == '/' ? g_uri_unescape_string(path + 1, "/") : nullptr);
    if (!command || !g_utf8_validate(command.get(), -1, nullptr)) {
        finish(request, 400, "The command name is not valid", "text/plain; charset=utf-8",
               ipc_headers());
        return;
    }
    const char* type = headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;

    auto read = std::make_unique<BodyRead>();
    read->events = &engine->events_;
    read->call.window_label = window_label_of(view);
    read->call.origin = trusted_caller ? origin : "";
    read->call.command = command.get();
    read->call.bytes = type && std::strcmp(type, "application/octet-stream") == 0;
    auto pending = std::make_shared<PendingAnswer>(request);
    read->pending = pending;
    read->call.answer = [pending](CommandResult result) { pending->answer(std::move(result)); };
    read->call.answer_json_text = [pending](std::string text) {
        pending->answer_json_text(std::move(text));
    };

    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (!body) {
        engine->events_.ipc(std::move(read->call));
        return;
    }
    read->stream.reset(body);
    read_next(std::move(read));
}

void WebEngine::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer self) {
    auto* engine = static_cast<WebEngine*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, engine->options_.app_name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    if (std::sscanf(engine->options_.app_version.c_str(), "%u.%u.%u", &major, &minor, &micro) >=
        1) {
        webkit_application_info_set_version(info, static_cast<guint64>(major),
                                            static_cast<guint64>(minor),
                                            static_cast<guint64>(micro));
    }
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
    engine->driven_page_ended_ = false;
    if (engine->driver_wait_) {
        g_source_remove(engine->driver_wait_);
        engine->driver_wait_ = 0;
    }
    // The context drops the session when the driver's connection is gone.
    if (!engine->automation_session_) {
        engine->automation_session_ = session;
        g_object_weak_ref(G_OBJECT(session), on_automation_session_gone, self);
    }
}

// WebDriver ends a session by closing the page it drives, and stops the program itself only
// once every request of the session has been answered. A snapshot the engine is still waiting
// to draw would keep the program running without a driver, so the program ends on its own.
void WebEngine::on_automation_view_closed(WebKitWebView*, gpointer self) {
    static_cast<WebEngine*>(self)->events_.automation_ended();
}

void WebEngine::on_automation_page_ended(WebKitWebView*, WebKitWebProcessTerminationReason,
                                         gpointer self) {
    static_cast<WebEngine*>(self)->driven_page_ended_ = true;
}

// The engine also ends the session when the driven page's process ends, just before it tells
// the view: the page is then loaded again, and a driver may attach to it anew (one started with
// the program's inspector address as its target), so the program waits a while for one.
void WebEngine::on_automation_session_gone(gpointer self, GObject*) {
    auto* engine = static_cast<WebEngine*>(self);
    engine->automation_session_ = nullptr;
    post_to_main_later([weak = std::weak_ptr<WebEngine*>(engine->self_)] {
        auto alive = weak.lock();
        if (!alive)
            return;
        WebEngine* engine = *alive;
        if (!engine->driven_page_ended_) {
            engine->events_.automation_ended();
        } else if (!engine->driver_wait_) {
            engine->driver_wait_ = g_timeout_add_seconds(60, on_no_driver_back, engine);
        }
    });
}

gboolean WebEngine::on_no_driver_back(gpointer self) {
    auto* engine = static_cast<WebEngine*>(self);
    engine->driver_wait_ = 0;
    engine->events_.automation_ended();
    return G_SOURCE_REMOVE;
}

// The driver works on the application's own page rather than a browser tab of its making.
WebKitWebView* WebEngine::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
    return static_cast<WebEngine*>(self)->automation_view_;
}

}  // namespace talvor::fw::gtk

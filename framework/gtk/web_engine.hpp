// The process's one WebKit web context: persistent website data under the application's data
// folder, the `talvor` scheme that serves the embedded files, the `ipc` scheme that carries
// command calls, and (test builds only) WebDriver automation of the main web view.
#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "framework/gtk/glib_util.hpp"
#include "framework/port.hpp"

namespace talvor::fw::gtk {

struct WebEngineOptions {
    std::filesystem::path data_dir;   // website data (local storage, IndexedDB, cookies)
    std::filesystem::path cache_dir;  // the web view's caches
    std::string app_name;
    std::string app_version;
    bool automation = false;  // honoured only by builds made with automation enabled
};

class WebEngine {
  public:
    WebEngine(PortEvents& events, WebEngineOptions options);
    ~WebEngine();
    WebEngine(const WebEngine&) = delete;
    WebEngine& operator=(const WebEngine&) = delete;

    // A web view of the context with the script injected at document start for the app's
    // own origin. The first view created while automation is on is the one WebDriver drives.
    // With `keep_timers` the page's timers run at full rate while the window is hidden.
    WebKitWebView* create_view(const std::string& label, const std::string& init_script,
                               bool keep_timers);

    // Requests that reach us from a view no longer name a window once it is gone.
    void forget_view(WebKitWebView* view);

    bool automation() const { return automation_; }

  private:
    static void on_asset_request(WebKitURISchemeRequest* request, gpointer self);
    static void on_ipc_request(WebKitURISchemeRequest* request, gpointer self);
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer self);
    static void on_automation_view_closed(WebKitWebView*, gpointer self);
    static void on_automation_page_ended(WebKitWebView*, WebKitWebProcessTerminationReason,
                                         gpointer self);
    static void on_automation_session_gone(gpointer self, GObject* session);
    static gboolean on_no_driver_back(gpointer self);

    PortEvents& events_;
    WebEngineOptions options_;
    bool automation_ = false;
    GObjectPtr<WebKitWebContext> context_;
    WebKitWebView* automation_view_ = nullptr;               // owned by its window
    WebKitAutomationSession* automation_session_ = nullptr;  // owned by the context; watched
    // The driven page's process ended since the last session started: the engine ends the
    // session for that, and the program waits for a driver to attach again.
    bool driven_page_ended_ = false;
    guint driver_wait_ = 0;
    // Closures posted to the loop hold it weakly: the engine may be gone when they run.
    std::shared_ptr<WebEngine*> self_ = std::make_shared<WebEngine*>(this);
};

// The label of the window a web view belongs to ("" when unknown).
std::string window_label_of(WebKitWebView* view);

// Sets what the engine's web processes read from the environment when they start. Call it before
// any thread of the program is started (setenv is not safe beside a running getenv).
void prepare_web_process_environment();

}  // namespace talvor::fw::gtk

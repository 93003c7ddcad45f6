// The baseline of the port's start-up and memory benchmarks: a plain WebKitGTK window that
// loads the same embedded page from a custom scheme, with nothing of the framework around it.
// "--automation" lets WebDriver read its page's timings, as it does for talvor.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

#include "context/web_assets.hpp"
#include "framework/embedded_assets.hpp"

namespace {

// Global because hand_view gets no user data. main sets it before gtk_main runs, so the session's
// request for a view finds it filled.
WebKitWebView* view = nullptr;

void serve(WebKitURISchemeRequest* request, gpointer) {
    auto answer = talvor::fw::serve_embedded(talvor::context::web_assets(),
                                             webkit_uri_scheme_request_get_path(request), "");
    if (!answer) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The body moves to the heap because the bytes only point into it and WebKit may read the
    // stream after this function returns. The free function deletes the string when the last
    // reference to the bytes goes.
    auto* body = new std::string(std::move(answer->body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                     answer->content_type.c_str());
    // Drops only this function's references: the request holds the stream and the stream holds the
    // bytes.
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

WebKitWebView* hand_view(WebKitAutomationSession*, gpointer) {
    return view;
}

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    g_signal_connect(session, "create-web-view", G_CALLBACK(hand_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    bool automation = false;
    // Read before gtk_init, which may take arguments it knows out of argv. The flag counts in any
    // position after the program name.
    for (int i = 1; i < argc; ++i)
        automation = automation || std::strcmp(argv[i], "--automation") == 0;
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "talvor");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "talvor");
    // The scheme belongs to this context, so the view must be created with the same one and load
    // its address only after this.
    webkit_web_context_register_uri_scheme(context, "talvor", serve, nullptr, nullptr);
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), nullptr);
    }
    // Both properties can be set only at construction, hence g_object_new. WebKit requires a view
    // handed to an automation session to be marked as controlled by automation.
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "is-controlled-by-automation", automation, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1100, 750);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(view, "talvor://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

// Hearing the page's colour from the theme watch script.
#include "framework/gtk/theme_watch.hpp"

#include <string>
#include <utility>

#include "framework/context.hpp"
#include "framework/gtk/page_scripts.hpp"

namespace talvor::fw::gtk {

namespace {

constexpr const char* world = "talvor-theme";
constexpr const char* handler = "talvorTheme";

}  // namespace

ThemeWatch::ThemeWatch(WebKitWebView* view, Changed on_change)
    : content_(WEBKIT_USER_CONTENT_MANAGER(
          g_object_ref(webkit_web_view_get_user_content_manager(view)))),
      on_change_(std::move(on_change)) {
    const std::string pattern = std::string(app_origin) + "/*";
    const gchar* allow[] = {pattern.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new_for_world(
        page_scripts::theme_watch, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allow, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
    webkit_user_script_unref(script);
    const std::string detailed = std::string("script-message-received::") + handler;
    g_signal_connect(content_.get(), detailed.c_str(), G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_in_world(content_.get(), handler,
                                                                         world);
}

ThemeWatch::~ThemeWatch() {
    if (paint_) {
        webkit_user_content_manager_remove_script(content_.get(), paint_);
        webkit_user_script_unref(paint_);
    }
    g_signal_handlers_disconnect_by_data(content_.get(), this);
    webkit_user_content_manager_unregister_script_message_handler_in_world(content_.get(), handler,
                                                                           world);
}

void ThemeWatch::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                            gpointer self) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value || !jsc_value_is_string(value))
        return;
    GCharPtr text(jsc_value_to_string(value));
    GdkRGBA color{};
    // Whatever the page sends is only ever a colour to paint with.
    if (!text || !gdk_rgba_parse(&color, text.get()))
        return;
    color.alpha = 1.0;
    auto* watch = static_cast<ThemeWatch*>(self);
    watch->paint_next_pages(color);
    watch->on_change_(color);
}

// The next page loaded in the view (after its process ended, say) paints its root in the colour
// from its first frame, before its own sheet and scripts come. Only the parsed colour goes into
// the script.
void ThemeWatch::paint_next_pages(const GdkRGBA& color) {
    if (paint_)
        webkit_user_content_manager_remove_script(content_.get(), paint_);
    GCharPtr source(g_strdup_printf(
        "document.documentElement.style.backgroundColor = 'rgb(%d, %d, %d)';",
        static_cast<int>(color.red * 255 + 0.5), static_cast<int>(color.green * 255 + 0.5),
        static_cast<int>(color.blue * 255 + 0.5)));
    const std::string pattern = std::string(app_origin) + "/*";
    const gchar* allow[] = {pattern.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new_for_world(
        source.get(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allow, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
    if (paint_)
        webkit_user_script_unref(paint_);
    paint_ = script;  // the reference made here
}

}  // namespace talvor::fw::gtk

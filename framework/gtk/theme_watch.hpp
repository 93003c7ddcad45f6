// The colour the page says it is drawn on (its `theme-color` meta, which the page declares once
// it has drawn its frame), heard through a page script of the port's own. The engine's own report
// of that colour never comes for a page drawn without its compositor, as this port draws every
// page.
//
// Event-loop thread only. The view must outlive this object.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "framework/gtk/glib_util.hpp"

namespace talvor::fw::gtk {

class ThemeWatch {
  public:
    using Changed = std::function<void(const GdkRGBA& color)>;

    // Adds the script to the view's content manager: before the view loads.
    ThemeWatch(WebKitWebView* view, Changed on_change);
    ~ThemeWatch();
    ThemeWatch(const ThemeWatch&) = delete;
    ThemeWatch& operator=(const ThemeWatch&) = delete;

  private:
    static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                           gpointer self);
    void paint_next_pages(const GdkRGBA& color);

    GObjectPtr<WebKitUserContentManager> content_;
    Changed on_change_;
    WebKitUserScript* paint_ = nullptr;  // owned
};

}  // namespace talvor::fw::gtk

// One top-level GTK window holding one WebKit web view: the window operations the framework
// asks for, and the window events it is told about.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "framework/gtk/input_order.hpp"
#include "framework/gtk/launcher_entry.hpp"
#include "framework/gtk/page_watch.hpp"
#include "framework/gtk/stand_in_titlebar.hpp"
#include "framework/gtk/theme_watch.hpp"
#include "framework/gtk/web_engine.hpp"
#include "framework/port.hpp"

namespace talvor::fw::gtk {

class WebWindow final : public PortWindow {
  public:
    // The window starts hidden unless the entry says otherwise; it loads setup.start_url.
    // The launcher entry, when given, carries the badge count; it must outlive the window.
    WebWindow(PortEvents& events, WebEngine& engine, const WindowConfig& config,
              const WebViewSetup& setup, std::optional<RgbaImage> icon,
              LauncherEntry* launcher = nullptr);
    ~WebWindow() override;
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    PortResult<> show() override;
    PortResult<> hide() override;
    PortResult<> minimize() override;
    PortResult<> unminimize() override;
    PortResult<> maximize() override;
    PortResult<> unmaximize() override;
    PortResult<> set_focus() override;
    PortResult<> center() override;
    PortResult<> start_dragging() override;
    PortResult<> set_outer_size(PhysicalSize size) override;
    void destroy() override;

    PortResult<bool> is_visible() override;
    PortResult<bool> is_minimized() override;
    PortResult<bool> is_maximized() override;
    PortResult<bool> is_focused() override;
    PortResult<bool> is_active() override;
    PortResult<PhysicalSize> inner_size() override;
    PortResult<double> scale_factor() override;
    PortResult<std::optional<Monitor>> current_monitor() override;
    PortResult<FrameSize> outer_frame() override;

    PortResult<> set_overlay_icon(const std::optional<RgbaImage>& icon) override;
    PortResult<> set_badge_count(std::optional<std::uint64_t> count) override;
    PortResult<> evaluate_script(const std::string& script) override;
    PortResult<> deliver_event(const std::string& event, const std::string& payload) override;
    PortResult<> deliver_event_after_input(const std::string& event,
                                           const std::string& payload) override;
    std::size_t send_keys(std::span<const KeyEvent> keys) override;
    PortResult<> reload_page() override;
    PortResult<> show_page_stopped(const PageStoppedMessage& message) override;
    std::size_t take_keys_while_away() override;

    GtkWindow* gtk_window() const { return window_; }
    WebKitWebView* web_view() const { return view_; }

  private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static void on_view_allocated(GtkWidget*, GdkRectangle*, gpointer self);
    static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
    static void on_scale(GObject*, GParamSpec*, gpointer self);
    static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer self);

    PortResult<> alive() const;
    // Marks the window gone and cuts this object's signal handlers off; take_down also
    // destroys the widgets.
    void cut_off();
    void take_down();
    void announce_destroyed();
    // By reference: the handler answers through the event (a close it prevents).
    void raise(WindowEvent& event);
    GdkMonitor* monitor() const;
    void apply_icon();
    void apply_page_color(const GdkRGBA& color);

    PortEvents& events_;
    WebEngine& engine_;
    std::string label_;
    GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
    WebKitWebView* view_ = nullptr;
    std::optional<RgbaImage> icon_;
    std::optional<RgbaImage> overlay_;
    LauncherEntry* launcher_ = nullptr;
    std::unique_ptr<StandInTitleBar> stand_in_;  // windows without decorations only
    std::unique_ptr<PageWatch> page_watch_;
    std::unique_ptr<InputOrder> input_order_;
    std::unique_ptr<ThemeWatch> theme_watch_;
    GdkEvent* press_ = nullptr;  // the button press that may start a window drag
    PhysicalSize last_size_{};
    bool minimized_ = false;
    // Maximized as last seen on screen, or as asked for since: what the window is once shown.
    bool maximized_ = false;
    bool destroyed_ = false;
};

}  // namespace talvor::fw::gtk

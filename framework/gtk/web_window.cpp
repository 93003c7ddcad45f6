// The GTK window with its web view.
#include "framework/gtk/web_window.hpp"

#include <cmath>
#include <utility>

#include "framework/gtk/activation_token.hpp"
#include "framework/gtk/glib_util.hpp"
#include "framework/gtk/keys.hpp"
#include "framework/gtk/pixbuf.hpp"
#include "framework/runtime_script.hpp"

namespace talvor::fw::gtk {

namespace {

int logical(double value) {
    return static_cast<int>(std::lround(value));
}

std::uint32_t physical(int logical_pixels, int scale) {
    return static_cast<std::uint32_t>(std::max(0, logical_pixels) * std::max(1, scale));
}

}  // namespace

WebWindow::WebWindow(PortEvents& events, WebEngine& engine, const WindowConfig& config,
                     const WebViewSetup& setup, std::optional<RgbaImage> icon,
                     LauncherEntry* launcher)
    : events_(events),
      engine_(engine),
      label_(config.label),
      icon_(std::move(icon)),
      launcher_(launcher) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, config.title.c_str());
    if (!config.decorations) {
        if (config.shadow) {
            // An empty, never shown title bar keeps GTK's client-side decorations (shadow and
            // resize border) without a visible title bar; the page draws its own.
            GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
            gtk_widget_set_no_show_all(bar, TRUE);
            gtk_window_set_titlebar(window_, bar);
        } else {
            gtk_window_set_decorated(window_, FALSE);
        }
    }
    gtk_window_set_default_size(window_, logical(config.width), logical(config.height));
    if (config.max_width || config.max_height) {
        GdkGeometry hints{};
        hints.max_width = logical(config.max_width.value_or(G_MAXSHORT));
        hints.max_height = logical(config.max_height.value_or(G_MAXSHORT));
        gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MAX_SIZE);
    }
    gtk_window_set_resizable(window_, config.resizable);
    gtk_window_set_deletable(window_, config.closable);
    gtk_window_set_keep_above(window_, config.always_on_top);
    gtk_window_set_skip_taskbar_hint(window_, config.skip_taskbar);
    gtk_window_set_accept_focus(window_, config.focus);
    apply_icon();

    view_ = engine_.create_view(label_, setup.init_script,
                                config.additional_browser_args.find(
                                    "--disable-background-timer-throttling") != std::string::npos);
    // The view shares the window with the window's own message, shown when the page keeps
    // ending (PageWatch).
    GtkWidget* stack = gtk_stack_new();
    // Sized by what it shows: the message in waiting never adds to the window's least size.
    gtk_stack_set_homogeneous(GTK_STACK(stack), FALSE);
    gtk_container_add(GTK_CONTAINER(stack), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));
    gtk_widget_show(stack);
    // The least size is the page's: asked of the content, it leaves GTK to add its own frame (the
    // border a window without decorations keeps to be resized by) around it, where a least size
    // put on the window would be taken out of the page.
    if (config.min_width || config.min_height) {
        gtk_widget_set_size_request(stack, config.min_width ? logical(*config.min_width) : -1,
                                    config.min_height ? logical(*config.min_height) : -1);
    }
    if (config.decorations) {
        gtk_container_add(GTK_CONTAINER(window_), stack);
    } else {
        // The page draws the title bar; while none does, the window shows one of its own.
        stand_in_ = std::make_unique<StandInTitleBar>(window_, stack);
    }

    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale), this);
    g_signal_connect(view_, "size-allocate", G_CALLBACK(on_view_allocated), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button), this);
    // Before the input order: the keys it hands on when the page process ends are then counted
    // as keys that reached no page.
    page_watch_ = std::make_unique<PageWatch>(events_, label_, window_, GTK_STACK(stack), view_,
                                              setup.start_url, stand_in_.get());
    input_order_ = std::make_unique<InputOrder>(
        window_, view_,
        [this] {
            page_watch_->page_alive();
            events_.page_progress(label_);
        },
        [this] {
            WindowEvent pressed{WindowEvent::Kind::quit_keys};
            raise(pressed);
        });
    page_watch_->confirm_input_with([this](std::move_only_function<void()> then) {
        input_order_->after_input(std::move(then));
    });
    theme_watch_ = std::make_unique<ThemeWatch>(
        view_, [this](const GdkRGBA& color) { apply_page_color(color); });

    webkit_web_view_load_uri(view_, setup.start_url.c_str());
    if (config.maximized)
        (void)maximize();
    if (config.center)
        gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    if (config.visible)
        gtk_widget_show(GTK_WIDGET(window_));
}

// The owner drops the window: it goes without a word, since nobody is left to hear of it.
WebWindow::~WebWindow() {
    if (!destroyed_)
        take_down();
}

PortResult<> WebWindow::alive() const {
    if (destroyed_)
        return std::unexpected("the window is gone");
    return {};
}

void WebWindow::raise(WindowEvent& event) {
    events_.window_event(label_, event);
}

void WebWindow::cut_off() {
    destroyed_ = true;
    if (press_) {
        gdk_event_free(press_);
        press_ = nullptr;
    }
    // Nothing GTK emits while the widgets go may reach this object any more.
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    input_order_.reset();
    theme_watch_.reset();
    page_watch_.reset();
    stand_in_.reset();
    engine_.forget_view(view_);
}

void WebWindow::take_down() {
    cut_off();
    gtk_widget_destroy(GTK_WIDGET(window_));
}

void WebWindow::announce_destroyed() {
    // The framework drops this object when it hears of it, so the news leaves from the loop
    // rather than from inside a GTK signal or a call on this object.
    post_to_main_later([events = &events_, label = label_] {
        WindowEvent event{WindowEvent::Kind::destroyed};
        events->window_event(label, event);
    });
}

void WebWindow::destroy() {
    if (destroyed_)
        return;
    take_down();
    announce_destroyed();
}

void WebWindow::apply_icon() {
    if (!icon_)
        return;
    if (auto pixbuf = icon_with_badge(*icon_, overlay_))
        gtk_window_set_icon(window_, pixbuf.get());
}

PortResult<> WebWindow::show() {
    if (auto ok = alive(); !ok)
        return ok;
    gtk_widget_show(GTK_WIDGET(window_));
    return {};
}

PortResult<> WebWindow::hide() {
    if (auto ok = alive(); !ok)
        return ok;
    gtk_widget_hide(GTK_WIDGET(window_));
    return {};
}

PortResult<> WebWindow::minimize() {
    if (auto ok = alive(); !ok)
        return ok;
    gtk_window_iconify(window_);
    return {};
}

PortResult<> WebWindow::unminimize() {
    if (auto ok = alive(); !ok)
        return ok;
    gtk_window_deiconify(window_);
    return {};
}

PortResult<> WebWindow::maximize() {
    if (auto ok = alive(); !ok)
        return ok;
    gtk_window_maximize(window_);
    maximized_ = true;
    return {};
}

PortResult<> WebWindow::unmaximize() {
    if (auto ok = alive(); !ok)
        return ok;
    gtk_window_unmaximize(window_);
    maximized_ = false;
    return {};
}

PortResult<> WebWindow::set_focus() {
    if (auto ok = alive(); !ok)
        return ok;
    present_window(window_);
    page_watch_->focus();
    return {};
}

GdkMonitor* WebWindow::monitor() const {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_))) {
        if (GdkMonitor* found = gdk_display_get_monitor_at_window(display, native))
            return found;
    }
    if (GdkMonitor* primary = gdk_display_get_primary_monitor(display))
        return primary;
    return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

PortResult<> WebWindow::center() {
    if (auto ok = alive(); !ok)
        return ok;
    GdkMonitor* found = monitor();
    if (!found)
        return std::unexpected("no monitor");
    GdkRectangle area{};
    gdk_monitor_get_workarea(found, &area);
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    gtk_window_move(window_, area.x + std::max(0, (area.width - width) / 2),
                    area.y + std::max(0, (area.height - height) / 2));
    return {};
}

PortResult<> WebWindow::start_dragging() {
    if (auto ok = alive(); !ok)
        return ok;
    // The window system moves a window only while the button that started it is still down.
    if (!press_)
        return std::unexpected("no mouse button is held on the window");
    gtk_window_begin_move_drag(window_, static_cast<gint>(press_->button.button),
                               static_cast<gint>(press_->button.x_root),
                               static_cast<gint>(press_->button.y_root), press_->button.time);
    gdk_event_free(press_);
    press_ = nullptr;
    return {};
}

PortResult<> WebWindow::set_outer_size(PhysicalSize size) {
    if (auto ok = alive(); !ok)
        return ok;
    auto frame = outer_frame();
    if (!frame)
        return std::unexpected(frame.error());
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
    const auto inner_w = size.width > frame->width ? size.width - frame->width : 1;
    const auto inner_h = size.height > frame->height ? size.height - frame->height : 1;
    gtk_window_resize(window_, std::max(1, static_cast<int>(inner_w) / scale),
                      std::max(1, static_cast<int>(inner_h) / scale));
    return {};
}

PortResult<bool> WebWindow::is_visible() {
    if (auto ok = alive(); !ok)
        return std::unexpected(ok.error());
    return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE;
}

PortResult<bool> WebWindow::is_minimized() {
    if (auto ok = alive(); !ok)
        return std::unexpected(ok.error());
    return minimized_;
}

PortResult<bool> WebWindow::is_maximized() {
    if (auto ok = alive(); !ok)
        return std::unexpected(ok.error());
    // A window that is not on screen (hidden to the tray, not shown yet) has lost its maximized
    // state at the window manager, yet GTK maximizes it again when it is shown: it answers the
    // state it had, or was given, for then.
    if (!gtk_widget_get_mapped(GTK_WIDGET(window_)))
        return maximized_;
    return gtk_window_is_maximized(window_) != FALSE;
}

PortResult<bool> WebWindow::is_focused() {
    if (auto ok = alive(); !ok)
        return std::unexpected(ok.error());
    return gtk_window_has_toplevel_focus(window_) != FALSE;
}

PortResult<bool> WebWindow::is_active() {
    if (auto ok = alive(); !ok)
        return std::unexpected(ok.error());
    return gtk_widget_get_visible(GTK_WIDGET(window_)) && !minimized_ &&
           gtk_window_is_active(window_);
}

PortResult<PhysicalSize> WebWindow::inner_size() {
    if (auto ok = alive(); !ok)
        return std::unexpected(ok.error());
    // gtk_window_get_size answers the content size (without client-side shadow) and knows the
    // size a hidden window will have when shown.
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    return PhysicalSize{physical(width, scale), physical(height, scale)};
}

PortResult<double> WebWindow::scale_factor() {
    if (auto ok = alive(); !ok)
        return std::unexpected(ok.error());
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
}

PortResult<std::optional<Monitor>> WebWindow::current_monitor() {
    if (auto ok = alive(); !ok)
        return std::unexpected(ok.error());
    GdkMonitor* found = monitor();
    if (!found)
        return std::optional<Monitor>{};
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(found, &geometry);
    const int scale = gdk_monitor_get_scale_factor(found);
    return std::optional<Monitor>{
        Monitor{{physical(geometry.width, scale), physical(geometry.height, scale)},
                static_cast<double>(std::max(1, scale))}};
}

PortResult<FrameSize> WebWindow::outer_frame() {
    if (auto ok = alive(); !ok)
        return std::unexpected(ok.error());
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!native || !gtk_widget_get_mapped(GTK_WIDGET(window_)))
        return FrameSize{};
    GdkRectangle extents{};
    gdk_window_get_frame_extents(native, &extents);
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    return FrameSize{physical(extents.width - width, scale),
                     physical(extents.height - height, scale)};
}

PortResult<> WebWindow::set_overlay_icon(const std::optional<RgbaImage>& icon) {
    if (auto ok = alive(); !ok)
        return ok;
    if (icon && !icon->valid())
        return std::unexpected("the badge image is not valid");
    // Set again on every badge refresh; a new window icon is a property the desktop reloads.
    if (overlay_ == icon)
        return {};
    overlay_ = icon;
    apply_icon();
    return {};
}

PortResult<> WebWindow::set_badge_count(std::optional<std::uint64_t> count) {
    if (auto ok = alive(); !ok)
        return ok;
    if (!launcher_)
        return {};
    return launcher_->set_count(count);
}

PortResult<> WebWindow::evaluate_script(const std::string& script) {
    if (auto ok = alive(); !ok)
        return ok;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    return {};
}

PortResult<> WebWindow::deliver_event(const std::string& event, const std::string& payload) {
    return evaluate_script(dispatch_script(
        event, payload.empty() ? std::string_view("null") : std::string_view(payload)));
}

PortResult<> WebWindow::deliver_event_after_input(const std::string& event,
                                                  const std::string& payload) {
    if (auto ok = alive(); !ok)
        return ok;
    // The closure lives in the input order, which goes before this object does.
    input_order_->after_input([this, event, payload] { (void)deliver_event(event, payload); });
    return {};
}

std::size_t WebWindow::send_keys(std::span<const KeyEvent> keys) {
    if (destroyed_)
        return 0;
    return send_key_events(window_, keys);
}

PortResult<> WebWindow::reload_page() {
    if (auto ok = alive(); !ok)
        return ok;
    page_watch_->reload();
    return {};
}

PortResult<> WebWindow::show_page_stopped(const PageStoppedMessage& message) {
    if (auto ok = alive(); !ok)
        return ok;
    page_watch_->show_stopped(message);
    return {};
}

std::size_t WebWindow::take_keys_while_away() {
    return destroyed_ ? 0 : page_watch_->take_keys_while_away();
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    WindowEvent event{WindowEvent::Kind::close_requested};
    window->raise(event);
    if (event.close_prevented())
        return TRUE;
    window->destroy();
    return TRUE;
}

// Only a destruction this object did not ask for arrives here (its own disconnects first).
void WebWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    if (window->destroyed_)
        return;
    window->cut_off();
    window->announce_destroyed();
}

void WebWindow::on_view_allocated(GtkWidget* widget, GdkRectangle* area, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    const int scale = gtk_widget_get_scale_factor(widget);
    const PhysicalSize size{physical(area->width, scale), physical(area->height, scale)};
    if (size == window->last_size_)
        return;
    window->last_size_ = size;
    WindowEvent event{WindowEvent::Kind::resized};
    event.size = size;
    window->raise(event);
}

gboolean WebWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    window->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    // Hiding the window withdraws it, and the window manager then drops its maximized state:
    // that says nothing of how it comes back.
    if ((event->new_window_state & GDK_WINDOW_STATE_WITHDRAWN) == 0)
        window->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    return FALSE;
}

gboolean WebWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
    WindowEvent event{WindowEvent::Kind::focused};
    static_cast<WebWindow*>(self)->raise(event);
    return FALSE;
}

gboolean WebWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
    WindowEvent event{WindowEvent::Kind::unfocused};
    static_cast<WebWindow*>(self)->raise(event);
    return FALSE;
}

void WebWindow::on_scale(GObject*, GParamSpec*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    WindowEvent event{WindowEvent::Kind::scale_factor_changed};
    event.scale_factor =
        static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window->window_)));
    window->raise(event);
}

// The page says which colour it is drawn on, once it has drawn its frame. The view takes it as
// its own, so that a page that is loading paints it rather than white until its own sheet comes;
// GTK's own parts of the window (the stand-in title bar, the window's message) follow its light
// or dark.
void WebWindow::apply_page_color(const GdkRGBA& color) {
    page_watch_->page_drawn();
    webkit_web_view_set_background_color(view_, &color);
    const double luminance = 0.2126 * color.red + 0.7152 * color.green + 0.0722 * color.blue;
    if (GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window_)))
        g_object_set(settings, "gtk-application-prefer-dark-theme", luminance < 0.5 ? TRUE : FALSE,
                     nullptr);
}

gboolean WebWindow::on_button(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    if (window->press_) {
        gdk_event_free(window->press_);
        window->press_ = nullptr;
    }
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
        window->press_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    }
    return FALSE;  // the page still gets every click
}

}  // namespace talvor::fw::gtk

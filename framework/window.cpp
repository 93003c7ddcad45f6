// Window: a handle to one of the application's windows; every call is carried to the event-loop
// thread and answers "the application has ended" once the application is gone.
#include "framework/window.hpp"

#include "framework/app_core.hpp"

namespace talvor::fw {

namespace {
template <class R>
std::expected<R, std::string> gone() {
    return std::unexpected(std::string("the application has ended"));
}
// What would bring the window back to the person: refused while the program ends.
template <class R>
std::expected<R, std::string> ending() {
    return std::unexpected(std::string("the application is ending"));
}
}  // namespace

// Ends a method: it declares core and returns on every path, so nothing after it would run. R is
// the value type of the answer, and body is a braced lambda body that sees the native window as w.
// The parameters of the method are captured by reference, which is sound because the caller waits
// for the answer; core is captured as a shared pointer of its own, so the core lives as long as
// the closure does.
#define TALVOR_WINDOW_CALL(R, body) \
    auto core = core_.lock();       \
    if (!core)                      \
        return gone<R>();           \
    return core->with_window<R>(    \
        label_, [&, core ](PortWindow & w) mutable -> std::expected<R, std::string> body)

// There is no error to return here: once the core is gone, lock() gives a null pointer and the App
// is built from that.
App Window::app() const {
    return App(core_.lock());
}
WindowResult<> Window::show() const {
    // The test for the ending sits inside the body, so it is made when the body runs and not when
    // the call is sent. An ending that began while the call was on its way is therefore still
    // seen.
    TALVOR_WINDOW_CALL(void, {
        if (core->ending())
            return ending<void>();
        return w.show();
    });
}
WindowResult<> Window::hide() const {
    TALVOR_WINDOW_CALL(void, { return w.hide(); });
}
WindowResult<> Window::minimize() const {
    TALVOR_WINDOW_CALL(void, { return w.minimize(); });
}
WindowResult<> Window::unminimize() const {
    TALVOR_WINDOW_CALL(void, {
        if (core->ending())
            return ending<void>();
        return w.unminimize();
    });
}
WindowResult<> Window::maximize() const {
    TALVOR_WINDOW_CALL(void, { return w.maximize(); });
}
WindowResult<> Window::unmaximize() const {
    TALVOR_WINDOW_CALL(void, { return w.unmaximize(); });
}
WindowResult<bool> Window::toggle_maximize() const {
    // Reads the state, asks for the opposite, then reads the state again, so the answer is what
    // the window reports and not what was asked for. A maximized window gets unmaximize and
    // normally answers false. The three steps share one trip to the event-loop thread. The first
    // one that fails ends the call with its own text, wrapped anew because the result types
    // differ.
    TALVOR_WINDOW_CALL(bool, {
        auto maximized = w.is_maximized();
        if (!maximized)
            return std::unexpected(maximized.error());
        auto done = *maximized ? w.unmaximize() : w.maximize();
        if (!done)
            return std::unexpected(done.error());
        return w.is_maximized();
    });
}
WindowResult<> Window::set_focus() const {
    TALVOR_WINDOW_CALL(void, {
        if (core->ending())
            return ending<void>();
        return w.set_focus();
    });
}
WindowResult<> Window::center() const {
    TALVOR_WINDOW_CALL(void, { return w.center(); });
}
WindowResult<> Window::start_dragging() const {
    TALVOR_WINDOW_CALL(void, { return w.start_dragging(); });
}
WindowResult<> Window::set_size(PhysicalSize outer) const {
    TALVOR_WINDOW_CALL(void, { return w.set_outer_size(outer); });
}
WindowResult<> Window::close() const {
    std::string label = label_;
    // The native window is not used, but going through with_window makes a window that is gone an
    // error here too. Success means that the request was made, not that the window has closed: the
    // window-event handler may still prevent it.
    TALVOR_WINDOW_CALL(void, {
        (void)w;
        core->request_close(label);
        return {};
    });
}
WindowResult<> Window::destroy() const {
    // Nothing that the native destroy may report is looked at: once the body has run, the answer
    // is success.
    TALVOR_WINDOW_CALL(void, {
        w.destroy();
        return {};
    });
}
WindowResult<bool> Window::is_visible() const {
    TALVOR_WINDOW_CALL(bool, { return w.is_visible(); });
}
WindowResult<bool> Window::is_minimized() const {
    TALVOR_WINDOW_CALL(bool, { return w.is_minimized(); });
}
WindowResult<bool> Window::is_maximized() const {
    TALVOR_WINDOW_CALL(bool, { return w.is_maximized(); });
}
WindowResult<bool> Window::is_focused() const {
    TALVOR_WINDOW_CALL(bool, { return w.is_focused(); });
}
WindowResult<bool> Window::is_active() const {
    TALVOR_WINDOW_CALL(bool, { return w.is_active(); });
}
WindowResult<PhysicalSize> Window::inner_size() const {
    TALVOR_WINDOW_CALL(PhysicalSize, { return w.inner_size(); });
}
WindowResult<double> Window::scale_factor() const {
    TALVOR_WINDOW_CALL(double, { return w.scale_factor(); });
}
WindowResult<std::optional<Monitor>> Window::current_monitor() const {
    TALVOR_WINDOW_CALL(std::optional<Monitor>, { return w.current_monitor(); });
}
WindowResult<FrameSize> Window::outer_frame() const {
    TALVOR_WINDOW_CALL(FrameSize, { return w.outer_frame(); });
}
WindowResult<> Window::set_overlay_icon(std::optional<RgbaImage> icon) const {
    // Only a present image is checked; nullopt goes through, since it stands for removing the
    // badge. As the check comes first, a bad image is reported even when the application has
    // ended.
    if (icon && !icon->valid())
        return std::unexpected(std::string("invalid overlay icon image"));
    TALVOR_WINDOW_CALL(void, { return w.set_overlay_icon(icon); });
}
WindowResult<> Window::set_badge_count(std::optional<std::uint64_t> count) const {
    TALVOR_WINDOW_CALL(void, { return w.set_badge_count(count); });
}
WindowResult<> Window::evaluate_script(std::string script) const {
    TALVOR_WINDOW_CALL(void, { return w.evaluate_script(script); });
}
// Does not use with_window: the label is looked up on the calling thread in the core's set of
// window labels, and the event is then handed to emit_to.
WindowResult<> Window::emit(std::string_view event, const Json& payload) const {
    auto core = core_.lock();
    if (!core)
        return gone<void>();
    {
        // The inner block releases names_mutex before emit_to is called, so that the lock is not
        // held during the delivery. The window may therefore go between the two steps, and the
        // answer is then whatever emit_to gives.
        std::lock_guard lock(core->names_mutex);
        if (!core->window_labels.contains(label_))
            return std::unexpected("window " + label_ + " not found");
    }
    return core->emit_to(label_, std::string(event), payload);
}
WindowResult<std::size_t> Window::send_keys(std::vector<KeyEvent> keys) const {
    TALVOR_WINDOW_CALL(std::size_t, { return w.send_keys(keys); });
}

WindowResult<bool> Window::page_lost() const {
    std::string label = label_;
    // The set of lost pages is read inside the body, on the event-loop thread, and no lock is
    // taken for it here; keep the read there. A window that is gone gives an error, not false.
    TALVOR_WINDOW_CALL(bool, {
        (void)w;
        return core->lost_pages.contains(label);
    });
}

#undef TALVOR_WINDOW_CALL

}  // namespace talvor::fw

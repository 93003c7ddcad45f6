// Small GLib helpers shared by the GTK port: owned GObject references, owned C strings and
// running a closure on the thread of the default main context (the event-loop thread).
#pragma once

#include <glib-object.h>

#include <functional>
#include <memory>
#include <string>

namespace talvor::fw::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* error) const {
        if (error)
            g_error_free(error);
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// Runs work on the default main context; from that context's own thread it runs at once.
// Returns false only when the closure could not be queued.
bool post_to_main(std::move_only_function<void()> work);

// Queues work on the default main context even when called from its own thread, so that the
// caller's frame has unwound before it runs.
void post_to_main_later(std::move_only_function<void()> work);

// Queues work on the default main context to run once `delay_ms` have passed, or (with no delay)
// after everything of higher priority that is pending there, the display's events among them.
void post_to_main_after(unsigned delay_ms, std::move_only_function<void()> work,
                        int priority = G_PRIORITY_DEFAULT);

}  // namespace talvor::fw::gtk

// Posting closures to the GLib default main context.
#include "framework/gtk/glib_util.hpp"

#include <utility>

namespace talvor::fw::gtk {

namespace {

using Work = std::move_only_function<void()>;

gboolean run_once(gpointer data) {
    (*static_cast<Work*>(data))();
    // GLib calls the closure again for as long as this function asks to go on, so G_SOURCE_REMOVE
    // is what makes it run once. The closure is freed by destroy_work, not here.
    return G_SOURCE_REMOVE;
}

void destroy_work(gpointer data) {
    delete static_cast<Work*>(data);
}

}  // namespace

bool post_to_main(Work work) {
    if (!work)
        return false;
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, new Work(std::move(work)),
                               destroy_work);
    return true;
}

void post_to_main_later(Work work) {
    if (!work)
        return;
    GSource* source = g_idle_source_new();
    // An idle source starts at a lower priority than ordinary events. Raised to the default, it
    // cannot be starved by them.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_once, new Work(std::move(work)), destroy_work);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

void post_to_main_after(unsigned delay_ms, Work work, int priority) {
    if (!work)
        return;
    // The idle source stands for no delay; its own default priority is replaced by the caller's
    // just below.
    GSource* source = delay_ms > 0 ? g_timeout_source_new(delay_ms) : g_idle_source_new();
    g_source_set_priority(source, priority);
    g_source_set_callback(source, run_once, new Work(std::move(work)), destroy_work);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

}  // namespace talvor::fw::gtk

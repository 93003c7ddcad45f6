// AppIndicator tray icon.
#include "framework/gtk/tray_icon.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <system_error>
#include <utility>

#include "framework/gtk/glib_util.hpp"
#include "framework/gtk/pixbuf.hpp"

namespace talvor::fw::gtk {

namespace {
// Shows a tray icon with a menu through an AppIndicator. create() builds the indicator, fills it
// through the same setters used for later updates, and makes it visible last. Images reach the
// host as PNG files in icon_dir_, and menu clicks go back through PortEvents with the tray's id
// and the item's id. remove() ends it all, and from then on the setters answer an error.
constexpr const char* item_id_key = "talvor-menu-item-id";
}

IndicatorTray::IndicatorTray(PortEvents& events, std::string id, std::filesystem::path icon_dir)
    : events_(events), id_(std::move(id)), icon_dir_(std::move(icon_dir)) {}

PortResult<std::unique_ptr<PortTray>> IndicatorTray::create(PortEvents& events,
                                                            const TraySpec& spec,
                                                            std::filesystem::path icon_dir) {
    if (!spec.icon.valid())
        return std::unexpected("the tray icon image is not valid");
    // Every early return below destroys this object, whose destructor takes down the indicator,
    // menu and icon file made so far.
    std::unique_ptr<IndicatorTray> tray(new IndicatorTray(events, spec.id, std::move(icon_dir)));
    tray->indicator_ =
        app_indicator_new(spec.id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!tray->indicator_)
        return std::unexpected("the tray icon could not be created");
    // Without a tray host the indicator falls back to a plain status icon and looks for this
    // folder in the default icon theme's search path; when it is missing there, that search reads
    // past the end of the list. Present, the search stops at it.
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), tray->icon_dir_.c_str());
    app_indicator_set_icon_theme_path(tray->indicator_, tray->icon_dir_.c_str());
    if (auto ok = tray->set_menu(spec.menu); !ok)
        return std::unexpected(ok.error());
    if (auto ok = tray->set_icon(spec.icon); !ok)
        return std::unexpected(ok.error());
    if (auto ok = tray->set_tooltip(spec.tooltip); !ok)
        return std::unexpected(ok.error());
    if (auto ok = tray->set_label(spec.label); !ok)
        return std::unexpected(ok.error());
    // Activated only now, so the icon does not show up without its menu, image or title.
    app_indicator_set_status(tray->indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return std::unique_ptr<PortTray>(std::move(tray));
}

IndicatorTray::~IndicatorTray() {
    remove();
}

PortResult<> IndicatorTray::set_icon(const RgbaImage& icon) {
    if (!indicator_)
        return std::unexpected("the tray icon was removed");
    // An unchanged image costs no new file and no new name.
    if (icon_ == icon)
        return {};
    auto pixbuf = pixbuf_of(icon);
    if (!pixbuf)
        return std::unexpected("the tray icon image is not valid");
    // Hosts cache icons by name, so every image gets a new one.
    const std::string name = id_ + "-" + std::to_string(++icon_serial_);
    const auto file = icon_dir_ / (name + ".png");
    // Written under another name and then renamed within the same folder, so a host never finds a
    // half-written file under the final name.
    const auto part = icon_dir_ / (name + ".png.part");
    GError* raw = nullptr;
    if (!gdk_pixbuf_save(pixbuf.get(), part.c_str(), "png", &raw, nullptr)) {
        GErrorPtr error(raw);
        return std::unexpected(std::string("the tray icon could not be written: ") +
                               (error ? error->message : "unknown error"));
    }
    std::error_code ec;
    std::filesystem::rename(part, file, ec);
    if (ec)
        return std::unexpected("the tray icon could not be written: " + ec.message());
    app_indicator_set_icon_full(indicator_, name.c_str(), tooltip_.c_str());
    // The old file goes only after the indicator has switched to the new name. A failed removal is
    // ignored, since the new icon is already in place.
    if (!icon_file_.empty())
        std::filesystem::remove(icon_file_, ec);
    icon_file_ = file;
    icon_ = icon;
    return {};
}

PortResult<> IndicatorTray::set_tooltip(const std::string& tooltip) {
    if (!indicator_)
        return std::unexpected("the tray icon was removed");
    // titled_ lets the first call through even when the tooltip is empty and so equals the stored
    // one; otherwise the title would never be set.
    if (titled_ && tooltip_ == tooltip)
        return {};
    titled_ = true;
    tooltip_ = tooltip;
    // Indicator hosts show the title where a status icon shows its tooltip.
    app_indicator_set_title(indicator_, tooltip.c_str());
    return {};
}

PortResult<> IndicatorTray::set_label(const std::string& label) {
    if (!indicator_)
        return std::unexpected("the tray icon was removed");
    if (label_ == label)
        return {};
    // The second text is the guide from which a host may judge the label's width; here it is the
    // label itself.
    app_indicator_set_label(indicator_, label.c_str(), label.c_str());
    label_ = label;
    return {};
}

PortResult<> IndicatorTray::set_menu(const std::vector<MenuItem>& menu) {
    if (!indicator_)
        return std::unexpected("the tray icon was removed");
    GtkWidget* built = gtk_menu_new();
    // A new menu is floating. Sinking it gives this object its own reference, which drop_menu()
    // releases.
    g_object_ref_sink(built);
    for (const auto& entry : menu) {
        GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
        gtk_widget_set_sensitive(item, entry.enabled);
        // The item owns a copy of the id, because the entries belong to the caller and may be gone
        // when the click comes.
        g_object_set_data_full(G_OBJECT(item), item_id_key, g_strdup(entry.id.c_str()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(on_item), this);
        gtk_menu_shell_append(GTK_MENU_SHELL(built), item);
    }
    gtk_widget_show_all(built);
    // The indicator gets the new menu before the old one is destroyed, so it is not left holding a
    // destroyed one.
    app_indicator_set_menu(indicator_, GTK_MENU(built));
    drop_menu();
    menu_ = built;
    return {};
}

// Safe to repeat: the null indicator_ marks the tray as removed, so the destructor may run it
// again after an explicit call.
void IndicatorTray::remove() {
    if (!indicator_)
        return;
    // Hidden explicitly first, so the icon disappears even if something else still holds a
    // reference to the indicator.
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
    indicator_ = nullptr;
    drop_menu();
    std::error_code ec;
    if (!icon_file_.empty())
        std::filesystem::remove(icon_file_, ec);
}

void IndicatorTray::drop_menu() {
    if (!menu_)
        return;
    // Destroying takes the items down with their handlers, which carry a raw pointer to this tray;
    // the unref then returns the reference taken in set_menu().
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
    menu_ = nullptr;
}

void IndicatorTray::on_item(GtkMenuItem* item, gpointer self) {
    auto* tray = static_cast<IndicatorTray*>(self);
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), item_id_key));
    tray->events_.tray_menu(TrayMenuEvent{tray->id_, id ? id : ""});
}

}  // namespace talvor::fw::gtk

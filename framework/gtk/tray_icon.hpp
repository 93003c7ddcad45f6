// The tray icon: an Ayatana AppIndicator (the library itself falls back to a status icon where
// no indicator host runs) with its menu, its image written as a private PNG for the host to read,
// and its tooltip and label.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <string>

#include "framework/port.hpp"

typedef struct _AppIndicator AppIndicator;

namespace talvor::fw::gtk {

class IndicatorTray final : public PortTray {
  public:
    // `icon_dir` is a private folder for the icon images; the indicator host reads them from
    // there by name.
    static PortResult<std::unique_ptr<PortTray>> create(PortEvents& events, const TraySpec& spec,
                                                        std::filesystem::path icon_dir);
    ~IndicatorTray() override;
    IndicatorTray(const IndicatorTray&) = delete;
    IndicatorTray& operator=(const IndicatorTray&) = delete;

    PortResult<> set_icon(const RgbaImage& icon) override;
    PortResult<> set_tooltip(const std::string& tooltip) override;
    PortResult<> set_label(const std::string& label) override;
    PortResult<> set_menu(const std::vector<MenuItem>& menu) override;
    void remove() override;

  private:
    IndicatorTray(PortEvents& events, std::string id, std::filesystem::path icon_dir);
    static void on_item(GtkMenuItem* item, gpointer self);
    void drop_menu();

    PortEvents& events_;
    std::string id_;
    std::filesystem::path icon_dir_;
    std::filesystem::path icon_file_;
    unsigned icon_serial_ = 0;
    // What the indicator shows now: the badge is set again on every refresh, mostly unchanged,
    // and each new image is a file written and a host that reloads it.
    std::optional<RgbaImage> icon_;
    std::optional<std::string> label_;
    bool titled_ = false;
    std::string tooltip_;
    AppIndicator* indicator_ = nullptr;
    // One reference of our own: the indicator drops its reference, and with it the menu, when
    // it is given another menu or goes itself.
    GtkWidget* menu_ = nullptr;
};

}  // namespace talvor::fw::gtk

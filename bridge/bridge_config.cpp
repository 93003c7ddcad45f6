// The build's own bridge settings.
#include "bridge/bridge_config.hpp"

#ifndef TALVOR_SERVICE_ORIGIN
#error "TALVOR_SERVICE_ORIGIN must be set by the build"
#endif

namespace talvor::bridge {

const BridgeConfig& service_bridge_config() {
    static const BridgeConfig config{.origin = TALVOR_SERVICE_ORIGIN};
    return config;
}

}  // namespace talvor::bridge

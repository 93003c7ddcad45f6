// The web interface's files as compiled into the executable (generated at build time).
#pragma once

#include "framework/embedded_assets.hpp"

namespace talvor::context {

const fw::EmbeddedAssets& web_assets();

}  // namespace talvor::context

// The page the browser shows once the loopback listener has taken the sign-in callback.
#pragma once

#include <string_view>

namespace talvor::bridge {

// A self-contained HTML document: no scripts and nothing loaded from anywhere.
std::string_view callback_page();

}  // namespace talvor::bridge

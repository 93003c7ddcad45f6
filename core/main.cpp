// Entry point of the Talvor desktop program.
#include <cstdio>

#include "context/web_assets.hpp"

int main() {
    const auto& assets = talvor::context::web_assets();
    std::fprintf(stderr, "Talvor: %zu interface files embedded; the desktop window is not built yet.\n",
                 assets.files.size());
    return 0;
}

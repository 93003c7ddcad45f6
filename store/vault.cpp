// The bodies of vault_get and vault_set over the port's credential store.
#include "store/vault.hpp"

namespace talvor::store {

namespace {

// The store's own error text never leaves this file: it may quote what was being stored.
std::unexpected<std::string> unavailable() {
    return std::unexpected(std::string(vault_unavailable));
}

}  // namespace

fw::CommandResult vault_get(const fw::App& app, const std::string& key) {
    auto secret = app.credential_get(std::string(vault_service), key);
    if (!secret)
        return unavailable();
    if (!*secret)
        return fw::Json(nullptr);
    return fw::Json(std::move(**secret));
}

fw::CommandResult vault_set(const fw::App& app, const std::string& key,
                            const std::optional<std::string>& value) {
    auto done = value ? app.credential_set(std::string(vault_service), key, *value)
                      : app.credential_remove(std::string(vault_service), key);
    if (!done)
        return unavailable();
    return fw::Json(nullptr);
}

}  // namespace talvor::store

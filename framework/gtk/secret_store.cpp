// libsecret calls behind the credential store.
#include "framework/gtk/secret_store.hpp"

#include <glib.h>
#include <libsecret/secret.h>

#include "framework/gtk/glib_util.hpp"

namespace talvor::fw::gtk {

namespace {

// The schema name is checked on lookup, so items of other programs with the same attribute
// names never match.
const SecretSchema* credential_schema() {
    // Static because callers receive a pointer to it. The entry with a null name ends the
    // attribute list, and the calls below must pass attributes with exactly these names and types.
    static const SecretSchema schema = {"com.talvor.desktop.Credential",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Takes ownership of raw, which is freed on return, so callers must not touch it afterwards. A
// null raw is allowed and leaves just the text of what.
std::string failure(const char* what, GError* raw) {
    GErrorPtr error(raw);
    std::string text = what;
    if (error && error->message)
        text += std::string(": ") + error->message;
    return text;
}

// The explicit length makes GLib check the whole string and refuse an embedded NUL, at which the
// c_str() calls below would otherwise cut the text short. An empty string passes.
bool valid_text(const std::string& text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace

std::expected<std::optional<std::string>, std::string> secret_lookup(const std::string& service,
                                                                     const std::string& user) {
    if (!valid_text(service) || !valid_text(user))
        return std::unexpected("name is not UTF-8");
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(credential_schema(), nullptr, &error, "service",
                                               service.c_str(), "user", user.c_str(), nullptr);
    // Tested before found, because a failed lookup returns null just as a missing item does; in
    // the other order a failure would pass for a missing credential.
    if (error)
        return std::unexpected(failure("secret lookup failed", error));
    if (!found)
        return std::optional<std::string>{};
    std::string secret(found);
    secret_password_free(found);  // wipes the copy before freeing it
    return std::optional<std::string>{std::move(secret)};
}

// Stores under the same two attributes that secret_lookup and secret_clear search by; libsecret
// replaces an existing item whose attributes match, so a second store for a pair updates it.
std::expected<void, std::string> secret_store(const std::string& service, const std::string& user,
                                              const std::string& secret) {
    if (!valid_text(service) || !valid_text(user) || !valid_text(secret) ||
        secret.find('\0') != std::string::npos) {
        return std::unexpected("secret or name is not text");
    }
    // Only the title shown in keyring tools: user "u1" and service "mail" give "u1.mail". Lookups
    // go by the attributes, so the label need not be unique.
    const std::string label = user + "." + service;
    GError* error = nullptr;
    // The trailing nullptr ends the variadic attribute list; without it libsecret would read past
    // the arguments.
    const gboolean stored = secret_password_store_sync(
        credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
        &error, "service", service.c_str(), "user", user.c_str(), nullptr);
    // A FALSE result without an error still counts as failure; the message is then "secret store
    // failed" with no detail.
    if (error || !stored)
        return std::unexpected(failure("secret store failed", error));
    return {};
}

std::expected<void, std::string> secret_clear(const std::string& service, const std::string& user) {
    if (!valid_text(service) || !valid_text(user))
        return std::unexpected("name is not UTF-8");
    GError* error = nullptr;
    // FALSE without an error only means there was nothing to remove.
    secret_password_clear_sync(credential_schema(), nullptr, &error, "service", service.c_str(),
                               "user", user.c_str(), nullptr);
    // Success is judged by the error alone, so clearing a pair twice succeeds both times.
    if (error)
        return std::unexpected(failure("secret removal failed", error));
    return {};
}

}  // namespace talvor::fw::gtk

// The staged update on disk in "updates-v1": "package.bin" (the verified installer bytes) and
// "pending.json" (its release document), each written through ".part", flushed and renamed.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "updates/release.hpp"
#include "updates/update_app.hpp"
#include "updates/updater.hpp"

namespace talvor::updates {

inline constexpr std::uint64_t max_package_bytes = 314'572'800;

// Success or "UPDATE_STORAGE_FAILED".
std::expected<void, std::string> store_pending_update(const UpdateApp& app,
                                                      const ReleaseRecord& release,
                                                      std::span<const unsigned char> bytes);

// The bytes of "package.bin" (1 to max_bytes long), or "UPDATE_CACHE_INVALID".
std::expected<Bytes, std::string> read_package(const std::filesystem::path& dir,
                                               std::uint64_t max_bytes = max_package_bytes);

}  // namespace talvor::updates

// Writing and reading the staged package files.
#include "updates/staged_package.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "updates/update_state.hpp"

namespace talvor::updates {

namespace {

// Keeps one downloaded update on disk as a package and its release document, and reads the package
// back. Storing sends both files through write_durably, so each name changes from old to new
// content in one step. Reading checks only the length; load_staged_package checks the signature
// afterwards.
constexpr const char* storage_failed = "UPDATE_STORAGE_FAILED";
constexpr const char* cache_invalid = "UPDATE_CACHE_INVALID";

// The file must be complete on disk before its name says it is: a crash leaves at most a
// ".part" beside the previous good file.
bool write_durably(const std::filesystem::path& dir, const std::string& name,
                   std::span<const unsigned char> bytes) {
    const auto part = dir / (name + ".part");
    // O_TRUNC clears what an interrupted write may have left in the ".part" file.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked, so the loop goes on from what was done. A
        // result of zero counts as failure, or the loop might never end.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        ::close(fd);
        return false;
    }
    // Closing can still report a write error, so its result is checked before the rename.
    if (::close(fd) != 0)
        return false;
    return ::rename(part.c_str(), (dir / name).c_str()) == 0;
}

}  // namespace

std::expected<void, std::string> store_pending_update(const UpdateApp& app,
                                                      const ReleaseRecord& release,
                                                      std::span<const unsigned char> bytes) {
    auto dir = updates_dir(app);
    if (!dir)
        return std::unexpected(dir.error());
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    if (ec)
        return std::unexpected(storage_failed);
    std::string json;
    // Dumping throws on text that is not valid UTF-8. Doing it before either file is written
    // leaves the earlier pair untouched on failure.
    try {
        json = release.release_json.dump();
    } catch (...) {
        return std::unexpected(storage_failed);
    }
    // The two renames are separate steps. A stop between them leaves the new package beside the
    // old document, a mismatch left to the signature check on loading.
    if (!write_durably(*dir, "package.bin", bytes))
        return std::unexpected(storage_failed);
    const auto* text = reinterpret_cast<const unsigned char*>(json.data());
    if (!write_durably(*dir, "pending.json", {text, json.size()})) {
        return std::unexpected(storage_failed);
    }
    return {};
}

std::expected<Bytes, std::string> read_package(const std::filesystem::path& dir,
                                               std::uint64_t max_bytes) {
    const auto path = dir / "package.bin";
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size == 0 || size > max_bytes)
        return std::unexpected(cache_invalid);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected(cache_invalid);
    Bytes bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (in.bad())
        return std::unexpected(cache_invalid);
    // If the file shrank after its size was taken, only the bytes really read are kept; growth
    // beyond that size is ignored.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.empty())
        return std::unexpected(cache_invalid);
    return bytes;
}

}  // namespace talvor::updates

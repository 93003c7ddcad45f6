// The update facility: configuration, release check, download, signature check and the start
// of the installer on Linux (the verified package itself, started detached).
#include "updates/updater.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "updates/http_fetch.hpp"
#include "updates/minisign.hpp"
#include "updates/semver.hpp"

namespace talvor::updates {

namespace {

// A release document is small; anything larger is not one, and would not be taken back from
// "pending.json" after a restart either.
constexpr std::size_t max_feed_bytes = 1'048'576;

std::string user_agent(const UpdaterSettings& settings) {
    return "talvor-updater/" + settings.running_version;
}

// The search resumes after the inserted text, so a value that itself contains the pattern is not
// expanded again. The pattern must not be empty, because an empty one matches at every position
// and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Escapes control bytes, DEL and "+" and leaves everything else as it is, so "1.2.0+5" becomes
// "1.2.0%2B5". The loop variable is unsigned so that bytes from 0x80 up do not turn negative and
// pass the "< 0x20" test.
std::string encode_version(std::string_view version) {
    std::string out;
    for (unsigned char c : version) {
        if (c < 0x20 || c == 0x7f || c == '+') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string endpoint_address(std::string address, const UpdaterSettings& settings) {
    const std::string version = encode_version(settings.running_version);
    const std::pair<std::string_view, std::string_view> vars[] = {
        {"current_version", version},
        {"target", release_target},
        {"arch", release_arch},
        {"bundle_type", release_bundle},
    };
    // A placeholder may arrive with its braces already percent-encoded, so that spelling is
    // replaced first and the plain one after it. The match is exact: lower-case "%7b" is not
    // recognised.
    for (const auto& [name, value] : vars) {
        replace_all(address, "%7B%7B" + std::string(name) + "%7D%7D", value);
    }
    for (const auto& [name, value] : vars) {
        replace_all(address, "{{" + std::string(name) + "}}", value);
    }
    return address;
}

// Any text other than the two named modes, including an empty one, falls back to the passive mode.
std::string install_mode_argument(const std::string& mode) {
    if (mode == "quiet")
        return "--quiet";
    if (mode == "basicUi")
        return "--basic-ui";
    return "--passive";
}

std::expected<void, FacilityError> write_executable(const std::filesystem::path& path,
                                                    std::span<const unsigned char> bytes) {
    ::unlink(path.c_str());
    // The old file is unlinked first because O_EXCL refuses a name that already exists. This way
    // the bytes go into a newly created file, with the mode given here, and not into something
    // already at that path.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (fd < 0)
        return std::unexpected("cannot create the installer file");
    std::size_t done = 0;
    // write() may take only part of the buffer, so the loop continues from the count done so far;
    // an interrupted call is simply repeated.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as a failure too, otherwise the loop could spin without
        // progress.
        if (n <= 0) {
            ::close(fd);
            return std::unexpected("cannot write the installer file");
        }
        done += static_cast<std::size_t>(n);
    }
    // Closed before it is started: a file still open for writing cannot be executed.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        return std::unexpected("cannot write the installer file");
    }
    return {};
}

// Starts argv[0] in its own session, detached from this process (double fork, so it is never
// our child to reap), and reports whether the exec itself succeeded.
std::expected<void, FacilityError> spawn_detached(const std::vector<std::string>& argv) {
    // The pointers refer to the strings in argv, which must stay alive until the exec. The array
    // is built before the fork so that the child need not allocate memory.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // This pipe carries the result of the exec. Both ends are close-on-exec: a successful exec
    // closes the last write end and the parent reads end of file, while a failed one sends errno
    // through it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return std::unexpected("cannot start the installer");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        // The second fork comes after setsid(), so the installer belongs to the new session
        // without leading it and cannot pick up a controlling terminal by opening one.
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            // A blocked-signal mask survives exec, so it is cleared here; otherwise the installer
            // would start with whatever the calling thread had blocked.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            const int null_fd = ::open("/dev/null", O_RDONLY);
            if (null_fd >= 0) {
                ::dup2(null_fd, STDIN_FILENO);
                // If standard input was already closed, open() may return descriptor 0 itself, and
                // closing it would undo the redirection.
                if (null_fd != STDIN_FILENO)
                    ::close(null_fd);
            }
            ::execv(args[0], args.data());
            // errno is saved before anything else, since the write below may change it.
            const int err = errno;
            [[maybe_unused]] auto ignored = ::write(report[1], &err, sizeof err);
            ::_exit(127);
        }
        // Without a grandchild no exec will report, so the middle process sends the fork error
        // through the same pipe. Its own exit code is 0 either way and the parent does not look at
        // it.
        if (grandchild < 0) {
            const int err = errno;
            [[maybe_unused]] auto ignored = ::write(report[1], &err, sizeof err);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return std::unexpected("cannot start the installer");
    }
    int status = 0;
    // This waits only for the middle process, which exits right after its fork, so the wait does
    // not last as long as the installer runs.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    // Blocks until the exec has succeeded or failed. The parent must have closed its own write end
    // by now, or end of file would never arrive.
    while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // A whole int means that a fork or exec failed and holds its errno; end of file gives n == 0
    // and counts as started.
    if (n == static_cast<ssize_t>(sizeof err)) {
        return std::unexpected(std::string("cannot start the installer: ") + std::strerror(err));
    }
    return {};
}

// A folder only this user can enter; one left by an earlier attempt is made private again.
// Unlike a temporary folder nothing empties it, so the installers of earlier updates, which
// have long finished, go before the next is written.
bool prepare_installer_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    // A folder that already exists is not an error here; the is_directory test then catches a path
    // that is something else.
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec))
        return false;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    if (ec)
        return false;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        // The prefix must match the file name built in install_release. Other files in the folder
        // are left alone, and a file that cannot be removed does not make the preparation fail.
        if (entry.path().filename().string().starts_with("talvor-installer-"))
            std::filesystem::remove(entry.path(), ec);
    }
    return true;
}

}  // namespace

// Checks the whole configuration before an Updater exists. Each refusal gives the same code, so
// the caller cannot tell which setting was at fault.
std::expected<Updater, std::string> build_updater(const UpdateApp& app) {
    constexpr const char* refused = "UPDATE_UNAVAILABLE";
    const fw::Json& config = app.updater_config;
    if (!config.is_object())
        return std::unexpected(refused);

    // Filled in through this pointer and then handed over as pointer-to-const, so the updater and
    // the records that share the settings only read them.
    auto settings = std::make_shared<UpdaterSettings>();
    const auto endpoints = config.find("endpoints");
    if (endpoints == config.end() || !endpoints->is_array() || endpoints->empty()) {
        return std::unexpected(refused);
    }
    for (const auto& endpoint : *endpoints) {
        if (!endpoint.is_string())
            return std::unexpected(refused);
        // The address is checked with its placeholders still in it; check() parses it again after
        // expansion. One bad endpoint refuses the whole configuration, not just that entry.
        auto url = parse_url(endpoint.get<std::string>());
        // Insecure transport stays off: plain http endpoints are refused.
        if (!url || url->scheme != "https")
            return std::unexpected(refused);
        settings->endpoints.push_back(endpoint.get<std::string>());
    }
    const auto pubkey = config.find("pubkey");
    if (pubkey == config.end() || !pubkey->is_string() || pubkey->get<std::string>().empty()) {
        return std::unexpected(refused);
    }
    // Stored as the configured base64 text. It is decoded only when a signature is verified, so a
    // malformed key does not fail here but at the end of a download.
    settings->pubkey = pubkey->get<std::string>();
    // A missing or non-boolean value counts as false; it does not refuse the configuration.
    if (auto it = config.find("requireSignedVersion"); it != config.end() && it->is_boolean()) {
        settings->require_signed_version = it->get<bool>();
    } else {
        settings->require_signed_version = false;
    }
    // This setting is optional: without a string here, install_mode keeps the default of
    // UpdaterSettings. The value becomes the installer's mode argument in install_release.
    if (auto windows = config.find("windows"); windows != config.end() && windows->is_object()) {
        if (auto mode = windows->find("installMode"); mode != windows->end() && mode->is_string()) {
            settings->install_mode = mode->get<std::string>();
        }
    }
    if (!parse_semver(app.version))
        return std::unexpected(refused);
    settings->running_version = app.version;
    settings->release_host = app.release_host;
    settings->request_timeout = app.tuning.request_timeout;
    settings->restart_after_install = true;
    settings->transport = app.tuning.transport;
    return Updater(std::move(settings));
}

std::expected<CheckOutcome, FacilityError> Updater::release_from_json(
    const fw::Json& document) const {
    // Every document error is reduced to one text here, whereas check() treats a missing platform
    // entry separately.
    auto record = release_from_document(document, settings_);
    if (!record)
        return std::unexpected("not a usable release document");
    return std::move(*record);
}

// Tries the endpoints in order and stops at the first usable document. A failed request, a status
// outside 2xx or a document of the wrong form moves on to the next; a 204, a body that is not JSON
// or a missing platform entry ends the check at once.
std::expected<CheckOutcome, FacilityError> Updater::check() const {
    std::optional<FacilityError> remembered;
    bool found_document = false;
    std::optional<ReleaseRecord> found;
    for (const auto& endpoint : settings_->endpoints) {
        const auto address = endpoint_address(endpoint, *settings_);
        if (!parse_url(address))
            return std::unexpected("endpoint does not parse");

        FetchRequest request;
        request.url = address;
        request.headers = {"Accept: application/json"};
        request.user_agent = user_agent(*settings_);
        request.timeout = settings_->request_timeout;
        request.transport = settings_->transport;
        std::string body;
        bool too_large = false;
        auto head = fetch(request, nullptr, [&](std::span<const char> piece) {
            // Tested before the piece is appended, so the body never grows past the limit; exactly
            // 1,048,576 bytes still pass. The flag lets the code below tell this stop from a
            // network failure, which would move on to the next endpoint.
            if (body.size() + piece.size() > max_feed_bytes) {
                too_large = true;
                return false;
            }
            body.append(piece.data(), piece.size());
            return true;
        });
        if (!head) {
            if (too_large)
                return std::unexpected("release document too large");
            remembered = "release request failed";
            continue;
        }
        if (head->status < 200 || head->status > 299)
            continue;
        if (head->status == 204)
            return CheckOutcome{};
        // With exceptions turned off, a syntax error gives a discarded value instead of a throw.
        const auto document = fw::Json::parse(body, nullptr, false);
        if (document.is_discarded())
            return std::unexpected("release document is not JSON");
        auto record = release_from_document(document, settings_);
        if (!record) {
            if (record.error() == ReleaseDocumentError::no_platform_entry) {
                return std::unexpected("no platform entry for this installation");
            }
            remembered = "not a release document";
            continue;
        }
        // Kept apart from found, because a usable document whose release is not newer leaves found
        // empty and is still a successful answer. Earlier endpoint failures are forgotten at this
        // point.
        found_document = true;
        remembered.reset();
        found = std::move(*record);
        break;
    }
    // If the first endpoint fails to connect and the second answers 404, the connection failure is
    // reported, as a bad status is not remembered. If all answer 404, the message below is used.
    if (remembered)
        return std::unexpected(*remembered);
    if (!found_document)
        return std::unexpected("no endpoint answered with a release");
    return found;
}

// The signature over the bytes is checked first, and the version named in the trusted comment is
// read only after that has passed.
std::expected<void, FacilityError> verify_package_signature(const ReleaseRecord& release,
                                                            std::span<const unsigned char> bytes) {
    if (!release.settings)
        return std::unexpected("no updater settings");
    // The configured key and the record's signature are both base64 around the minisign text, so
    // each is decoded once before it is parsed.
    auto key_text = decode_base64(release.settings->pubkey);
    if (!key_text)
        return std::unexpected("public key is not base64");
    auto key = parse_minisign_public_key(*key_text);
    if (!key)
        return std::unexpected("public key: " + key.error());
    auto signature_text = decode_base64(release.signature);
    if (!signature_text)
        return std::unexpected("signature is not base64");
    auto signature = parse_minisign_signature(*signature_text);
    if (!signature)
        return std::unexpected("signature: " + signature.error());
    if (auto verified = verify_minisign(*key, *signature, bytes); !verified) {
        return std::unexpected(verified.error());
    }
    if (!release.settings->require_signed_version)
        return {};

    std::string_view comment = signature->trusted_comment;
    std::optional<std::string_view> signed_version;
    while (true) {
        // The comment is read as tab-separated fields and the first "version:" field wins. For
        // "file:a<tab>version:1.4.0" the first pass drops "file:a" and the second yields "1.4.0",
        // 8 being the length of "version:". Without a tab, substr takes the whole remainder.
        const auto tab = comment.find('\t');
        const auto field = comment.substr(0, tab);
        if (field.starts_with("version:")) {
            signed_version = field.substr(8);
            break;
        }
        if (tab == std::string_view::npos)
            break;
        comment.remove_prefix(tab + 1);
    }
    if (!signed_version)
        return std::unexpected("signature names no version");
    const auto a = parse_semver(*signed_version);
    const auto b = parse_semver(release.version);
    // The versions are compared as semver only if both parse; otherwise the two texts must be
    // identical.
    const bool same = a && b ? *a == *b : *signed_version == release.version;
    if (!same)
        return std::unexpected("signature names another version");
    return {};
}

std::expected<Bytes, FacilityError> download_release(const ReleaseRecord& release,
                                                     std::uint64_t max_bytes,
                                                     const DownloadProgress& progress) {
    if (!release.settings)
        return std::unexpected("no updater settings");
    const auto& settings = *release.settings;
    FetchRequest request;
    request.url = release.download_url.href;
    request.headers = {"Accept: application/octet-stream"};
    request.user_agent = user_agent(settings);
    request.timeout = settings.request_timeout;
    request.transport = settings.transport;
    // A redirect may lead only where a download address itself would be trusted.
    const std::string host = settings.release_host;
    // The host is captured by value, so the callback does not depend on the lifetime of the
    // release or its settings.
    request.redirect_allowed = [host](const UrlParts& target) {
        return is_trusted_release_url(target, host);
    };

    Bytes package;
    std::optional<std::uint64_t> announced;
    bool oversized = false;
    auto head = fetch(
        request,
        [&](const FetchHead& h) {
            announced = h.content_length;
            // The announced length only saves reallocations. One above the limit reserves nothing,
            // and the limit itself is enforced on the bytes that actually arrive.
            if (announced && *announced <= max_bytes) {
                package.reserve(static_cast<std::size_t>(*announced));
            }
        },
        [&](std::span<const char> piece) {
            // The package never exceeds max_bytes, so the subtraction cannot wrap. With a limit of
            // 100 and 90 bytes held, a piece of 10 fits and one of 11 stops the download.
            if (piece.size() > max_bytes - package.size()) {
                oversized = true;
                return false;
            }
            // Reports the size of this piece, not a running total, so the receiver has to add the
            // pieces up.
            if (progress.on_piece)
                progress.on_piece(piece.size(), announced);
            package.insert(package.end(), piece.begin(), piece.end());
            return true;
        });
    if (!head) {
        if (oversized)
            return std::unexpected("package larger than allowed");
        return std::unexpected("download request failed");
    }
    if (head->status < 200 || head->status > 299) {
        return std::unexpected("Download request failed with status: " +
                               std::to_string(head->status));
    }
    // The bytes are returned only after this check; on failure the buffer is dropped with the
    // function.
    if (auto verified = verify_package_signature(release, package); !verified) {
        return std::unexpected(verified.error());
    }
    return package;
}

// No signature is checked here, so the bytes must already have passed verify_package_signature, as
// those from download_release have.
std::expected<void, FacilityError> install_release(const ReleaseRecord& release,
                                                   std::span<const unsigned char> bytes,
                                                   const InstallerLaunch& launch) {
    if (!release.settings)
        return std::unexpected("no updater settings");
    if (!launch.executable)
        return std::unexpected("running executable unknown");
    if (!launch.installer_dir || !prepare_installer_dir(*launch.installer_dir))
        return std::unexpected("no folder for the installer");
    // The name starts with the prefix that prepare_installer_dir looks for, which is how the next
    // update finds and removes this file.
    const auto path = *launch.installer_dir / ("talvor-installer-" + release.version);
    if (auto written = write_executable(path, bytes); !written)
        return written;

    // Runs before it is known whether the start succeeds, so its effects remain even when the
    // installer fails to start and the program goes on.
    if (launch.before_start)
        launch.before_start();

    // The arguments are the installer's own path, the mode and, if a restart is wanted, the path
    // of the running executable, for example "talvor-installer-1.4.0 --passive /opt/app".
    std::vector<std::string> argv{path.string(),
                                  install_mode_argument(release.settings->install_mode)};
    if (release.settings->restart_after_install)
        argv.push_back(launch.executable->string());
    if (auto started = spawn_detached(argv); !started)
        return started;

    // Only a started installer ends this process: until then commands, the tray and the
    // window stay as they were.
    if (launch.after_start)
        launch.after_start();

    // A supplied exit_process decides how the program ends. Without one, the stdio buffers are
    // flushed by hand, because _Exit skips atexit handlers and static destructors and need not
    // flush them.
    if (launch.exit_process) {
        launch.exit_process(0);
    } else {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    // Reached only when the supplied exit_process returns.
    return {};
}

}  // namespace talvor::updates

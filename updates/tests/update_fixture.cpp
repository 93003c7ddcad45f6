// Test set-up for self-update.
#include "update_fixture.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

// POSIX leaves this declaration to the program. Child processes get the environment as it is at
// the time of the call, including the folders set by SetUp().
extern char** environ;

namespace talvor::updates::testing {

// Runs a program found through PATH and waits for it. Returns its exit status, or -1 if it could
// not be started or was ended by a signal. Standard input and output go to /dev/null, so a tool
// that asks for input meets the end of the file; standard error stays visible in the test output.
int run_program(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The argument list must end with a null pointer. The other pointers borrow from argv, which
    // outlives the call.
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The error number is returned directly and not through errno, so zero means that the child
    // was started.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so the call is repeated.
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
// Taken before any test points TMPDIR into its own (later removed) folder.
const fs::path temp_base = [] {
    // An empty variable counts as unset, so the system's temporary folder is used.
    const char* base = std::getenv("TALVOR_TEST_TMP");
    return base && *base ? fs::path(base) : fs::temp_directory_path();
}();
}  // namespace

// Creates a new folder with a unique name and leaves its removal to the caller. For the tag "keys"
// the name is "updates-keys-" and six characters that mkdtemp writes over the X's in the string
// itself.
fs::path make_temp_dir(const std::string& tag) {
    const fs::path& parent = temp_base;
    fs::create_directories(parent);
    std::string pattern = (parent / ("updates-" + tag + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// A file that cannot be opened reads as an empty string, the same as an empty file. A test that
// must tell them apart has to check that the file exists.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Creates the parent folders and replaces the old content. The text is flushed when the stream
// closes on return.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string base64(std::string_view bytes) {
    // The length includes the terminating NUL: three bytes need 5, of which four characters remain
    // after the resize below.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

const TestKeys& test_keys() {
    // Made at the first call and shared by the tests of this process. If making the keys throws,
    // the static stays uninitialised and the next call tries again.
    static const TestKeys keys = [] {
        TestKeys k;
        k.dir = make_temp_dir("keys");
        // The exit handler takes no captures, so the path has to be static. It is constructed
        // before the handler is registered, which means that the handler runs before the path is
        // destroyed.
        static fs::path keys_dir = k.dir;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(keys_dir, ec);
        });
        k.secret_key = k.dir / "release.key";
        k.other_secret_key = k.dir / "other.key";
        const auto pub = k.dir / "release.pub";
        // -W makes keys without a password, so neither this step nor later signing has to ask for
        // one. The second pair serves the tests that sign with the wrong key.
        if (run_program({TALVOR_MINISIGN, "-G", "-W", "-f", "-p", pub.string(), "-s",
                         k.secret_key.string()}) != 0 ||
            run_program({TALVOR_MINISIGN, "-G", "-W", "-f", "-p", (k.dir / "other.pub").string(),
                         "-s", k.other_secret_key.string()}) != 0) {
            throw std::runtime_error("minisign could not make keys");
        }
        k.pubkey = base64(read_file(pub));
        k.cert = k.dir / "cert.pem";
        k.cert_key = k.dir / "cert-key.pem";
        // The certificate is self-signed, so SetUp() can also name it as the CA file. It covers
        // both host names that are routed to the fake host.
        if (run_program(
                {TALVOR_OPENSSL, "req", "-x509", "-newkey", "ec", "-pkeyopt",
                 "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", k.cert_key.string(), "-out",
                 k.cert.string(), "-days", "2", "-subj", "/CN=releases.talvor.example", "-addext",
                 "subjectAltName=DNS:releases.talvor.example,DNS:other.talvor.example"}) != 0) {
            throw std::runtime_error("openssl could not make the test certificate");
        }
        return k;
    }();
    return keys;
}

// Signs through the real tool in a folder of its own, so calls do not overwrite each other's
// files. The result is the whole signature file in base64, with the trusted comment and both
// signatures inside.
std::string sign(const std::string& bytes, const std::string& trusted_comment, bool legacy,
                 bool other_key) {
    const auto& keys = test_keys();
    const auto dir = make_temp_dir("sign");
    const auto file = dir / "package";
    write_file(file, bytes);
    std::vector<std::string> argv{TALVOR_MINISIGN,
                                  "-S",
                                  "-s",
                                  (other_key ? keys.other_secret_key : keys.secret_key).string(),
                                  "-m",
                                  file.string(),
                                  "-x",
                                  (dir / "package.minisig").string(),
                                  "-t",
                                  trusted_comment};
    if (legacy)
        argv.push_back("-l");
    if (run_program(argv) != 0)
        throw std::runtime_error("minisign could not sign");
    // Read before the folder is removed, since the signature exists just in that file until now.
    auto signature = base64(read_file(dir / "package.minisig"));
    fs::remove_all(dir);
    return signature;
}

std::string comment_for(const std::string& version) {
    return "timestamp:1700000000\tfile:talvor-setup.bin\tversion:" + version;
}

void UpdateTest::SetUp() {
    ::signal(SIGPIPE, SIG_IGN);
    // The order matters from here on: the old environment is saved before it is changed, and the
    // store and the keys exist before the parts that use them.
    root_ = make_temp_dir("case");
    cache_dir_ = root_ / "cache";
    data_dir_ = root_ / "data" / "com.talvor.desktop";
    installer_dir_ = data_dir_ / "installer";
    environment_.emplace({"HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "TMPDIR"});
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", cache_dir_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("TMPDIR", root_.c_str(), 1);

    auto connection = store::open_local_store(data_dir_);
    ASSERT_TRUE(connection) << connection.error();
    db_ = std::make_unique<store::Database>(std::move(*connection));
    state_ = std::make_unique<UpdateState>();

    const auto& keys = test_keys();
    host_ = std::make_unique<FakeReleaseHost>(keys.cert, keys.cert_key);
    updater_config_ = {{"endpoints", {std::string("https://") + release_host_name + feed_path}},
                       {"pubkey", keys.pubkey},
                       {"requireSignedVersion", true},
                       {"windows", {{"installMode", "passive"}}}};
    tuning_.request_timeout = std::chrono::seconds(20);
    // A small limit lets a test go over it with a few kilobytes.
    tuning_.max_package_bytes = 4096;
    tuning_.transport.ca_file = keys.cert.string();
    const auto port = std::to_string(host_->port());
    tuning_.transport.connect_to = {std::string(release_host_name) + ":443:127.0.0.1:" + port,
                                    "other.talvor.example:443:127.0.0.1:" + port};
}

// Background tasks can still use the state, the host and the store, so they are joined first. The
// store closes before its folder is removed, and a failed removal is ignored.
void UpdateTest::TearDown() {
    join_spawned();
    host_.reset();
    db_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
    environment_.reset();
}

void UpdateTest::join_spawned() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        // The threads are taken out under the lock and joined outside it. A running task may need
        // the same mutex to record an event, so joining while holding it could deadlock.
        threads.swap(spawned_);
    }
    for (auto& t : threads)
        t.join();
}

// Builds a new app from the fixture's present fields. Version, configuration and tuning are
// copied, so a change to them shows in the next app(). The callbacks refer to the fixture, and the
// state is a plain pointer, so an app must not be used after restart() has replaced that state.
UpdateApp UpdateTest::app() {
    UpdateApp a;
    a.state = state_.get();
    a.version = running_version_;
    a.updater_config = updater_config_;
    a.release_host = release_host_name;
    a.local_data_dir = [this]() -> std::optional<fs::path> {
        if (local_data_missing_)
            return std::nullopt;
        return local_data_override_.value_or(cache_dir_ / "com.talvor.desktop");
    };
    a.data_dir = [this]() -> std::optional<fs::path> { return data_dir_; };
    // May be called from a spawned thread, hence the lock. Events with another name are dropped,
    // so events().size() counts status changes alone.
    a.emit = [this](const std::string& event, const fw::OrderedJson& payload) {
        std::lock_guard lock(mutex_);
        if (event == update_state_event)
            events_.push_back(payload);
    };
    // The thread is kept so that join_spawned() can wait for it; destroying a thread that is still
    // joinable would end the process.
    a.spawn = [this](std::move_only_function<void()> task) {
        std::lock_guard lock(mutex_);
        spawned_.emplace_back(std::move(task));
    };
    a.lock_database = lock_for(*db_);
    a.exit_steps.before_installer_start = [this] {
        std::lock_guard lock(mutex_);
        hook_log_.push_back("save_window_layout");
    };
    a.exit_steps.before_update_exit = [this] {
        std::lock_guard lock(mutex_);
        hook_log_.push_back("stop_toast_activator");
        hook_log_.push_back("cleanup_before_exit");
    };
    // Records the status and returns, so the code after the exit call goes on running in a test.
    a.exit_process = [this](int status) {
        std::lock_guard lock(mutex_);
        exit_status_ = status;
    };
    a.executable_path = []() -> std::optional<fs::path> { return fs::path("/opt/talvor/talvor"); };
    a.tuning = tuning_;
    return a;
}

void UpdateTest::restart() {
    // Tasks hold a pointer to the old state, so they must end before it is replaced. Files, store,
    // hook log and exit status are kept; the events start again from none.
    join_spawned();
    state_ = std::make_unique<UpdateState>();
    std::lock_guard lock(mutex_);
    events_.clear();
}

std::vector<fw::OrderedJson> UpdateTest::events() const {
    // Returns a copy made under the lock, so the caller can go through it while tasks add more
    // events.
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> UpdateTest::hook_log() const {
    std::lock_guard lock(mutex_);
    return hook_log_;
}

std::optional<int> UpdateTest::exit_status() const {
    std::lock_guard lock(mutex_);
    return exit_status_;
}

fw::Json UpdateTest::release_document(const std::string& version, const std::string& url,
                                      const std::string& signature,
                                      const std::optional<std::string>& notes) {
    fw::Json doc = {{"version", version},
                    {"pub_date", "2024-05-01T10:00:00Z"},
                    {"platforms", {{"windows-x86_64", {{"url", url}, {"signature", signature}}}}}};
    // Without notes the key is left out altogether, which is different from an empty text.
    if (notes)
        doc["notes"] = *notes;
    return doc;
}

void UpdateTest::serve_release(const std::string& version, const std::string& package,
                               const std::string& file) {
    // The signature covers the served bytes and its comment names the same version, so the release
    // meets the signed-version rule.
    const auto signature = sign(package, comment_for(version));
    host_->route(feed_path,
                 {.body = release_document(version, package_url(file), signature).dump()});
    host_->route("/releases/windows/" + file, {.body = package});
}

// Takes the document through the updater's own parsing, so the record carries the same settings as
// one found by a check. The result has two layers, success and then a release, hence the two
// dereferences.
ReleaseRecord UpdateTest::release_record(const std::string& version, const std::string& package,
                                         const std::string& file) {
    auto updater = build_updater(app());
    EXPECT_TRUE(updater);
    auto record = updater->release_from_json(
        release_document(version, package_url(file), sign(package, comment_for(version))));
    EXPECT_TRUE(record && *record);
    return std::move(**record);
}

void UpdateTest::stage(const std::string& version, const std::string& package) {
    auto record = release_record(version, package);
    const auto* bytes = reinterpret_cast<const unsigned char*>(package.data());
    // The files are written first because the record is moved away in the next step. Both steps
    // are needed: one leaves the pair on disk, the other sets the ready package in the state.
    ASSERT_TRUE(store_pending_update(app(), record, {bytes, package.size()}));
    ASSERT_TRUE(mark_ready(app(), std::move(record)));
}

// Stores the body exactly as given, even if it is not a valid setting; no value deletes the row.
// The database lock is held until the return. A state that has already restored does not pick up
// the change, so restart() has to follow.
void UpdateTest::set_automatic_row(const std::optional<std::string>& body) {
    auto held = db_->lock();
    ASSERT_TRUE(held);
    sqlite3* db = (*held)->handle();
    if (!body) {
        sqlite3_exec(db, "DELETE FROM control WHERE key='desktop-update-automatic-v1'", nullptr,
                     nullptr, nullptr);
        return;
    }
    auto done = store::upsert_control(**held, "desktop-update-automatic-v1", *body);
    ASSERT_TRUE(done);
}

}  // namespace talvor::updates::testing

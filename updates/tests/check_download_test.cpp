// The check against the fake release host and the download of what it offers: phases, codes,
// the automatic download, trust, redirects, the size limit, signatures and progress.
#include "update_fixture.hpp"

namespace talvor::updates::testing {
namespace {

using P = UpdatePhase;

// Runs the check, download and install commands against a fake HTTPS release host and compares the
// returned status, the requests the host logged, the emitted events and the files in the updates
// folder. feed() and offer() set what the host answers; check() and download() then run a command
// and hand its status back as Json. A download works on the find that an earlier check left in
// state_, so check() has to come first. Clocks, limits and transport come from tuning_, which a
// test may change between two calls.
class CheckDownloadTest : public UpdateTest {
  protected:
    void SetUp() override {
        UpdateTest::SetUp();
        // With the automatic download off, a check reads the feed and stops at "available"; a test
        // that wants the package inside the check sets the row to "true".
        set_automatic_row("false");
    }
    std::size_t package_requests(const std::string& file = "talvor-setup.bin") {
        std::size_t n = 0;
        for (const auto& r : host_->requests())
            n += r == "/releases/windows/" + file;
        return n;
    }
    fw::Json check() {
        auto r = desktop_update_check(app());
        // A failed check or download still comes back as a value, with the code in its error
        // field; an r without a value means the command itself failed. ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(r) << (r ? "" : r.error());
        return r ? fw::Json(*r) : fw::Json();
    }
    fw::Json download() {
        auto r = desktop_update_download(app());
        EXPECT_TRUE(r) << (r ? "" : r.error());
        return r ? fw::Json(*r) : fw::Json();
    }
    void feed(FakeResponse response) { host_->route(feed_path, std::move(response)); }
    void offer(const std::string& version, const std::string& url, const std::string& signature) {
        feed({.body = release_document(version, url, signature).dump()});
    }
};

TEST_F(CheckDownloadTest, FeedWithNothingNewerEndsCurrent) {
    // 5 s after the epoch, which the status reports in milliseconds: checkedAt is 5000 below.
    tuning_.system_now = [] {
        return std::chrono::system_clock::time_point(std::chrono::seconds(5));
    };
    // Four ways to offer nothing newer than the running 1.4.0: no release at all, the same
    // version, a lower one, and a pre-release, which sorts below its final version.
    const std::vector<FakeResponse> answers = {
        {.status = 204},
        {.body = release_document("1.4.0", package_url(), "c2ln").dump()},
        {.body = release_document("1.3.9", package_url(), "c2ln").dump()},
        {.body = release_document("1.4.0-beta.1", package_url(), "c2ln").dump()},
    };
    for (const auto& answer : answers) {
        feed(answer);
        auto s = check();
        EXPECT_EQ(s["phase"], "current") << answer.body;
        EXPECT_EQ(s["checkedAt"], 5000) << answer.body;
        EXPECT_EQ(s["error"], nullptr) << answer.body;
        EXPECT_EQ(s["runningVersion"], "1.4.0");
    }
    EXPECT_EQ(package_requests(), 0u);
    const auto headers = host_->last_headers(feed_path);
    EXPECT_NE(headers.find("Accept: application/json"), std::string::npos);
    EXPECT_NE(headers.find("User-Agent: talvor-updater/1.4.0"), std::string::npos);
}

TEST_F(CheckDownloadTest, FailedFeedKeepsTheCheckTime) {
    feed({.status = 204});
    const auto first_check = check()["checkedAt"];
    const std::vector<FakeResponse> answers = {
        {.status = 404},
        {.status = 500},
        {.body = "<html>not json</html>"},
        {.body = R"({"version":"1.5.0"})"},
        {.body = fw::Json{{"version", "1.5.0"},
                          {"platforms",
                           {{"darwin-aarch64", {{"url", package_url()}, {"signature", "s"}}}}}}
                     .dump()},
    };
    // Moved after the first check, so a failed check that stored its own time would show 3600000
    // instead of first_check.
    tuning_.system_now = [] {
        return std::chrono::system_clock::time_point(std::chrono::hours(1));
    };
    for (const auto& answer : answers) {
        feed(answer);
        auto s = check();
        EXPECT_EQ(s["phase"], "error") << answer.body;
        EXPECT_EQ(s["error"], "UPDATE_CHECK_FAILED") << answer.body;
        EXPECT_EQ(s["checkedAt"], first_check) << answer.body;
    }
    EXPECT_FALSE(state_->busy.load());
}

TEST_F(CheckDownloadTest, UnreachableFeedOrUnusableUpdaterIsRecorded) {
    // libcurl's form is host:port:connect-host:connect-port: the address keeps the release host's
    // name while the connection goes to port 1 on loopback, which is expected to refuse it.
    tuning_.transport.connect_to = {std::string(release_host_name) + ":443:127.0.0.1:1"};
    EXPECT_EQ(check()["error"], "UPDATE_CHECK_FAILED");

    tuning_.transport.ca_file.clear();  // the test certificate is not trusted by the system
    tuning_.transport.connect_to = {std::string(release_host_name) +
                                    ":443:127.0.0.1:" + std::to_string(host_->port())};
    feed({.status = 204});
    EXPECT_EQ(check()["error"], "UPDATE_CHECK_FAILED");

    // No endpoint, or one over plain http, is a fault of the configuration and gets a code of its
    // own. The change applies to the next check without a restart.
    updater_config_["endpoints"] = fw::Json::array();
    EXPECT_EQ(check()["error"], "UPDATE_UNAVAILABLE");
    updater_config_["endpoints"] = {"http://releases.talvor.example/releases/windows/latest.json"};
    EXPECT_EQ(check()["error"], "UPDATE_UNAVAILABLE");
}

TEST_F(CheckDownloadTest, NewerReleaseIsOfferedThenDownloadedOnRequest) {
    serve_release("1.5.0", "new installer");
    auto s = check();
    EXPECT_EQ(s["phase"], "available");
    EXPECT_EQ(s["version"], "1.5.0");
    EXPECT_EQ(s["notes"], "Fixes");
    EXPECT_EQ(package_requests(), 0u) << "automatic is off";

    s = download();
    EXPECT_EQ(s["phase"], "ready");
    EXPECT_EQ(s["version"], "1.5.0");
    EXPECT_EQ(s["error"], nullptr);
    EXPECT_EQ(read_file(updates_folder() / "package.bin"), "new installer");
    EXPECT_EQ(fw::Json::parse(read_file(updates_folder() / "pending.json"))["version"], "1.5.0");
    EXPECT_TRUE(state_->status_lock.lock().value()->found_release) << "the find stays";
    EXPECT_NE(host_->last_headers("/releases/windows/talvor-setup.bin")
                  .find("Accept: application/octet-stream"),
              std::string::npos);

    // Again: the staged files are replaced by identical ones.
    EXPECT_EQ(download()["phase"], "ready");
    // The second download fetches the package again, although the same version is staged: 1 + 1
    // requests.
    EXPECT_EQ(package_requests(), 2u);
    EXPECT_EQ(read_file(updates_folder() / "package.bin"), "new installer");

    // A later check of the same release finds it staged and downloads nothing.
    set_automatic_row("true");
    restart();
    EXPECT_EQ(check()["phase"], "ready");
    // Automatic is on now, so the count staying at 2 shows that the staged package spared the
    // request, not the setting.
    EXPECT_EQ(package_requests(), 2u);
}

TEST_F(CheckDownloadTest, AutomaticDownloadRunsInsideTheCheck) {
    set_automatic_row("true");
    serve_release("1.5.0", "new installer");
    auto s = check();
    EXPECT_EQ(s["phase"], "ready");
    EXPECT_EQ(package_requests(), 1u);
    std::vector<std::string> phases;
    for (const auto& e : events()) {
        // Progress repeats "downloading", so runs of equal phases are folded into one before the
        // comparison; "idle" is the status from before the check.
        if (phases.empty() || phases.back() != e["phase"].get<std::string>())
            phases.push_back(e["phase"]);
    }
    EXPECT_EQ(phases,
              (std::vector<std::string>{"idle", "checking", "available", "downloading", "ready"}));
    EXPECT_FALSE(state_->busy.load());
}

TEST_F(CheckDownloadTest, UntrustedDownloadAddressIsNeverFetched) {
    tuning_.system_now = [] {
        return std::chrono::system_clock::time_point(std::chrono::seconds(7));
    };
    set_automatic_row("true");
    const auto signature = sign("pkg", comment_for("1.5.0"));
    for (const std::string url :
         {"https://other.talvor.example/releases/windows/talvor-setup.bin",
          "https://releases.talvor.example/releases/linux/talvor-setup.bin"}) {
        offer("1.5.0", url, signature);
        auto s = check();
        EXPECT_EQ(s["error"], "UPDATE_SOURCE_INVALID") << url;
        EXPECT_EQ(s["phase"], "error") << url;
        // The time moves on here, unlike after a failed check: the feed was read and understood,
        // and what was refused is the address in it.
        EXPECT_EQ(s["checkedAt"], 7000) << url;
    }
    EXPECT_EQ(host_->requests().size(), 2u) << "only the feed was asked";
    EXPECT_FALSE(state_->status_lock.lock().value()->found_release);

    // The download itself applies the rule too, before any request or "downloading".
    auto record = release_record("1.5.0", "pkg");
    // The check would have refused this address, so the record is built by hand and given straight
    // to download_update().
    record.download_url =
        *parse_url("https://other.talvor.example/releases/windows/talvor-setup.bin");
    auto s = download_update(app(), record);
    EXPECT_EQ(s->error, "UPDATE_SOURCE_INVALID");
    for (const auto& e : events())
        EXPECT_NE(e["phase"], "downloading");
}

TEST_F(CheckDownloadTest, RedirectsAreFollowedOnlyToTrustedAddresses) {
    const std::string package = "redirected installer";
    const auto signature = sign(package, comment_for("1.5.0"));
    // Both targets serve the correctly signed package, so a refusal below comes from the
    // redirect's address and not from the bytes.
    host_->route("/releases/windows/mirror.bin", {.body = package});
    host_->route("/elsewhere/mirror.bin", {.body = package});

    offer("1.5.0", package_url("start.bin"), signature);
    host_->route("/releases/windows/start.bin",
                 {.status = 302, .headers = {{"Location", package_url("mirror.bin")}}});
    check();
    EXPECT_EQ(download()["phase"], "ready");

    for (const std::string target :
         {"https://other.talvor.example/releases/windows/mirror.bin",
          "https://releases.talvor.example/elsewhere/mirror.bin",
          "http://releases.talvor.example/releases/windows/mirror.bin"}) {
        host_->route("/releases/windows/start.bin",
                     {.status = 302, .headers = {{"Location", target}}});
        auto s = download();
        // A refused redirect counts as a failed transfer, while an untrusted address in the feed
        // itself gives UPDATE_SOURCE_INVALID.
        EXPECT_EQ(s["error"], "UPDATE_DOWNLOAD_FAILED") << target;
        EXPECT_EQ(s["phase"], "ready") << "the earlier package stays staged: " << target;
    }
    EXPECT_EQ(package_requests("mirror.bin"), 1u);
    for (const auto& r : host_->requests())
        EXPECT_NE(r, "/elsewhere/mirror.bin");
}

TEST_F(CheckDownloadTest, BadPackagesFailAndKeepTheEarlierStagedOne) {
    serve_release("1.5.0", "good");
    check();
    ASSERT_EQ(download()["phase"], "ready");

    struct Row {
        std::string name;
        std::string version;
        std::string package;
        std::string signature;
        FakeResponse answer;
    };
    const std::string body = "other bytes";
    // Each row spoils one thing in an offer of 1.6.0. The signed comment must name exactly the
    // offered version, so 1.7.0 and 1.6.0+5 both fail. The empty and the oversized packages are
    // signed correctly, which leaves their size as the cause. Without a Content-Length the
    // receiver cannot know the size beforehand and has to count the bytes as they arrive.
    const std::vector<Row> rows = {
        {"bad signature",
         "1.6.0",
         body,
         sign("something else", comment_for("1.6.0")),
         {.body = body}},
        {"another version", "1.6.0", body, sign(body, comment_for("1.7.0")), {.body = body}},
        {"build metadata", "1.6.0", body, sign(body, comment_for("1.6.0+5")), {.body = body}},
        {"another key",
         "1.6.0",
         body,
         sign(body, comment_for("1.6.0"), false, true),
         {.body = body}},
        {"404", "1.6.0", body, sign(body, comment_for("1.6.0")), {.status = 404}},
        {"empty", "1.6.0", "", sign("", comment_for("1.6.0")), {.body = ""}},
        {"oversized",
         "1.6.0",
         std::string(4097, 'z'),
         sign(std::string(4097, 'z'), comment_for("1.6.0")),
         {.body = std::string(4097, 'z'), .piece = 1000}},
        {"oversized, no length",
         "1.6.0",
         std::string(9000, 'z'),
         sign(std::string(9000, 'z'), comment_for("1.6.0")),
         {.body = std::string(9000, 'z'), .content_length = false, .piece = 1000}},
    };
    for (const auto& row : rows) {
        offer(row.version, package_url("bad.bin"), row.signature);
        host_->route("/releases/windows/bad.bin", row.answer);
        EXPECT_EQ(check()["phase"], "available") << row.name;
        auto s = download();
        EXPECT_EQ(s["error"], "UPDATE_DOWNLOAD_FAILED") << row.name;
        EXPECT_EQ(s["phase"], "ready") << row.name;
        EXPECT_EQ(s["version"], "1.5.0") << row.name;
        // The new bytes must not reach package.bin until they have passed: overwriting first would
        // lose the staged package.
        EXPECT_EQ(read_file(updates_folder() / "package.bin"), "good") << row.name;
    }
}

TEST_F(CheckDownloadTest, FailedDownloadWithNothingStagedEndsInError) {
    offer("1.5.0", package_url(), sign("pkg", comment_for("1.5.0")));
    host_->route("/releases/windows/talvor-setup.bin", {.status = 404});
    check();
    auto s = download();
    EXPECT_EQ(s["phase"], "error");
    EXPECT_EQ(s["error"], "UPDATE_DOWNLOAD_FAILED");
    EXPECT_EQ(s["downloaded"], 0);
    EXPECT_FALSE(fs::exists(updates_folder() / "package.bin"));
}

TEST_F(CheckDownloadTest, DownloadPastTheTimeLimitFails) {
    tuning_.request_timeout = std::chrono::milliseconds(300);
    offer("1.5.0", package_url(), sign("pkg", comment_for("1.5.0")));
    check();
    // The host logs the request and then waits 5 s, far past the 300 ms limit; its destructor ends
    // the wait early, so the test does not sit it out.
    host_->route("/releases/windows/talvor-setup.bin",
                 {.body = "pkg", .stall = std::chrono::seconds(5)});
    EXPECT_EQ(download()["error"], "UPDATE_DOWNLOAD_FAILED");
}

TEST_F(CheckDownloadTest, DownloadBeforeAnyFindAsksForACheck) {
    auto s = download();
    EXPECT_EQ(s["phase"], "error");
    EXPECT_EQ(s["error"], "UPDATE_CHECK_FIRST");
    EXPECT_TRUE(host_->requests().empty());

    // A staged package is not a find: the phase turns to "ready", but a download still has no
    // release record to work from.
    stage("1.5.0", "staged");
    s = download();
    EXPECT_EQ(s["phase"], "ready");
    EXPECT_EQ(s["error"], "UPDATE_CHECK_FIRST");
}

TEST_F(CheckDownloadTest, StoringFailureEndsInErrorWithTheNewPackageOnDisk) {
    serve_release("1.5.0", "new");
    stage("1.4.5", "old");
    check();
    fs::remove(updates_folder() / "pending.json");
    // A folder with something in it stands where pending.json belongs, so the file cannot be put
    // there, neither by opening it nor by renaming over it.
    fs::create_directories(updates_folder() / "pending.json" / "in-the-way");
    auto s = download();
    EXPECT_EQ(s["error"], "UPDATE_STORAGE_FAILED");
    EXPECT_EQ(s["phase"], "error") << "the earlier package was already let go";
    // package.bin is written before pending.json, so the new bytes are there without a record that
    // describes them.
    EXPECT_EQ(read_file(updates_folder() / "package.bin"), "new");
}

TEST_F(CheckDownloadTest, BusyOperationsAnswerTheStatusWithoutRunning) {
    serve_release("1.5.0", "pkg");
    BusyGuard other(*state_);
    for (auto command : {desktop_update_check, desktop_update_download, desktop_update_install}) {
        auto s = command(app());
        ASSERT_TRUE(s);
        EXPECT_EQ((*s)["phase"], "idle");
        // A refused command must leave the flag alone; clearing it would let another operation
        // start beside the holder.
        EXPECT_TRUE(state_->busy.load()) << "the holder keeps the flag";
    }
    EXPECT_TRUE(host_->requests().empty());
    EXPECT_EQ(events().size(), 4u) << "one restore, then one status per refused request";
}

TEST_F(CheckDownloadTest, ProgressIsThrottledButTheCompletingPieceIsReported) {
    const std::string package(3000, 'p');
    offer("1.5.0", package_url(), sign(package, comment_for("1.5.0")));
    check();
    // The "downloading" events between the start and the release of the earlier package.
    auto progress = [&] {
        std::vector<std::pair<std::uint64_t, fw::Json>> seen;
        for (const auto& e : events()) {
            if (e["phase"] == "downloading") {
                seen.emplace_back(e["downloaded"].get<std::uint64_t>(), e["total"]);
            }
        }
        EXPECT_GE(seen.size(), 2u);
        // With fewer than two events, begin() + 1 to end() - 1 would not be a valid range.
        if (seen.size() < 2)
            return seen;
        EXPECT_EQ(seen.front().first, 0u);
        // Drops the start event and the one sent when the earlier package is released: 0, 3000,
        // 3000 leaves 3000.
        return std::vector(seen.begin() + 1, seen.end() - 1);
    };

    // A clock that stands still: with a length, only the piece that completes it is reported.
    const auto frozen = std::chrono::steady_clock::now();
    tuning_.monotonic_now = [frozen] { return frozen; };
    host_->route("/releases/windows/talvor-setup.bin",
                 {.body = package, .piece = 500, .pause = std::chrono::milliseconds(2)});
    ASSERT_EQ(download()["phase"], "ready");
    auto seen = progress();
    // No time passes between the pieces, so the counts below 3000 are held back by the throttle
    // and the last one gets through because it equals the total.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 3000u);
    EXPECT_EQ(seen[0].second, 3000);

    // Without a length nothing marks the end.
    restart();
    // progress() reads the whole event list, so each part relies on restart() to begin a new one,
    // and the check then supplies the find for the download.
    check();
    host_->route("/releases/windows/talvor-setup.bin",
                 {.body = package, .content_length = false, .piece = 500});
    ASSERT_EQ(download()["phase"], "ready");
    EXPECT_TRUE(progress().empty());

    // A clock that moves 150 ms per reading: every piece is reported, total unknown.
    restart();
    check();
    // The counter is shared, so copies of the clock function keep counting together; readings give
    // 0, 150, 300 ms and so on.
    auto ticks = std::make_shared<std::atomic<int>>(0);
    tuning_.monotonic_now = [frozen, ticks] {
        return frozen + std::chrono::milliseconds(150) * ticks->fetch_add(1);
    };
    ASSERT_EQ(download()["phase"], "ready");
    seen = progress();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().first, 3000u);
    // The transfer may cut the body differently from the host's 500 bytes, so the counts must rise
    // and end at 3000 but their number is left open.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].second, nullptr);
        if (i) {
            EXPECT_GT(seen[i].first, seen[i - 1].first);
        }
    }
}

TEST_F(CheckDownloadTest, StartUpCycleChecksInTheBackground) {
    set_automatic_row("true");
    serve_release("1.5.0", "pkg");
    spawn_update_cycle(app());
    // The cycle runs on its own, so the events and the flag are read after it has ended.
    join_spawned();
    EXPECT_EQ(events().back()["phase"], "ready");
    EXPECT_FALSE(state_->busy.load());
}

}  // namespace
}  // namespace talvor::updates::testing

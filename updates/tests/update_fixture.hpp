// Shared test set-up for self-update: temp folders, a local store, signing keys and a test
// certificate made with the real minisign and openssl tools, the fake release host, and an
// UpdateApp that records events, the pre-install hook and the exit.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_release_host.hpp"
#include "framework/tests/saved_environment.hpp"
#include "store/local_store.hpp"
#include "updates/commands.hpp"
#include "updates/operations.hpp"
#include "updates/staged_package.hpp"

namespace talvor::updates::testing {

namespace fs = std::filesystem;

inline constexpr const char* release_host_name = "releases.talvor.example";
inline constexpr const char* feed_path = "/releases/windows/latest.json";

int run_program(const std::vector<std::string>& argv);
fs::path make_temp_dir(const std::string& tag);
std::string read_file(const fs::path& path);
void write_file(const fs::path& path, const std::string& text);
std::string base64(std::string_view bytes);

struct TestKeys {
    fs::path dir;
    fs::path secret_key;
    std::string pubkey;  // base64 of the public-key file text, as the configuration holds it
    fs::path other_secret_key;
    fs::path cert;
    fs::path cert_key;
};
const TestKeys& test_keys();

// base64 of a minisign signature file over `bytes` with the trusted comment.
std::string sign(const std::string& bytes, const std::string& trusted_comment, bool legacy = false,
                 bool other_key = false);
// The usual trusted comment, naming the version.
std::string comment_for(const std::string& version);

class UpdateTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    UpdateApp app();
    // A fresh process: a new UpdateState over the same folders and store.
    void restart();
    void join_spawned();

    std::vector<fw::OrderedJson> events() const;
    std::vector<std::string> hook_log() const;
    std::optional<int> exit_status() const;

    fs::path updates_folder() const { return cache_dir_ / "com.talvor.desktop" / "updates-v1"; }
    fs::path backups_folder() const { return data_dir_ / "backups"; }

    // A release document for the feed.
    static fw::Json release_document(const std::string& version, const std::string& url,
                                     const std::string& signature,
                                     const std::optional<std::string>& notes = "Fixes");
    // Serves a signed package at /releases/windows/{file} and a feed naming it.
    void serve_release(const std::string& version, const std::string& package,
                       const std::string& file = "talvor-setup.bin");
    std::string package_url(const std::string& file = "talvor-setup.bin") const {
        return std::string("https://") + release_host_name + "/releases/windows/" + file;
    }
    // The release as the check would find it, without asking the feed.
    ReleaseRecord release_record(const std::string& version, const std::string& package,
                                 const std::string& file = "talvor-setup.bin");
    // Stages a package as a download would have (files and ready_package).
    void stage(const std::string& version, const std::string& package);

    void set_automatic_row(const std::optional<std::string>& body);

    fs::path root_, cache_dir_, data_dir_, installer_dir_;
    std::unique_ptr<UpdateState> state_;
    std::unique_ptr<store::Database> db_;
    std::unique_ptr<FakeReleaseHost> host_;
    std::string running_version_ = "1.4.0";
    fw::Json updater_config_;
    UpdateTuning tuning_;
    std::optional<fs::path> local_data_override_;
    bool local_data_missing_ = false;

  private:
    // HOME, the XDG folders and TMPDIR point into root_ during a test and back afterwards.
    std::optional<fw::testing::SavedEnvironment> environment_;
    mutable std::mutex mutex_;
    std::vector<fw::OrderedJson> events_;
    std::vector<std::string> hook_log_;
    std::optional<int> exit_status_;
    std::vector<std::thread> spawned_;
};

}  // namespace talvor::updates::testing

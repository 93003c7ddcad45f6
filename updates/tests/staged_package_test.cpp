// The staged files: durable writes through ".part" and the size limits of "package.bin".
#include "update_fixture.hpp"

namespace talvor::updates::testing {
namespace {

using StagedPackageTest = UpdateTest;

// A view into the string, which must outlive the call it is passed to.
std::span<const unsigned char> bytes(const std::string& s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

TEST_F(StagedPackageTest, StoresBothFilesOverALeftoverPart) {
    const auto record = release_record("1.5.0", "package");
    fs::create_directories(updates_folder());
    // The leftover is much longer than the seven new bytes. If the write did not cut it short, the
    // old x characters would remain behind the package.
    write_file(updates_folder() / "package.bin.part", std::string(10000, 'x'));
    ASSERT_TRUE(store_pending_update(app(), record, bytes("package")));
    EXPECT_EQ(read_file(updates_folder() / "package.bin"), "package");
    // Compared as parsed documents, so the layout of the written text does not matter.
    EXPECT_EQ(fw::Json::parse(read_file(updates_folder() / "pending.json")), record.release_json);
    EXPECT_FALSE(fs::exists(updates_folder() / "package.bin.part"));
    EXPECT_FALSE(fs::exists(updates_folder() / "pending.json.part"));
    EXPECT_EQ(read_package(updates_folder()).value(),
              Bytes(reinterpret_cast<const unsigned char*>("package"),
                    reinterpret_cast<const unsigned char*>("package") + 7));
}

TEST_F(StagedPackageTest, FailedRenameOfPendingLeavesTheNewPackage) {
    const auto record = release_record("1.5.0", "new");
    // A folder that is not empty stands where pending.json should go, so the rename onto it fails.
    fs::create_directories(updates_folder() / "pending.json" / "in-the-way");
    EXPECT_EQ(store_pending_update(app(), record, bytes("new")).error(), "UPDATE_STORAGE_FAILED");
    // The package is put in place before pending.json, so a failure at the second file leaves the
    // new package on disk.
    EXPECT_EQ(read_file(updates_folder() / "package.bin"), "new");

    // With no local data folder there is nowhere to write, and the caller gets the same error
    // code.
    local_data_missing_ = true;
    EXPECT_EQ(store_pending_update(app(), record, bytes("new")).error(), "UPDATE_STORAGE_FAILED");
}

TEST_F(StagedPackageTest, ReadPackageHoldsToItsSizeLimits) {
    fs::create_directories(updates_folder());
    EXPECT_EQ(read_package(updates_folder(), 8).error(), "UPDATE_CACHE_INVALID") << "missing";
    write_file(updates_folder() / "package.bin", "");
    EXPECT_EQ(read_package(updates_folder(), 8).error(), "UPDATE_CACHE_INVALID") << "empty";
    write_file(updates_folder() / "package.bin", "12345678");
    // The limit is inclusive: with a limit of 8, eight bytes are read and nine refused.
    EXPECT_EQ(read_package(updates_folder(), 8).value().size(), 8u) << "exactly the limit";
    write_file(updates_folder() / "package.bin", "123456789");
    EXPECT_EQ(read_package(updates_folder(), 8).error(), "UPDATE_CACHE_INVALID") << "one more";
    EXPECT_TRUE(fs::exists(updates_folder() / "package.bin")) << "the reader removes nothing";
}

}  // namespace
}  // namespace talvor::updates::testing

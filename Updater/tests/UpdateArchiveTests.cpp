/*
 * Exercises the unpacker with three kinds of input: hostile archives, an archive packed from a
 * real bundle, and bytes that only resemble gzip. The hostile ones are assembled entry by entry
 * with writeTarGz, because writeArchive packs an existing folder and so cannot be handed such raw
 * paths. Refusal is checked twice, by the error thrown and by looking for stray files on disk.
 * Every test works in a temporary folder and creates the destination before calling unpackArchive.
 */
#include <gtest/gtest.h>

#include "Updater/UpdateArchive.h"
#include "Updater/UpdateFailure.h"
#include "UpdaterTestSupport.h"

namespace clipmoor::updater {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::TempFolder;
using testing::writeTarGz;

// Catches entries that could write outside the unpack folder or create special files.
TEST(UpdateArchiveTest, HostileEntriesAreRefusedAndNothingEscapes) {
    struct Case {
        const char* name;
        std::vector<ArchiveEntry> entries;
    };
    // The path cases differ in how they resolve. In "write through a link", dir points at its own
    // folder, so text alone gives unpacked/escaped for Clipmoor.app/dir/../../escaped, but
    // following the link gives Clipmoor.app, then unpacked, then b, and so b/escaped. In "write
    // through an allowed link", up resolves to the unpack folder itself, which is still inside;
    // what must be refused is the second entry that writes through it.
    const std::vector<Case> cases = {
        {"dot-dot path", {{"Clipmoor.app/../../escaped", AE_IFREG, "x"}}},
        {"leading dot-dot", {{"../escaped", AE_IFREG, "x"}}},
        {"absolute path", {{"/tmp/escaped-updater-test", AE_IFREG, "x"}}},
        {"absolute link", {{"Clipmoor.app/link", AE_IFLNK, "/etc/passwd"}}},
        {"link climbing out", {{"Clipmoor.app/link", AE_IFLNK, "../../escaped"}}},
        {"link climbing after a component", {{"Clipmoor.app/a/link", AE_IFLNK, "b/../../../escaped"}}},
        {"write through a link",
         {{"Clipmoor.app/dir", AE_IFLNK, "."}, {"Clipmoor.app/dir/../../escaped", AE_IFREG, "x"}}},
        {"write through an allowed link",
         {{"Clipmoor.app/up", AE_IFLNK, ".."}, {"Clipmoor.app/up/escaped-through-link", AE_IFREG, "x"}}},
        {"hard link",
         {{"Clipmoor.app/a", AE_IFREG, "x"}, {"Clipmoor.app/b", AE_IFREG, "Clipmoor.app/a", 0644, true}}},
        {"device file", {{"Clipmoor.app/dev", AE_IFCHR, ""}}},
        {"fifo", {{"Clipmoor.app/pipe", AE_IFIFO, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        // The two extra levels keep a successful escape inside the temporary folder, where the
        // checks below can find it: ../escaped from unpacked lands at a/b/escaped.
        const fs::path destination = temp.path() / "a" / "b" / "unpacked";
        fs::create_directories(destination);
        writeTarGz(temp.path() / "update.tar.gz", c.entries);
        try {
            unpackArchive(temp.path() / "update.tar.gz", destination);
            // Non-fatal on purpose: the file checks below still run and show where an accepted
            // archive wrote.
            ADD_FAILURE() << "accepted";
        } catch (const UpdateFailure& failure) {
            EXPECT_EQ(failure.error().code, UpdateError::archiveRefused);
        }
        // This path lies inside the destination, so it catches a write that followed the link
        // without leaving the folder.
        EXPECT_FALSE(fs::exists(destination / "escaped-through-link"));
        EXPECT_FALSE(fs::exists(temp.path() / "a" / "escaped"));
        EXPECT_FALSE(fs::exists(temp.path() / "a" / "b" / "escaped"));
        EXPECT_FALSE(fs::exists("/tmp/escaped-updater-test"));
    }
}

// Catches an unpacker that drops links, executable bits or nesting, or keeps set-id bits.
TEST(UpdateArchiveTest, AWellFormedBundleRoundTrips) {
    TempFolder temp;
    const fs::path bundle = testing::makeBundle(temp.path() / "source", "45");
    // The mode has set-uid plus 0755, so the last check fails if that bit survives packing and
    // unpacking.
    testing::writeFile(bundle / "Contents" / "MacOS" / "setuid-tool", "#!/bin/sh\n", fs::perms(04755));
    writeArchive(bundle, temp.path() / "update.tar.gz");
    fs::create_directory(temp.path() / "out");
    unpackArchive(temp.path() / "update.tar.gz", temp.path() / "out");

    const fs::path copy = temp.path() / "out" / "Clipmoor.app";
    EXPECT_EQ(testing::readFile(copy / "Contents" / "Resources" / "build.txt"), "45");
    // Reads the link's own text, so a link replaced by a copy of its target, or rewritten as an
    // absolute path, fails here.
    EXPECT_EQ(fs::read_symlink(copy / "Contents" / "Frameworks" / "build-link"), "../Resources/build.txt");
    const auto perms = fs::status(copy / "Contents" / "MacOS" / "Clipmoor").permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    const auto toolPerms = fs::status(copy / "Contents" / "MacOS" / "setuid-tool").permissions();
    EXPECT_EQ(toolPerms & fs::perms::set_uid, fs::perms::none);
}

// Catches a corrupt download being treated as an empty update.
TEST(UpdateArchiveTest, ACorruptArchiveIsRefused) {
    TempFolder temp;
    // The first two bytes are the gzip magic number, so the file passes for gzip until more of it
    // is read.
    testing::writeFile(temp.path() / "update.tar.gz", "\x1f\x8b garbage that is not gzip");
    fs::create_directory(temp.path() / "out");
    EXPECT_THROW(unpackArchive(temp.path() / "update.tar.gz", temp.path() / "out"), UpdateFailure);
}

}  // namespace
}  // namespace clipmoor::updater

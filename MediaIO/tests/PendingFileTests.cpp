// A pending file replaces its target only when committed, and leaves nothing behind otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "DemoCore/documents/AtomicFile.h"
#include "MediaIO/PendingFile.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

// The ASSERT leaves only this helper, not the calling test. A short write counts as a failure too,
// since the returned count must equal the text's size.
void put(const PendingFile& file, const std::string& text) {
    ASSERT_EQ(::write(file.descriptor(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(PendingFileTests, TargetChangesOnlyAtCommitAndNoTemporaryStays) {
    testing::TemporaryFolder folder;
    const auto target = folder / "movie.mp4";
    std::ofstream(target) << "old";
    {
        // The inner block makes the destructor run before the next check, so "new" must survive
        // the object's end.
        PendingFile pending(target);
        EXPECT_EQ(pending.temporaryPath().parent_path(), folder.path());
        put(pending, "new");
        EXPECT_EQ(readFileContents(target), "old");
        pending.commit();
        EXPECT_TRUE(pending.committed());
    }
    EXPECT_EQ(readFileContents(target), "new");
    {
        // Destroyed without commit, so "half" must never reach the target.
        PendingFile abandoned(target);
        put(abandoned, "half");
    }
    EXPECT_EQ(readFileContents(target), "new");
    // The one entry left is movie.mp4 itself, so neither the committed nor the abandoned temporary
    // remains.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(PendingFileTests, TwoPendingFilesForOneTargetNeverShareATemporary) {
    testing::TemporaryFolder folder;
    PendingFile first(folder / "a.mov");
    PendingFile second(folder / "a.mov");
    EXPECT_NE(first.temporaryPath(), second.temporaryPath());
    // With no parent folder the constructor itself must throw, before anything is written.
    EXPECT_THROW(PendingFile(folder / "missing" / "a.mov"), std::system_error);
}

}  // namespace
}  // namespace clipmoor

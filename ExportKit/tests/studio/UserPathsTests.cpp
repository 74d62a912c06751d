#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "DemoCore/errors/ToolError.h"
#include "ExportKit/studio/UserPaths.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

// Catches an out_dir that is a file (or lies under one) answered with the file system's "filesystem
// error: …" as internal, and a folder still to be made refused.
TEST(UserPaths, AnOutputFolderMustBeAFolderOrLieUnderOne) {
    testing::TemporaryFolder home("userpaths");
    const fs::path file = home / "a-file";
    std::ofstream(file) << "x";
    struct Case {
        std::string given;
        std::optional<std::string> hint;  // none: accepted
    };
    const Case cases[] = {
        {(home / "exports").string(), std::nullopt},
        {(home / "new/deeper").string(), std::nullopt},
        {"~/exports", std::nullopt},
        {file.string(), "out_dir " + file.string() + " is a file, not a folder."},
        {(file / "below").string(), "out_dir " + file.string() + " is a file, not a folder."},
        {"exports", "out_dir: use an absolute path or one that begins with ~/ (got exports)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        try {
            const fs::path folder = outputFolderURL(c.given, "out_dir", home.path());
            EXPECT_FALSE(c.hint) << folder;
            EXPECT_TRUE(folder.is_absolute());
        } catch (const ToolError& error) {
            ASSERT_TRUE(c.hint) << error.hint;
            EXPECT_EQ(error.code, "bad_request");
            EXPECT_EQ(error.hint, *c.hint);
        }
    }
}

}  // namespace
}  // namespace clipmoor

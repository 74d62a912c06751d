// `clipmoor-scan-text` on a recorded take folder: the regions of its private text as JSON, never
// the text itself.

#include <gtest/gtest.h>

#include <fstream>

#include "DemoCore/json/JSONValue.h"
#include "DemoCore/process/Shell.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/TemporaryFolder.h"
#include "TextScanTesting/ScreenFixtures.h"

namespace clipmoor {
namespace {

void writeLog(const std::filesystem::path& folder, const std::string& video) {
    std::ofstream(folder / "events.json")
        << R"({"schema_version": 4, "take_id": "t1", "project": "demo", "title": "Take", )"
        << R"("created_at": "2026-01-01T00:00:00Z", "video": ")" << video << R"(", "clock": "test", )"
        << R"("t0_host_ns": 0, "duration_ms": 2000, "target": {"kind": "ios", "device": "iPhone 15 Pro"}, )"
        << R"("steps": [], "events": [], "issues": [], "rendered_estimate_s": 0, "clean": true, )"
        << R"("display": {"scale": 2}})";
}

TEST(ScanTextTool, PrintsTheRegionsOfATakesPrivateTextAndNotTheText) {
    clipmoor::testing::TemporaryFolder folder;
    const auto png = folder / "screen.png";
    const auto placed = testing::drawScreen({414,
                                             896,
                                             2,
                                             false,
                                             "Profile",
                                             {{"Email", "ana.silva+demo@example.com", SensitiveKind::email},
                                              {"Order", "Order #10482-7731", std::nullopt},
                                              {"Card", "4242 4242 4242 4242", SensitiveKind::card}}},
                                            png);
    testing::encodeScreens({png}, 2.0, folder / "raw.mp4");
    writeLog(folder.path(), "raw.mp4");

    const auto result = Shell::run(CLIPMOOR_SCAN_TEXT_TOOL, {folder.path().string()});
    ASSERT_EQ(result.status, 0) << result.stderr;
    EXPECT_EQ(result.stdout.find("example.com"), std::string::npos);
    EXPECT_EQ(result.stdout.find("4242"), std::string::npos);
    const JSONValue parsed = JSONValue::parse(result.stdout);
    const auto* regions = parsed.get("regions");
    ASSERT_TRUE(regions && regions->asArray());
    ASSERT_EQ(regions->asArray()->size(), 2u) << result.stdout;
    for (const JSONValue& region : *regions->asArray()) {
        const std::string kind = *region.get("kind")->stringValue();
        const auto& text = kind == "email" ? placed[0] : placed[2];
        EXPECT_EQ(kind, text.row.kind == SensitiveKind::email ? "email" : "card");
        const auto& rect = *region.get("rect")->asArray();
        EXPECT_LE(*rect[0].numberValue(), text.box.x);
        EXPECT_LE(*rect[1].numberValue(), text.box.y);
        EXPECT_GE(*rect[0].numberValue() + *rect[2].numberValue(), text.box.maxX());
        EXPECT_GE(*rect[1].numberValue() + *rect[3].numberValue(), text.box.maxY());
        EXPECT_EQ(*region.get("from_ms")->numberValue(), 0);
        EXPECT_GE(*region.get("to_ms")->numberValue(), 2000);  // to the movie's end
    }
}

TEST(ScanTextTool, FailsPlainlyForAFolderThatIsNoTakeOrNamesAPathAsItsVideo) {
    clipmoor::testing::TemporaryFolder folder;
    auto result = Shell::run(CLIPMOOR_SCAN_TEXT_TOOL, {folder.path().string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.stderr.find("\"code\""), std::string::npos) << result.stderr;

    writeLog(folder.path(), "../raw.mp4");
    result = Shell::run(CLIPMOOR_SCAN_TEXT_TOOL, {folder.path().string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.stderr.find("bad_request"), std::string::npos) << result.stderr;

    EXPECT_EQ(Shell::run(CLIPMOOR_SCAN_TEXT_TOOL, {}).status, 2);
}

}  // namespace
}  // namespace clipmoor

// A take made with ffmpeg, exported from the sheet through the real media studio on the app's
// threads (Qt's main loop, the editor worker, the export runner); every output judged by the outside
// tools.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>
#include <regex>

#include "AppModels/editor/EditorWorker.h"
#include "AppViews/export/ExportResultsBar.h"
#include "AppViews/export/ExportSheetView.h"
#include "AppViews/main/QtMainThread.h"
#include "AppViewsTestSupport.h"
#include "DemoCore/documents/DocumentCoding.h"
#include "EditorFakes.h"
#include "MediaIOTesting/GIFDecode.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "RealStudio.h"

namespace clipmoor {
namespace {

// Satisfies the strip's need for a revealer without touching the desktop: a path asked for is
// noted in the list and no file manager starts.
class RealTakeRevealer final : public FileRevealer {
  public:
    void reveal(const std::filesystem::path& path) override { revealed.push_back(path); }
    std::vector<std::filesystem::path> revealed;
};

TEST(ExportRealTake, TheSheetExportsVideosAGifAndAStillThatTheToolsAccept) {
    testing::application();
    testing::RealStudio real(3);
    QtMainExecutor main;
    // Two workers, as in the app: one goes to the model for its editing work, the other into
    // ExportServices as the runner of exports. Locals are destroyed in reverse order, so the model
    // goes before the workers, clock and services it was given.
    EditorWorker worker;
    EditorWorker runner;
    testing::ManualClock clock;
    testing::RecordingTelemetry telemetry;
    UserDefaults defaults{real.folder / "defaults.json"};
    ExportServices services{runner, telemetry, defaults};
    ReviewModel model({real.media, main, worker, clock, std::make_shared<testing::FakePlayer>(), &services},
                      "take-1");
    model.load();
    // Waits for either outcome, so a load that fails ends the wait at once and the next line
    // prints its error instead of a bare timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.take() || model.error(); }, 20000));
    ASSERT_FALSE(model.error()) << *model.error();

    QWidget editor;
    auto* layout = new QVBoxLayout(&editor);
    RealTakeRevealer revealer;
    auto* bar = new ExportResultsBar(model, revealer, &editor);
    layout->addWidget(bar);
    editor.resize(820, 80);
    editor.show();

    // Declared after its parent, so it is destroyed first and leaves the parent's list of
    // children. The other way round, the parent would delete an object that lives on the stack.
    ExportSheetView sheet(model, &editor);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // A loaded take comes with its stored presets ticked; without this the count of three below
    // would depend on them.
    model.clearExportSelection();
    // Two videos and one still: the first two come back in exported(), x_card in exportedStills().
    for (const char* id : {"x_1x1", "readme_gif", "x_card"})
        sheet.tile(id)->checkBox()->click();
    EXPECT_EQ(sheet.exportButton()->text().toStdString(), "Export 3 items");
    QTest::keyClick(&sheet, Qt::Key_Return);
    // The key press must start the run before it returns. If it did not, the wait below would find
    // nothing exporting, end at once and pass without any export.
    ASSERT_TRUE(model.exporting());
    EXPECT_TRUE(bar->showingProgress());
    // Real encoding takes its time, so the limit is five minutes; the wait ends as soon as the run
    // does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.exporting(); }, 300000));
    ASSERT_FALSE(model.error()) << *model.error();
    EXPECT_FALSE(sheet.isVisible());
    ASSERT_TRUE(bar->showingResults());
    EXPECT_EQ(bar->summary()->text().toStdString(), "Exported 3 files");

    // Keyed by preset, so the checks below do not depend on the order in which the files were
    // reported.
    std::map<std::string, std::filesystem::path> files;
    for (const ExportedFile& file : model.exported()) {
        ASSERT_TRUE(file.url) << file.preset << ": " << file.error.value_or("");
        files[file.preset] = *file.url;
    }
    ASSERT_EQ(model.exportedStills().size(), 1u);
    ASSERT_TRUE(model.exportedStills()[0].file);

    // The square video: its size and length as ffprobe reads them.
    const JSONValue probe = testing::ffprobe(files.at("x_1x1"));
    const JSONValue video = testing::stream(probe, "video");
    EXPECT_EQ(testing::number(video, "width"), 1080);
    EXPECT_EQ(testing::number(video, "height"), 1080);
    // A take of three seconds: anything from 2.5 to 3.5 passes, which leaves room for rounding to
    // whole frames.
    EXPECT_NEAR(testing::number(*probe.get("format"), "duration"), 3.0, 0.5);
    // The GIF follows the portrait take.
    const std::string gif = testing::runTool("gifsicle", {"--info", files.at("readme_gif").string()});
    EXPECT_NE(gif.find("logical screen 540x960"), std::string::npos) << gif;
    // The still, in the screenshots folder, as ImageMagick reads it.
    const std::filesystem::path still = *model.exportedStills()[0].file;
    EXPECT_EQ(still.parent_path(), model.take()->exportsDirectory() / "screenshots");
    EXPECT_EQ(testing::runTool("identify", {"-format", "%m %wx%h", still.string()}), "PNG 1600x900");

    // render.json now lists the exported presets, and the README sits next to the files.
    const auto stored = DocumentCoding::readJSON<RenderDocument>(real.takeFolder / "render.json");
    // The comparison covers the order too, and shows that the still x_card is not stored among the
    // presets.
    EXPECT_EQ(stored.presets, (std::vector<std::string>{"x_1x1", "readme_gif"}));
    ASSERT_TRUE(model.readme());
    EXPECT_TRUE(std::filesystem::exists(*model.readme()));
    testing::screenshot(editor, "export/strip-real-take");

    // The agent's `export` of the same take and presets writes files with the same facts.
    ExportArgs args;
    args.takeId = "take-1";
    args.presets = std::vector<std::string>{"x_1x1", "readme_gif"};
    // A folder of its own keeps the agent's files apart from those the sheet exported.
    args.outDir = (real.folder / "agent").string();
    const JSONValue result = real.studio.exportTake(args);
    std::map<std::string, std::filesystem::path> agentFiles;
    for (const JSONValue& file : *result.get("files")->asArray())
        agentFiles[*file.get("preset")->stringValue()] = *file.get("file")->stringValue();
    ASSERT_EQ(agentFiles.size(), 2u) << result.encode();
    const JSONValue agentVideo = testing::stream(testing::ffprobe(agentFiles.at("x_1x1")), "video");
    // Both files come from the same preset and take, so the facts must be equal to each other
    // exactly, the duration included.
    for (const char* fact : {"width", "height", "nb_frames", "duration"})
        EXPECT_EQ(testing::number(agentVideo, fact), testing::number(video, fact)) << fact;
    for (const char* fact : {"codec_name", "r_frame_rate", "pix_fmt"})
        EXPECT_EQ(testing::text(agentVideo, fact), testing::text(video, fact)) << fact;
    const std::string agentGif =
        testing::runTool("gifsicle", {"--info", agentFiles.at("readme_gif").string()});
    // The full text of gifsicle also names the file, and the two paths differ, so just the count
    // of images and the screen size are compared. Info holding "30 images" and "logical screen
    // 540x960" gives a list of those two strings.
    const std::regex screenAndImages(R"((\d+ images?)|(logical screen \d+x\d+))");
    auto facts = [&](const std::string& info) {
        std::vector<std::string> out;
        for (auto it = std::sregex_iterator(info.begin(), info.end(), screenAndImages);
             it != std::sregex_iterator(); ++it)
            out.push_back(it->str());
        return out;
    };
    EXPECT_EQ(facts(agentGif), facts(gif));
    // Two texts without a single match would compare equal above; this makes sure there was
    // something to compare.
    EXPECT_FALSE(facts(gif).empty());
}

}  // namespace
}  // namespace clipmoor

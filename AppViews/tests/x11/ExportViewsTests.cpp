// The export sheet, the results strip and the caption look and card sections, as real widgets over
// a review model on the editor fakes; the test runs the model's queues by hand.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdlib>
#include <fstream>

#include "AppViews/export/CaptionStyleSection.h"
#include "AppViews/export/ExportResultsBar.h"
#include "AppViews/export/ExportSheetView.h"
#include "AppViews/main/Appearance.h"
#include "AppViewsTestSupport.h"
#include "AppearanceTestSupport.h"
#include "EditorFakes.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;
using Group = ScreenshotPreset::Group;

// Keeps the paths in the order they were asked for, so a test can check what a button of the strip
// wanted shown without a file manager opening.
class ExportSheetRevealer final : public FileRevealer {
  public:
    void reveal(const std::filesystem::path& path) override { revealed.push_back(path); }
    std::vector<std::filesystem::path> revealed;
};

// A take of 2000 ms under the fixed id take-1. Later checks lean on both: the strip's file name
// take-1-x_16x9.mp4 and its length 0:02.0. A Mac target has no device, hence the optional.
TakeLog targeted(TargetKind kind, std::optional<std::string> device) {
    TakeLog log = testing::takeLog("take-1", 2000, {500});
    log.target.kind = kind;
    log.target.device = std::move(device);
    return log;
}

void shot(QWidget& widget, const std::string& name) {
    testing::screenshot(widget, "export/" + name);
}

// The ids of the tiles in the group box of that object name, at any depth below it. The group must
// exist, as the result of findChild is used unchecked. A set, so the order of the tiles is not
// compared.
std::set<std::string> tileIds(const ExportSheetView& sheet, const QString& group) {
    std::set<std::string> ids;
    // The tiles are plain widgets (no meta-object of their own): told apart by their type.
    for (QWidget* child : sheet.findChild<QWidget*>(group)->findChildren<QWidget*>())
        if (const auto* tile = dynamic_cast<const ExportPresetTile*>(child))
            ids.insert(tile->tile().id);
    return ids;
}

// Builds a fresh bench for each test and starts it in the light appearance, so the screenshots do
// not depend on what ran before. A test calls open() first, then builds its widgets as locals;
// these are destroyed before the fixture and the model they show.
class ExportViewsTest : public ::testing::Test {
  protected:
    ExportViewsTest() {
        testing::application();
        applyAppearance(Appearance::light);
    }

    // Order matters here: the take must be in the fake media before at() can find it, since at()
    // throws on an unknown id, and its folder must be set before the model loads it.
    void open(const TakeLog& log = targeted(TargetKind::ios, "iPhone 16")) {
        bench.media.addTake(log);
        // The take's folder is a real one, so the paths the strip shows and reveals exist as text.
        bench.media.takes.at(log.takeId).take.directory = bench.home.path() / "demo" / "takes" / log.takeId;
        bench.openLoaded();
        // The take comes with its stored presets ticked; each test ticks its own.
        bench.model->clearExportSelection();
    }
    ReviewModel& model() { return *bench.model; }
    const RenderDocument& document() { return bench.model->document(); }

    testing::EditorBench bench;
    ExportSheetRevealer revealer;
};

// ---- The sheet ----

TEST_F(ExportViewsTest, SheetOffersEveryVideoAndTheStillsOfTheTakesTarget) {
    // One target platform, with a still that its sheet must not offer.
    struct Case {
        const char* name;
        TakeLog log;
        const char* absent;  // an App Store still of another platform
    };
    const std::vector<Case> cases{
        {"iPhone", targeted(TargetKind::ios, "iPhone 16"), "appstore_screenshot_mac"},
        {"Mac", targeted(TargetKind::macos, std::nullopt), "appstore_screenshot_iphone_63"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads another take, so it gets its own bench and leaves the fixture's
        // unopened.
        testing::EditorBench local;
        local.media.addTake(c.log);
        local.openLoaded();
        ExportSheetView sheet(*local.model);
        // Taken from the preset tables instead of a fixed list, so a new preset needs no change
        // here. The still named in the case is checked by hand, as a filter that let everything
        // through would change both sides alike.
        std::set<std::string> expected;
        for (const ExportPreset& preset : videoPresetsOf(Group::appStore))
            expected.insert(preset.id);
        for (const ScreenshotPreset& preset : stillPresetsOf(local.model->stillPresets(), Group::appStore))
            expected.insert(preset.id);
        EXPECT_EQ(tileIds(sheet, "group:App Store"), expected);
        // tile() gives null for an id the sheet does not offer.
        EXPECT_EQ(sheet.tile(c.absent), nullptr);
        EXPECT_NE(sheet.tile("app_preview_mac"), nullptr);  // videos whatever the target
    }

    open();
    ExportSheetView sheet(model());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // What the first paint showed: the tiles already have their rows and their texts their room.
    EXPECT_EQ(testing::layoutFaults(sheet).join("\n").toStdString(), "");
    EXPECT_TRUE(tileIds(sheet, "group:Social").contains("readme_gif"));
    EXPECT_TRUE(tileIds(sheet, "group:Launch sites").contains("youtube_16x9"));
    // Nothing ticked: nothing to clear, nothing to export, and the count still reads.
    EXPECT_EQ(sheet.exportButton()->text().toStdString(), "Export 0 items");
    EXPECT_FALSE(sheet.exportButton()->isEnabled());
    EXPECT_FALSE(sheet.findChild<QPushButton*>("clear")->isEnabled());
    // The default button is what Return presses, which the export tests rely on.
    EXPECT_TRUE(sheet.exportButton()->isDefault());
    shot(sheet, "sheet-empty");
}

// Light and dark switched with the sheet open: its titles, tiles and symbols follow, as in a sheet
// built so.
TEST_F(ExportViewsTest, SheetFollowsTheAppearanceWhileOpen) {
    open();
    // Held outside the lambda because the helper goes on using the returned reference. The second
    // build replaces the first sheet, which is fine as its picture has been taken by then.
    std::unique_ptr<ExportSheetView> sheet;
    testing::expectFollowsAppearance(
        [&]() -> QWidget& {
            sheet = std::make_unique<ExportSheetView>(model());
            sheet->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
            return *sheet;
        },
        "export/sheet");
}

TEST_F(ExportViewsTest, TicksLiveInTheModelAndTheWholeTileTakesClicks) {
    open();
    ExportSheetView sheet(model());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ExportPresetTile* gif = sheet.tile("readme_gif");
    ASSERT_NE(gif, nullptr);

    // The click goes through the window: the tile is scrolled into view first.
    sheet.findChild<QScrollArea*>("exportGroups")->ensureWidgetVisible(gif);
    QApplication::processEvents();
    // The tile's body, then its check box, flip the same tick.
    QTest::mouseClick(gif, Qt::LeftButton, {}, gif->previewRect().center().toPoint());
    EXPECT_TRUE(model().selectedPresets().contains("readme_gif"));
    EXPECT_TRUE(gif->isOn());
    EXPECT_EQ(sheet.exportButton()->text().toStdString(), "Export 1 item");
    EXPECT_TRUE(sheet.exportButton()->isEnabled());
    EXPECT_TRUE(testing::looksProminent(*sheet.exportButton()));
    // The tick is on from the click before, so this one must turn it off: both ways in change one
    // state.
    gif->checkBox()->click();
    EXPECT_FALSE(model().selectedPresets().contains("readme_gif"));
    EXPECT_FALSE(gif->isOn());

    sheet.findChild<QPushButton*>("appStoreSet")->click();
    // The App Store set depends on the target, so the count is read from the model: two videos and
    // three stills would read "Export 5 items".
    const std::size_t items = model().selectedPresets().size() + model().selectedStills().size();
    ASSERT_GT(items, 1u);
    EXPECT_EQ(sheet.exportButton()->text().toStdString(),
              "Export " + std::to_string(items) + (items == 1 ? " item" : " items"));
    // tile(id) is tested first, so a selected still without a tile fails the check instead of
    // crashing the test.
    for (const std::string& id : model().selectedStills())
        EXPECT_TRUE(sheet.tile(id) && sheet.tile(id)->isOn()) << id;
    shot(sheet, "sheet-selected");

    // A second sheet shows the same selection: nothing is kept in the first.
    ExportSheetView again(model());
    EXPECT_TRUE(again.tile("app_preview_iphone")->isOn());
    // Clicked in the first sheet and checked in the second, which must hear of the change from the
    // model.
    sheet.findChild<QPushButton*>("clear")->click();
    EXPECT_TRUE(model().selectedPresets().empty());
    EXPECT_TRUE(model().selectedStills().empty());
    EXPECT_FALSE(again.tile("app_preview_iphone")->isOn());
}

TEST_F(ExportViewsTest, StillTilesFillWithPreviewsAndTheStyleRendersThemAgain) {
    open();
    ExportSheetView sheet(model());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // The previews are rendered through the bench's queues, so the tiles have none to show until
    // these are run.
    bench.pump();
    EXPECT_TRUE(sheet.tile("x_card")->hasPreview());
    EXPECT_TRUE(sheet.tile("appstore_screenshot_iphone_63")->hasPreview());
    // The icon still keeps its symbol; videos have no preview.
    EXPECT_FALSE(sheet.tile("producthunt_thumbnail")->hasPreview());
    EXPECT_FALSE(sheet.tile("x_16x9")->hasPreview());
    shot(sheet, "sheet-previews");

    // Choosing the style already shown renders the previews again.
    auto* style = sheet.findChild<QComboBox*>("stillStyle");
    // The count is kept because the previews could otherwise come back without any new render.
    const std::size_t before = bench.media.thumbnails.size();
    // Emitted by hand, as the user's pick would. Qt sends activated even when the same entry is
    // chosen again, while currentIndexChanged would stay silent.
    Q_EMIT style->activated(style->currentIndex());
    // The old preview goes at once, before the new one is rendered, so a tile does not show a
    // picture in a style no longer current.
    EXPECT_FALSE(sheet.tile("x_card")->hasPreview());
    bench.pump();
    EXPECT_GT(bench.media.thumbnails.size(), before);
    EXPECT_TRUE(sheet.tile("x_card")->hasPreview());

    // The entry is found by the style stored with it, so the order of the list and its wording may
    // change.
    Q_EMIT style->activated(style->findData(static_cast<int>(StillComposer::Style::marketing)));
    bench.pump();
    EXPECT_EQ(model().stillStyle(), StillComposer::Style::marketing);
    // The second half of a recorded thumbnail is the style it was asked for in.
    EXPECT_EQ(bench.media.thumbnails.back().second, StillComposer::Style::marketing);
}

TEST_F(ExportViewsTest, ReturnExportsAndTheSheetClosesWhenTheRunEnds) {
    open();
    QWidget editor;
    auto* layout = new QVBoxLayout(&editor);
    auto* bar = new ExportResultsBar(model(), revealer, &editor);
    layout->addStretch(1);
    layout->addWidget(bar);
    editor.resize(820, 200);
    editor.show();
    EXPECT_TRUE(bar->isHidden());  // nothing to show before any export

    ExportSheetView sheet(model(), &editor);
    // Set on the model after the sheet was built, so the sheet has to follow it, and Return then
    // exports these three.
    model().setPreset("x_16x9", true);
    model().setPreset("readme_gif", true);
    model().setStill("x_card", true);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTest::keyClick(&sheet, Qt::Key_Return);
    // Nothing has run on the queues yet: the run counts as started from the key press on, and the
    // sheet stays open with its button off.
    ASSERT_TRUE(model().exporting());
    EXPECT_EQ(sheet.exportButton()->text().toStdString(), "Exporting\u2026");
    EXPECT_FALSE(sheet.exportButton()->isEnabled());
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(bar->showingProgress());
    EXPECT_EQ(bar->progressBar()->value(), 0);
    // Two videos and one still make the three items.
    EXPECT_EQ(bar->findChild<QLabel*>("exportingText")->text().toStdString(), "Exporting 3 items\u2026");
    shot(sheet, "sheet-exporting");

    // The saved document, then the run on the export runner, then its reports on the main thread.
    while (bench.worker.runOne()) {
    }
    ASSERT_TRUE(bench.runner.runOne());
    // Runs the waiting reports one at a time. The value is tested first, so the loop stops at the
    // first progress shown, before a later report can overwrite it.
    while (bar->progressBar()->value() == 0 && bench.main.runOne()) {
    }
    // x_16x9 half written: 0.5 over the two ticked presets.
    EXPECT_EQ(bar->progressBar()->value(), 250);
    shot(*bar, "strip-progress");
    // Runs what is left, up to the end of the run that closes the sheet.
    bench.pump();

    EXPECT_FALSE(model().exporting());
    EXPECT_FALSE(sheet.isVisible());
    // The end of the run accepts the dialog; closing it by hand, as in the next test, rejects it.
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_TRUE(bar->showingResults());
    EXPECT_EQ(bar->summary()->text().toStdString(), "Exported 3 files");
}

TEST_F(ExportViewsTest, CancelClosesAtOnceAndTheRunGoesOn) {
    open();
    ExportSheetView sheet(model());
    model().setPreset("x_16x9", true);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // The model knows whether the sheet is open, and closing it must reset that too.
    EXPECT_TRUE(model().showingExportSheet());
    sheet.exportButton()->click();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(model().showingExportSheet());
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    // The work is still queued at this point, so the run has outlived the sheet; pumping then
    // finishes it with its one file.
    EXPECT_TRUE(model().exporting());
    bench.pump();
    EXPECT_EQ(model().exported().size(), 1u);
    EXPECT_EQ(sheet.result(), QDialog::Rejected);  // the run's end does not reopen or accept it
    EXPECT_FALSE(sheet.isVisible());
}

// ---- The strip ----

TEST_F(ExportViewsTest, StripSumsUpTheOutputsAndListsEachInDetails) {
    open();
    std::vector<std::filesystem::path> opened;
    QWidget editor;
    auto* layout = new QVBoxLayout(&editor);
    // The last argument takes the place of the desktop's opener, so the test sees the file and no
    // program starts.
    auto* bar = new ExportResultsBar(model(), revealer, &editor,
                                     [&](const std::filesystem::path& file) { opened.push_back(file); });
    layout->addWidget(bar);
    editor.resize(820, 80);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));

    // Two ways to go wrong: a rejected preset leaves no file, a flagged one keeps its file and
    // carries a message.
    bench.media.rejected = {"x_1x1"};
    bench.media.flagged = {{"x_card", "The image is larger than 5 MB."}};
    model().setPreset("x_16x9", true);
    model().setPreset("x_1x1", true);
    model().setStill("x_card", true);
    model().runExport();
    bench.pump();

    ASSERT_TRUE(bar->showingResults());
    // x_16x9 is the one exported. The rejected x_1x1 and the flagged x_card both count as needing
    // a look, even though the card's file was kept.
    EXPECT_EQ(bar->summary()->text().toStdString(), "1 exported, 2 need a look");
    // Asks whether the button would show when the strip does, whatever the state of the window
    // around it.
    EXPECT_TRUE(bar->findChild<QPushButton*>("uploadGuide")->isVisibleTo(bar));
    shot(editor, "strip-results-failure");

    // Open Containing Folder shows the folder of the first kept file; Upload Guide opens the README.
    const std::filesystem::path exports = model().take()->exportsDirectory();
    EXPECT_TRUE(testing::looksProminent(*bar->findChild<QPushButton*>("reveal")));
    bar->findChild<QPushButton*>("reveal")->click();
    ASSERT_EQ(revealer.revealed.size(), 1u);
    EXPECT_EQ(revealer.revealed[0], exports);
    bar->findChild<QPushButton*>("uploadGuide")->click();
    EXPECT_EQ(opened, std::vector<std::filesystem::path>{exports / "README.md"});

    bar->showDetails();
    // This pointer is used again after close() and a second showDetails(), so the panel has to
    // survive being closed.
    QFrame* details = bar->details();
    ASSERT_TRUE(details && details->isVisible());
    EXPECT_EQ(details->width(), 420);
    // What one line of the details must show. The name is that of the file, or the preset's id
    // when no file was kept, and show tells whether the line has a button to reveal it.
    struct Row {
        const char* preset;
        std::string name;
        std::string detail;
        std::vector<std::string> failures;
        bool show;
    };
    const std::vector<Row> rows{
        {"x_16x9", "take-1-x_16x9.mp4", "1920\u00d71080 \u00b7 60 fps \u00b7 0:02.0", {}, true},
        {"x_1x1", "x_1x1", "The written file broke the preset's rules and was removed.", {}, false},
        {"x_card", "x_card.png", "", {"The image is larger than 5 MB."}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.preset);
        // The lines are found by object name, "row:" and the preset's id, so their order is not
        // checked.
        auto* line = details->findChild<QWidget*>(QString("row:") + row.preset);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->findChild<QLabel*>("name")->text().toStdString(), row.name);
        EXPECT_EQ(line->findChild<QLabel*>("detail")->text().toStdString(), row.detail);
        std::vector<std::string> failures;
        for (const QLabel* failure : line->findChildren<QLabel*>("failure"))
            failures.push_back(failure->text().toStdString());
        EXPECT_EQ(failures, row.failures);
        // Compares the presence of the button with the expected flag, so a button too many fails
        // as well as one missing.
        EXPECT_EQ(line->findChild<QPushButton*>("show") != nullptr, row.show);
    }
    // Three rows fit: no scroll bar over them (it hid the rows' right edge), nothing of a row cut.
    testing::settle(*details);
    auto* scroll = details->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "a scroll bar with nothing to scroll";
    EXPECT_EQ(testing::layoutFaults(*details).join("\n").toStdString(), "");
    shot(*details, "strip-details");
    applyAppearance(Appearance::dark);
    shot(*details, "strip-details-dark");
    applyAppearance(Appearance::light);
    details->findChild<QWidget*>("row:x_card")->findChild<QPushButton*>("show")->click();
    // Stills lie in a subfolder of the exports. The last entry is read because the list already
    // holds the folder revealed earlier.
    EXPECT_EQ(revealer.revealed.back(), exports / "screenshots" / "x_card.png");
    details->close();

    // Many outputs: the list scrolls, its rows beside the scroll bar, none cut.
    for (const ScreenshotPreset& still : model().stillPresets())
        model().setStill(still.id, true);
    model().runExport();
    bench.pump();
    bar->showDetails();
    testing::settle(*details);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    // The panel grows with its rows up to this height and scrolls beyond it.
    EXPECT_EQ(details->height(), 420);
    EXPECT_EQ(testing::layoutFaults(*details).join("\n").toStdString(), "");
    shot(*details, "strip-details-scrolling");
    details->close();

    // Hidden results come back with the next run.
    bar->findChild<QToolButton*>("hide")->click();
    EXPECT_TRUE(bar->isHidden());
    model().runExport();
    EXPECT_TRUE(bar->showingProgress());
    bench.pump();
    EXPECT_TRUE(bar->showingResults());
}

TEST_F(ExportViewsTest, UploadGuideOpensTheReadmeWithTheDesktopsOpener) {
    // An xdg-open of our own, first on the PATH, logs what the desktop was asked to open.
    const std::filesystem::path bin = bench.home.path() / "bin";
    const std::filesystem::path log = bench.home.path() / "opened.log";
    std::filesystem::create_directories(bin);
    {
        std::ofstream script(bin / "xdg-open");
        // Writes each argument on a line of its own and appends, so the log shows exactly what the
        // opener was given.
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log.string() << "'\n";
    }
    // A file written through a stream is not executable, and the search along the PATH would pass
    // it over.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // Copied before setenv changes the variable, since the pointer from getenv may not stay valid.
    // An unset PATH becomes an empty string.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);

    open();
    QWidget editor;
    auto* layout = new QVBoxLayout(&editor);
    auto* bar = new ExportResultsBar(model(), revealer, &editor);
    layout->addWidget(bar);
    editor.show();
    model().setPreset("x_16x9", true);
    model().runExport();
    bench.pump();
    bar->findChild<QPushButton*>("uploadGuide")->click();
    // The opener is a separate process, so its log appears some time after the click.
    const bool opened = QTest::qWaitFor([&] { return std::filesystem::exists(log); }, 5000);
    // Restored before the assertion: a failing ASSERT leaves the test at once, and later tests
    // would then find the wrong xdg-open.
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(opened);
    std::ifstream written(log);
    std::string line;
    std::getline(written, line);
    // The desktop gets a file URL, not a bare path, so the expected text is built the same way,
    // with its escapes.
    EXPECT_EQ(
        line,
        QUrl::fromLocalFile(QString::fromStdString(model().readme()->string())).toString().toStdString());
}

TEST_F(ExportViewsTest, StripWithEveryOutputFailedOffersNoFolder) {
    open();
    QWidget editor;
    auto* layout = new QVBoxLayout(&editor);
    auto* bar = new ExportResultsBar(model(), revealer, &editor);
    layout->addWidget(bar);
    editor.show();
    bench.media.rejected = {"x_16x9"};
    model().setPreset("x_16x9", true);
    model().runExport();
    bench.pump();
    ASSERT_TRUE(bar->showingResults());
    // The wording has no singular: one failure still reads "need".
    EXPECT_EQ(bar->summary()->text().toStdString(), "0 exported, 1 need a look");
    // No file was kept, so there is no folder to show.
    EXPECT_FALSE(bar->findChild<QPushButton*>("reveal")->isVisibleTo(bar));
}

// ---- The caption look and the cards ----

TEST_F(ExportViewsTest, LookPicksStoreTheStyleWithUndo) {
    open();
    CaptionStyleSection section(model());
    section.resize(360, 720);
    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));

    // The defaults of a take without a caption style.
    EXPECT_EQ(section.stylePicker()->currentText().toStdString(), "Pill");
    EXPECT_EQ(section.positionPicker()->currentText().toStdString(), "Automatic");
    EXPECT_EQ(section.weightPicker()->currentText().toStdString(), "Bold");
    EXPECT_TRUE(section.sizeButtons()[1]->isChecked());
    EXPECT_TRUE(section.backgroundToggle()->isChecked());
    EXPECT_TRUE(section.showsBackgroundColor());
    EXPECT_FALSE(section.resetButton()->isVisibleTo(&section));
    EXPECT_FALSE(section.warning()->isVisibleTo(&section));
    shot(section, "look-default");

    // Emitting activated stands for a pick in the list without opening its popup; findData looks
    // up the stored id, not the text shown.
    Q_EMIT section.stylePicker()->activated(section.stylePicker()->findData("plain"));
    ASSERT_TRUE(document().captionStyle);
    EXPECT_EQ(document().captionStyle->preset, "plain");
    // The toggle follows the chosen look, as plain captions have no background of their own.
    EXPECT_FALSE(section.backgroundToggle()->isChecked());
    EXPECT_FALSE(section.showsBackgroundColor());
    EXPECT_TRUE(section.resetButton()->isVisibleTo(&section));
    EXPECT_EQ(bench.undo->undoActionName(), "Caption Style");
    shot(section, "look-plain");

    // The weight shows the look's own: Bold captions are heavy.
    Q_EMIT section.stylePicker()->activated(section.stylePicker()->findData("bold"));
    EXPECT_EQ(section.weightPicker()->currentText().toStdString(), "Heavy");
    // "Heavy" is what the look brings along. The document must not store it, or a later change of
    // look would keep that weight.
    EXPECT_FALSE(document().captionStyle->weight);

    // Pill again with nothing else set removes the style.
    Q_EMIT section.stylePicker()->activated(section.stylePicker()->findData("pill"));
    EXPECT_FALSE(document().captionStyle);
    EXPECT_FALSE(section.resetButton()->isVisibleTo(&section));

    // The fourth size button stores "xl"; with a field set, the style exists again although the
    // look is the default one.
    section.sizeButtons()[3]->click();
    EXPECT_EQ(document().captionStyle->size, "xl");
    Q_EMIT section.weightPicker()->activated(section.weightPicker()->findData("bold"));
    EXPECT_EQ(document().captionStyle->weight, "bold");
    section.backgroundToggle()->click();
    EXPECT_EQ(document().captionStyle->background, "none");
    EXPECT_FALSE(section.showsBackgroundColor());
    section.backgroundToggle()->click();
    // Turning the background on again stores a colour in full: B8 is 184, the nearest step to 0.72
    // of 255 (183.6).
    EXPECT_EQ(document().captionStyle->background, "#000000B8");

    section.backgroundColorButton()->click();
    ASSERT_TRUE(section.colorDialog());
    EXPECT_TRUE(section.colorDialog()->testOption(QColorDialog::ShowAlphaChannel));
    // The dialog keeps 8 bits a channel: 183 of 255 is the opacity 0.72 stores as.
    section.colorDialog()->setCurrentColor(QColor(0, 0, 0, 183));
    EXPECT_EQ(document().captionStyle->background, "#000000B7");
    section.colorDialog()->close();

    bench.undo->undo();
    EXPECT_EQ(document().captionStyle->background, "#000000B8");
    EXPECT_EQ(section.backgroundToggle()->isChecked(), true);
    section.resetButton()->click();
    EXPECT_FALSE(document().captionStyle);
    // Reset is one step, so a single undo returns the style with its size and the buttons with it.
    bench.undo->undo();
    EXPECT_EQ(document().captionStyle->size, "xl");
    EXPECT_TRUE(section.sizeButtons()[3]->isChecked());
}

TEST_F(ExportViewsTest, ADragOfTheTextColourIsOneUndoStep) {
    open();
    CaptionStyleSection section(model());
    section.show();
    section.textColorButton()->click();
    QColorDialog* dialog = section.colorDialog();
    ASSERT_TRUE(dialog);
    // The text colour has no opacity to choose, and it is stored with six digits where the
    // background has eight.
    EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    // Five changes, 400 ms apart, as a slow drag sends them. The last has red 250 - 4 * 10 = 210,
    // which is D2, with 240 as F0 and 200 as C8.
    for (int step = 0; step < 5; ++step) {
        dialog->setCurrentColor(QColor(250 - step * 10, 240, 200));
        bench.clock.advance(400ms);
    }
    EXPECT_EQ(document().captionStyle->textColor, "#D2F0C8");
    dialog->close();
    EXPECT_EQ(bench.undo->undoActionName(), "Caption Color");
    // One undo must take back all five changes: the style is gone and no step is left.
    bench.undo->undo();
    EXPECT_FALSE(document().captionStyle);
    EXPECT_FALSE(bench.undo->canUndo());
}

TEST_F(ExportViewsTest, UnreadableOrUnknownStylesShowTheWarning) {
    struct Case {
        const char* name;
        CaptionStyle style;
        int stylePick;  // the option the Style picker shows, -1 for none
    };
    // Sized first and filled by field, as each style sets just a few of its members and leaves the
    // rest at their defaults.
    std::vector<Case> cases(2);
    cases[0] = {"dark text", {}, 0};
    cases[0].style.textColor = "#111111";
    cases[0].style.background = "none";
    cases[1] = {"unknown preset", {}, -1};
    cases[1].style.preset = "neon";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::EditorBench local;
        TakeLog log = testing::takeLog("take-1", 2000, {500});
        // The style is part of the stored document from the start, so the section meets it on
        // loading and not through an edit of its own.
        RenderDocument stored = RenderDocument::defaultFor("take-1");
        stored.captionStyle = c.style;
        local.media.addTake(log, stored);
        local.openLoaded();
        CaptionStyleSection section(*local.model);
        section.resize(360, 720);
        section.show();
        EXPECT_TRUE(section.warning()->isVisibleTo(&section));
        // Off for two reasons: the first style says "none", the second names a look that is not
        // known.
        EXPECT_FALSE(section.backgroundToggle()->isChecked());
        EXPECT_FALSE(section.showsBackgroundColor());
        EXPECT_TRUE(section.resetButton()->isVisibleTo(&section));
        // The first style keeps the default look, which is entry 0. "neon" matches no entry, so
        // the picker shows none instead of claiming another look.
        EXPECT_EQ(section.stylePicker()->currentIndex(), c.stylePick);
        EXPECT_EQ(local.model->document().captionStyle, c.style);  // shown, never changed
        if (c.stylePick == 0) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
            shot(section, "look-warning");
        }
    }
}

TEST_F(ExportViewsTest, CardFieldsEditTheCardsAsOneStepPerBurst) {
    open();
    CaptionStyleSection section(model());
    section.resize(360, 900);
    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    QLineEdit* title = section.titleCard()->titleField();
    EXPECT_EQ(title->placeholderText().toStdString(), "What the video shows");
    EXPECT_EQ(section.endCard()->subtitleField()->placeholderText().toStdString(), "On the App Store");

    // Eight key presses with the clock standing still, so they make up one burst.
    QTest::keyClicks(title, "Checkout");
    ASSERT_TRUE(document().titleCard);
    EXPECT_EQ(document().titleCard->title, "Checkout");
    // Typing a title leaves the length of the card unset, so no value is written that the user did
    // not choose.
    EXPECT_FALSE(document().titleCard->durationMs);
    // No time has passed since the title was typed, yet this becomes a step of its own: a burst
    // does not run on from one card to the other.
    QTest::keyClicks(section.endCard()->subtitleField(), "On the App Store");
    ASSERT_TRUE(document().endCard);
    EXPECT_EQ(document().endCard->title, "");  // a subtitle keeps a card with an empty title
    shot(section, "cards");

    // Clearing the title of a card without subtitle removes it; undo brings the typing back at once.
    bench.clock.advance(2s);
    title->selectAll();
    QTest::keyClick(title, Qt::Key_Backspace);
    EXPECT_FALSE(document().titleCard);
    EXPECT_EQ(title->text().toStdString(), "");
    bench.undo->undo();
    ASSERT_TRUE(document().titleCard);
    // The field must follow the document on undo, not just the card behind it.
    EXPECT_EQ(title->text().toStdString(), "Checkout");
    bench.undo->undo();  // the end card
    // Three undos in reverse order: the deletion, the end card, then the title, which leaves the
    // field empty as it began.
    bench.undo->undo();  // the whole burst of "Checkout"
    EXPECT_FALSE(document().titleCard);
    EXPECT_EQ(title->text().toStdString(), "");
}

}  // namespace
}  // namespace clipmoor

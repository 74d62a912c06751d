// A take whose render.json is damaged, opened in the editor over the real media studio: the message
// names the file and the key, the inspector, the timeline and export are off, a click on a background
// changes nothing on disk, and the editor comes back once the file reads again.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "AppModels/editor/EditorWorker.h"
#include "AppViews/editor/InspectorView.h"
#include "AppViews/editor/PreviewCanvas.h"
#include "AppViews/editor/TakeEditorView.h"
#include "AppViews/main/Appearance.h"
#include "AppViews/main/QtMainThread.h"
#include "AppViews/timeline/TimelinePanel.h"
#include "AppViewsTestSupport.h"
#include "DemoCore/documents/AtomicFile.h"
#include "EditorFakes.h"
#include "RealStudio.h"

namespace clipmoor {
namespace {

class DamagedTakeRevealer final : public FileRevealer {
  public:
    void reveal(const std::filesystem::path&) override {}
};

// The real take of a RealStudio in the editor, on the app's threads (Qt's main loop, an editor worker).
struct DamagedTakeEditor {
    QApplication& app = testing::application();
    testing::RealStudio& real;
    QtMainExecutor main;
    EditorWorker worker;
    testing::ManualClock clock;
    InspectorServices inspector;
    DamagedTakeRevealer revealer;
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
    std::unique_ptr<TakeEditorView> view;

    explicit DamagedTakeEditor(testing::RealStudio& studio) : real(studio) {
        auto model =
            std::make_unique<ReviewModel>(ReviewModel::Dependencies{real.media, main, worker, clock,
                                                                    std::make_shared<testing::FakePlayer>()},
                                          "take-1");
        model->setUndoManager(undo);
        LibraryItem item;
        item.log = testing::portraitTake(3);
        item.log.clean = true;
        item.projectName = "Demo";
        item.projectFolder = "demo";
        view = std::make_unique<TakeEditorView>(
            item,
            TakeEditorView::Dependencies{
                .model = std::move(model),
                .undoManager = undo,
                .inspector = inspector,
                .sheet = {.player = {main, worker, clock,
                                     [this] { return std::make_unique<NullAudioOutput>(clock); }},
                          .revealer = revealer},
                .libraryRoot = real.root},
            nullptr);
        view->resize(1240, 780);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    ReviewModel& model() { return view->model(); }
};

// Catches an editor of a damaged take that looks editable (a click on a background showed it chosen
// while render.json stayed as it was and nothing said so), a message that does not name the file, and
// an editor left read-only after the file was mended.
TEST(DamagedTakeEditor, ShowsWhichFileIsDamagedAndTakesNoEditUntilItReadsAgain) {
    testing::application();
    testing::RealStudio real(3);
    const std::filesystem::path render = real.takeFolder / "render.json";
    const std::string damaged = R"({"schema_version":4,"take_id":"take-1","style":{"background":NaN}})";
    writeFileAtomically(render, damaged);

    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::light ? "light" : "dark");
        applyAppearance(appearance);
        DamagedTakeEditor editor(real);
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor.model().error().has_value(); }, 20000));
        PreviewCanvas& canvas = *editor.view->canvas();
        ASSERT_TRUE(canvas.errorCard()->isVisible());
        const std::string message = canvas.errorMessage()->text().toStdString();
        EXPECT_EQ(message.rfind(render.string() + " is damaged: ", 0), 0u) << message;
        EXPECT_FALSE(editor.view->inspector()->isEnabled());
        EXPECT_FALSE(editor.view->timeline()->isEnabled());
        EXPECT_FALSE(editor.view->exportButton()->isEnabled());
        testing::screenshot(*editor.view, appearance == Appearance::light
                                              ? "editor/damaged-render-json"
                                              : "editor/damaged-render-json-dark");

        // Sunset clicked: neither the swatch nor the document nor the file changes.
        QAbstractButton* sunset = nullptr;
        for (auto* button : editor.view->inspector()->findChildren<QAbstractButton*>())
            if (button->accessibleName() == QStringLiteral("Sunset"))
                sunset = button;
        ASSERT_TRUE(sunset);
        QTest::mouseClick(sunset, Qt::LeftButton);
        editor.view->actions().exportTake();
        testing::settle(*editor.view);
        EXPECT_FALSE(sunset->isChecked());
        EXPECT_EQ(editor.model().document().style.background, "aurora");
        EXPECT_FALSE(editor.view->exportSheet());
        EXPECT_FALSE(editor.undo->canUndo());
        editor.view.reset();  // closing the editor saves what it holds unsaved
        EXPECT_EQ(readFileContents(render), damaged);
    }
    applyAppearance(Appearance::light);

    // Mended: Try Again opens the take, and the editor is live again.
    DamagedTakeEditor editor(real);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.model().error().has_value(); }, 20000));
    std::filesystem::remove(render);
    QTest::mouseClick(editor.view->canvas()->tryAgain(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.model().take().has_value(); }, 20000));
    EXPECT_TRUE(editor.view->inspector()->isEnabled());
    EXPECT_TRUE(editor.view->timeline()->isEnabled());
}

}  // namespace
}  // namespace clipmoor

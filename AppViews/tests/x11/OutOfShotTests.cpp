#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <thread>

#include "AppViews/main/OutOfShot.h"
#include "PanelsTestSupport.h"

namespace clipmoor {
namespace {

using testing::failed;
using testing::finished;
using testing::with;

class OutOfShotTest : public ::testing::Test, protected testing::PanelsFixture {
  protected:
    OutOfShot outOfShot{activity, main};

    static std::unique_ptr<QWidget> window(const char* name, bool maximised = false) {
        auto made = std::make_unique<QWidget>();
        made->setWindowTitle(QString::fromUtf8(name));
        made->resize(320, 200);
        if (maximised)
            made->showMaximized();
        else
            made->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(made.get())) << name;
        return made;
    }
    void startTake() { record({finished("start_take", with("title", "Checkout"))}); }
    void endTake() { record({finished("end_take", JSONValue::Object{}, with("take_id", "take-1"))}); }
};

// The windows the app minimised for filming come back when the take ends (a maximised one
// maximised); what the user did with a window meanwhile, or before, stands.
TEST_F(OutOfShotTest, WindowsItMinimisedComeBackWhenTheTakeEnds) {
    auto library = window("library");
    auto editor = window("editor", true);
    auto minimisedByUser = window("minimised by the user");
    minimisedByUser->showMinimized();
    auto closedByUser = window("closed by the user");
    auto restoredByUser = window("restored by the user");

    // Before the take (the app is prepared and brought forward), as when filming starts.
    outOfShot.hideOwnWindows();
    for (QWidget* hidden : {library.get(), editor.get(), closedByUser.get(), restoredByUser.get()})
        EXPECT_TRUE(hidden->isMinimized()) << hidden->windowTitle().toStdString();
    startTake();
    outOfShot.hideOwnWindows();  // each action brings the app forward again
    closedByUser->close();
    restoredByUser->showNormal();
    record({finished("tap", with("caption", "Pay"))});
    EXPECT_TRUE(library->isMinimized()) << "nothing comes back while the take records";

    endTake();
    EXPECT_FALSE(library->isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(library.get())) << "back on screen";
    EXPECT_FALSE(editor->isMinimized());
    EXPECT_TRUE(editor->isMaximized());
    EXPECT_TRUE(minimisedByUser->isMinimized()) << "the user's own minimised window stays so";
    EXPECT_FALSE(closedByUser->isVisible()) << "a window the user closed stays closed";
    EXPECT_FALSE(restoredByUser->isMinimized());

    // The next take hides and brings back afresh; a window the user minimises during it stays down.
    auto later = window("opened later");
    startTake();
    outOfShot.hideOwnWindows();
    later->showNormal();
    later->showMinimized();
    endTake();
    EXPECT_FALSE(library->isMinimized());
    EXPECT_TRUE(later->isMinimized()) << "it was back, then the user minimised it again";
}

// Only the end of a take brings windows back: not a failed end_take, not windows minimised with no
// take at all. The driver's thread waits until its windows are down.
TEST_F(OutOfShotTest, OnlyAnEndedTakeBringsWindowsBack) {
    auto library = window("library");
    bool done = false;
    std::thread driver([this, &done] {
        outOfShot.hideOwnWindows();
        main.post([&done] { done = true; });
    });
    ASSERT_TRUE(testing::eventually([&done] { return done; }));
    driver.join();
    EXPECT_TRUE(library->isMinimized()) << "minimised from the driver's thread";

    endTake();
    EXPECT_TRUE(library->isMinimized()) << "an end_take without a take brings nothing back";
    startTake();
    record({failed("end_take", "The recording could not be saved.")});
    EXPECT_TRUE(library->isMinimized()) << "the take still records";
    endTake();
    EXPECT_FALSE(library->isMinimized());
}

}  // namespace
}  // namespace clipmoor

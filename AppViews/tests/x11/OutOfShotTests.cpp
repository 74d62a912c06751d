#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>
#include <memory>
#include <optional>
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

    // The window manager reports states late (and one report can briefly undo a newer local state),
    // so each step waits until it has settled.
    static bool settles(QWidget& widget, bool minimised) {
        return QTest::qWaitFor(
            [&widget, minimised] {
                return widget.isMinimized() == minimised && widget.windowHandle()->isExposed() != minimised;
            },
            5000);
    }
    static std::unique_ptr<QWidget> window(const char* name, bool maximised = false) {
        auto made = std::make_unique<QWidget>();
        made->setWindowTitle(QString::fromUtf8(name));
        made->resize(320, 200);
        if (maximised)
            made->showMaximized();
        else
            made->show();
        EXPECT_TRUE(settles(*made, false)) << name;
        if (maximised) {
            EXPECT_TRUE(
                QTest::qWaitFor([&made] { return made->isMaximized() && made->width() > 320; }, 5000));
        }
        return made;
    }
    void startTake() { record({finished("start_take", with("title", "Checkout"))}); }
    void endTake() { record({finished("end_take", JSONValue::Object{}, with("take_id", "take-1"))}); }
};

// The windows the app minimised for filming come back when the take ends (a maximised one
// maximised); what the user did with a window meanwhile, or before, stands. Each take does it afresh.
TEST_F(OutOfShotTest, WindowsItMinimisedComeBackWhenTheTakeEnds) {
    auto library = window("library");
    auto editor = window("editor", true);
    auto minimisedByUser = window("minimised by the user");
    minimisedByUser->showMinimized();
    ASSERT_TRUE(settles(*minimisedByUser, true));
    auto closedByUser = window("closed by the user");
    auto restoredByUser = window("restored by the user");

    // Before the take (the app is prepared and brought forward), as when filming starts.
    outOfShot.hideOwnWindows();
    for (QWidget* hidden : {library.get(), editor.get(), closedByUser.get(), restoredByUser.get()})
        EXPECT_TRUE(settles(*hidden, true)) << hidden->windowTitle().toStdString();
    startTake();
    outOfShot.hideOwnWindows();  // each action brings the app forward again
    closedByUser->close();
    restoredByUser->showNormal();
    EXPECT_TRUE(settles(*restoredByUser, false));
    record({finished("tap", with("caption", "Pay"))});
    EXPECT_TRUE(library->isMinimized()) << "nothing comes back while the take records";

    endTake();
    EXPECT_TRUE(settles(*library, false)) << "back on screen";
    EXPECT_TRUE(settles(*editor, false));
    EXPECT_TRUE(QTest::qWaitFor([&editor] { return editor->isMaximized(); }, 5000)) << "back maximised";
    EXPECT_TRUE(minimisedByUser->isMinimized()) << "the user's own minimised window stays so";
    EXPECT_FALSE(closedByUser->isVisible()) << "a window the user closed stays closed";
    EXPECT_FALSE(restoredByUser->isMinimized());

    startTake();
    outOfShot.hideOwnWindows();
    EXPECT_TRUE(settles(*library, true));
    endTake();
    EXPECT_TRUE(settles(*library, false)) << "back after the second take too";
    EXPECT_TRUE(minimisedByUser->isMinimized());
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
    EXPECT_TRUE(settles(*library, true)) << "minimised from the driver's thread";

    endTake();
    EXPECT_TRUE(library->isMinimized()) << "an end_take without a take brings nothing back";
    startTake();
    record({failed("end_take", "The recording could not be saved.")});
    EXPECT_TRUE(library->isMinimized()) << "the take still records";
    endTake();
    EXPECT_TRUE(settles(*library, false));
}

// The studio's thread asks for the windows to go down as the app quits. The quit waits for that
// thread (the studio's shut-down waits for the call in flight) and the event loop has ended, so the
// wait must end by itself: the call fails as "shutting down" and the windows stay as they are.
TEST_F(OutOfShotTest, AQuitEndsTheDriversWaitForTheWindows) {
    auto library = window("library");
    std::optional<ToolError> outcome;
    const QMetaObject::Connection quitting =
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [this, &outcome] {
            std::thread driver([this, &outcome] {
                try {
                    outOfShot.hideOwnWindows();
                } catch (const ToolError& error) {
                    outcome = error;
                }
            });
            driver.join();
        });
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    QApplication::exec();
    QObject::disconnect(quitting);

    ASSERT_TRUE(outcome) << "the wait ended with a failure";
    EXPECT_EQ(outcome->code, "internal");
    EXPECT_NE(outcome->hint.find("shutting down"), std::string::npos) << outcome->hint;
    QApplication::processEvents();
    EXPECT_FALSE(library->isMinimized()) << "the work the wait gave up never runs";
}

}  // namespace
}  // namespace clipmoor

/*
 * Drives the real feedback center, its windows and its sent log through Qt widgets, and checks
 * what the user would then see, over an in-memory service. Every test starts by building a
 * Fixture, which holds the folder, clock, service, center and windows and ties them to one
 * another. A report goes from the typed form into a shared draft, through the center to the
 * service, and ends as a phase of the draft and, once logged, an entry in the sent log. Two kinds
 * of time matter: wait loops run the Qt event loop in real time, while work scheduled on the
 * manual clock happens just when a test advances it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "AppFeature/feedback/ReportEnvironment.h"
#include "AppViews/feedback/FeedbackSymbols.h"
#include "AppViews/feedback/FeedbackWindows.h"
#include "AppViews/feedback/WindowCapture.h"
#include "AppViews/main/Appearance.h"
#include "AppViews/main/QtMainThread.h"
#include "AppViewsTestSupport.h"
#include "AppearanceTestSupport.h"
#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/FlowYAML.h"
#include "DemoCore/documents/Project.h"
#include "DemoCore/documents/YAMLCoding.h"
#include "DemoCore/process/ChildProcess.h"
#include "DemoCoreTesting/ManualClock.h"
#include "FeedbackTesting/FakeFeedbackService.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor::feedback {
namespace {

using feedback::testing::FakeFeedbackService;

// Runs the event loop until the condition holds or the time is up (a failed QTRY would not fail a
// gtest test).
template <class Condition>
bool eventually(Condition condition, int milliseconds = 5000) {
    // The condition is checked between turns of the event loop on this same thread, so it can read
    // widgets and drafts directly. Running out of time is reported by the result alone, so the
    // caller has to assert it.
    return QTest::qWaitFor(condition, milliseconds);
}

// Windows closed with WA_DeleteOnClose go at the next deferred deletion, which a wait loop skips.
bool deleted(const QPointer<SendFeedbackWindow>& window) {
    // The null receiver stands for every object with a pending deletion, not just this window. The
    // QPointer turns null when its object is destroyed, so one call both carries out the deletion
    // and observes it, which lets this function serve as the condition of a wait loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.isNull();
}

// Each state's picture in <build>/screenshots/feedback/<name>.png.
void screenshot(QWidget& widget, const std::string& name) {
    clipmoor::testing::savePicture(widget, "feedback/" + name);
}

// Holds the service's requests until released: an upload that stays under way.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    // Starts open, so requests pass straight through unless a test closes the gate before sending.
    bool closed = false;
    void close() {
        std::lock_guard guard(lock);
        closed = true;
    }
    void open() {
        {
            // The inner scope ends the lock before the notification, so a woken thread does not
            // run straight into a mutex that is still held.
            std::lock_guard guard(lock);
            closed = false;
        }
        changed.notify_all();
    }
    void pass() {
        std::unique_lock guard(lock);
        // The predicate looks at the flag rather than at the notification. An open gate therefore
        // lets a request through at once, a spurious wake goes back to waiting, and a request that
        // has not yet run when close() follows open() stays held.
        changed.wait(guard, [this] { return !closed; });
    }
};

// The real center and windows over the in-memory service; the Qt event loop is the main thread.
struct Fixture {
    // Members are destroyed in reverse order of declaration, so the folder, clock and executor
    // outlive the center and windows built on them. The order also matters on the way up: folders
    // is initialised from folder, and sentLog from folders.
    clipmoor::testing::TemporaryFolder folder;
    clipmoor::testing::ManualClock clock;
    QtMainExecutor main;
    std::shared_ptr<FakeFeedbackService> service = std::make_shared<FakeFeedbackService>();
    // Shared because the service's callback keeps its own share, so the gate exists for as long as
    // that callback can be called.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    FeedbackFolders folders{folder / "Feedback"};
    std::shared_ptr<FeedbackSentLog> sentLog = std::make_shared<FeedbackSentLog>(folders.sentLog());
    // Null until the constructor's body has run. The center is built first and the windows second,
    // since the windows are handed the center.
    std::unique_ptr<FeedbackCenter> center;
    std::unique_ptr<FeedbackWindows> windows;

    explicit Fixture(FeedbackNotice::Settings notice = {}) {
        clipmoor::testing::application();
        // The look every test starts from, whatever an earlier test of the program chose.
        applyAppearance(Appearance::system);
        // The callback blocks inside a closed gate, so requests have to come from a thread other
        // than the one running the test, which is the one that calls open().
        service->onRequest = [gate = gate](const FeedbackRequest&) { gate->pass(); };
        // The center and the windows need each other. The center's callbacks look up the windows
        // pointer when they run, not when they are made, which is why the center can exist first;
        // none of them may run before windows is set further down. They also capture this, so a
        // Fixture has to stay at the address where it was built.
        center = std::make_unique<FeedbackCenter>(FeedbackCenter::Dependencies{
            .main = main,
            .clock = clock,
            .folders = folders,
            .sentLog = sentLog,
            .makeUploader =
                [this](std::stop_token shutdown) {
                    // Joins the fake service to an outbox under the fixture's own folder, so
                    // queued reports of one test are not picked up by another. The stop token is
                    // the caller's and is handed on unchanged.
                    return FeedbackUploader(
                        FeedbackClient(feedback::testing::fakeBase, "feedback.test", service),
                        FeedbackOutbox(folders.outbox()), clock, shutdown);
                },
            .environment =
                [] {
                    // Fixed facts rather than the machine's own, so this part of a report does not
                    // vary with where the tests run.
                    return reportEnvironment(
                        ReportFacts{"1.0", "7", "stable", "Debian 12", {}, "x86_64", {}});
                },
            .collectDiagnostics =
                [] {
                    // A tiny object with a recognisable key: the preview test searches the shown
                    // text for "doctor" to tell whether the diagnostics are part of the report.
                    return JSONValue::object({{"doctor", JSONValue::object({{"ok", true}})}});
                },
            .log = {},
            .present = [this](const std::shared_ptr<FeedbackDraft>& draft) { windows->present(draft); },
            .notice = [this](const SentFeedback& entry) { windows->postNotice(entry); },
            .captureWindow =
                [this](const std::filesystem::path& into) { return windows->captureWindow(into); },
            .home = folder.path(),
            .crashReportsFolder = folder / "crashes",
        });
        // Handing over the manual clock as the scheduler means the preview's delay passes only
        // through f.clock.advance(). The library root is the folder that the take picker's test
        // fills later.
        windows =
            std::make_unique<FeedbackWindows>(FeedbackWindows::Services{.center = *center,
                                                                        .scheduler = clock,
                                                                        .libraryRoot = folder / "Library",
                                                                        .openPublicIssue = {},
                                                                        .notice = std::move(notice)});
    }
    ~Fixture() {
        // The gate opens first, because a request still held in pass() would keep its thread
        // blocked during the shutdown. The center stops before the windows go, as its callbacks
        // reach through the windows pointer. The last turn of the event loop delivers what is
        // still queued while the other members exist.
        gate->open();
        center->shutdown();
        windows.reset();
        QCoreApplication::processEvents();
    }

    // Opens the user's new draft and waits for its diagnostics.
    SendFeedbackWindow* openNew() {
        // Returns null when no window came up, so callers assert the result before using it. The
        // waits here are EXPECTs because a fatal gtest assertion returns without a value and
        // cannot be used in a function that returns one.
        windows->openNewDraft();
        SendFeedbackWindow* window = onlyWindow();
        if (!window)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        // The diagnostics arrive after the window does. Waiting for them here keeps a late arrival
        // from changing the form or the preview in the middle of a test.
        EXPECT_TRUE(QTest::qWaitFor([window] { return !window->draft()->collecting; }));
        return window;
    }
    // Returns the first visible window of this type, so it is meant for tests with one open at a
    // time. The visibility check matters because a closed window remains among the top-level
    // widgets until its deferred deletion.
    SendFeedbackWindow* onlyWindow() const {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<SendFeedbackWindow*>(widget); window && window->isVisible())
                return window;
        return nullptr;
    }
    // Writes into the subfolder "files", replacing an earlier file of the same name. The stream is
    // a temporary that closes at the end of its statement, so the bytes are written out before the
    // path is returned.
    std::filesystem::path file(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = folder / "files" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << bytes;
        return path;
    }
};

// Fault: a new window that nags before anything was typed, Return sending from inside the message,
// the kind switch not reaching the draft, or Send not sending.
TEST(SendFeedbackWindow, TypeSwitchKindAndSend) {
    Fixture f;
    SendFeedbackWindow* window = f.openNew();
    ASSERT_TRUE(window);
    FeedbackView& view = *window->view();
    EXPECT_EQ(window->windowTitle(), "Send Feedback");
    EXPECT_GE(window->minimumWidth(), 520);
    EXPECT_GE(window->minimumHeight(), 560);
    // The message has the focus from the start, so the user can type at once. Send is disabled
    // while the message is empty, and the hint stays blank rather than asking for one.
    EXPECT_TRUE(view.messageEditor()->hasFocus());
    EXPECT_FALSE(view.sendButton()->isEnabled());
    EXPECT_TRUE(view.hintLabel()->text().isEmpty());
    EXPECT_EQ(view.messageEditor()->placeholderText(),
              "What did you do, what did you expect, and what happened instead?");
    screenshot(*window, "new-draft");

    // Choosing another kind has to reach the draft and also change the placeholder, which puts a
    // different question for an idea than for the kind a new draft starts with.
    view.kindButtons()[1]->click();
    EXPECT_EQ(window->draft()->kind, FeedbackKind::idea);
    EXPECT_EQ(view.messageEditor()->placeholderText(), "What would make Clipmoor better for you?");

    QTest::keyClicks(view.messageEditor(), "Export hangs");
    // In the message Return is a line break: the two typed pieces come out as "Export hangs\nat
    // 99%" and the phase is still editing, so nothing was sent.
    QTest::keyClick(view.messageEditor(), Qt::Key_Return);
    QTest::keyClicks(view.messageEditor(), "at 99%");
    EXPECT_EQ(window->draft()->message, "Export hangs\nat 99%");
    EXPECT_EQ(window->draft()->phase.kind, DraftPhase::Kind::editing);
    EXPECT_TRUE(view.sendButton()->isEnabled());
    EXPECT_TRUE(clipmoor::testing::looksProminent(*view.sendButton()));

    // The address is typed with a space at either end, and the report still goes out. Return in
    // this one-line field sends, unlike Return in the message.
    QTest::keyClicks(view.emailField(), " me@example.org ");
    QTest::keyClick(view.emailField(), Qt::Key_Return);
    // Fatal, because the done screen used below exists only after the phase has moved on; the same
    // goes for the two assertions that follow.
    ASSERT_TRUE(eventually([&] { return window->draft()->phase.kind == DraftPhase::Kind::sent; }));
    ASSERT_TRUE(view.doneScreen());
    ASSERT_TRUE(view.doneScreen()->referenceField());
    EXPECT_TRUE(view.doneScreen()->doneButton()->isDefault());
    EXPECT_TRUE(clipmoor::testing::looksProminent(*view.doneScreen()->doneButton()));
    screenshot(*window, "sent");
    EXPECT_TRUE(clipmoor::testing::matchesGolden(*view.doneScreen(), "feedback-sent"));
    EXPECT_EQ(f.sentLog->entries().front().status, SentStatus::sent);

    // The window deletes itself after closing, so from the click on both the raw pointer and the
    // view reference may dangle. The guard is the one handle that can still be asked.
    QPointer<SendFeedbackWindow> guard(window);
    view.doneScreen()->doneButton()->click();
    ASSERT_TRUE(eventually([&] { return deleted(guard); }));
}

// Fault: a refused folder's line wiped by the file dropped with it (one addition per item).
TEST(SendFeedbackWindow, DroppingAFolderAndAFileKeepsBoth) {
    Fixture f;
    SendFeedbackWindow* window = f.openNew();
    ASSERT_TRUE(window);
    FeedbackView& view = *window->view();
    EXPECT_TRUE(view.dropZone()->isVisible());
    std::filesystem::create_directories(f.folder / "take-folder");
    const std::filesystem::path log = f.file("app.log", "one line\n");

    // The folder comes first in the list, so its refusal is noted before the file is added. This
    // is the order in which a later addition could clear the notice.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((f.folder / "take-folder").string())),
                  QUrl::fromLocalFile(QString::fromStdString(log.string()))});
    // The events are sent to the view rather than to the drop zone, so the zone's centre is
    // converted to the view's coordinates.
    const QPoint at = view.dropZone()->mapTo(&view, view.dropZone()->rect().center());
    // A drop follows an accepted enter in a real drag, so the test keeps that order. Both events
    // are sent directly and handled before sendEvent returns, which is why the draft can be
    // checked without a wait.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);

    // Only the file is attached. The folder leaves its name in the notice, which has to stay a
    // single line.
    ASSERT_EQ(window->draft()->attachments.size(), 1u);
    EXPECT_EQ(window->draft()->attachments[0].name, "app.log");
    ASSERT_TRUE(window->draft()->notice);
    EXPECT_NE(window->draft()->notice->find("take-folder"), std::string::npos);
    EXPECT_EQ(window->draft()->notice->find('\n'), std::string::npos);
    EXPECT_TRUE(view.noticeLabel()->isVisible());
    // Plain text, because the notice contains a file name, which may hold characters that rich
    // text would take for markup.
    EXPECT_EQ(view.noticeLabel()->textFormat(), Qt::PlainText);
    ASSERT_EQ(view.attachmentRows().size(), 1u);
    EXPECT_EQ(view.attachmentRows()[0]->removeButton()->accessibleName(), "Remove app.log");
    // With something attached the drop zone gives up its room to the rows, on a later turn of the
    // event loop.
    ASSERT_TRUE(eventually([&] { return !view.dropZone()->isVisible(); }));
    // The row is laid out on a later turn of the event loop: the picture shows it once it is on screen.
    ASSERT_TRUE(eventually([&] { return !view.attachmentRows()[0]->visibleRegion().isEmpty(); }));
    screenshot(*window, "attachments-notice");
    // The total's digits are of one width, but its space is no wider than the body text's.
    QLabel* total = nullptr;
    for (QLabel* label : view.findChildren<QLabel*>())
        if (label->accessibleName() == "Total size")
            total = label;
    ASSERT_NE(total, nullptr);
    // The file holds "one line" and a line feed: 8 + 1 = 9 bytes.
    EXPECT_EQ(total->text(), "9 bytes");
    // Equal advances for 0 and 1 show digits of one width. The width of the space is found by
    // subtraction, "9 bytes" less "9bytes", and may exceed the body font's space by half a pixel
    // for rounding.
    const QFontMetricsF figures(total->font());
    EXPECT_EQ(figures.horizontalAdvance(QStringLiteral("0")), figures.horizontalAdvance(QStringLiteral("1")));
    EXPECT_LE(figures.horizontalAdvance(QStringLiteral("9 bytes")) -
                  figures.horizontalAdvance(QStringLiteral("9bytes")),
              QFontMetricsF(view.font()).horizontalAdvance(QLatin1Char(' ')) + 0.5);

    // The Remove symbol follows a switch to dark and back, as the row's texts do.
    QToolButton* remove = view.attachmentRows()[0]->removeButton();
    for (Appearance appearance : {Appearance::dark, Appearance::light}) {
        applyAppearance(appearance);
        clipmoor::testing::settle(*window);
        // Compared pixel by pixel with an icon drawn afresh from the button's present palette. An
        // icon still coloured for the previous appearance would differ.
        const QImage drawn = remove->icon().pixmap(16).toImage();
        EXPECT_EQ(drawn, feedbackui::symbolIcon("xmark.circle.fill", kit::tertiaryText(remove->palette()))
                             .pixmap(16)
                             .toImage())
            << (appearance == Appearance::dark ? "dark" : "light");
    }
    applyAppearance(Appearance::system);

    remove->click();
    EXPECT_TRUE(window->draft()->attachments.empty());
}

// Fault: files chosen in the dialog not attached, or attached one call each.
TEST(SendFeedbackWindow, AddFilesThroughTheDialog) {
    Fixture f;
    SendFeedbackWindow* window = f.openNew();
    ASSERT_TRUE(window);
    FeedbackView& view = *window->view();
    // Both files have to exist before the dialog is opened and pointed at their folder, since it
    // is given bare names to resolve there.
    f.file("a.txt", "a");
    f.file("b.json", "{}");
    view.addFilesButton()->click();
    QFileDialog* dialog = view.fileDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->setDirectory(QString::fromStdString((f.folder / "files").string()));
    // This is the object name of the name field in Qt's own file dialog. A native dialog would
    // have no such child, and the assertion below would stop the test.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    // Qt's dialog accepts several files in one field when each name is in quotes, with spaces
    // between them.
    name->setText(QStringLiteral("\"a.txt\" \"b.json\""));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return window->draft()->attachments.size() == 2u; }));
    EXPECT_EQ(view.attachmentRows().size(), 2u);
}

// Fault: the picker listing nothing, or a picked take arriving without its parts.
TEST(SendFeedbackWindow, PickingATakeAttachesItsFiveParts) {
    Fixture f;
    SendFeedbackWindow* window = f.openNew();
    ASSERT_TRUE(window);
    FeedbackView& view = *window->view();
    view.attachTakeButton()->click();
    ASSERT_TRUE(view.takePicker());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.takePicker()));
    // The library has no takes yet, and the picker still opens, with no rows.
    EXPECT_TRUE(view.takePicker()->rows().empty());
    screenshot(*view.takePicker(), "picker-empty");
    view.takePicker()->close();

    // Uses the same root that the fixture gave the windows, so the takes written here are the ones
    // the picker lists when it is opened again.
    ProjectLibrary library(f.folder / "Library");
    Project project = library.openProject("Demo App", FlowTarget{}, f.clock.now());
    // The oldest take's title is longer than the popup is wide.
    const std::string longTitle =
        "Take 1: onboarding, sign-up with e-mail, the first note, sharing it and the settings";
    // The dates run from March 1 for T1 to March 3 for T3. The picker lists the newest first, so
    // T3 becomes row 0 and T1, with the long title, row 2.
    for (int i = 1; i <= 3; ++i) {
        const std::string id = "T" + std::to_string(i);
        const std::filesystem::path take = library.takeDirectory(project.slug, id);
        std::filesystem::create_directories(take / "exports");
        DocumentCoding::writeJSON(
            TakeLog(id, project.slug, i == 1 ? longTitle : "Take " + std::to_string(i),
                    "2026-03-0" + std::to_string(i) + "T10:00:00Z", "raw.mov", 1, FlowTarget{}),
            take / "events.json");
        // With events.json above, these four files complete the five parts of a take: the raw
        // movie, the export, render.json and flow.yaml. They account for the five attachments
        // expected at the end.
        std::ofstream(take / "raw.mov") << "movie";
        std::ofstream(take / "exports" / "final.mp4") << "export";
        std::ofstream(take / "render.json") << "{}";
        std::ofstream(take / "flow.yaml") << yaml::emit(yaml::encode(Flow{}));
    }
    // The first picker was closed, so this opens it over the filled library. The pointer is asked
    // for again each time rather than kept from the first opening.
    view.attachTakeButton()->click();
    ASSERT_TRUE(view.takePicker());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.takePicker()));
    ASSERT_EQ(view.takePicker()->rows().size(), 3u);
    EXPECT_EQ(view.takePicker()->rows()[0]->accessibleName(), "Take 3");
    // The long title: one line inside the popup, cut with an ellipsis, read whole by the row.
    QWidget* longRow = view.takePicker()->rows()[2];
    EXPECT_EQ(longRow->accessibleName().toStdString(), longTitle);
    clipmoor::testing::settle(*view.takePicker());
    EXPECT_EQ(clipmoor::testing::layoutFaults(*view.takePicker()).join("\n").toStdString(), "");
    for (QLabel* line : longRow->findChildren<QLabel*>()) {
        EXPECT_TRUE(line->property("elidesByDesign").toBool()) << line->text().toStdString();
        // A label less than two font heights tall can hold only one line. The next check converts
        // its right edge to the popup's coordinates, so it covers the label however deeply it is
        // nested.
        EXPECT_LT(line->height(), 2 * line->fontMetrics().height()) << "one line";
        EXPECT_LE(line->mapTo(view.takePicker(), QPoint(line->width(), 0)).x(), view.takePicker()->width());
    }
    screenshot(*view.takePicker(), "picker-full");
    applyAppearance(Appearance::dark);
    screenshot(*view.takePicker(), "picker-full-dark");
    applyAppearance(Appearance::system);
    // Row 0 is T3. Its parts are attached within the click, with no wait needed, and their names
    // begin with the take's id so that files of different takes can be told apart.
    view.takePicker()->rows()[0]->click();
    ASSERT_EQ(window->draft()->attachments.size(), 5u);
    EXPECT_EQ(window->draft()->attachments[0].name, "T3-raw.mov");
}

// Fault: Stop leaving the window disabled or losing what was written.
TEST(SendFeedbackWindow, StopReturnsToTheSameForm) {
    Fixture f;
    SendFeedbackWindow* window = f.openNew();
    ASSERT_TRUE(window);
    FeedbackView& view = *window->view();
    QTest::keyClicks(view.messageEditor(), "Stop me");
    // Closed before Send is clicked; otherwise the upload could finish before the sending state
    // was ever seen.
    f.gate->close();
    view.sendButton()->click();
    ASSERT_TRUE(eventually([&] { return window->draft()->phase.kind == DraftPhase::Kind::sending; }));
    EXPECT_FALSE(view.form()->isEnabled());
    EXPECT_TRUE(view.stopButton()->isVisible());
    EXPECT_EQ(view.progressLabel()->text(), "Sending\u2026");
    screenshot(*window, "sending");
    // Escape does not close a window whose report is going out.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());

    // Stop is clicked while the request is still held, so the withdrawal is under way before the
    // request may go on. Opening the gate then lets the held thread return, and the draft goes
    // back to editing without an entry in the sent log.
    view.stopButton()->click();
    f.gate->open();
    ASSERT_TRUE(eventually([&] { return window->draft()->phase.kind == DraftPhase::Kind::editing; }));
    EXPECT_TRUE(view.form()->isEnabled());
    EXPECT_EQ(view.messageEditor()->toPlainText(), "Stop me");
    EXPECT_TRUE(view.sendButton()->isVisible());
    EXPECT_TRUE(f.sentLog->entries().empty());

    // Closing by the title bar while sending withdraws the report.
    std::shared_ptr<FeedbackDraft> draft = window->draft();
    // The test holds its own share of the draft, so the phase can be read after the window has
    // closed. Here the end state is cancelled, whereas Stop led back to editing.
    f.gate->close();
    view.sendButton()->click();
    ASSERT_TRUE(eventually([&] { return draft->phase.kind == DraftPhase::Kind::sending; }));
    window->close();
    f.gate->open();
    ASSERT_TRUE(eventually([&] { return draft->phase.kind == DraftPhase::Kind::cancelled; }));
    EXPECT_TRUE(f.sentLog->entries().empty());
}

// Fault: Escape ignored, or a closed window leaving its draft to be sent.
TEST(SendFeedbackWindow, EscapeCancels) {
    Fixture f;
    SendFeedbackWindow* window = f.openNew();
    ASSERT_TRUE(window);
    std::shared_ptr<FeedbackDraft> draft = window->draft();
    QTest::keyClicks(window->view()->messageEditor(), "never mind");
    QPointer<SendFeedbackWindow> guard(window);
    // The key goes to a field inside the window, so this also covers Escape finding its way up
    // from a focused child.
    QTest::keyClick(window->view()->emailField(), Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return deleted(guard); }));
    EXPECT_EQ(draft->phase.kind, DraftPhase::Kind::cancelled);
    // After the close the draft's id no longer leads to a window.
    EXPECT_FALSE(f.windows->window(draft->id()));
}

// Fault: a refused report shown as sent, an offline one as failed, or the failure's text lost.
TEST(SendFeedbackWindow, FailedAndQueuedOutcomes) {
    Fixture f;
    SendFeedbackWindow* window = f.openNew();
    ASSERT_TRUE(window);
    FeedbackView& view = *window->view();
    QTest::keyClicks(view.messageEditor(), "It broke");
    // This answer ends in the failed phase, with its text in the hint. Send stays enabled, so the
    // same form can be sent again below, where a different injected answer ends in queued instead.
    f.service->inject({"POST", "/v1/feedback", 400, 1});
    view.sendButton()->click();
    ASSERT_TRUE(eventually([&] { return window->draft()->phase.kind == DraftPhase::Kind::failed; }));
    EXPECT_FALSE(view.hintLabel()->text().isEmpty());
    EXPECT_EQ(view.hintLabel()->text().toStdString(), window->draft()->phase.text);
    EXPECT_TRUE(view.sendButton()->isEnabled());
    screenshot(*window, "failed");

    f.service->inject({"POST", "/v1/feedback", 0, 10});
    view.sendButton()->click();
    ASSERT_TRUE(eventually([&] { return window->draft()->phase.kind == DraftPhase::Kind::queued; }));
    ASSERT_TRUE(view.doneScreen());
    // A queued report has no reference to show, unlike the sent one, whose done screen has the
    // field.
    EXPECT_FALSE(view.doneScreen()->referenceField());
    EXPECT_TRUE(view.doneScreen()->doneButton()->isDefault());
    screenshot(*window, "queued");
    EXPECT_TRUE(clipmoor::testing::matchesGolden(*view.doneScreen(), "feedback-queued"));
}

// Fault: a hint that appears (one line or two) making the button bar taller, so the divider and the
// whole form above it jump.
TEST(SendFeedbackWindow, TheButtonBarKeepsItsHeightWhateverTheHint) {
    Fixture f;
    SendFeedbackWindow* window = f.openNew();
    ASSERT_TRUE(window);
    FeedbackView& view = *window->view();
    std::shared_ptr<FeedbackDraft> draft = window->draft();
    // The bar is reached as the hint's parent, and events are processed before it is measured so
    // that the first layout is finished.
    QWidget* bar = view.hintLabel()->parentWidget();
    QCoreApplication::processEvents();
    // The empty hint is a shown label without text, not a hidden one, so it takes part in the
    // layout from the start.
    ASSERT_FALSE(view.hintLabel()->isHidden());
    EXPECT_TRUE(view.hintLabel()->text().isEmpty());
    // Position and size together, in the window's coordinates: a bar that grew or moved by a
    // single pixel would no longer compare equal.
    const QRect newDraft(bar->mapTo(window, QPoint(0, 0)), bar->size());

    // With a failure text the draft is put into the failed phase. Without one it stays in editing,
    // and the hint has to come from the form's own check of the fields.
    struct Case {
        const char* name;
        std::string message;
        std::string email;
        std::optional<std::string> failure;
    };
    const std::string longFailure =
        "The feedback service refused the report because one of its parts was not what it expected; "
        "try again later or open a public issue.";
    for (const Case& c : {Case{"problem", "It broke", "not an address", std::nullopt},
                          Case{"short failure", "It broke", "", "Injected 400."},
                          Case{"two-line failure", "It broke", "", longFailure}}) {
        SCOPED_TRACE(c.name);
        // Written through set(), so the open view hears of each change. Setting the phase directly
        // produces the failures without any upload.
        draft->set(&FeedbackDraft::message, c.message);
        draft->set(&FeedbackDraft::email, c.email);
        draft->set(&FeedbackDraft::phase, c.failure ? DraftPhase::failed(*c.failure) : DraftPhase::editing());
        QCoreApplication::processEvents();
        ASSERT_FALSE(view.hintLabel()->text().isEmpty());
        EXPECT_EQ(QRect(bar->mapTo(window, QPoint(0, 0)), bar->size()), newDraft);
    }
}

// Fault: an agent's draft looking like the user's own, or its reason for asking left out.
TEST(SendFeedbackWindow, AgentDraftWithItsReasonAndThePreview) {
    Fixture f;
    auto draft = f.center->newDraft();
    // Plain assignments are enough here because the draft has no window yet: newDraft() only makes
    // it, and open() below shows it. Once the window is open, changes go through set().
    draft->fromAgent = true;
    draft->agent = MCPClientInfo{"Claude Code", "1.0.3"};
    draft->approvalReason =
        "It includes a recording or a picture of your app, so Clipmoor asks before sending it.";
    draft->message = "The export <b>stalls</b> at 99%.";
    f.center->open(draft);
    SendFeedbackWindow* window = f.windows->window(draft->id());
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(eventually([&] { return !draft->collecting; }));
    QList<QLabel*> labels = window->findChildren<QLabel*>();
    // The line is the client's name and version joined by a space. It is checked to be plain text
    // because both come from the agent.
    const bool named = std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->text() == "Prepared by Claude Code 1.0.3" && label->textFormat() == Qt::PlainText;
    });
    EXPECT_TRUE(named);
    screenshot(*window, "agent-draft");

    FeedbackView& view = *window->view();
    view.previewToggle()->click();
    EXPECT_TRUE(view.previewText()->isVisible());
    // The preview shows the very JSON that the center would make from this draft, not a separate
    // summary.
    EXPECT_EQ(view.previewText()->toPlainText().toStdString(),
              f.center->makeReport(*draft).json().jsonString(true));
    EXPECT_NE(view.previewText()->toPlainText().indexOf("\"doctor\""), -1);
    // Edits replace only the changed middle of the shown text: characters of every UTF-8 length,
    // at either end of the long diagnostics, must come out whole. Each is one the installed fonts
    // draw (the four-byte one a smiling face of DejaVu Sans), so the picture shows no empty box.
    for (const char* typed : {"\xC3\xA9", "\xE2\x9C\x93", "\xF0\x9F\x98\x80", "x"}) {
        // The four take two, three, four and one bytes in UTF-8, while the four-byte one is two
        // units in a QString. Offsets counted in bytes and in QString units therefore drift apart,
        // which a partial replacement has to allow for.
        view.messageEditor()->moveCursor(QTextCursor::End);
        view.messageEditor()->insertPlainText(QString::fromUtf8(typed));
        // The refresh of the preview waits on the manual clock. Without this step the shown text
        // would still be the one from before the edit.
        f.clock.advance(FeedbackFormModel::previewDelay);
        EXPECT_EQ(view.previewText()->toPlainText().toStdString(), view.model().previewText()) << typed;
    }
    view.kindButtons()[2]->click();
    f.clock.advance(FeedbackFormModel::previewDelay);
    // Two comparisons in a chain: the shown text equals the model's, and the model's equals a
    // report made afresh. Together they show that a series of partial edits ends in the same text
    // as a full rebuild.
    EXPECT_EQ(view.previewText()->toPlainText().toStdString(), view.model().previewText());
    EXPECT_EQ(view.model().previewText(), f.center->makeReport(*draft).json().jsonString(true));
    // The text before the diagnostics (the attachments) changes too, and new diagnostics replace
    // the old ones.
    view.dropFiles({f.file("caf\xC3\xA9.log", "hello")});
    f.clock.advance(FeedbackFormModel::previewDelay);
    EXPECT_NE(view.previewText()->toPlainText().indexOf(QString::fromUtf8("caf\xC3\xA9.log")), -1);
    EXPECT_EQ(view.previewText()->toPlainText().toStdString(), view.model().previewText());
    draft->set(&FeedbackDraft::diagnostics,
               std::optional<JSONValue>(JSONValue::object({{"doctor", JSONValue::object({{"ok", false}})}})));
    f.clock.advance(FeedbackFormModel::previewDelay);
    EXPECT_EQ(view.previewText()->toPlainText().toStdString(), view.model().previewText());
    EXPECT_EQ(view.model().previewText(), f.center->makeReport(*draft).json().jsonString(true));
    // Switching the diagnostics off takes their key out of the shown text, while the rest still
    // agrees with the model.
    view.diagnosticsSwitch()->click();
    f.clock.advance(FeedbackFormModel::previewDelay);
    EXPECT_EQ(view.previewText()->toPlainText().indexOf("\"doctor\""), -1);
    EXPECT_EQ(view.previewText()->toPlainText().toStdString(), view.model().previewText());
    ASSERT_TRUE(eventually([&] { return !view.attachmentRows().back()->visibleRegion().isEmpty(); }));
    screenshot(*window, "preview-open");
}

// Fault: a preview line edited while out of view keeping its old layout (drawn cut short once
// scrolled to), the sideways scroll range missing its new width, or a line in view not laid out
// again at once.
TEST(SendFeedbackWindow, APreviewLineEditedOutOfViewIsLaidOutWhenShown) {
    Fixture f;
    SendFeedbackWindow* window = f.openNew();
    ASSERT_TRUE(window);
    FeedbackView& view = *window->view();
    // Three hundred entries make the preview much taller than its viewport, so the message's line
    // is out of view while it is being edited.
    JSONValue::Array log;
    for (int line = 0; line < 300; ++line)
        log.push_back(JSONValue("line " + std::to_string(line)));
    window->draft()->set(&FeedbackDraft::diagnostics,
                         std::optional<JSONValue>(JSONValue::object({{"log", JSONValue(std::move(log))}})));
    view.previewToggle()->click();
    QPlainTextEdit& preview = *view.previewText();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Looked up again on each use, since an edit of the document may leave an earlier block handle
    // pointing at something else.
    auto messageLine = [&] { return preview.document()->find(QStringLiteral("\"message\"")).block(); };
    // Whole means one layout line that covers all of the block's text. QTextBlock::length() counts
    // the block's separator too, so a text of 10 characters has length 11 and its line has to
    // cover 10.
    auto laidOutWhole = [](const QTextBlock& block) {
        return block.layout()->lineCount() == 1 &&
               block.layout()->lineAt(0).textLength() == block.length() - 1;
    };
    for (const char* words : {"The export stalls at 99% ", "whenever the take has captions ",
                              "and a soundtrack, and the window stops answering"}) {
        // The clock advances after each piece, so the preview is changed three times while the
        // line is out of view, not once with the full text.
        QTest::keyClicks(view.messageEditor(), QString::fromUtf8(words));
        f.clock.advance(FeedbackFormModel::previewDelay);
    }
    ASSERT_EQ(preview.toPlainText().toStdString(), view.model().previewText());

    preview.verticalScrollBar()->setValue(preview.verticalScrollBar()->maximum());
    // repaint() draws before it returns, so the checks below see the layout that painting used.
    preview.viewport()->repaint();
    QTextBlock line = messageLine();
    EXPECT_TRUE(laidOutWhole(line));
    // The scroll bar's maximum plus the viewport's width is the furthest point that can be
    // scrolled to. A maximum of 300 with a viewport of 500 reaches 800, so the line may be at most
    // 800 wide.
    EXPECT_GE(preview.horizontalScrollBar()->maximum() + preview.viewport()->width(),
              static_cast<int>(line.layout()->lineAt(0).naturalTextWidth()));

    // The line is now in view, and no repaint comes between this edit and the check: its layout
    // has to be complete as soon as the preview has refreshed.
    QTest::keyClicks(view.messageEditor(), QStringLiteral(" again"));
    f.clock.advance(FeedbackFormModel::previewDelay);
    EXPECT_TRUE(laidOutWhole(messageLine()));
    EXPECT_EQ(preview.toPlainText().toStdString(), view.model().previewText());
}

// Builds an entry for the sent log. The age matters because the list puts the newest first, and
// the second line of the message carries markup, which has to be shown as typed.
SentFeedback logged(const std::string& id, SentStatus status, int minutesAgo) {
    SentFeedback entry;
    entry.id = id;
    entry.status = status;
    // Taken from the system's clock, not from the fixture's manual one.
    entry.date = std::chrono::system_clock::now() - std::chrono::minutes(minutesAgo);
    entry.message = "Report " + id + "\nwith <i>markup</i> as text";
    entry.kind = FeedbackKind::bug;
    // Only a sent entry gets a reference; the id "S" gives "fb_S".
    if (status == SentStatus::sent)
        entry.reference = "fb_" + id;
    return entry;
}

// The detail pane as shown right after a selection: it never scrolls sideways, it scrolls down only
// when the form is taller than the pane, and without diagnostics the Diagnostics box holds just its
// label (not the room of the editor another report showed).
void expectPaneFits(const SentFeedbackView& view) {
    auto* scroll = view.findChild<QScrollArea*>();
    // A fatal assertion leaves just this helper; the calling test goes on.
    ASSERT_TRUE(scroll && scroll->widget());
    const QWidget* form = scroll->widget();
    const QWidget* pane = scroll->viewport();
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_LE(form->width(), pane->width());
    // The form takes its needed height or the pane's, whichever is larger. Needing 300 in a pane
    // of 400 it is 400 tall without a bar; needing 500 it is 500 tall with one.
    const int needed = form->heightForWidth(pane->width());
    EXPECT_EQ(form->height(), std::max(needed, pane->height()));
    EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), needed > pane->height());

    // This label exists for every report and is visible only when there are no diagnostics. Its
    // parent is therefore the Diagnostics box in both cases.
    auto* none = form->findChild<QLabel*>(QStringLiteral("value:Diagnostics"));
    ASSERT_TRUE(none);
    const QWidget* box = none->parentWidget();
    EXPECT_EQ(none->isVisible(), view.diagnosticsText() == nullptr);
    if (view.diagnosticsText()) {
        EXPECT_TRUE(view.diagnosticsText()->isVisible());
        EXPECT_FALSE(view.diagnosticsText()->horizontalScrollBar()->isVisible());
        return;
    }
    const QMargins frame = box->contentsMargins();
    const QMargins inner = box->layout()->contentsMargins();
    // The most the empty box may take is the label's own height plus the margins of the frame and
    // of the layout inside it.
    EXPECT_LE(box->height(),
              none->sizeHint().height() + frame.top() + frame.bottom() + inner.top() + inner.bottom());
}

// Fault: a second window for the log, a selection lost on Reload, or the wrong status shown.
// Light and dark switched with the window open: its texts, kind switch and symbols follow, as in a
// window built so.
TEST(SendFeedbackWindow, FollowsTheAppearanceWhileOpen) {
    Fixture f;
    clipmoor::testing::expectFollowsAppearance(
        [&f]() -> QWidget& {
            // The callback gives a newly built window each time it runs. An earlier one is closed
            // first and waited for, because openNew() takes whichever visible window it finds
            // first.
            if (SendFeedbackWindow* open = f.onlyWindow()) {
                open->close();
                EXPECT_TRUE(QTest::qWaitFor([&f] { return f.onlyWindow() == nullptr; }));
            }
            SendFeedbackWindow* window = f.openNew();
            EXPECT_TRUE(window);
            return *window;
        },
        "feedback/new-draft");
}

TEST(SentFeedbackWindow, OpenReloadAndReopen) {
    Fixture f;
    // Opened without an id over an empty log: the placard is shown and no report's details are.
    f.windows->openSent(std::nullopt);
    QMainWindow* window = f.windows->sent().window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), "Sent Feedback");
    EXPECT_GE(window->minimumWidth(), 620);
    SentFeedbackView* view = f.windows->sent().view();
    EXPECT_TRUE(view->placard()->isVisible());
    EXPECT_EQ(view->detailValue("Status"), nullptr);
    auto* pane = view->findChild<QScrollArea*>();
    EXPECT_FALSE(pane->verticalScrollBar()->isVisible());
    EXPECT_FALSE(pane->horizontalScrollBar()->isVisible());
    screenshot(*window, "sent-feedback-empty");
    EXPECT_TRUE(clipmoor::testing::matchesGolden(*view->placard(), "feedback-sent-placard"));

    // The ages of 30, 20, 10 and 1 minutes make "S" the newest of the four. Only "A" is given an
    // agent, an address, files and diagnostics.
    SentFeedback failed = logged("F", SentStatus::failed, 30);
    SentFeedback automatic = logged("A", SentStatus::queued, 20);
    automatic.automatic = true;
    automatic.agent = "Codex 0.9";
    automatic.email = "me@example.org";
    automatic.files = {{"app.log", 1200}};
    automatic.diagnostics = JSONValue::object({{"doctor", JSONValue::object({{"ok", true}})}});
    for (const SentFeedback& entry :
         {failed, automatic, logged("U", SentStatus::sending, 10), logged("S", SentStatus::sent, 1)})
        f.sentLog->record(entry);

    // One row for each status: the report to open, the texts expected for it, and the name of its
    // picture.
    struct Case {
        std::string id;
        QString status;
        QString from;
        std::string picture;
    };
    for (const Case& c :
         {Case{"F", "Not sent: refused", "You", "sent-feedback-failed"},
          Case{"A", "Waiting for a connection", "Codex 0.9, automatically", "sent-feedback-queued"},
          Case{"U", "Uploading", "You", "sent-feedback-sending"},
          Case{"S", "Sent", "You", "sent-feedback-sent"}}) {
        SCOPED_TRACE(c.id);
        f.windows->openSent(c.id);
        EXPECT_EQ(f.windows->sent().window(), window);
        // The view is asked for again after each openSent() instead of relying on the earlier
        // pointer.
        view = f.windows->sent().view();
        ASSERT_TRUE(view->detailValue("Status"));
        EXPECT_EQ(view->detailValue("Status")->text(), c.status);
        EXPECT_EQ(view->detailValue("From")->text(), c.from);
        // Address and diagnostics were set on "A" alone, so only that report may show the Reply to
        // row and the diagnostics text. Since "A" comes second, the later rows also prove that
        // both disappear again.
        EXPECT_EQ(view->detailValue("Reply to") != nullptr, c.id == "A");
        EXPECT_EQ(view->diagnosticsText() != nullptr, c.id == "A");
        EXPECT_FALSE(view->placard()->isVisible());
        expectPaneFits(*view);
        screenshot(*window, c.picture);
    }
    EXPECT_EQ(view->list()->count(), 4);

    f.windows->openSent("A");
    view = f.windows->sent().view();
    // A newer entry arrives while "A" is selected. Reload has to list it, making five, without
    // moving the selection to it.
    f.sentLog->record(logged("N", SentStatus::sent, 0));
    f.windows->sent().reload();
    EXPECT_EQ(view->model().selection(), "A");
    EXPECT_EQ(view->list()->count(), 5);
    // Once the selected report is gone, the selection falls to the newest one left, "N", recorded
    // with an age of zero.
    f.sentLog->remove("A");
    f.windows->sent().reload();
    EXPECT_EQ(view->model().selection(), "N");

    // The Reload symbol follows a switch of appearance: drawn in the bar's text colour of the
    // moment, light on dark (it stayed black once).
    QAction* reloadAction = window->findChild<QAction*>("reload");
    ASSERT_TRUE(reloadAction);
    for (Appearance appearance : {Appearance::dark, Appearance::light}) {
        applyAppearance(appearance);
        clipmoor::testing::settle(*window);
        const QColor ink = QApplication::palette().color(QPalette::ButtonText);
        const QImage symbol = reloadAction->icon().pixmap(16).toImage();
        // Each extreme starts at the opposite end, so the first opaque pixels replace it. Pixels
        // that are not fully opaque are left out, because the edges of the symbol are blended and
        // do not show its true colour.
        QColor darkest = Qt::white;
        QColor lightest = Qt::black;
        for (int y = 0; y < symbol.height(); ++y)
            for (int x = 0; x < symbol.width(); ++x)
                if (const QColor pixel = symbol.pixelColor(x, y); pixel.alpha() == 255) {
                    darkest = pixel.lightness() < darkest.lightness() ? pixel : darkest;
                    lightest = pixel.lightness() > lightest.lightness() ? pixel : lightest;
                }
        // The ink is light in the dark appearance and dark in the light one, so the extreme
        // nearest to the ink is compared each time. A small distance is allowed for the drawing.
        EXPECT_LT(clipmoor::testing::colorDistance(appearance == Appearance::dark ? lightest : darkest, ink),
                  4);
        EXPECT_GE(clipmoor::testing::contrastRatio(appearance == Appearance::dark ? lightest : darkest,
                                                   QApplication::palette().color(QPalette::Window)),
                  4.5);
        if (appearance == Appearance::dark)
            screenshot(*window, "sent-feedback-dark");
    }

    // Closing keeps the window for reuse: the same pointer is shown again. An id that the log does
    // not hold leaves the selection at "N".
    window->close();
    f.windows->openSent("gone");
    EXPECT_EQ(f.windows->sent().window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(f.windows->sent().view()->model().selection(), "N");
}

// Fault: a long value widening the pane, or the form keeping the layout of the report shown before
// when the selection moves between reports with and without diagnostics.
TEST(SentFeedbackWindow, DetailPaneWrapsAndFollowsTheSelection) {
    Fixture f;
    // The report with diagnostics is one minute old and this one two, so the list has "D" in row 0
    // and "P" in row 1.
    SentFeedback plain = logged("P", SentStatus::failed, 2);
    SentFeedback full = logged("D", SentStatus::queued, 1);
    full.message =
        "The export stalls whenever the take has captions and a soundtrack, and the window "
        "stops answering until the export is cancelled from the menu of the library";
    full.files = {{"screen recording of the export stalling at ninety nine percent.mov", 12000000},
                  {"app.log", 1200}};
    full.email = "someone.with.a.long.address@example.org";
    // Three thousand letters without a space offer no word boundary to wrap at, yet the text must
    // not bring up a sideways scroll bar.
    full.diagnostics = JSONValue::object({{"trace", JSONValue(std::string(3000, 'd'))}});
    f.sentLog->record(plain);
    f.sentLog->record(full);
    f.windows->openSent("P");
    QMainWindow* window = f.windows->sent().window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    SentFeedbackView* view = f.windows->sent().view();
    ASSERT_EQ(view->list()->count(), 2);
    auto* scroll = view->findChild<QScrollArea*>();

    for (const QSize size : {QSize(760, 560), window->minimumSize()}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        // A resized pane shows or hides its bars with the next events.
        ASSERT_TRUE(eventually([&] {
            // The window's size alone is not enough to wait for: the form inside the scroll area
            // takes on the viewport's width later than the window its own.
            return window->size() == size && scroll->widget()->width() == scroll->viewport()->width();
        }));
        QCoreApplication::processEvents();
        // Newest first: the report without diagnostics, the one with them, and back.
        for (const int row : {1, 0, 1, 0}) {
            SCOPED_TRACE(row);
            // The checks follow without a turn of the event loop, so the pane has to be laid out
            // by the time the selection has changed. The rows 1, 0, 1, 0 cross between the two
            // layouts in both directions.
            view->list()->setCurrentRow(row);
            ASSERT_EQ(view->diagnosticsText() != nullptr, row == 0);
            expectPaneFits(*view);
            if (row != 0)
                continue;
            // The long values stay within the pane, wrapping where they have spaces.
            const int paneRight = scroll->viewport()->mapToGlobal(QPoint(scroll->viewport()->width(), 0)).x();
            // Edges are compared in global coordinates, as the labels and the viewport have
            // different parents.
            for (const QString& name : {QStringLiteral("value:Message"), QStringLiteral("value:Reply to")}) {
                const QLabel* value = view->findChild<QLabel*>(name);
                ASSERT_TRUE(value);
                EXPECT_LE(value->mapToGlobal(QPoint(value->width(), 0)).x(), paneRight) << name.toStdString();
                // A label at least as tall as its text needs at this width shows every wrapped
                // line.
                EXPECT_GE(value->height(), value->heightForWidth(value->width())) << name.toStdString();
            }
            const QLabel* file = nullptr;
            // Found by the start of its text, since the test knows no object name for a file's
            // line.
            for (const QLabel* label : view->detail()->findChildren<QLabel*>())
                if (label->text().startsWith(QStringLiteral("screen recording")))
                    file = label;
            ASSERT_TRUE(file);
            EXPECT_LE(file->mapToGlobal(QPoint(file->width(), 0)).x(), paneRight);
            EXPECT_GE(file->height(), file->heightForWidth(file->width()));
            if (size == window->minimumSize()) {
                // At the smallest width the long file name cannot fit on one line, so being taller
                // than one line proves that it wrapped.
                EXPECT_GT(file->height(), file->fontMetrics().lineSpacing());
            }
        }
    }
    screenshot(*window, "sent-feedback-long-values");
}

// Fault: a capture of a feedback window or a small panel, or a second capture overwriting the first
// (whose listed size would then be wrong).
TEST(WindowCapture, TheLargestOtherWindowEachInAFileOfItsOwn) {
    Fixture f;
    SendFeedbackWindow* feedbackWindow = f.openNew();
    ASSERT_TRUE(feedbackWindow);
    const std::filesystem::path scratch = f.folder / "scratch";
    try {
        // The feedback window does not count as something to capture, so the call has to throw.
        // The failure after it is reached only when nothing was thrown.
        f.windows->captureWindow(scratch);
        ADD_FAILURE() << "captured with only a feedback window open";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Open the Clipmoor window first.");
    }
    // Through the center the same exception becomes a notice on the draft: a fixed beginning
    // followed by the exception's own text.
    f.center->attachScreenshot(*feedbackWindow->draft());
    EXPECT_EQ(feedbackWindow->draft()->notice,
              "Couldn't capture Clipmoor's window: Open the Clipmoor window first.");

    // Of the three plain windows, the one of 700 by 500 exceeds the 200 by 400 and the 600 by 400
    // in both directions. It is shown second, so neither the first nor the last window shown would
    // pass for it.
    QWidget small;
    small.resize(200, 400);
    small.show();
    QWidget main;
    main.resize(700, 500);
    main.show();
    QWidget smaller;
    smaller.resize(600, 400);
    smaller.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // The predicate names the widgets to pass over, here the feedback windows.
    EXPECT_EQ(captureCandidate([&](const QWidget* w) { return f.windows->isFeedbackWindow(w); }), &main);
    const std::filesystem::path first = f.windows->captureWindow(scratch);
    // The same folder is used twice, so the second picture takes a number before its extension and
    // the first file stays as it was.
    const std::filesystem::path second = f.windows->captureWindow(scratch);
    EXPECT_EQ(first.filename(), "Clipmoor window.png");
    EXPECT_EQ(second.filename(), "Clipmoor window 2.png");
    struct stat facts {};
    ASSERT_EQ(::stat(first.c_str(), &facts), 0);
    // The mask keeps the permission bits only; 0600 lets the owner read and write and gives nobody
    // else access.
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    EXPECT_EQ(QImage(QString::fromStdString(first.string())).size(), main.grab().size());

    // The button goes the whole way: it captures, attaches the picture within the click and marks
    // where the attachment came from.
    feedbackWindow->view()->screenshotButton()->click();
    ASSERT_EQ(feedbackWindow->draft()->attachments.size(), 1u);
    EXPECT_EQ(feedbackWindow->draft()->attachments[0].origin, AttachmentOrigin::screenshot);
}

// The notices a python notification server records, one JSON object per line.
std::vector<JSONValue> recordedNotices(const std::filesystem::path& log) {
    std::vector<JSONValue> notices;
    // A log that does not exist yet cannot be opened, so the loop never runs and the result is
    // empty. This lets the test poll before the server has written anything.
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            notices.push_back(JSONValue::parse(line));
    return notices;
}

// Fault: a notice posted into the void raising an error, markup in an agent's words rendered by the
// server, a second notice stacking instead of replacing, or a click not opening that report.
TEST(FeedbackNotice, PostsReplacesAndOpensTheReportOnClick) {
    Fixture f(FeedbackNotice::Settings{.available = true, .desktopEntry = "app.clipmoor.Clipmoor"});
    SentFeedback entry = logged("S", SentStatus::sent, 1);
    entry.automatic = true;
    entry.agent = "Claude Code 1.0";
    f.sentLog->record(entry);
    // A newer report is logged so that the selection of "S" at the end can come only from the
    // click, not from a default choice of the newest entry.
    f.sentLog->record(logged("newer", SentStatus::sent, 0));
    // No server yet: nothing happens, nothing is thrown.
    f.windows->postNotice(entry);
    QCoreApplication::processEvents();

    const std::filesystem::path log = f.folder / "notices.jsonl";
    auto server = ChildProcess::spawn(
        "/usr/bin/python3",
        {std::string(CLIPMOOR_SOURCE_DIR) + "/AppViews/tests/x11/notification_server.py", log.string()}, {});
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // The server is ready once it owns the bus name, not when its process starts. The longer limit
    // leaves time for the interpreter to come up.
    ASSERT_TRUE(eventually(
        [&] { return bus->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")); }, 10000));

    // The second notice follows before the server answered the first: it still replaces it.
    f.windows->postNotice(entry);
    f.windows->postNotice(entry);
    ASSERT_TRUE(eventually([&] { return recordedNotices(log).size() == 2u; }));
    const std::vector<JSONValue> notices = recordedNotices(log);
    EXPECT_EQ(*notices[0].get("summary"), JSONValue("Claude sent feedback fb_S"));
    // Only the first line of the message is quoted, after the kind; the second line with its
    // markup is left out.
    EXPECT_EQ(*notices[0].get("body"), JSONValue("Bug: Report S\nClick to see exactly what was sent."));
    // In the notification protocol a replaces_id of 0 asks for a new notice. The second one names
    // the first one's id, so the server updates that notice instead of adding another.
    EXPECT_EQ(*notices[0].get("replaces_id"), JSONValue(0));
    EXPECT_EQ(*notices[1].get("replaces_id"), *notices[0].get("id"));
    // Actions come in pairs of key and label, and "default" is the key for a click on the notice
    // itself.
    EXPECT_EQ(*notices[0].get("actions"), JSONValue(JSONValue::Array{"default", "Show"}));
    EXPECT_EQ(*notices[0].get("hints")->get("category"), JSONValue("x-clipmoor.agent-feedback"));
    EXPECT_EQ(*notices[0].get("hints")->get("desktop-entry"), JSONValue("app.clipmoor.Clipmoor"));
    EXPECT_EQ(*notices[0].get("hints")->get("suppress-sound"), JSONValue(true));

    SentFeedback marked = logged("M", SentStatus::queued, 2);
    marked.message = "a <b>bold</b> & <a href='x'>link</a>";
    f.windows->postNotice(marked);
    ASSERT_TRUE(eventually([&] { return recordedNotices(log).size() == 3u; }));
    // The angle brackets and the ampersand are escaped so that a server which renders markup shows
    // them as text; the single quotes stay as they are.
    EXPECT_EQ(*recordedNotices(log)[2].get("body"),
              JSONValue("Bug: a &lt;b&gt;bold&lt;/b&gt; &amp; &lt;a href='x'&gt;link&lt;/a&gt;\nClick to see "
                        "exactly what was sent."));
    // Without an agent's name the summary says "Your agent", and the queued status changes its
    // wording from sent to saved for later.
    EXPECT_EQ(*recordedNotices(log)[2].get("summary"), JSONValue("Your agent saved feedback to send later"));

    // Another app's notice id does nothing; ours opens the window on that report.
    auto click = [](double id) {
        // EmitAction is a method of the test's own server that makes it send the signal a real
        // click would cause. The call waits for the answer, so the server has acted by the time it
        // returns.
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("EmitAction"));
        call << uint(id) << QStringLiteral("default");
        QDBusConnection::sessionBus().call(call);
    };
    click(999);
    // The signal came before the call's answer: it is delivered with the next events.
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.windows->sent().window());
    // The id comes from what the server recorded, so it is the one given to our notice. No Sent
    // Feedback window existed until now, so the click both creates it and selects the report.
    click(*notices[0].get("id")->numberValue());
    ASSERT_TRUE(
        eventually([&] { return f.windows->sent().window() && f.windows->sent().window()->isVisible(); }));
    EXPECT_EQ(f.windows->sent().view()->model().selection(), "S");
    server->end(2);
}

}  // namespace
}  // namespace clipmoor::feedback

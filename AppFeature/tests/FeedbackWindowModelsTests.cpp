/*
 * Checks the texts, form state, preview and sent list of the feedback windows without a window, a
 * network or a real clock. The first tests feed hand-made entries to plain text functions. The
 * form tests build a FeedbackCenter over a fake service in CenterFixture, take a draft from it,
 * change that draft through set() and read back what FeedbackFormModel derived. The preview also
 * needs the fixture's manual clock to be advanced before a later edit shows. The last tests write
 * to a FeedbackSentLog or a ProjectLibrary in a temporary folder, and SentFeedbackModel is read
 * after reload().
 */
#include <gtest/gtest.h>

#include "AppFeature/feedback/FeedbackCenter.h"
#include "AppFeature/feedback/FeedbackFormModel.h"
#include "AppFeature/feedback/FeedbackTexts.h"
#include "AppFeature/feedback/ReportEnvironment.h"
#include "AppFeature/feedback/SentFeedbackModel.h"
#include "AppTestSupport.h"
#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/Project.h"
#include "DemoCoreTesting/ManualClock.h"
#include "Feedback/AttachmentPolicy.h"
#include "FeedbackTesting/FakeFeedbackService.h"
#include "TestSupport/TemporaryFolder.h"

using namespace clipmoor;
using namespace clipmoor::feedback;
using clipmoor::test::appEpoch;
using clipmoor::test::SerialExecutor;
namespace text = clipmoor::feedbacktext;

namespace {

// Fills in what the text functions read and leaves the other fields at their defaults. The message
// has markup and a second line on purpose: the notice body has to keep the tags as plain
// characters and stop at the line break.
SentFeedback entry(SentStatus status, bool automatic, std::optional<std::string> agent,
                   std::optional<std::string> reference = std::nullopt) {
    SentFeedback e;
    e.id = "E";
    e.status = status;
    e.automatic = automatic;
    e.agent = std::move(agent);
    e.reference = std::move(reference);
    e.kind = FeedbackKind::idea;
    e.message = "Export <b>hangs</b>\nsecond line";
    return e;
}

// The size is handed in, so no file has to exist under /tmp and a test can claim megabytes without
// writing them.
FeedbackAttachment attachment(const std::string& name, std::int64_t size,
                              AttachmentOrigin origin = AttachmentOrigin::file) {
    return FeedbackAttachment::withSize("/tmp/" + name, name, size, origin);
}

}  // namespace

// Fault: a report shown with the wrong status or sender (the user misreads what went out and who
// sent it).
TEST(FeedbackTexts, StatusAndSenderOfEveryKindOfEntry) {
    SentFeedback failed = entry(SentStatus::failed, false, std::nullopt);
    EXPECT_EQ(text::statusText(failed), "Not sent: refused");
    // A problem text replaces the general word "refused", so the same entry is read once without
    // it and once with it.
    failed.problem = "The service said no.";
    EXPECT_EQ(text::statusText(failed), "Not sent: The service said no.");
    EXPECT_EQ(text::statusText(entry(SentStatus::sending, false, {})), "Uploading");
    EXPECT_EQ(text::statusText(entry(SentStatus::sent, false, {})), "Sent");
    EXPECT_EQ(text::statusText(entry(SentStatus::queued, false, {})), "Waiting for a connection");

    struct Case {
        bool automatic;
        std::optional<std::string> agent;
        std::string sender;
    };
    // The four cases cross automatic or not with agent named or not. An unnamed agent becomes
    // "Your agent" when the report went out by itself, but a report that is neither automatic nor
    // tied to an agent belongs to "You".
    for (const Case& c : {Case{true, "Claude Code 1.0", "Claude Code 1.0, automatically"},
                          Case{true, std::nullopt, "Your agent, automatically"},
                          Case{false, "Codex", "Codex, sent by you"}, Case{false, std::nullopt, "You"}}) {
        SCOPED_TRACE(c.sender);
        EXPECT_EQ(text::senderText(entry(SentStatus::sent, c.automatic, c.agent)), c.sender);
    }
}

// Fault: a missing reference leaving an empty item and a doubled separator in the list's caption.
TEST(FeedbackTexts, RowCaptionsSkipWhatIsMissing) {
    // The bytes C2 B7 are the middle dot in UTF-8. With neither a reference nor an agent, two
    // parts remain and a single dot stands between them.
    EXPECT_EQ(text::rowCaption(entry(SentStatus::sent, false, {}), "Mar 4"), "Idea \xC2\xB7 Mar 4");
    // The agent is called "A" here, yet the caption says "by your agent": the row does not spell
    // out the name.
    EXPECT_EQ(text::rowCaption(entry(SentStatus::sent, true, "A", "fb_9"), "Mar 4"),
              "fb_9 \xC2\xB7 Idea \xC2\xB7 by your agent \xC2\xB7 Mar 4");
}

// Fault: a notice title with a trailing blank, a version in the sender's name, or a queued report
// that claims a reference.
TEST(FeedbackTexts, NoticeTitlesAndBody) {
    struct Case {
        SentFeedback entry;
        std::string title;
    };
    // The name is cut at its first blank, so "Claude Code 1.0" gives "Claude" and "Codex 2" gives
    // "Codex". A sender made of blanks must not leave them at the front of the title. The queued
    // entry carries fb_8, but its title leaves the reference out.
    const Case cases[] = {
        {entry(SentStatus::sent, true, std::nullopt), "Your agent sent feedback"},
        {entry(SentStatus::sent, true, "Claude Code 1.0", "fb_7"), "Claude sent feedback fb_7"},
        {entry(SentStatus::sent, true, "   "), "sent feedback"},
        {entry(SentStatus::queued, true, "Codex 2", "fb_8"), "Codex saved feedback to send later"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(text::noticeTitle(c.entry), c.title);
    }
    // Blanks alone are no name to cut: the sender is the whole text.
    EXPECT_EQ(text::noticeSender(entry(SentStatus::sent, true, "   ")), "   ");
    // Just the first line of the message follows the kind; "second line" is dropped.
    EXPECT_EQ(text::noticeBody(entry(SentStatus::sent, true, {})),
              "Idea: Export <b>hangs</b>\nClick to see exactly what was sent.");
}

// Fault: a movie shown as a document, or the order of the type tests changed (an image/zip type
// that would end in "zip").
TEST(FeedbackTexts, TypeSymbolsAndCaptions) {
    struct Case {
        const char* name;
        const char* symbol;
    };
    // The symbol depends on the extension alone, in either letter case, as a.MP4 shows. A name
    // without an extension and an unknown type such as x.exe both fall back to the text document.
    for (const Case& c : {Case{"take.mov", "film"}, Case{"a.MP4", "film"}, Case{"shot.png", "photo"},
                          Case{"logs.zip", "doc.zipper"}, Case{"notes.txt", "doc.text"},
                          Case{"a.pdf", "doc.text"}, Case{"README", "doc.text"}, Case{"x.exe", "doc.text"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::typeSymbol(c.name), c.symbol);
    }
    // Sizes are shown in decimal units: 26214400 bytes are 25 times 1024 times 1024, but the
    // caption reads 26.2 MB because it divides by 1000000. An empty file reads "Zero KB" instead
    // of a number.
    EXPECT_EQ(text::attachmentCaption(attachment("c.txt", 26214400, AttachmentOrigin::crashReport)),
              "Crash report \xC2\xB7 26.2 MB");
    EXPECT_EQ(text::attachmentCaption(attachment("t.mov", 0, AttachmentOrigin::take)),
              "Take \xC2\xB7 Zero KB");
}

// Fault: progress counted from rounded bytes, or a division by a zero total.
TEST(FeedbackTexts, ProgressAndResultTexts) {
    // Without attachments there is no byte total to take a share of, so the fraction 0.5 is
    // ignored and a plain text appears.
    EXPECT_EQ(text::progressText(0.5, {}), "Sending\u2026");
    // The total is 4000000 + 6000000 bytes, and half of it is 5 MB.
    EXPECT_EQ(text::progressText(0.5, {attachment("a.mov", 4000000), attachment("b.png", 6000000)}),
              "5 MB of 10 MB");
    // 0.99999 of 999 bytes is about 998.99, which is cut down to 998. Rounding up would claim that
    // all bytes had gone out while the upload is still running.
    EXPECT_EQ(text::progressText(0.99999, {attachment("a.mov", 999)}), "998 bytes of 999 bytes");
    EXPECT_EQ(text::attachmentsTotal({}), "");
    // Blanks and the line break around the address are trimmed before it goes into the sentence.
    // An address of blanks alone counts as none and leads to the other text below.
    EXPECT_EQ(text::thankYouDetail("  me@example.org \n"),
              "We read every report and reply to me@example.org.");
    EXPECT_EQ(text::thankYouDetail("   "),
              "We read every report. Quote this reference if you write to us about it.");
    EXPECT_EQ(text::placeholder(FeedbackKind::question), "What would you like to know?");
}

namespace {

// A center over the in-memory service; the test's thread is the main thread of the form model.
struct CenterFixture {
    // Member order matters. The folder comes first because the paths and the log are initialized
    // from it, and members are destroyed in reverse, so the center goes before the clock, executor
    // and folder it was given.
    clipmoor::testing::TemporaryFolder folder;
    clipmoor::testing::ManualClock clock{appEpoch};
    SerialExecutor main;
    FeedbackFolders folders{folder / "Feedback"};
    std::shared_ptr<FeedbackSentLog> sentLog = std::make_shared<FeedbackSentLog>(folders.sentLog());
    // Counts the calls of the environment callback below. The tests use it to prove that a step
    // built no report.
    int environments = 0;
    std::unique_ptr<FeedbackCenter> center;

    CenterFixture() {
        // The uploader callback keeps its own share of the service, so the service lives on after
        // this constructor returns.
        auto service = std::make_shared<feedback::testing::FakeFeedbackService>();
        // The callbacks capture this, so the fixture has to stay at one address while the center
        // exists. Those left empty are not needed: a test that wants diagnostics puts them into
        // the draft itself.
        center = std::make_unique<FeedbackCenter>(FeedbackCenter::Dependencies{
            .main = main,
            .clock = clock,
            .folders = folders,
            .sentLog = sentLog,
            .makeUploader =
                [this, service](std::stop_token shutdown) {
                    return FeedbackUploader(
                        FeedbackClient(feedback::testing::fakeBase, "feedback.test", service),
                        FeedbackOutbox(folders.outbox()), clock, shutdown);
                },
            .environment =
                [this] {
                    ++environments;
                    return reportEnvironment(ReportFacts{"1.0", "7", "stable", "Debian", {}, "x86_64", "i"});
                },
            .collectDiagnostics = {},
            .log = {},
            .present = {},
            .notice = {},
            .captureWindow = {},
            .home = folder.path(),
            .crashReportsFolder = folder / "crashes",
        });
    }
    // The center is shut down first and the executor drained afterwards, so tasks still queued for
    // the main thread run here, while the members they may refer to are alive.
    ~CenterFixture() {
        center->shutdown();
        main.drain();
    }
};

}  // namespace

// Fault: a window that nags before anything was typed, lets Send through while diagnostics are
// gathered, or keeps Send disabled after the switch is turned off.
TEST(FeedbackFormModel, HintAndSendRuleFollowTheDraft) {
    CenterFixture f;
    auto draft = f.center->newDraft();
    // Set before the model exists, so the first state is already derived from a draft that is
    // collecting.
    draft->set(&FeedbackDraft::collecting, true);
    FeedbackFormModel model(draft, *f.center, f.clock);
    int notices = 0;
    auto subscription = model.observe([&] { ++notices; });

    EXPECT_EQ(model.state().headingTitle, "Tell us what happened");
    EXPECT_EQ(model.state().placeholder, "What did you do, what did you expect, and what happened instead?");
    // An untouched draft can't be sent, but it gets no hint explaining why.
    EXPECT_FALSE(model.state().hint);
    EXPECT_FALSE(model.state().sendEnabled);

    // One typed character is enough for hints to appear. The message is now fine, so the
    // collecting flag is what holds Send back.
    draft->set(&FeedbackDraft::message, std::string("x"));
    ASSERT_TRUE(model.state().hint);
    EXPECT_EQ(model.state().hint->text, "Collecting diagnostics\u2026");
    EXPECT_FALSE(model.state().sendEnabled);

    // The collecting flag is still true, but it stops counting once the diagnostics are left out
    // of the report.
    draft->set(&FeedbackDraft::includeDiagnostics, false);
    EXPECT_FALSE(model.state().hint);
    EXPECT_TRUE(model.state().sendEnabled);
    // Two changes were made since observing began, so at least two notices are due. The exact
    // number is left open because a change may cause more than one.
    EXPECT_GE(notices, 2);

    // Three blanks count as no message for the Send rule, but unlike the untouched draft they do
    // produce a hint.
    draft->set(&FeedbackDraft::message, std::string("   "));
    ASSERT_TRUE(model.state().hint);
    EXPECT_EQ(model.state().hint->text, "Write a message first.");
    EXPECT_FALSE(model.state().sendEnabled);

    draft->set(&FeedbackDraft::message, std::string("works"));
    // The message is valid again, so the address is the one thing left to complain about, and the
    // hint quotes it as typed.
    draft->set(&FeedbackDraft::email, std::string("not an address"));
    EXPECT_EQ(model.state().hint->text, "not an address doesn't look like an email address.");

    // An empty address is allowed, so clearing it removes the previous hint and leaves the failure
    // as the one to show.
    draft->set(&FeedbackDraft::email, std::string());
    draft->set(&FeedbackDraft::phase, DraftPhase::failed("The service refused the report."));
    EXPECT_EQ(model.state().hint,
              (FeedbackFormState::Hint{"The service refused the report.", FeedbackFormState::Tone::failure}));
    // A failed report can be tried again, so the failure is shown in its own tone without locking
    // Send.
    EXPECT_TRUE(model.state().sendEnabled);

    draft->set(&FeedbackDraft::kind, FeedbackKind::praise);
    EXPECT_EQ(model.state().placeholder, "What do you like? We read every note.");
    // The hint and the Send rule never ask for the machine's facts (files read per key).
    EXPECT_EQ(f.environments, 0);
}

// Fault: too-large diagnostics accepted because the form judged a report without them.
TEST(FeedbackFormModel, OversizedDiagnosticsDisableSend) {
    CenterFixture f;
    auto draft = f.center->newDraft();
    draft->set(&FeedbackDraft::message, std::string("big"));
    // The string alone has as many characters as the limit allows bytes. As JSON it also needs its
    // two quotes, so the encoded diagnostics are over the limit by at least two bytes.
    draft->set(&FeedbackDraft::diagnostics,
               std::optional<JSONValue>(JSONValue(std::string(AttachmentPolicy::maxDiagnosticsBytes, 'a'))));
    FeedbackFormModel model(draft, *f.center, f.clock);
    EXPECT_EQ(model.state().hint->text, "The diagnostics are too large to send.");
    EXPECT_FALSE(model.state().sendEnabled);
    // The oversized value stays in the draft; leaving it out of the report is enough to allow
    // Send.
    draft->set(&FeedbackDraft::includeDiagnostics, false);
    EXPECT_TRUE(model.state().sendEnabled);
}

// Fault: an agent's draft presented as the user's own, or its reason for asking left out.
TEST(FeedbackFormModel, AgentDraftsNameTheirAgentAndReason) {
    CenterFixture f;
    auto draft = f.center->newDraft();
    // Written directly and not through set(), which is fine here because the model is built
    // afterwards and reads the value when it is made.
    draft->fromAgent = true;
    FeedbackFormModel unnamed(draft, *f.center, f.clock);
    EXPECT_EQ(unnamed.state().headingTitle, "Prepared by your agent");
    EXPECT_EQ(unnamed.state().headingDetail,
              "Check the message and attachments. Nothing is sent until you press Send.");

    auto named = f.center->newDraft();
    // The heading joins name and version with a blank. This draft never has fromAgent set by the
    // test, so a known agent is enough for the heading.
    named->agent = MCPClientInfo{"Claude Code", "1.0.3"};
    // The reason comes before the standing advice in the detail text, where the unnamed draft
    // above had the advice alone.
    named->approvalReason = "It includes files from your computer.";
    FeedbackFormModel model(named, *f.center, f.clock);
    EXPECT_EQ(model.state().headingTitle, "Prepared by Claude Code 1.0.3");
    EXPECT_EQ(model.state().headingDetail,
              "It includes files from your computer. Check the message and "
              "attachments. Nothing is sent until you press Send.");
}

// Fault: the wrong result screen, a reference missing from the thanks, or progress not following.
TEST(FeedbackFormModel, PhasesChooseTheScreen) {
    CenterFixture f;
    auto draft = f.center->newDraft();
    draft->set(&FeedbackDraft::attachments,
               std::vector<FeedbackAttachment>{attachment("a.mov", 4000000), attachment("b.png", 6000000)});
    FeedbackFormModel model(draft, *f.center, f.clock);
    EXPECT_EQ(model.state().attachmentsTotal, "10 MB");

    // The byte text combines the phase's fraction with the attachments set earlier: 0.5 of 10 MB
    // is 5 MB. The form is locked meanwhile.
    draft->set(&FeedbackDraft::phase, DraftPhase::sending(0.5));
    EXPECT_TRUE(model.state().sending);
    EXPECT_FALSE(model.state().formEnabled);
    EXPECT_EQ(model.state().progressText, "5 MB of 10 MB");
    EXPECT_FALSE(model.state().hint);

    // The address is set before the phase because the thanks are worded from the draft. Its outer
    // blanks must not reach the sentence.
    draft->set(&FeedbackDraft::email, std::string(" me@example.org "));
    draft->set(&FeedbackDraft::phase, DraftPhase::sent("fb_12"));
    EXPECT_EQ(model.state().screen, FeedbackFormState::Screen::sent);
    EXPECT_EQ(model.state().done,
              (FeedbackFormState::Done{"checkmark.circle.fill", "Thanks, your feedback was sent",
                                       "We read every report and reply to me@example.org.", "fb_12"}));

    // The reason carried by the phase opens the detail text. The fb_12 of the sent phase before it
    // must not linger, since a queued report has no reference to quote.
    draft->set(&FeedbackDraft::phase, DraftPhase::queued("The feedback service can't be reached."));
    EXPECT_EQ(model.state().screen, FeedbackFormState::Screen::queued);
    EXPECT_EQ(model.state().done->detail,
              "The feedback service can't be reached. Your report stays on this "
              "computer until it goes out; you can quit Clipmoor.");
    EXPECT_FALSE(model.state().done->reference);
}

// Fault: the preview printed per key while collapsed, not following the draft, or differing from
// the report that is sent (the spliced diagnostics).
TEST(FeedbackFormModel, PreviewIsWhatIsSentMadeOnlyWhileOpenAndAfterAPause) {
    CenterFixture f;
    auto draft = f.center->newDraft();
    draft->set(&FeedbackDraft::message, std::string("Export hangs"));
    // Nested objects, arrays and a slash are included because the preview has to match the full
    // report's indentation and escaping character by character.
    JSONValue::Object diagnostics{
        {"doctor", JSONValue::object({{"ok", true}, {"checks", JSONValue::Array{1, 2}}})},
        {"log", JSONValue::Array{"a/b", "line"}}};
    draft->set(&FeedbackDraft::diagnostics, std::optional<JSONValue>(JSONValue(diagnostics)));
    FeedbackFormModel model(draft, *f.center, f.clock);
    draft->set(&FeedbackDraft::message, std::string("Export hangs at 99%"));
    // While collapsed, neither building the model nor typing makes a preview, and the environment
    // callback has not run.
    EXPECT_EQ(model.previewText(), "");
    EXPECT_EQ(f.environments, 0);

    // Opening builds the text at once, without the clock moving.
    model.setPreviewExpanded(true);
    EXPECT_EQ(model.previewText(), f.center->makeReport(*draft).json().jsonString(true));

    // With the preview open, an edit waits for the pause. The old text stays until then, and
    // advancing by exactly previewDelay is enough to replace it.
    draft->set(&FeedbackDraft::message, std::string("Export hangs at 99%!"));
    EXPECT_EQ(model.previewText().find("99%!"), std::string::npos);
    f.clock.advance(FeedbackFormModel::previewDelay);
    EXPECT_EQ(model.previewText(), f.center->makeReport(*draft).json().jsonString(true));

    // Not even the key may remain, so the word itself is searched for in the whole text.
    draft->set(&FeedbackDraft::includeDiagnostics, false);
    f.clock.advance(FeedbackFormModel::previewDelay);
    EXPECT_EQ(model.previewText().find("diagnostics"), std::string::npos);

    draft->set(&FeedbackDraft::includeDiagnostics, true);
    // The draft still holds its earlier diagnostics, but while new ones are being collected the
    // preview shows a placeholder string in their place.
    draft->set(&FeedbackDraft::collecting, true);
    f.clock.advance(FeedbackFormModel::previewDelay);
    EXPECT_NE(model.previewText().find("\"diagnostics\" : \"collecting\u2026\""), std::string::npos);

    model.setPreviewExpanded(false);
    // Earlier previews have already raised the counter, so it is compared with its value at
    // closing and not with zero.
    const int before = f.environments;
    draft->set(&FeedbackDraft::message, std::string("closed"));
    f.clock.advance(FeedbackFormModel::previewDelay);
    EXPECT_EQ(f.environments, before);
}

// Fault: a view told that the diagnostics' text changed at every key (and so taking the whole
// text again), or not told when the diagnostics really changed.
TEST(FeedbackFormModel, PreviewPiecesNameTheDiagnosticsText) {
    CenterFixture f;
    auto draft = f.center->newDraft();
    draft->set(&FeedbackDraft::message, std::string("Export hangs"));
    draft->set(&FeedbackDraft::diagnostics, std::optional<JSONValue>(JSONValue::object({{"log", "a"}})));
    FeedbackFormModel model(draft, *f.center, f.clock);
    // Preview changes have an observer list of their own, apart from observe(), so this counts
    // preview notices and not changes of the form state.
    int previews = 0;
    auto subscription = model.observePreview([&] { ++previews; });
    model.setPreviewExpanded(true);
    // The version is what a view can compare to tell whether the long diagnostics text has to be
    // taken again. Opening the preview gives the first version and one notice.
    const std::optional<std::uint64_t> first = model.previewPieces().diagnosticsVersion;
    ASSERT_TRUE(first);
    EXPECT_EQ(previews, 1);

    // Typing makes a second preview, but the version stays the same because just the text around
    // the diagnostics changed.
    draft->set(&FeedbackDraft::message, std::string("Export hangs at 99%"));
    f.clock.advance(FeedbackFormModel::previewDelay);
    const FeedbackFormModel::PreviewPieces typed = model.previewPieces();
    EXPECT_EQ(typed.diagnosticsVersion, first);
    // The closing brace is indented by two blanks because the piece is already laid out for its
    // place under a key of the report.
    EXPECT_EQ(typed.diagnostics, "{\n    \"log\" : \"a\"\n  }");
    // The message sits in the piece behind the diagnostics, so that is where the new text has to
    // turn up.
    EXPECT_NE(typed.after.find("99%"), std::string_view::npos);
    EXPECT_EQ(previews, 2);

    // Equal diagnostics set again are no change; different ones are.
    draft->set(&FeedbackDraft::diagnostics, std::optional<JSONValue>(JSONValue::object({{"log", "a"}})));
    draft->set(&FeedbackDraft::diagnostics, std::optional<JSONValue>(JSONValue::object({{"log", "b"}})));
    f.clock.advance(FeedbackFormModel::previewDelay);
    EXPECT_NE(model.previewPieces().diagnosticsVersion, first);
    // The joined pieces must still equal the whole report printed in one go.
    EXPECT_EQ(model.previewText(), f.center->makeReport(*draft).json().jsonString(true));

    // Without diagnostics there is no version at all, which sets this case apart from diagnostics
    // whose text merely changed.
    draft->set(&FeedbackDraft::includeDiagnostics, false);
    f.clock.advance(FeedbackFormModel::previewDelay);
    EXPECT_FALSE(model.previewPieces().diagnosticsVersion);
    EXPECT_TRUE(model.previewPieces().diagnostics.empty());
}

namespace {

// Dates count back from the fixed epoch, so a larger number of minutes means an older entry.
SentFeedback logged(const std::string& id, int minutesAgo) {
    SentFeedback e = entry(SentStatus::sent, false, {});
    e.id = id;
    e.date = appEpoch - std::chrono::minutes(minutesAgo);
    return e;
}

}  // namespace

// Fault: a selection lost on Reload, or one left on an entry that is gone.
TEST(SentFeedbackModel, ReloadKeepsOrMovesTheSelection) {
    clipmoor::testing::TemporaryFolder folder;
    FeedbackSentLog log(folder / "sent.json");
    // An empty log with no wanted entry must yield no selection and a null entry, not a first
    // element that isn't there.
    SentFeedbackModel empty(log, std::nullopt);
    empty.reload();
    EXPECT_TRUE(empty.entries().empty());
    EXPECT_FALSE(empty.selection());
    EXPECT_EQ(empty.selected(), nullptr);

    // The entry 1 minute old is expected in front of the one 10 minutes old. The wanted selection
    // is the second row, so keeping it can't be confused with falling back to the first.
    log.record(logged("old", 10));
    log.record(logged("new", 1));
    SentFeedbackModel model(log, std::string("old"));
    model.reload();
    EXPECT_EQ(model.selection(), "old");
    ASSERT_EQ(model.entries().size(), 2u);
    EXPECT_EQ(model.entries().front().id, "new");

    // The selected entry is gone after this, so the reload moves the selection to the first one
    // left.
    log.remove("old");
    model.reload();
    EXPECT_EQ(model.selection(), "new");

    // An id that was never in the log is treated the same way as a removed one: the first entry is
    // taken.
    SentFeedbackModel unknown(log, std::string("fell-out"));
    unknown.reload();
    EXPECT_EQ(unknown.selection(), "new");
    // Clearing the selection by hand is respected; the fallback to the first entry belongs to
    // reload().
    unknown.select(std::nullopt);
    EXPECT_EQ(unknown.selected(), nullptr);
}

// Fault: the diagnostics of a report shown as they were before a Reload that replaced them, or text
// shown for a report that has none.
TEST(SentFeedbackModel, DiagnosticsTextFollowsTheSelectionAndReload) {
    clipmoor::testing::TemporaryFolder folder;
    FeedbackSentLog log(folder / "sent.json");
    SentFeedback withDiagnostics = logged("A", 2);
    withDiagnostics.diagnostics = JSONValue::object({{"doctor", JSONValue("first")}});
    log.record(withDiagnostics);
    log.record(logged("B", 1));
    SentFeedbackModel model(log, std::string("A"));
    model.reload();
    ASSERT_TRUE(model.selectedDiagnosticsText());
    EXPECT_EQ(*model.selectedDiagnosticsText(), withDiagnostics.diagnostics->jsonString(true));
    model.select(std::string("B"));
    // B has no diagnostics, so a null pointer comes back and not the text of A, which was asked
    // for just before.
    EXPECT_EQ(model.selectedDiagnosticsText(), nullptr);

    // Recording the same id again replaces the entry. A is selected before the reload, while the
    // model still holds the old entries, so the reload has to drop any text made from them.
    withDiagnostics.diagnostics = JSONValue::object({{"doctor", JSONValue("second")}});
    log.record(withDiagnostics);
    model.select(std::string("A"));
    model.reload();
    ASSERT_TRUE(model.selectedDiagnosticsText());
    EXPECT_EQ(*model.selectedDiagnosticsText(), withDiagnostics.diagnostics->jsonString(true));
}

// Fault: the picker listing takes by project instead of newest first, or more than it asked for.
TEST(FeedbackCenter, RecentTakesAreTheNewestAcrossProjects) {
    clipmoor::testing::TemporaryFolder folder;
    ProjectLibrary library(folder / "Library");
    Project first = library.openProject("First", FlowTarget{}, appEpoch);
    Project second = library.openProject("Second", FlowTarget{}, appEpoch);
    // Writes a take as the library expects to find it: a folder for the take with an events.json
    // inside. The folder must exist before the file is written.
    auto write = [&](const Project& project, const std::string& id, const std::string& created) {
        std::filesystem::path take = library.takeDirectory(project.slug, id);
        std::filesystem::create_directories(take);
        DocumentCoding::writeJSON(TakeLog(id, project.slug, id, created, "raw.mov", 1, FlowTarget{}),
                                  take / "events.json");
    };
    // The dates alternate between the projects: January and February in the first, March in the
    // second. Listing project by project could not give T2, T3, T1.
    write(first, "T1", "2026-01-01T00:00:00Z");
    write(second, "T2", "2026-03-01T00:00:00Z");
    write(first, "T3", "2026-02-01T00:00:00Z");
    std::vector<std::string> ids;
    // The limit of 12 is above the three takes that exist, so all of them come back; the limit of
    // 2 below cuts the list.
    for (const TakeLog& take : FeedbackCenter::recentTakes(12, library))
        ids.push_back(take.takeId);
    EXPECT_EQ(ids, (std::vector<std::string>{"T2", "T3", "T1"}));
    EXPECT_EQ(FeedbackCenter::recentTakes(2, library).size(), 2u);
}

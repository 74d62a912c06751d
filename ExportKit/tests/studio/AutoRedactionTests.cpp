// The private-text request kept in the render settings, its one scan, and the report.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ExportKit/studio/AutoRedaction.h"
#include "TextScan/SensitiveScanner.h"
#include "TextScanTesting/FakeTextRecognizer.h"

namespace clipmoor {
namespace {

using Kinds = std::vector<SensitiveKind>;
using Style = RedactRegion::Style;
constexpr auto email = SensitiveKind::email;
constexpr auto phone = SensitiveKind::phone;
constexpr auto card = SensitiveKind::card;
constexpr auto apiKey = SensitiveKind::apiKey;

AutoRedact::Found found(SensitiveKind kind, Rect rect, double fromMs, double toMs) {
    return AutoRedact::Found{kind, rect, fromMs, toMs};
}

TEST(AutoRedactionTest, ApplyingTheRequest) {
    // The stored finding is a phone number although the request names email, so a change of
    // request that dropped findings of other kinds would show up as a different `found` in the
    // cases below.
    AutoRedact scanned{{email}, Style::pixelate, std::vector{found(phone, Rect(1, 2, 3, 4), 0, 500)}, 1};
    struct Case {
        const char* name;
        std::optional<AutoRedact> before;
        Kinds kinds;
        std::optional<Style> style;
        std::optional<AutoRedact> after;
    };
    // The four fields of a record are the kinds, the style, the findings and the scanner version.
    // With no style given an earlier one stays (pixelate in the fourth case), and without an
    // earlier one the field remains empty. An empty list of kinds wins over a style passed along
    // with it: the whole record goes away, its scan included.
    const std::vector<Case> cases{
        {"all kinds, sorted by raw value",
         std::nullopt,
         {email, phone, card, apiKey},
         std::nullopt,
         AutoRedact{{apiKey, card, email, phone}, std::nullopt, std::nullopt, std::nullopt}},
        {"duplicates dropped",
         std::nullopt,
         {phone, email, phone},
         std::nullopt,
         AutoRedact{{email, phone}, std::nullopt, std::nullopt, std::nullopt}},
        {"a style alone keeps kinds and scan",
         scanned,
         {email},
         Style::solid,
         AutoRedact{{email}, Style::solid, scanned.found, 1}},
        {"new kinds keep the scan and the style",
         scanned,
         {card, phone},
         std::nullopt,
         AutoRedact{{card, phone}, Style::pixelate, scanned.found, 1}},
        {"no kinds switches hiding off", scanned, {}, Style::solid, std::nullopt},
    };
    for (const Case& c : cases) {
        RenderDocument document = RenderDocument::defaultFor("take-1");
        document.redactAuto = c.before;
        applyRedactAuto(c.kinds, c.style, document);
        EXPECT_EQ(document.redactAuto, c.after) << c.name;
    }
}

class RedactScanTest : public ::testing::Test {
  protected:
    // The real scanner over the scripted recogniser: every picture shows one e-mail address.
    RedactScanTest()
        : recognizers_(testing::fakeRecognizers(
              [](const GreyImage&) {
                  return std::vector{testing::fakeLine("ana@example.com", Rect(24, 310, 280, 22))};
              },
              std::make_shared<testing::RecognitionLog>())),
          pool_(2),
          scanner_(recognizers_, pool_) {
        take_.log.takeId = "take-1";
        take_.log.video = "raw.mov";
        take_.log.durationMs = 1000;
        take_.directory = "/takes/take-1";
        // The callable captures the fixture and not copies of its fields, so setting `failing_`
        // later in a test still takes effect. Counting comes before the throw, so a failed attempt
        // would be counted as well.
        scan_ = [this](const std::filesystem::path& recording, const TakeLog& log) {
            ++scans_;
            recordings_.push_back(recording);
            if (failing_)
                throw std::runtime_error("The recording cannot be read.");
            return scanner_.scan([](double) { return std::optional<Bitmap>(Bitmap(393, 852)); }, 1000, log);
        };
    }

    // The order of these three matters: members are built in the order of declaration, and the
    // scanner's constructor is handed the recognisers and the pool. They are destroyed in reverse,
    // so the scanner goes first.
    TextRecognizers recognizers_;
    BlockingPool pool_;
    SensitiveScanner scanner_;
    LoadedTake take_;
    RedactScan scan_;
    int scans_ = 0;
    bool failing_ = false;
    std::vector<std::filesystem::path> recordings_;
};

TEST_F(RedactScanTest, ScansOnceAndNotAgainForNewKindsOrStyle) {
    RenderDocument document = RenderDocument::defaultFor("take-1");
    runRedactAutoScan(take_, document, scan_);
    EXPECT_EQ(scans_, 0) << "hiding is off";

    applyRedactAuto({email}, std::nullopt, document);
    runRedactAutoScan(take_, document, scan_);
    ASSERT_EQ(scans_, 1);
    EXPECT_EQ(recordings_.back(), "/takes/take-1/raw.mov");
    EXPECT_EQ(document.redactAuto->scanVersion, 1);
    ASSERT_TRUE(document.redactAuto->found);
    ASSERT_FALSE(document.redactAuto->found->empty());
    EXPECT_EQ(document.redactAuto->found->front().kind, email);

    // Phone was not among the kinds when the scan ran, yet the count stays at 1: the stored scan
    // also serves kinds that are added later.
    applyRedactAuto({phone, email}, Style::solid, document);
    runRedactAutoScan(take_, document, scan_);
    EXPECT_EQ(scans_, 1);

    // A result of another version, or none, is scanned again; an empty result is current.
    for (std::optional<std::int64_t> version :
         {std::optional<std::int64_t>(), std::optional<std::int64_t>(2)}) {
        // Each pass makes the stored scan out of date and the run brings it back to version 1, at
        // the cost of one scan: 1 before the loop and 2 in it give the 3 expected below.
        document.redactAuto->scanVersion = version;
        runRedactAutoScan(take_, document, scan_);
        EXPECT_EQ(document.redactAuto->scanVersion, 1);
    }
    EXPECT_EQ(scans_, 3);
    // The version is still 1 here, so the empty list means a scan that found nothing. Treating it
    // like a missing list would scan such a take again on each run.
    document.redactAuto->found = std::vector<AutoRedact::Found>{};
    runRedactAutoScan(take_, document, scan_);
    EXPECT_EQ(scans_, 3);
}

TEST_F(RedactScanTest, AFailedScanStoresNothing) {
    RenderDocument document = RenderDocument::defaultFor("take-1");
    applyRedactAuto({email}, Style::blur, document);
    // Copied after the request was applied: comparing whole documents afterwards shows that kinds
    // and style survive the failure and that neither findings nor a version were written.
    const RenderDocument before = document;
    failing_ = true;
    EXPECT_THROW(runRedactAutoScan(take_, document, scan_), std::runtime_error);
    EXPECT_EQ(document, before);
}

TEST(AutoRedactionTest, StoringAScanKeepsTheStoredRequest) {
    const AutoRedact scanned{{email}, std::nullopt, std::vector{found(email, Rect(1, 2, 3, 4), 0, 1)}, 1};
    RenderDocument stored = RenderDocument::defaultFor("take-1");
    // Storing merges into whatever the saved document holds by then. With no record there the
    // findings are dropped, as writing them would bring back a request that has been switched off.
    storeRedactScan(scanned, stored);
    EXPECT_FALSE(stored.redactAuto) << "switched off meanwhile";
    // The saved request now differs from the scanned one in both kinds and style. Findings and
    // version come from the scan, phone and solid stay as saved, so a change made during a scan is
    // not overwritten.
    stored.redactAuto = AutoRedact{{phone}, Style::solid, std::nullopt, std::nullopt};
    storeRedactScan(scanned, stored);
    EXPECT_EQ(stored.redactAuto, (AutoRedact{{phone}, Style::solid, scanned.found, 1}));
}

TEST(AutoRedactionTest, Report) {
    EXPECT_EQ(redactAutoReport(std::nullopt), JSONValue(nullptr));

    // Three findings, but email is the one kind requested. The `found` counts cover both kinds
    // (email 1, phone 2), while the regions list just the email one. The missing style is reported
    // as blur, and the window of 3200 to 9800 ms is shown in seconds as 3.2-9.8.
    const AutoRedact record{
        {email},
        std::nullopt,
        std::vector{found(email, Rect(24, 310, 280, 22), 3200, 9800),
                    found(phone, Rect(10, 20, 30, 40), 0, 500), found(phone, Rect(10, 60, 30, 40), 0, 500)},
        1};
    const JSONValue report = redactAutoReport(record);
    EXPECT_EQ(report,
              JSONValue(JSONValue::Object{
                  {"kinds", JSONValue::Array{"email"}},
                  {"style", "blur"},
                  {"found", JSONValue::Object{{"email", 1}, {"phone", 2}}},
                  {"regions", JSONValue::Array{"email blur @24,310,280,22, 3.2-9.8 s"}},
                  {"note",
                   "Hidden in every output. Look at a storyboard frame inside each window to confirm; "
                   "add redact rects for anything else (names, addresses, a value typed before it "
                   "looks like one)."}}));

    // Only other kinds found, or nothing scanned yet: no regions and the "nothing found" note.
    const char* none =
        "No private text of these kinds was found. Names and addresses are not looked for: hide them with "
        "redact.";
    // There is a finding, yet none of a requested kind, so the note follows the filtered regions
    // and not the counts, which still say phone 1.
    AutoRedact phoneOnly{{email}, Style::solid, std::vector{found(phone, Rect(1, 1, 1, 1), 0, 1)}, 1};
    const JSONValue other = redactAutoReport(phoneOnly);
    EXPECT_EQ(other.asObject()->at("found"), JSONValue(JSONValue::Object{{"phone", 1}}));
    EXPECT_EQ(other.asObject()->at("regions"), JSONValue(JSONValue::Array{}));
    EXPECT_EQ(other.asObject()->at("note"), JSONValue(none));
    EXPECT_EQ(other.asObject()->at("style"), JSONValue("solid"));
    const JSONValue unscanned =
        redactAutoReport(AutoRedact{{email}, std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(unscanned.asObject()->at("found"), JSONValue(JSONValue::Object{}));
}

}  // namespace
}  // namespace clipmoor

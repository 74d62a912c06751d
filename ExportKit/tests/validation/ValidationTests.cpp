/*
 * Checks how a render is judged against a named preset, before it exists and after it has been
 * probed. A candidate, built by hand, predicted from a plan or converted from media facts, goes
 * through the validator, which answers with a report of failures and warnings. Most rule checks
 * start from one known-good candidate and alter a few fields, so an expected finding can be traced
 * to that change. The remaining tests pin the helpers around this path: length target arithmetic,
 * rounding, and the JSON written for reports and media facts. Many expectations are exact message
 * strings, so rewording or reordering findings breaks them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ExportKit/validation/AppPreviewValidator.h"
#include "ExportKit/validation/LengthTarget.h"
#include "ExportKit/validation/MediaInfoJSON.h"
#include "ExportKit/validation/ValidationReport.h"

namespace clipmoor {
namespace {

using Finding = ValidationReport::Finding;

// A missing key becomes the text "<absent>" instead of a null dereference. That keeps a missing
// member distinct from one written as JSON null, which the isNull() check on "audio" further down
// relies on.
JSONValue validationAt(const JSONValue& value, const char* key) {
    const JSONValue* member = value.get(key);
    return member ? *member : JSONValue("<absent>");
}

// The shared baseline must yield no failure and no warning, or the table cases would show findings
// they did not cause. The values sit inside the limits, such as 20 s within 15-30 s and 11 Mbps
// within 10-12 Mbps. Decoration, captions and crop keep their defaults.
PreviewCandidate goodIPhone() {
    PreviewCandidate c;
    c.width = 886;
    c.height = 1920;
    c.fps = 30;
    c.durationSeconds = 20;
    c.videoCodec = "avc1";
    c.profile = 100;
    c.level = 40;
    c.bitrate = 11000000;
    c.audioCodec = "aac";
    c.audioChannels = 2;
    c.audioSampleRate = 48000;
    c.fileBytes = 30000000;
    c.audioLufs = -16;
    c.audioPeakDb = -1.5;
    return c;
}

// Keeps order and duplicates, so comparing the result also pins the order in which findings are
// reported.
std::vector<std::string> codes(const std::vector<Finding>& findings) {
    std::vector<std::string> out;
    for (const auto& f : findings)
        out.push_back(f.code);
    return out;
}

TEST(ValidationReport, JSONCarriesFixHintsByCode) {
    ValidationReport empty{"x_16x9", {}, {}};
    EXPECT_EQ(empty.json(),
              JSONValue::parse(R"({"preset":"x_16x9","passed":true,"failures":[],"warnings":[]})"));

    // "profile" appears twice to show that repeated codes stay separate entries: the array below
    // must hold four failures, not three.
    ValidationReport report{"app_preview_mac",
                            {{"profile", "p"}, {"level", "l"}, {"alpha", "a"}, {"profile", "p"}},
                            {{"size", "s"}}};
    const JSONValue json = report.json();
    EXPECT_EQ(validationAt(json, "passed"), JSONValue(false));
    // Held in a local because the reference taken below points into it; binding that reference
    // through a temporary would leave it dangling.
    const JSONValue failureList = validationAt(json, "failures");
    const auto& failures = *failureList.asArray();
    // ASSERT stops the test here, since the indexing below would run past the end of a shorter
    // array.
    ASSERT_EQ(failures.size(), 4u);
    EXPECT_EQ(validationAt(failures[0], "fix"), validationAt(failures[1], "fix"));
    EXPECT_EQ(validationAt(failures[0], "fix"),
              JSONValue("Export with the default codec settings (omit `codec`)."));
    // "alpha" has no entry in the fix table, so its object must leave out "fix" altogether.
    // Comparing the whole object catches an empty or null member as well.
    EXPECT_EQ(failures[2], JSONValue::parse(R"({"code":"alpha","message":"a"})"));
    EXPECT_EQ(validationAt(failures[3], "code"), JSONValue("profile"));
    EXPECT_EQ(validationAt((*validationAt(json, "warnings").asArray())[0], "fix"),
              JSONValue(ValidationReport::fixes().at("size")));

    // Passing depends on the failures alone; a report that holds just warnings still passes.
    ValidationReport warningsOnly{"x", {}, {{"audio_peak", "m"}}};
    EXPECT_TRUE(warningsOnly.passed());
    // Pins the size of the fix table, so adding or removing a code means updating this number.
    EXPECT_EQ(ValidationReport::fixes().size(), 21u);
    EXPECT_EQ(ValidationReport::fixes().at("audio_codec"), ValidationReport::fixes().at("audio_channels"));
}

TEST(AppPreviewValidator, GoodCandidatePassesClean) {
    const auto report =
        AppPreviewValidator::validate(goodIPhone(), ExportPreset::named("app_preview_iphone"));
    EXPECT_EQ(report, (ValidationReport{"app_preview_iphone", {}, {}}));
}

// Failures are compared with code, message and order, warnings by code and order. Limits are
// probed on both sides: 30.01 fps passes and 30.02 fails; 524288000 bytes (500 × 1048576) pass and
// one more byte fails, although the message still rounds to 500 MB. A NaN duration must fail too,
// so the range check cannot be one that lets NaN through for being neither too short nor too long.
TEST(AppPreviewValidator, AppPreviewRules) {
    struct Case {
        const char* name;
        const char* preset;
        std::function<void(PreviewCandidate&)> change;
        std::vector<Finding> failures;
        std::vector<std::string> warningCodes;
    };
    const std::vector<Case> cases = {
        {"landscape iPhone", "app_preview_iphone", [](auto& c) { std::swap(c.width, c.height); }, {}, {}},
        {"wrong iPhone size",
         "app_preview_iphone",
         [](auto& c) {
             c.width = 1080;
             c.height = 1920;
         },
         {{"size", "1080\u00d71920 is not accepted; use 886\u00d71920 or 1920\u00d7886."}},
         {}},
        {"portrait Mac",
         "app_preview_mac",
         [](auto& c) {
             // This is the accepted Mac size turned on its side. The iPhone preset takes both
             // orientations, the Mac preset just landscape.
             c.width = 1080;
             c.height = 1920;
         },
         {{"size", "1080\u00d71920 is not accepted; use 1920\u00d71080."}},
         {}},
        {"30.01 fps", "app_preview_iphone", [](auto& c) { c.fps = 30.01; }, {}, {}},
        {"30.02 fps",
         "app_preview_iphone",
         [](auto& c) { c.fps = 30.02; },
         {{"frame_rate", "30.02 fps; App Previews allow at most 30 fps."}},
         {}},
        {"15 s", "app_preview_iphone", [](auto& c) { c.durationSeconds = 15; }, {}, {}},
        {"30 s", "app_preview_iphone", [](auto& c) { c.durationSeconds = 30; }, {}, {}},
        {"30.4 s",
         "app_preview_iphone",
         [](auto& c) { c.durationSeconds = 30.4; },
         {{"duration", "30.40 s; App Previews must be 15-30 s. Trim, or add or remove steps."}},
         {}},
        {"NaN s",
         "app_preview_iphone",
         [](auto& c) { c.durationSeconds = std::numeric_limits<double>::quiet_NaN(); },
         {{"duration", "nan s; App Previews must be 15-30 s. Trim, or add or remove steps."}},
         {}},
        {"500 MB", "app_preview_iphone", [](auto& c) { c.fileBytes = 524288000; }, {}, {}},
        {"500 MB + 1",
         "app_preview_iphone",
         [](auto& c) { c.fileBytes = 524288001; },
         {{"file_size", "500 MB; App Previews are at most 500 MB."}},
         {}},
        {"level 41 profile 88",
         "app_preview_iphone",
         [](auto& c) {
             // H.264 levels are stored as ten times the level, so 41 reads as 4.1 and exceeds 4.0.
             // Both problems are reported, profile first.
             c.level = 41;
             c.profile = 88;
         },
         {{"profile", "H.264 profile 88 is above High."},
          {"level", "H.264 level 4.1; App Previews allow up to 4.0."}},
         {}},
        {"no profile or level",
         "app_preview_iphone",
         [](auto& c) {
             // Unknown profile and level are not held against the file; these checks apply when a
             // value is present.
             c.level.reset();
             c.profile.reset();
         },
         {},
         {}},
        {"HEVC Main 10",
         "app_preview_iphone",
         [](auto& c) {
             // HEVC is merely warned about. Level 123 must not be measured against the H.264 limit
             // of 40: HEVC stores thirty times the level, so 123 means 4.1.
             c.videoCodec = "hev1";
             c.profile = 2;
             c.level = 123;
         },
         {},
         {"codec_unlisted"}},
        {"HEVC profile 4",
         "app_preview_iphone",
         [](auto& c) {
             c.videoCodec = "hvc1";
             c.profile = 4;
         },
         {{"profile", "HEVC profile 4; use Main or Main 10."}},
         {"codec_unlisted"}},
        {"ProRes 4444",
         "app_preview_iphone",
         [](auto& c) { c.videoCodec = "ap4h"; },
         {{"codec", "ProRes ap4h; App Previews take ProRes 422 HQ only."}},
         {}},
        {"GIF",
         "app_preview_iphone",
         [](auto& c) { c.videoCodec = "gif"; },
         {{"codec", "Video codec gif; App Previews are H.264 or ProRes 422 HQ."}},
         {}},
        {"no audio",
         "app_preview_iphone",
         [](auto& c) {
             // With no codec there is no track to judge, so 6 channels and 8000 Hz must add
             // nothing to the single audio_missing failure.
             c.audioCodec.reset();
             c.audioChannels = 6;
             c.audioSampleRate = 8000;
         },
         {{"audio_missing", "No audio track; App Previews need a stereo AAC track (silent is fine)."}},
         {}},
        {"lpcm with ProRes",
         "app_preview_iphone",
         [](auto& c) {
             // PCM is accepted here because the video is ProRes; the next case pairs it with H.264
             // and fails. The baseline's H.264 profile and level stay set and must be ignored for
             // ProRes.
             c.videoCodec = "apch";
             c.audioCodec = "lpcm";
         },
         {},
         {}},
        {"lpcm with H.264, mono, 22 kHz",
         "app_preview_iphone",
         [](auto& c) {
             // A missing channel count is reported as 0, and the rate is cut to whole hertz, so
             // 22050.7 prints as 22050.
             c.audioCodec = "lpcm";
             c.audioChannels.reset();
             c.audioSampleRate = 22050.7;
         },
         {{"audio_codec", "Audio codec lpcm; use 256 kbps AAC."},
          {"audio_channels", "0 audio channels; App Previews need stereo."},
          {"audio_rate", "Audio at 22050 Hz; use 44.1 or 48 kHz."}},
         {}},
        {"decorated with claims",
         "app_preview_iphone",
         [](auto& c) {
             // Each offending caption gets one finding: the second holds both "50% OFF" and "free"
             // but is reported once, for "free". The first caption is harmless and must not
             // appear.
             c.decorated = true;
             c.captions = {"Tap to start", "50% OFF today, free!", "The cheapest plan"};
         },
         {{"frame_or_background",
           "App Previews must be frameless, full-bleed screen captures (Guideline 2.3.4): "
           "no device frame, no background."},
          {"caption_text",
           "Caption \"50% OFF today, free!\" mentions \"free\", a price; App Review rejects prices "
           "and \"free\" claims in previews. Edit or hide it."},
          {"caption_text",
           "Caption \"The cheapest plan\" mentions \"cheapest\"; App Review rejects prices and "
           "\"free\" claims in previews. Edit or hide it."}},
         {}},
        {"warnings",
         "app_preview_iphone",
         [](auto& c) {
             // Each value lies just past or well past its own limit: 13 Mbps over 12, -35 LUFS
             // under -30, and a -0.4 dB peak over -0.5.
             c.cropFraction = 0.2;
             c.bitrate = 13000000;
             c.audioLufs = -35;
             c.audioPeakDb = -0.4;
         },
         {},
         {"crop", "bitrate", "audio_quiet", "audio_peak"}},
        {"loudness at the edges",
         "app_preview_iphone",
         [](auto& c) {
             // Both limits are inclusive: exactly -11 LUFS and -0.5 dB stay silent, while -10.95
             // LUFS in a later case counts as loud.
             c.audioLufs = -11;
             c.audioPeakDb = -0.5;
         },
         {},
         {}},
        {"quiet edge", "app_preview_iphone", [](auto& c) { c.audioLufs = -30; }, {}, {}},
        {"loud", "app_preview_iphone", [](auto& c) { c.audioLufs = -10.95; }, {}, {"audio_loud"}},
        {"social never fails",
         "x_16x9",
         [](auto& c) {
             // A social preset turns none of these into failures, yet loudness still warns.
             // 10485761 bytes is one over 10 × 1048576, enough for gif_large; the next case shows
             // that a far bigger H.264 movie gets no such warning.
             c.videoCodec = "gif";
             c.fileBytes = 10485761;
             c.audioCodec.reset();
             c.audioLufs = -5;
         },
         {},
         {"audio_loud", "gif_large"}},
        {"movie of any size", "x_16x9", [](auto& c) { c.fileBytes = 900000000; }, {}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh baseline for each case keeps one case's changes from leaking into the next.
        PreviewCandidate c = goodIPhone();
        // The baseline is portrait, which the Mac preset refuses, so Mac cases start from an
        // accepted size before their own change is applied.
        if (std::string(test.preset) == "app_preview_mac") {
            c.width = 1920;
            c.height = 1080;
        }
        test.change(c);
        const auto report = AppPreviewValidator::validate(c, ExportPreset::named(test.preset));
        EXPECT_EQ(report.failures, test.failures);
        EXPECT_EQ(codes(report.warnings), test.warningCodes);
    }
}

TEST(AppPreviewValidator, WarningMessages) {
    PreviewCandidate c = goodIPhone();
    // 12.5 % is expected to print as 12, so this figure is not rounded half up.
    c.cropFraction = 0.125;
    c.bitrate = 13050000;
    // Still above the -11 edge and therefore loud, even though the message rounds it to -11.0.
    c.audioLufs = -10.96;
    c.audioPeakDb = 0.04;
    const auto report = AppPreviewValidator::validate(c, ExportPreset::named("app_preview_iphone"));
    EXPECT_THAT(
        report.warnings,
        ::testing::ElementsAre(Finding{"crop",
                                       "Full-bleed fill crops 12 % of the recording; record at the "
                                       "preset's aspect ratio (Mac: a 16:9 window, e.g. 1280\u00d7720)."},
                               Finding{"bitrate", "13.1 Mbps is above Apple's 10-12 Mbps guidance."},
                               Finding{"audio_loud",
                                       "The soundtrack is -11.0 LUFS, louder than social "
                                       "platforms play it back (-14 to -16)."},
                               Finding{"audio_peak", "Audio peaks at 0.0 dBFS and may clip on playback."}));
    PreviewCandidate gif = goodIPhone();
    gif.videoCodec = "gif";
    // Sizes count 1048576 bytes to the MB, so this prints as 12.0 MB and passes the 10 MB
    // threshold.
    gif.fileBytes = 12 * 1048576;
    EXPECT_EQ(
        AppPreviewValidator::validate(gif, ExportPreset::named("readme_gif")).warnings.at(0).message,
        "The GIF is 12.0 MB; GitHub takes images up to 10 MB in issues and pull requests, and big GIFs load "
        "slowly in a README.");
}

TEST(AppPreviewValidator, PredictionFromAPlan) {
    // 600 frames at 30 fps give the 20 s expected below. The 886×2400 content fills an 886×1920
    // output, so 480 of 2400 rows are lost: a crop of 0.2.
    PlannedRender plan{886, 1920, 30, false, 600, {"Sign in"}, 886, 2400};
    const auto preset = ExportPreset::named("app_preview_iphone");
    const PreviewCandidate c = AppPreviewValidator::predict(plan, preset);
    EXPECT_EQ(c.durationSeconds, 20);
    // The plan carries no codec facts; these follow from the preset, as the HEVC and ProRes
    // variants below show.
    EXPECT_EQ(c.videoCodec, "avc1");
    EXPECT_EQ(c.profile, 100);
    EXPECT_EQ(c.level, 40);
    EXPECT_EQ(c.audioCodec, "aac");
    // The size is unknown before rendering and stays empty, so a prediction cannot raise a file
    // size finding.
    EXPECT_FALSE(c.fileBytes);
    EXPECT_DOUBLE_EQ(c.cropFraction, 0.2);
    EXPECT_EQ(c.captions, std::vector<std::string>{"Sign in"});
    EXPECT_EQ(codes(AppPreviewValidator::validate(plan, preset, std::nullopt).warnings),
              std::vector<std::string>{"crop"});
    // Within 1.05 s the length target adds nothing; a miss is the last warning.
    EXPECT_EQ(AppPreviewValidator::validate(plan, preset, 21.0), AppPreviewValidator::validate(c, preset));
    // The plan is 20 s long, 5 s short of this target; the 21 s target above is 1 s off and within
    // tolerance.
    EXPECT_EQ(codes(AppPreviewValidator::validate(plan, preset, 25.0).warnings),
              (std::vector<std::string>{"crop", "length_target"}));

    const auto hevc = AppPreviewValidator::predict(plan, preset.resolved(VideoCodec::hevc, {}));
    EXPECT_EQ(hevc.profile, 1);
    EXPECT_FALSE(hevc.level);
    const auto prores = AppPreviewValidator::predict(plan, preset.resolved(VideoCodec::prores422HQ, {}));
    EXPECT_EQ(prores.videoCodec, "apch");
    EXPECT_FALSE(prores.profile);

    plan.decorated = true;
    const auto decorated = AppPreviewValidator::validate(plan, preset, std::nullopt);
    EXPECT_EQ(codes(decorated.failures), std::vector<std::string>{"frame_or_background"});
    // The content rectangle is unchanged, but a decorated plan predicts no crop, which is why the
    // crop warning goes away.
    EXPECT_EQ(AppPreviewValidator::predict(plan, preset).cropFraction, 0);

    // A content rectangle smaller than the output crops nothing.
    PlannedRender small{1920, 1080, 30, false, 600, {}, 100, 100};
    EXPECT_EQ(AppPreviewValidator::predict(small, ExportPreset::named("app_preview_mac")).cropFraction, 0);
}

TEST(LengthTarget, FormatWindowAndMeeting) {
    // Lengths are rounded to one decimal and a trailing ".0" is dropped: 29.96 becomes 30.0, then
    // "30". The half in 31.25 rounds up to 31.3.
    EXPECT_EQ(LengthTarget::format(30.04), "30");
    EXPECT_EQ(LengthTarget::format(31.25), "31.3");
    EXPECT_EQ(LengthTarget::format(29.96), "30");
    EXPECT_EQ(LengthTarget::format(18), "18");
    // The window is the target plus and minus 1 s, with its lower end raised to at least 1 s: 1.5
    // would start at 0.5 and 0.5 at -0.5, so both start at 1.
    EXPECT_EQ(LengthTarget::window(1.5), (SecondsRange{1, 2.5}));
    EXPECT_EQ(LengthTarget::window(0.5), (SecondsRange{1, 1.5}));
    EXPECT_EQ(LengthTarget::window(20), (SecondsRange{19, 21}));
    EXPECT_FALSE(LengthTarget::window(std::nullopt));
    EXPECT_TRUE(LengthTarget::met(21, 20));
    EXPECT_FALSE(LengthTarget::met(21.1, 20));
}

TEST(LengthTarget, FindingsAndSummary) {
    const auto iphone = ExportPreset::named("app_preview_iphone");
    EXPECT_FALSE(LengthTarget::finding(std::nullopt, 18, iphone));
    EXPECT_FALSE(LengthTarget::finding(20, 21, iphone));
    // 12 s lies outside the preset's own 15-30 s, so the message names that range. The targets 25
    // and 16 lie inside it, so there the direction of the miss picks the text: 18 s is too short,
    // 22.25 s too long.
    EXPECT_EQ(LengthTarget::finding(12, 18, iphone)->message,
              "app_preview_iphone must be 15-30 s, so this cut is 18 s, not the 12 s length_s asks for.");
    EXPECT_EQ(
        LengthTarget::finding(25, 18, iphone)->message,
        "This cut is 18 s; length_s asks for 25 s. Pacing cannot stretch the take that far without slowing "
        "actions down.");
    EXPECT_EQ(*LengthTarget::finding(16, 22.25, iphone),
              (Finding{"length_target",
                       "This cut is 22.3 s; length_s asks for 16 s. Pacing cannot shorten it more: "
                       "every action and its result already play at 1× with the shortest holds. "
                       "Cut steps out with remove."}));

    // Without a target the result is null, whatever lengths are given.
    EXPECT_TRUE(LengthTarget::json(std::nullopt, {{"x_16x9", 3}}).isNull());
    EXPECT_EQ(LengthTarget::json(20, {{"x_16x9", 20.5}}), JSONValue::parse(R"({"target_s":20,"met":true})"));
    // "missed" lists the presets outside 19-21 s in the order given, with lengths formatted as in
    // messages; when all are met, the member is left out.
    EXPECT_EQ(
        LengthTarget::json(20, {{"x_16x9", 20.5}, {"app_preview_mac", 15}, {"x_1x1", 31.25}}),
        JSONValue::parse(R"({"target_s":20,"met":false,"missed":["app_preview_mac 15 s","x_1x1 31.3 s"]})"));
}

TEST(MediaInfoJSON, WritesTheRoundedFacts) {
    // Inputs are chosen to expose rounding: 30.005 s becomes 30.01, 10250000 becomes 10.3 and
    // -16.25 becomes -16.3, away from zero, while the sample rate is cut from 48000.7 to 48000.
    // The peak is left unset and must be written as null.
    MediaInfo info;
    info.width = 1920;
    info.height = 1080;
    info.fps = 29.995;
    info.frames = 900;
    info.durationSeconds = 30.005;
    info.videoCodec = "avc1";
    info.profile = 100;
    info.level = 40;
    info.videoBitrate = 10250000;
    info.audioCodec = "aac";
    info.audioChannels = 2;
    info.audioSampleRate = 48000.7;
    info.fileBytes = 38000000;
    info.audioLufs = -16.25;
    EXPECT_EQ(mediaInfoJSON(info), JSONValue::parse(R"({"size":"1920x1080","fps":30,"frames":900,
        "duration_s":30.01,"video":"avc1 profile 100 level 4.0","video_mb_s":10.3,"audio":"aac 2ch 48000 Hz",
        "bytes":38000000,"audio_lufs":-16.3,"audio_peak_db":null})"));

    MediaInfo hevc;
    hevc.videoCodec = "hvc1";
    hevc.profile = 1;
    // The same level field is read by codec: 123 / 30 is 4.1 for HEVC, whereas 40 / 10 is 4.0 for
    // H.264.
    hevc.level = 123;
    EXPECT_EQ(validationAt(mediaInfoJSON(hevc), "video"), JSONValue("hvc1 profile 1 level 4.1"));
    EXPECT_TRUE(validationAt(mediaInfoJSON(hevc), "audio").isNull());
    MediaInfo prores;
    // With neither profile nor level, the text is the bare codec name.
    prores.videoCodec = "apch";
    EXPECT_EQ(validationAt(mediaInfoJSON(prores), "video"), JSONValue("apch"));
}

TEST(PreviewCandidate, FromProbedFacts) {
    MediaInfo info;
    info.width = 886;
    info.height = 1920;
    info.fps = 30;
    info.videoCodec = "avc1";
    info.videoBitrate = 9000000;
    info.fileBytes = 123;
    info.audioLufs = -16;
    // Probing supplies the media facts; decoration, captions and crop fraction come from the
    // caller.
    const auto c = PreviewCandidate::from(info, true, {"a"}, 0.1);
    EXPECT_EQ(c.bitrate, 9000000);
    EXPECT_EQ(c.fileBytes, 123);
    EXPECT_TRUE(c.decorated);
    EXPECT_EQ(c.cropFraction, 0.1);
    EXPECT_EQ(c.audioLufs, -16);
    // The probed facts name no audio codec, so it must stay empty: the validator reports
    // audio_missing on that basis.
    EXPECT_FALSE(c.audioCodec);
}

}  // namespace
}  // namespace clipmoor

#include <gtest/gtest.h>

#include <cmath>

#include "DemoCore/documents/Redaction.h"
#include "DemoCore/text/SoundText.h"

namespace clipmoor {
namespace {

TEST(MusicSettings, EmptyRecordIsAnEmptyObject) {
    EXPECT_EQ(json::encodeText(MusicSettings{}), "{}");
    EXPECT_EQ(json::decodeText<MusicSettings>(R"({"unknown":1,"track":null})"), MusicSettings{});
}

// Catches a source switch that keeps the other source, or patch fields that do not win.
TEST(MusicSettings, MergingFollowsPatchRules) {
    MusicSettings saved;
    saved.track = "a";
    saved.volume = 0.5;
    saved.loop = true;
    saved.volumeRanges = std::vector<VolumeRange>{{0, 100, 0.3}};

    MusicSettings file;
    file.file = "/music.m4a";
    MusicSettings merged = saved.merging(file);
    EXPECT_EQ(merged.file, "/music.m4a");
    EXPECT_FALSE(merged.track);
    EXPECT_EQ(merged.volume, 0.5);

    MusicSettings volume;
    volume.volume = 0.3;
    volume.loop = false;
    merged = saved.merging(volume);
    EXPECT_EQ(merged.track, "a");
    EXPECT_EQ(merged.volume, 0.3);
    EXPECT_EQ(merged.loop, false);
    EXPECT_EQ(merged.volumeRanges, saved.volumeRanges);

    MusicSettings clear;
    clear.volumeRanges = std::vector<VolumeRange>{};
    merged = saved.merging(clear);
    EXPECT_FALSE(merged.volumeRanges);
    EXPECT_FALSE(json::encode(merged).get("volume_ranges"));
    EXPECT_EQ(json::decodeText<MusicSettings>(R"({"volume_ranges":[]})").volumeRanges,
              std::vector<VolumeRange>{});
}

TEST(CaptionStyle, MergingLetsPresentFieldsWin) {
    CaptionStyle base{"pill", "top", "m", "bold", "#FFFFFF", "none"};
    EXPECT_EQ(base.merging(std::nullopt), base);
    CaptionStyle size;
    size.size = "l";
    CaptionStyle expected = base;
    expected.size = "l";
    EXPECT_EQ(base.merging(size), expected);
    CaptionStyle empty;
    empty.preset = "";
    EXPECT_EQ(base.merging(empty).preset, "");
}

TEST(SoundText, ClipsCardsAndRequiredKeys) {
    EXPECT_TRUE(json::decodeText<AudioClip>(R"({"file":"/a.wav"})").ducksMusic());
    EXPECT_FALSE(json::decodeText<AudioClip>(R"({"file":"/a.wav","duck":false})").ducksMusic());
    EXPECT_EQ(TextCard::clampDurationMs(500), 1000);
    EXPECT_EQ(TextCard::clampDurationMs(9000), 6000);
    EXPECT_EQ(TextCard::clampDurationMs(3000), 3000);
    for (const char* bad : {R"({"text":"x","start_ms":1})", R"({"text":"x","start_ms":1,"end_ms":null})"}) {
        EXPECT_THROW(json::decodeText<TextCaption>(bad), JSONDecodingError);
    }
    EXPECT_THROW(json::decodeText<VolumeRange>(R"({"from_ms":1,"to_ms":2})"), JSONDecodingError);
    EXPECT_THROW(json::decodeText<AudioClip>(R"({"step":1})"), JSONDecodingError);
    EXPECT_THROW(json::decodeText<AudioClip>(R"({"file":"/a","step":1.5})"), JSONDecodingError);
    EXPECT_THROW(json::decodeText<TextCard>(R"({"subtitle":"s"})"), JSONDecodingError);
}

TEST(Redaction, KindsAndStylesAreTheirExactRawValues) {
    EXPECT_EQ(json::encodeText(AutoRedact{{SensitiveKind::card}, {}, {}, {}}), R"({"kinds":["card"]})");
    EXPECT_EQ(
        json::decodeText<AutoRedact>(R"({"kinds":["api_key","email","email"]})").kinds,
        (std::vector<SensitiveKind>{SensitiveKind::apiKey, SensitiveKind::email, SensitiveKind::email}));
    for (const char* bad : {R"({"kinds":["name"]})", R"({"kinds":[],"style":"Blur"})", R"({"style":"blur"})",
                            R"({"kinds":"email"})", R"({"kinds":[],"scan_version":1.5})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(json::decodeText<AutoRedact>(bad), JSONDecodingError);
    }
    EXPECT_THROW(json::decodeText<AutoRedact::Found>(R"({"kind":"email","rect":[0,0,1,1],"from_ms":0})"),
                 JSONDecodingError);
    EXPECT_THROW(json::decodeText<RedactRegion>(R"({"from_ms":0})"), JSONDecodingError);
}

TEST(Redaction, ScanNeedAndActiveTimes) {
    AutoRedact redact{{SensitiveKind::email}, {}, {}, {}};
    EXPECT_TRUE(redact.needsScan());
    redact.found = std::vector<AutoRedact::Found>{};
    redact.scanVersion = 1;
    EXPECT_FALSE(redact.needsScan());
    redact.scanVersion = 2;
    EXPECT_TRUE(redact.needsScan());
    redact.scanVersion.reset();
    EXPECT_TRUE(redact.needsScan());

    RedactRegion always{Rect{}, {}, {}, {}};
    EXPECT_TRUE(always.isActive(-1e9));
    RedactRegion window{Rect{}, 1000.0, 2000.0, {}};
    EXPECT_TRUE(window.isActive(1000));
    EXPECT_TRUE(window.isActive(2000));
    EXPECT_FALSE(window.isActive(2000.5));
    EXPECT_FALSE(always.isActive(std::nan("")));
    RedactRegion until{Rect{}, {}, 500.0, {}};
    EXPECT_TRUE(until.isActive(-10));
    EXPECT_FALSE(until.isActive(501));
}

}  // namespace
}  // namespace clipmoor

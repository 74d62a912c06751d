#pragma once
// The form in which tool results show what a written movie or GIF holds.

#include "DemoCore/json/JSONValue.h"
#include "MediaIO/MediaInfo.h"

namespace clipmoor {

// "size" ("<w>x<h>"), "fps", "frames", "duration_s", "video" ("avc1 profile 100 level 4.0"),
// "video_mb_s", "audio" ("aac 2ch 48000 Hz" or null), "bytes", "audio_lufs", "audio_peak_db" (null when
// absent). Rounding halves away from zero.
JSONValue mediaInfoJSON(const MediaInfo& info);

}  // namespace clipmoor

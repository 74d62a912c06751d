/*
 * Builds the README.md of an export folder: one table per section saying where each exported file
 * goes, followed by upload advice. text groups videos and stills by the section of their preset,
 * and write puts the result on disk after requireReplaceable has agreed. A README counts as
 * replaceable when isOurs recognises its first and third lines, so the opening that text writes
 * and the test in isOurs have to change together.
 */
#include "ExportKit/studio/BundleReadme.h"

#include <fmt/format.h>

#include <map>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/errors/ToolError.h"
#include "ExportKit/presets/ExportPreset.h"
#include "ExportKit/stills/ScreenshotPreset.h"

namespace clipmoor::BundleReadme {

namespace fs = std::filesystem;

namespace {

// isOurs looks for this ending on the first line. With another wording, READMEs already written
// would no longer be recognised and exporting again into their folders would be refused.
constexpr std::string_view titleSuffix = ": launch and App Store files";
// isOurs matches the opening sentence, "Made with Clipmoor.", and nothing after it, so the rest
// can be reworded freely.
constexpr std::string_view madeWith =
    "Made with Clipmoor. Every file below was checked against the platform's published limits (pixels, "
    "format, no transparency, sRGB, file size, length).";
// A README larger than this was not written here; it is not read whole to find out.
constexpr std::size_t readLimit = 1024 * 1024;

// The result is the index that text loops over and that picks the title and the notes, so the
// three numberings must agree. The return after the switch covers a value that is none of the
// enumerators.
int sectionOf(ScreenshotPreset::Group group) {
    switch (group) {
        case ScreenshotPreset::Group::appStore:
            return 0;
        case ScreenshotPreset::Group::launch:
            return 1;
        case ScreenshotPreset::Group::social:
            return 2;
    }
    return 2;
}

std::string row(const std::string& path, const std::string& size, std::string_view where) {
    return fmt::format("| `{}` | {} | {} |", path, size, where);
}

// Without measured info the preset's nominal size is shown. With it the cell reads like
// "1920x1080, 12.5 s, H.264"; a codec other than avc1 appears under its own code.
std::string videoSize(const ExportedFile& video, const ExportPreset& preset) {
    if (!video.info)
        return fmt::format("{}x{}", preset.width, preset.height);
    const MediaInfo& info = *video.info;
    const std::string codec = info.videoCodec == "avc1" ? std::string("H.264") : info.videoCodec;
    return fmt::format("{}x{}, {:.1f} s, {}", info.width, info.height, info.durationSeconds, codec);
}

// Without info the preset's name fills the size column, so the cell is not left blank.
std::string stillSize(const StillPipeline::File& still, const ScreenshotPreset& preset) {
    if (!still.info)
        return preset.name;
    return fmt::format("{}x{} {}", still.info->width, still.info->height,
                       still.info->type == "public.png" ? "PNG" : "JPEG");
}

// The first `count` lines of a text, without their line ends ("\r\n" too: an editor may have saved it so).
std::vector<std::string_view> firstLines(std::string_view content, std::size_t count) {
    // The views point into `content`, which has to outlive them. A final line end adds no empty
    // line: "a\r\nb\n" gives "a" and "b", so a text can yield fewer than `count` lines.
    std::vector<std::string_view> lines;
    while (lines.size() < count && !content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        content.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::optional<std::string_view> videoDestination(std::string_view presetId) {
    // std::less<> allows the lookup with a string_view without building a string. The map is
    // static, so the returned view stays valid after the call.
    static const std::map<std::string, std::string, std::less<>> destinations{
        {"app_preview_iphone", "App Store Connect → iPhone → App Previews (15-30 s, up to 3 per size)."},
        {"app_preview_iphone_55", "App Store Connect → iPhone 5.5\" → App Previews."},
        {"app_preview_ipad", "App Store Connect → iPad → App Previews."},
        {"app_preview_mac", "App Store Connect → macOS → App Previews."},
        {"appstore_header", "App Store Connect → creative assets → header video (21:9)."},
        {"appstore_search_3x2", "App Store Connect → creative assets → search results video (3:2)."},
        {"youtube_16x9",
         "Upload to YouTube, then paste the link in Product Hunt's launch form (it adds video by link, not "
         "by file). BetaList, DevHunt and Peerlist also take the YouTube link."},
        {"x_16x9", "X post video (attach the file)."},
        {"x_1x1", "X / LinkedIn square video."},
        {"x_9x16", "X vertical video."},
        {"tiktok_9x16",
         "TikTok, Instagram Reels and YouTube Shorts (vertical, captions inside the safe area)."},
        {"linkedin_16x9", "LinkedIn post video."},
        {"linkedin_1x1", "LinkedIn square post video."},
    };
    if (auto found = destinations.find(presetId); found != destinations.end())
        return found->second;
    // Not an error: text falls back to the preset's name.
    return std::nullopt;
}

const std::vector<std::string>& sectionNotes(int section) {
    static const std::vector<std::string> notes[] = {
        {
            "Drag the screenshots into App Store Connect → your app version → Previews and Screenshots, in "
            "order (the first ones show in search). Up to 10 per size and language.",
            "iPhone: Apple requires the 6.3\" class (Dynamic Island, medium display: 1206x2622 or "
            "1179x2556); the 6.9\" set (1320x2868) is native art for the large phones. Smaller iPhones are "
            "scaled from these. iPad: 13\" is required when the app runs on iPad. Mac: one 16:10 size "
            "(2880x1800 here).",
            "iPhone Duo (outer 1398x2034, inner 2007x2853) becomes required in April 2027 for apps built "
            "with the iOS 27.1 SDK: export the appstore_screenshot_iphone_duo_* presets (display type "
            "APP_IPHONE_DUO).",
            "App Previews must stay frameless real captures (Clipmoor already checks this).",
        },
        {
            "Product Hunt: thumbnail = your app icon; gallery = the producthunt_gallery images in order (the "
            "first is the social preview); video = a link (upload youtube_16x9 to YouTube first). No "
            "thumbnail here? Pass `icon` (a PNG of your app icon) and export again.",
            "Hacker News (Show HN) takes no media: post a link to your site, which shows og_image when "
            "shared.",
            "BetaList: icon (512 px or larger), up to 5 screenshots of about 4:3 under 3 MB "
            "(betalist_screenshot), a YouTube link for video.",
            "Peerlist (up to 4 cover images), Uneed, DevHunt, Fazier, Microlaunch and most directories "
            "publish no exact sizes: reuse the gallery images, the icon and the YouTube link.",
            "Set og_image as your site's og:image (and twitter:image) so every shared link shows it.",
        },
        {
            "X: up to 4 images per post, or one video. LinkedIn: one image or video per post (or a "
            "multi-image post).",
            "Vertical video (tiktok_9x16) keeps captions out of the platform buttons on TikTok, Reels and "
            "Shorts.",
        },
    };
    // An index outside 0 to 2 gets the last list, so both -1 and 7 return the social notes instead
    // of reading past the array.
    return notes[section < 0 || section > 2 ? 2 : section];
}

// Works on the spelling of the paths alone, without reading the disk or resolving links. For the
// folder /out/kit, /out/kit/images/a.png becomes images/a.png; a file outside the folder keeps its
// full path.
std::string relativePath(const fs::path& file, const fs::path& folder) {
    const std::string filePath = file.lexically_normal().string();
    std::string folderPath = folder.lexically_normal().string();
    // Normalising keeps a trailing slash, which would double up once the separator is added below.
    // The size test leaves the root "/" intact.
    while (folderPath.size() > 1 && folderPath.ends_with('/'))
        folderPath.pop_back();
    // The separator at the end stops a sibling from matching: /out/kit2/a.mp4 does not start with
    // /out/kit/.
    const std::string prefix = folderPath == "/" ? folderPath : folderPath + "/";
    if (filePath.size() > prefix.size() && filePath.starts_with(prefix))
        return filePath.substr(prefix.size());
    return filePath;
}

std::string text(const std::string& title, const std::vector<ExportedFile>& videos,
                 const std::vector<StillPipeline::File>& stills, const fs::path& folder) {
    // The blank second entry puts the "Made with" sentence on the third line, where isOurs expects
    // it.
    std::vector<std::string> lines{"# " + title + std::string(titleSuffix), "", std::string(madeWith), ""};
    for (int section = 0; section < 3; ++section) {
        std::vector<std::string> rows;
        for (const ExportedFile& video : videos) {
            const ExportPreset* preset = ExportPreset::find(video.preset);
            // A video that has no file, or whose preset is not known, gets no row in any section.
            if (!video.url || !preset || preset->bundleSection() != section)
                continue;
            rows.push_back(row(relativePath(*video.url, folder), videoSize(video, *preset),
                               videoDestination(preset->id).value_or(preset->name)));
        }
        for (const StillPipeline::File& still : stills) {
            const ScreenshotPreset* preset = ScreenshotPreset::find(still.preset);
            if (!still.file || !preset || sectionOf(preset->group) != section)
                continue;
            rows.push_back(row(relativePath(*still.file, folder), stillSize(still, *preset), preset->usage));
        }
        // A section without files is left out whole, heading and notes included, so a folder of
        // videos for one platform carries no advice about the others.
        if (rows.empty())
            continue;
        lines.push_back("## " + std::string(sectionTitles[section]));
        lines.emplace_back();
        lines.emplace_back("| File | Size | Where it goes |");
        lines.emplace_back("| --- | --- | --- |");
        lines.insert(lines.end(), rows.begin(), rows.end());
        lines.emplace_back();
        for (const std::string& note : sectionNotes(section))
            lines.push_back("- " + note);
        lines.emplace_back();
    }
    std::string out;
    // Line ends go between entries only. Each section closes with an empty entry, so the file
    // still ends in a newline.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += lines[i];
    }
    return out;
}

bool isOurs(std::string_view content) {
    // Three lines are enough to decide. A shorter text fails the size test, which also guards the
    // accesses to lines[0] and lines[2].
    const std::vector<std::string_view> lines = firstLines(content, 3);
    return lines.size() == 3 && lines[0].ends_with(titleSuffix) &&
           lines[2].starts_with("Made with Clipmoor.");
}

void requireReplaceable(const fs::path& folder) {
    const fs::path readme = folder / "README.md";
    std::error_code error;
    // symlink_status does not follow a link, so a README.md that is a link is judged as a link
    // even if it points at one of our files. A missing file may set `error` too, hence the
    // not_found test comes before `error` is looked at.
    const fs::file_status status = fs::symlink_status(readme, error);
    if (status.type() == fs::file_type::not_found)
        return;
    // Anything else under that name (a folder, a link, a file we cannot read) is kept as it is.
    const std::optional<std::string> content = readRegularFile(readme, readLimit);
    if (!error && status.type() == fs::file_type::regular && content && isOurs(*content))
        return;
    // Reached in every doubtful case: a failed status, something other than a regular file,
    // content that could not be read, or a text isOurs does not recognise.
    throw ToolError(
        std::string(codes::badRequest),
        fmt::format("{} already holds a README.md that Clipmoor did not write; export into another "
                    "folder (out_dir) or move that README.md away.",
                    folder.string()));
}

fs::path write(const std::string& title, const std::vector<ExportedFile>& videos,
               const std::vector<StillPipeline::File>& stills, const fs::path& folder, unsigned mode) {
    // The folder has to exist before the file can be written into it; one that is already there is
    // fine.
    fs::create_directories(folder);
    // Checked here even though ExportBundle::run has asked before, since encoding lies between the
    // two calls and a README.md may have appeared meanwhile. One from an earlier export passes and
    // is replaced.
    requireReplaceable(folder);
    const fs::path readme = folder / "README.md";
    writeFileAtomically(readme, text(title, videos, stills, folder), mode);
    return readme;
}

}  // namespace clipmoor::BundleReadme

/*
 * Makes media files with ffmpeg from a table of named recipes, keeps them in the build tree, and
 * asks ffprobe what files hold. fixture() looks a name up, has the fixture it is copied from made
 * first, and hands the arguments to madeOnce(), which runs ffmpeg only when the result is not
 * there yet. Within a process the paths are remembered in a map under a mutex; between processes
 * the finished file on disk is what they share. Video fixtures carry their frame number as light
 * and dark blocks, drawn by indexSource() and read back by readIndex().
 */
#include "MediaIOTesting/MediaFixtures.h"

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>

#include "DemoCore/process/Shell.h"
#include "MediaIOTesting/MediaTools.h"
#include "TestSupport/ProgramPaths.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor::testing {

namespace {

// With copyOf set, the arguments name that fixture as "@" and its name, which fixture() replaces
// by the real path.
struct Recipe {
    std::vector<std::string> arguments;  // the output file follows them
    std::string copyOf;                  // made from another fixture first
};

std::vector<std::string> lavfi(const std::string& graph) {
    return {"-f", "lavfi", "-i", graph};
}

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The 1000 Hz default is the pitch that the audio decoder tests expect back.
std::string sine(int rate, double seconds, int frequency = 1000) {
    return "sine=f=" + std::to_string(frequency) + ":r=" + std::to_string(rate) +
           ":d=" + std::to_string(seconds);
}

// Built once, on the first call. Each key is also the output's file name, so its extension picks
// the container that ffmpeg writes.
const std::map<std::string, Recipe>& recipes() {
    static const std::map<std::string, Recipe> table = [] {
        const std::vector<std::string> x264{"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"};
        std::map<std::string, Recipe> t;
        // 30 fps with B-frames (x264's default), 2 s.
        t["idx30.mp4"] = {join(join(lavfi(indexSource(160, 96, 30, 2)), x264), {"-bf", "3"})};
        // Several key-frame groups with B-frames: the track's edit offset is not zero.
        t["gops.mp4"] = {join(join(lavfi(indexSource(160, 96, 30, 2)), x264), {"-bf", "3", "-g", "10"})};
        t["idx60.mov"] = {join(lavfi(indexSource(160, 96, 60, 1)), x264)};
        // Every third frame dropped: times 0, 66.7, 100, 166.7, ...
        t["vfr.mp4"] = {join(join(lavfi(indexSource(160, 96, 30, 2)), x264),
                             {"-vf", "select='not(eq(mod(n,3),1))'", "-vsync", "vfr"})};
        // The picture starts 0.5 s into the movie: an empty edit first.
        t["edit.mp4"] = {join(join(lavfi(indexSource(160, 96, 30, 1)), x264), {"-vf", "setpts=PTS+0.5/TB"})};
        // The stream is copied, so the coded frames stay 160 by 96 and only the metadata says that
        // the picture is turned.
        t["rot90.mp4"] = {{"-i", "@idx30.mp4", "-c", "copy", "-metadata:s:v:0", "rotate=90"}, "idx30.mp4"};
        // An odd width needs 4:4:4 (High 4:4:4 Predictive).
        t["tall.mp4"] = {join(lavfi(indexSource(1179, 2556, 30, 0.2)),
                              {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p"})};
        // x265 prints its own log whatever -v says, hence the separate log-level.
        t["hevc.mp4"] = {join(
            lavfi(indexSource(160, 96, 30, 0.5)),
            {"-c:v", "libx265", "-tag:v", "hvc1", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p"})};
        // The position in this list is the encoder's profile number, so the order matters: entry
        // 4, ap4h, is the one made as 4:4:4 with alpha, the others are 4:2:2.
        const char* prores[] = {"apco", "apcs", "apcn", "apch", "ap4h"};
        for (int profile = 0; profile < 5; ++profile) {
            t[std::string("prores_") + prores[profile] + ".mov"] = {
                join(lavfi(indexSource(160, 96, 30, 0.3)),
                     {"-c:v", "prores_ks", "-profile:v", std::to_string(profile), "-pix_fmt",
                      profile == 4 ? "yuva444p10le" : "yuv422p10le"})};
        }
        t["av.mp4"] = {join(join(join(lavfi(indexSource(160, 96, 30, 1)), lavfi(sine(48000, 1))), x264),
                            {"-c:a", "aac", "-b:a", "128k", "-shortest"})};
        t["mono44.wav"] = {join(lavfi(sine(44100, 1)), {"-c:a", "pcm_s16le"})};
        t["u8.wav"] = {join(lavfi(sine(22050, 1)), {"-c:a", "pcm_u8"})};
        t["surround.m4a"] = {
            join(lavfi("sine=f=1000:r=48000:d=1,aformat=channel_layouts=5.1"), {"-c:a", "aac"})};
        t["tone.mp3"] = {join(lavfi(sine(44100, 1)), {"-c:a", "libmp3lame", "-b:a", "128k"})};
        t["tone.flac"] = {join(lavfi(sine(48000, 1)), {"-c:a", "flac"})};
        t["tone.ogg"] = {join(lavfi(sine(48000, 1)), {"-c:a", "libvorbis"})};
        t["tone.caf"] = {join(lavfi(sine(48000, 1)), {"-c:a", "pcm_s16be"})};
        t["tone.aiff"] = {join(lavfi(sine(48000, 1)), {"-c:a", "pcm_s16be"})};
        t["tone.m4a"] = {join(lavfi(sine(48000, 1)), {"-c:a", "aac"})};
        return t;
    }();
    return table;
}

}  // namespace

const std::filesystem::path& fixtureFolder() {
    // One folder for the life of the process, made on the first call. fixture() keeps its own
    // files in the build tree instead.
    static TemporaryFolder folder("clipmoor-media");
    return folder.path();
}

// Fixtures are kept in the build tree, in a folder named after their recipe, so that the test
// programs (one process per test under ctest) make each one once; a changed recipe gets a new folder.
const std::filesystem::path& fixture(const std::string& name) {
    static std::mutex mutex;
    // References into this map are handed out; they stay valid because entries are never removed
    // and a std::map does not move its nodes.
    static std::map<std::string, std::filesystem::path> made;
    std::unique_lock lock(mutex);
    if (auto it = made.find(name); it != made.end())
        return it->second;
    const auto& table = recipes();
    auto recipe = table.find(name);
    if (recipe == table.end())
        throw std::runtime_error("no fixture " + name);
    std::vector<std::string> arguments = recipe->second.arguments;
    if (!recipe->second.copyOf.empty()) {
        // The nested call takes the same non-recursive mutex, so holding it here would deadlock.
        lock.unlock();
        const auto& source = fixture(recipe->second.copyOf);
        lock.lock();
        for (auto& argument : arguments) {
            // Only a whole argument is replaced: "@idx30.mp4" becomes the absolute path of
            // idx30.mp4.
            if (argument == "@" + recipe->second.copyOf)
                argument = source.string();
        }
    }
    // The lock is held while ffmpeg runs, so a second thread waits here. If another thread added
    // the name while the lock was released above, emplace keeps that entry.
    return made.emplace(name, madeOnce(name, arguments)).first->second;
}

std::filesystem::path madeOnce(const std::string& name, const std::vector<std::string>& arguments,
                               std::chrono::seconds timeout) {
    // The key holds the name and every argument. For a copied fixture that includes the source's
    // path with its own hash folder, so a change to the source's recipe gives the copy a new
    // folder too.
    std::string key = name;
    for (const auto& argument : arguments)
        key += "\n" + argument;
    char folderName[32];
    // At most 16 hex digits for a 64-bit hash, and the terminator, which fit in the 32 bytes.
    std::snprintf(folderName, sizeof folderName, "%016zx", std::hash<std::string>{}(key));
    const auto folder =
        std::filesystem::path(programPath("CLIPMOOR_BINARY_DIR")) / "MediaIO" / "fixtures" / folderName;
    const auto path = folder / name;
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(folder);
        // Made under a name of this process, then renamed: test programs running at once never see
        // half a file.
        const auto partial = folder / (std::to_string(getpid()) + "-" + name);
        auto all = arguments;
        all.push_back(partial.string());
        ffmpeg(all, timeout);
        // Reached only when ffmpeg succeeded, since a failure throws; the final path then stays
        // absent and the next call tries again. Both names are in one folder, so the rename does
        // not cross file systems.
        std::filesystem::rename(partial, path);
    }
    return path;
}

std::string toolPath(const std::string& name) {
    auto found = Shell::find(name, {"/usr/bin/" + name});
    if (!found)
        throw std::runtime_error(name + " is not installed");
    return *found;
}

std::string ffmpegPath() {
    return toolPath("ffmpeg");
}
std::string ffprobePath() {
    return toolPath("ffprobe");
}

void ffmpeg(const std::vector<std::string>& arguments, std::chrono::seconds timeout) {
    // -nostdin keeps ffmpeg from reading the terminal or waiting for an answer, and -y lets it
    // replace a partial file left by an earlier run.
    std::vector<std::string> all{"-nostdin", "-hide_banner", "-v", "error", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    Shell::Options options;
    options.timeout = timeout;
    Shell::runChecked(ffmpegPath(), all, options);
}

JSONValue ffprobe(const std::filesystem::path& file, bool countPackets) {
    std::vector<std::string> arguments{"-v",   "error",         "-print_format",
                                       "json", "-show_streams", "-show_format"};
    if (countPackets)
        arguments.push_back("-count_packets");
    arguments.push_back(file.string());
    return JSONValue::parse(Shell::runChecked(ffprobePath(), arguments).stdout);
}

// Reads one time in seconds per line and returns milliseconds: "0.500000" becomes 500. Only the
// first video stream is asked for.
std::vector<double> ffprobeFrameTimes(const std::filesystem::path& file) {
    auto result = Shell::runChecked(ffprobePath(), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                    "frame=pts_time", "-of", "csv=p=0", file.string()});
    std::vector<double> times;
    std::size_t start = 0;
    const std::string& out = result.stdout;
    while (start < out.size()) {
        auto end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        std::string line = out.substr(start, end - start);
        // The csv writer can end a line with a comma; stripping it lets a line without a value
        // count as empty and be skipped.
        while (!line.empty() && (line.back() == ',' || line.back() == '\r'))
            line.pop_back();
        if (!line.empty())
            times.push_back(std::stod(line) * 1000.0);
        start = end + 1;
    }
    return times;
}

// Takes a JSON number as it is, otherwise parses text: "48000" gives 48000 and "30000/1001" about
// 29.97. A missing key throws, unlike in text().
double number(const JSONValue& object, const std::string& key) {
    const auto* members = object.asObject();
    if (!members)
        throw std::runtime_error("not an object");
    auto it = members->find(key);
    if (it == members->end())
        throw std::runtime_error("no key " + key);
    if (auto value = it->second.numberValue())
        return *value;
    const std::string* textValue = it->second.asString();
    if (!textValue)
        throw std::runtime_error("not a number: " + key);
    if (auto slash = textValue->find('/'); slash != std::string::npos) {
        const double den = std::stod(textValue->substr(slash + 1));
        // ffprobe writes "0/0" for a rate it does not know; that comes out as 0 instead of a
        // division by zero.
        return den == 0 ? 0 : std::stod(textValue->substr(0, slash)) / den;
    }
    return std::stod(*textValue);
}

// A missing key or a value that is not text gives an empty string, so stream() can compare kinds
// without checking first.
std::string text(const JSONValue& object, const std::string& key) {
    const auto* members = object.asObject();
    if (!members)
        throw std::runtime_error("not an object");
    auto it = members->find(key);
    if (it == members->end() || !it->second.asString())
        return {};
    return *it->second.asString();
}

JSONValue stream(const JSONValue& probe, const std::string& kind) {
    const auto& streams = *probe.asObject()->at("streams").asArray();
    for (const auto& s : streams) {
        if (text(s, "codec_type") == kind)
            return s;
    }
    throw std::runtime_error("no " + kind + " stream");
}

// Block b covers a sixteenth of the width and shows bit b of the frame number N. Frame 5 (binary
// 101) has blocks 0 and 2 light, the rest dark. Sixteen bits count up to frame 65535.
std::string indexSource(int width, int height, double fps, double seconds) {
    // Blocks 16 wide; luma 235 for a one bit, 16 for a zero.
    return "color=c=black:s=" + std::to_string(width) + "x" + std::to_string(height) +
           ":r=" + std::to_string(fps) + ":d=" + std::to_string(seconds) +
           ",format=gray,geq=lum='if(bitand(N\\,pow(2\\,floor(X*16/W)))\\,235\\,16)'";
}

int readIndex(const ImageView& image) {
    int index = 0;
    for (int bit = 0; bit < 16; ++bit) {
        // The middle of the block, away from edges that scaling or lossy coding blurs: at width
        // 160, bit 0 is read at x = 5 and bit 15 at x = 155.
        const int x = static_cast<int>((bit + 0.5) * image.width / 16.0);
        const int y = image.height / 2;
        const std::uint8_t* pixel = image.pixel(x, y);
        // Byte 1 is green in a BGRA pixel; 128 lies about midway between the dark 16 and the light
        // 235.
        if (pixel[1] > 128)
            index |= 1 << bit;
    }
    return index;
}

}  // namespace clipmoor::testing

/*
 * Finds private text in a recording and turns it into regions to redact. Frames are sampled at a
 * fixed interval, and one whose small grey thumbnail matches that of the last frame read is
 * skipped. The others are resized to suit recognition and read on the pool, where each line is
 * searched for private matches and their boxes are turned from pixels into points. The results are
 * collected in time order and handed to AutoRedactTracker, which makes the regions. Pool tasks use
 * the scanner itself, so a scan neither returns nor throws while one of its tasks is running.
 */
#include "TextScan/SensitiveScanner.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <future>
#include <memory>
#include <string_view>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/text/SensitiveText.h"
#include "MediaIO/FrameGrabber.h"
#include "MediaIO/MediaProbe.h"
#include "ScanImages.h"

namespace clipmoor {

namespace {

bool isSpaceUnit(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\u00a0';
}

// The UTF-16 code units of UTF-8 text (malformed bytes count as one unit each).
std::u16string utf16(std::string_view text) {
    std::u16string units;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 1;
        // matchBox needs only the number of units and where the spaces are, so longer characters
        // become placeholders: a surrogate pair for four bytes, one unit for two or three. A plain
        // letter, a two-byte letter and a four-byte emoji give 1 + 1 + 2 = 4 units, which keeps
        // the indices in step with unitBoxes.
        if (length == 4) {
            units += u'\xD800';
            units += u'\xDC00';
        } else {
            units += length == 1 ? static_cast<char16_t>(lead) : u'\x100';
        }
        i += length;
    }
    return units;
}

Rect unite(const Rect& a, const Rect& b) {
    const double x = std::min(a.x, b.x);
    const double y = std::min(a.y, b.y);
    return Rect(x, y, std::max(a.maxX(), b.maxX()) - x, std::max(a.maxY(), b.maxY()) - y);
}

// The union of the boxes of a match's characters; the line's box when one of them has none. A match
// is widened to the whole words it touches: a misread character can end a key's match early, and
// the rest of the key must not stay readable.
Rect matchBox(const RecognizedLine& line, const std::u16string& units, SensitiveText::Range range) {
    // The range is a copy, so widening it leaves the caller's match as it was. In "id abc-123 ok"
    // a match of units 3 to 6 (end not included) grows to 3 to 10, the whole of "abc-123".
    while (range.start > 0 && range.start <= units.size() && !isSpaceUnit(units[range.start - 1]))
        --range.start;
    while (range.end < units.size() && !isSpaceUnit(units[range.end]))
        ++range.end;
    std::optional<Rect> box;
    for (std::size_t i = range.start; i < range.end; ++i) {
        // A space without a box is passed over, but any other unit without one gives up on the
        // exact box: covering the whole line is better than leaving that character readable.
        const bool space = i < units.size() && isSpaceUnit(units[i]);
        if (i >= line.unitBoxes.size() || !line.unitBoxes[i]) {
            if (space)
                continue;
            return line.box;
        }
        box = box ? unite(*box, *line.unitBoxes[i]) : *line.unitBoxes[i];
    }
    return box ? *box : line.box;
}

}  // namespace

SensitiveScanner::SensitiveScanner(TextRecognizers& recognizers, BlockingPool& pool)
    : recognizers_(recognizers), pool_(pool) {}

std::vector<double> SensitiveScanner::sampleTimes(double lengthMs) {
    std::vector<double> times;
    // A length that is zero, negative or not finite still gives a sample at 0. Times are multiples
    // of the interval, not a running sum, so rounding errors do not build up; a time equal to the
    // length is left out.
    const double end = std::isfinite(lengthMs) ? std::max(1.0, lengthMs) : 1.0;
    for (std::int64_t i = 0; static_cast<double>(i) * intervalMs < end; ++i)
        times.push_back(static_cast<double>(i) * intervalMs);
    return times;
}

std::optional<std::vector<std::uint8_t>> SensitiveScanner::changeThumbnail(const ImageView& image) {
    if (image.empty())
        return std::nullopt;
    const double width = std::max(1, image.width);
    // Keeps the picture's proportions; a very wide, low picture could round to no rows, so one is
    // the least.
    const int height = std::max(1, static_cast<int>(std::lround(image.height * thumbnailWidth / width)));
    auto bytes = scanimages::grey(image, thumbnailWidth, height);
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

bool SensitiveScanner::looksUnchanged(const std::vector<std::uint8_t>& a,
                                      const std::vector<std::uint8_t>& b) {
    // Pictures of different sizes cannot be compared pixel by pixel, so they count as changed.
    if (a.size() != b.size())
        return false;
    // One pixel over the threshold is enough, so a small change is not averaged away by a still
    // background. A difference equal to the threshold still counts as unchanged.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])) > changeThreshold)
            return false;
    return true;
}

double SensitiveScanner::pixelsPerPoint(const TakeLog& log, double videoWidth) {
    const TakeDisplay display = log.display ? *log.display : TakeDisplay::inferredFrom(log.target);
    const double scale = display.pixelsPerPoint(videoWidth);
    // The scan divides by this value, so zero and negative scales are raised to 0.01 and one that
    // is not finite becomes 1.
    return std::isfinite(scale) ? std::max(0.01, scale) : 1.0;
}

double SensitiveScanner::recognitionScale(double pixelsPerPoint) {
    // Coarse pictures are enlarged to 3 pixels per point: 1 gives a factor of 3, 1.5 a factor of
    // 2. From 2 to 2.5 the picture keeps its size, and finer ones are reduced to 2.5, so 5 gives
    // 0.5. The argument must be above zero.
    if (pixelsPerPoint < 2)
        return 3 / pixelsPerPoint;
    return std::min(pixelsPerPoint, 2.5) / pixelsPerPoint;
}

std::vector<AutoRedactTracker::Hit> SensitiveScanner::recognize(const ImageView& image, double width,
                                                                double height) const {
    if (image.empty() || width <= 0 || height <= 0)
        return {};
    // For example, 1170 pixels over 390 points is 3 pixels per point, so the picture is read 975
    // pixels wide and each of those is 390 / 975 = 0.4 points. Each axis has its own factor below,
    // since the two sizes are rounded separately.
    const double pixelsPerPoint = image.width / width;
    const double scale = recognitionScale(pixelsPerPoint);
    const int readWidth = std::max(1, static_cast<int>(std::lround(image.width * scale)));
    const int readHeight = std::max(1, static_cast<int>(std::lround(image.height * scale)));
    const auto grey = scanimages::grey(image, readWidth, readHeight);
    // Boxes come in the read picture's pixels; points are those over the read picture's size.
    const double toPointsX = width / readWidth;
    const double toPointsY = height / readHeight;

    std::vector<RecognizedLine> lines;
    {
        // The lease ends with this block, so another task can have the recogniser while this one
        // searches the lines.
        auto recognizer = recognizers_.lease();
        lines = recognizer->recognize(GreyImage{grey.data(), readWidth, readHeight, readWidth});
    }

    std::vector<AutoRedactTracker::Hit> hits;
    for (const RecognizedLine& line : lines) {
        const auto matches = SensitiveText::scan(line.text);
        if (matches.empty())
            continue;
        const std::u16string units = utf16(line.text);
        for (const SensitiveText::Match& match : matches) {
            const Rect box = matchBox(line, units, match.range);
            // The match counts UTF-16 units, as the boxes do, but the text is UTF-8 and has to be
            // cut at byte offsets. The text handed on is the match alone, even where its box was
            // widened to whole words.
            const SensitiveText::Range bytes = SensitiveText::utf8Range(line.text, match.range);
            hits.push_back(
                {match.kind,
                 Rect(box.x * toPointsX, box.y * toPointsY, box.width * toPointsX, box.height * toPointsY),
                 line.text.substr(bytes.start, bytes.end - bytes.start)});
        }
    }
    return hits;
}

std::vector<AutoRedact::Found> SensitiveScanner::scan(const std::filesystem::path& recording,
                                                      const TakeLog& log, Counts* counts) const {
    const MediaInfo info = MediaProbe::probe(recording);
    FrameGrabber grabber(recording);
    // Borrows the grabber, which outlives the scan below; that scan asks for frames one at a time
    // on the calling thread, not from the pool.
    const FrameAt frames = [&grabber](double tMs) -> std::optional<Bitmap> {
        try {
            return std::move(grabber.grab(tMs, toleranceBeforeMs, 0).image);
        } catch (const ToolError& error) {
            if (error.code == "not_found")  // no frame near this time: the sample is left out
                return std::nullopt;
            throw;
        }
    };
    return scan(frames, info.durationSeconds * 1000.0, log, counts);
}

std::vector<AutoRedact::Found> SensitiveScanner::scan(const FrameAt& frames, double lengthMs,
                                                      const TakeLog& log, Counts* counts) const {
    if (!(std::isfinite(lengthMs) && lengthMs > 0))
        lengthMs = log.durationMs;

    struct Pending {
        double tMs;
        std::future<std::vector<AutoRedactTracker::Hit>> hits;
    };
    std::deque<Pending> pending;
    std::vector<AutoRedactTracker::Snapshot> snapshots;
    // Recognition waits in order, so snapshots come out in time order; the window bounds the
    // pictures held in memory at once.
    const std::size_t window = std::max<std::size_t>(1, pool_.threadCount());
    // The item leaves the queue before get() can throw the task's error, so the handler below
    // finds only work that has not been collected.
    auto collectOldest = [&] {
        Pending oldest = std::move(pending.front());
        pending.pop_front();
        snapshots.push_back({oldest.tMs, oldest.hits.get()});
    };

    Counts made;
    std::optional<std::vector<std::uint8_t>> previous;
    std::optional<Rect> bounds;
    const auto times = sampleTimes(lengthMs);
    made.sampled = static_cast<int>(times.size());
    try {
        for (const double tMs : times) {
            std::optional<Bitmap> frame = frames(tMs);
            if (!frame || frame->empty())
                continue;
            // Counted before the comparison, so frames skipped as unchanged are included.
            ++made.decoded;
            auto thumbnail = changeThumbnail(frame->view());
            // Measured against the last frame read, so a slow drift adds up until it counts.
            if (thumbnail && previous && looksUnchanged(*thumbnail, *previous))
                continue;
            const double scale = pixelsPerPoint(log, frame->width());
            const double width = frame->width() / scale;
            const double height = frame->height() / scale;
            // The task shares ownership of the picture, because the loop moves on to the next
            // frame while recognition may still be running.
            auto picture = std::make_shared<const Bitmap>(std::move(*frame));
            pending.push_back({tMs, pool_.run([this, picture, width, height] {
                                   return recognize(picture->view(), width, height);
                               })});
            ++made.recognized;
            // Replaced only when a frame is read. If no thumbnail could be made this is empty, and
            // the next frame is read without a comparison.
            previous = std::move(thumbnail);
            bounds = Rect(0, 0, width, height);
            while (pending.size() >= window)
                collectOldest();
        }
        while (!pending.empty())
            collectOldest();
    } catch (...) {
        // Work still running uses this scanner; let it end before the error leaves.
        for (Pending& item : pending)
            if (item.hits.valid())
                item.hits.wait();
        throw;
    }
    if (counts)
        *counts = made;
    // Without this an unreadable recording would look like one with no private text. The counts
    // have already been handed out by then.
    if (made.decoded == 0)
        throw ToolError(
            std::string(codes::badRequest),
            "The recording has no frame that can be read, so it cannot be scanned for private text.");
    return AutoRedactTracker::regions(snapshots, bounds, lengthMs, leadMs);
}

}  // namespace clipmoor

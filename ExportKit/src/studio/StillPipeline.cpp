/*
 * Draws still pictures from a recorded take and saves those that pass validation. make picks the
 * moments, captures up to ten frames, redacts them, and then composes one or more pictures per
 * preset. Position k in the frames belongs to position k in the times and the default headlines,
 * and shots carries these positions on to the drawing step. Each picture is written to a pending
 * file, read back, judged and only then committed. Errors up to the preset loop end the call;
 * errors while drawing one picture are stored in that picture's File entry.
 */
#include "ExportKit/studio/StillPipeline.h"

#include <fmt/format.h>

#include <algorithm>

#include "DemoCore/errors/ToolError.h"
#include "ExportKit/stills/AppIcon.h"
#include "ExportKit/stills/ImageValidator.h"
#include "ExportKit/stills/ImageWriter.h"
#include "ExportKit/stills/Screenshots.h"
#include "RenderCore/Redactor.h"

namespace clipmoor {

namespace fs = std::filesystem;

namespace {

// Captured frames per call; more times are reported but not drawn.
constexpr std::size_t maximumFrames = 10;
// Below this share of changed thumbnail pixels two gallery frames count as the same picture.
constexpr double distinctFraction = 0.003;

// Upper bound on pictures per preset. The icon test comes first, so an icon layout gets 1 even if
// its group is appStore.
std::size_t shotLimit(const ScreenshotPreset& preset) {
    if (preset.layout == ScreenshotPreset::Layout::icon)
        return 1;
    if (preset.group == ScreenshotPreset::Group::appStore)
        return maximumFrames;
    if (preset.id == "producthunt_gallery")
        return 8;
    if (preset.id == "betalist_screenshot")
        return 5;
    return 1;
}

bool isGallery(const ScreenshotPreset& preset) {
    return preset.id == "producthunt_gallery" || preset.id == "betalist_screenshot";
}

// Spaces and tabs only: a headline of line breaks is still a headline.
bool blank(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

// Wraps the bitmap's own pixels without copying them. The span covers stride times height bytes,
// so any padding at the row ends is counted in, as bytesPerRow requires.
std::optional<FrameDiff::Thumbnail> thumbnailOf(const Bitmap& frame) {
    const std::uint8_t* data = frame.view().data;
    const std::size_t size =
        static_cast<std::size_t>(frame.stride()) * static_cast<std::size_t>(frame.height());
    return FrameDiff::thumbnail(PixelView{.width = static_cast<std::size_t>(frame.width()),
                                          .height = static_cast<std::size_t>(frame.height()),
                                          .bytesPerRow = static_cast<std::size_t>(frame.stride()),
                                          .format = PixelFormat::bgra8Premultiplied,
                                          .bytes = std::span<const std::uint8_t>(data, size)});
}

// The sources are tried in a fixed order, and the first that applies decides. If the given path
// yields no icon, there is no fallback to the app's own.
std::optional<Bitmap> appIcon(const std::optional<std::string>& given, const FlowTarget& target,
                              const fs::path& home,
                              const std::function<std::optional<Bitmap>(const FlowTarget&)>& desktopIcon) {
    if (given)
        return AppIcon::fromFile(*given, home.string());
    if (target.kind == TargetKind::ios && target.appPath && target.appPath->ends_with(".app"))
        return AppIcon::fromBundle(*target.appPath);
    if (target.kind == TargetKind::macos && desktopIcon)
        return desktopIcon(target);
    return std::nullopt;
}

}  // namespace

// A caller may bring its own judge; without one, ImageValidator is filled in here so that make can
// call it without a check.
StillPipeline::StillPipeline(Inputs inputs) : inputs_(std::move(inputs)) {
    if (!inputs_.judge)
        inputs_.judge = ImageValidator::validate;
}

// file is always present, as null when nothing was saved, whereas image and error appear only when
// set.
JSONValue StillPipeline::File::json() const {
    JSONValue out = JSONValue::object({{"preset", preset},
                                       {"file", file ? JSONValue(file->string()) : JSONValue(nullptr)},
                                       {"validation", report.json()}});
    if (info)
        out = out.setting("image", info->json());
    if (error)
        out = out.setting("error", JSONValue(*error));
    return out;
}

// Takes the caption of the step under way at atMs, with the document's edits on top. A hidden
// caption gives no headline; an edit with text replaces the recorded caption, and one without text
// keeps it.
std::optional<std::string> StillPipeline::defaultHeadline(const TakeLog& log, const RenderDocument& document,
                                                          double atMs) {
    if (log.steps.empty())
        return std::nullopt;
    // Starts from the first step, so a moment before all steps still gets a headline.
    const TakeStep* step = &log.steps.front();
    for (const TakeStep& candidate : log.steps) {
        // The extra millisecond lets a step that starts a hair later count: at 999.5 a step at
        // 1000 is chosen, since 1000 is below 1000.5. The last match wins, which relies on the
        // steps being in time order.
        if (candidate.tMs <= atMs + 1)
            step = &candidate;
    }
    // The first edit for the step decides; later ones for the same step are not looked at.
    for (const CaptionEdit& edit : document.captions) {
        if (edit.step != step->index)
            continue;
        if (edit.hidden.value_or(false))
            return std::nullopt;
        return edit.text ? edit.text : step->caption;
    }
    return step->caption;
}

// Compares each frame with the last one kept, not with its neighbour, so slow drift still shows.
// If frame 1 differs from frame 0 by 0.002 it is dropped; if frame 2 then differs from frame 0 by
// 0.004 it is kept and becomes the new reference.
std::vector<std::size_t> StillPipeline::distinctFrames(
    const std::vector<std::optional<FrameDiff::Thumbnail>>& thumbnails) {
    std::vector<std::size_t> kept;
    const FrameDiff::Thumbnail* reference = nullptr;
    for (std::size_t i = 0; i < thumbnails.size(); ++i) {
        // Without a thumbnail nothing can be compared, so the frame is kept, and the reference
        // stays as it was.
        if (!thumbnails[i]) {
            kept.push_back(i);
            continue;
        }
        if (reference && FrameDiff::changedFraction(*reference, *thumbnails[i]) < distinctFraction)
            continue;
        kept.push_back(i);
        reference = &*thumbnails[i];
    }
    return kept;
}

// Returns one File per attempted picture, in preset order and then picture order. A failure in one
// picture doesn't stop the next.
StillPipeline::Result StillPipeline::make(const Request& request, const LoadedTake& take,
                                          const RenderDocument& document, const fs::path& folder) const {
    const TakeLog& log = take.log;

    // Given times are used as they stand; otherwise the moments come from the log and the
    // document. An empty list is an error either way, raised before the folder is created.
    const std::vector<double> times = request.times ? *request.times : Screenshots::times(log, document);
    if (times.empty())
        throw ToolError(std::string(codes::badRequest), "The take has no frames to capture.");
    take.createOutputFolder(folder);
    std::vector<Bitmap> frames = Screenshots::frames(
        take.recording(),
        std::vector<double>(times.begin(), times.begin() + std::min(times.size(), maximumFrames)));

    // Every picture is hidden where it must be before anything is drawn from it: a redaction that
    // fails ends the call, and no still shows what it should have hidden.
    if (document.redactionRegions() && !frames.empty()) {
        // The regions are computed once from the size of the first frame and applied to all of
        // them. What changes per frame is the time, so times[k] must stay paired with frames[k].
        const std::vector<Redactor::Region> regions = Redactor::regions(
            document, log,
            Size{static_cast<double>(frames.front().width()), static_cast<double>(frames.front().height())});
        for (std::size_t k = 0; k < frames.size(); ++k)
            frames[k] = Redactor::redact(std::move(frames[k]), regions, times[k]);
    }

    const Background background = Background::withId(request.background.value_or(document.style.background));
    const StillComposer::Device device = StillComposer::device(log.target);
    // Covers all times, including those past the frame limit, so any frame position is a valid
    // index into it.
    std::vector<std::optional<std::string>> defaults;
    defaults.reserve(times.size());
    for (double at : times)
        defaults.push_back(defaultHeadline(log, document, at));
    // Given headlines replace the defaults as a whole. With five frames and three headlines, the
    // fourth and fifth App Store pictures have none.
    std::vector<std::optional<std::string>> appStoreHeadlines;
    if (request.headlines)
        appStoreHeadlines.assign(request.headlines->begin(), request.headlines->end());
    else
        appStoreHeadlines = defaults;

    std::optional<Bitmap> icon;
    // The icon is looked up only if some preset has the icon layout. This happens outside the
    // per-picture try, so an error here ends the call.
    if (std::any_of(request.presets.begin(), request.presets.end(),
                    [](const ScreenshotPreset& p) { return p.layout == ScreenshotPreset::Layout::icon; }))
        icon = appIcon(request.icon, log.target, inputs_.home, inputs_.desktopIcon);

    const bool landscape = !frames.empty() && frames.front().width() > frames.front().height();
    std::vector<std::size_t> selected;
    // Moments the caller chose are all kept, even if they look alike; only automatic ones are
    // thinned out.
    if (request.times) {
        for (std::size_t i = 0; i < frames.size(); ++i)
            selected.push_back(i);
    } else {
        std::vector<std::optional<FrameDiff::Thumbnail>> thumbnails;
        for (const Bitmap& frame : frames)
            thumbnails.push_back(thumbnailOf(frame));
        selected = distinctFrames(thumbnails);
    }

    Result result{.files = {}, .times = times};
    for (const ScreenshotPreset& preset : request.presets) {
        int width = static_cast<int>(preset.width);
        int height = static_cast<int>(preset.height);
        // Swaps the preset's sides for a landscape recording, judged by the first frame, if the
        // preset allows rotation.
        if (landscape && preset.rotates)
            std::swap(width, height);

        // Frame positions this preset draws; -1 stands for the icon tile, which draws none.
        std::vector<std::ptrdiff_t> shots;
        if (preset.layout == ScreenshotPreset::Layout::icon) {
            shots.push_back(-1);
        } else if (preset.group == ScreenshotPreset::Group::appStore) {
            // App Store presets take the frames in order without the similarity filter, so
            // lookalikes may appear here.
            for (std::size_t i = 0; i < frames.size() && i < shotLimit(preset); ++i)
                shots.push_back(static_cast<std::ptrdiff_t>(i));
        } else if (isGallery(preset)) {
            // Takes from the filtered positions, so the second picture may well show frame 3.
            for (std::size_t i = 0; i < selected.size() && i < shotLimit(preset); ++i)
                shots.push_back(static_cast<std::ptrdiff_t>(selected[i]));
        } else if (!frames.empty()) {
            // The remaining presets show a single picture, the last captured frame.
            shots.push_back(static_cast<std::ptrdiff_t>(frames.size() - 1));
        }

        for (std::size_t n = 0; n < shots.size(); ++n) {
            const std::ptrdiff_t f = shots[n];
            StillComposer::Options options{.style = preset.group == ScreenshotPreset::Group::appStore
                                                        ? request.style
                                                        : StillComposer::Style::marketing,
                                           .background = background,
                                           .headline = std::nullopt,
                                           .device = device};
            // App Store headlines are looked up by frame position f, gallery headlines by picture
            // number n. With frames 0 and 3 selected, the second gallery picture reads entry 1 of
            // the given headlines but entry 3 of the defaults.
            if (preset.group == ScreenshotPreset::Group::appStore) {
                if (f >= 0 && static_cast<std::size_t>(f) < appStoreHeadlines.size())
                    options.headline = appStoreHeadlines[static_cast<std::size_t>(f)];
            } else if (isGallery(preset)) {
                if (request.headlines && n < request.headlines->size())
                    options.headline = (*request.headlines)[n];
                else if (n > 0 && f >= 0 && defaults[static_cast<std::size_t>(f)] &&
                         !blank(*defaults[static_cast<std::size_t>(f)]))
                    options.headline = defaults[static_cast<std::size_t>(f)];
                else
                    options.headline = request.headline.value_or(log.title);
            } else {
                options.headline = request.headline.value_or(log.title);
            }

            // A lone picture gets no number; several are numbered from 01, so the second one for
            // producthunt_gallery ends in -02.
            const std::string base = shots.size() == 1
                                         ? log.takeId + "-" + preset.id
                                         : fmt::format("{}-{}-{:02}", log.takeId, preset.id, n + 1);
            File still{.preset = preset.id, .file = {}, .info = {}, .report = {}, .error = {}};
            still.report.preset = preset.id;
            try {
                // Stays empty for the icon tile, whose position is -1 and must not be used as an
                // index.
                std::optional<ImageView> frame;
                if (f >= 0)
                    frame = frames[static_cast<std::size_t>(f)].view();
                std::optional<ImageView> iconView;
                if (icon)
                    iconView = icon->view();
                const Bitmap image = StillComposer::compose(frame, iconView, preset, width, height, options);
                std::unique_ptr<PendingFile> pending = ImageWriter::write(
                    image.view(), preset, request.format, folder / base, take.fileModeIn(folder));
                // Reads the written file back, so the judge sees what was really encoded and not
                // the bitmap in memory.
                const ImageInfo info = ImageInfo::read(pending->temporaryPath());
                still.info = info;
                still.report = inputs_.judge(info, preset);
                // Only a passing still is moved to its final name. still.file is set after the
                // commit, so it never names a file that wasn't put in place.
                if (still.report.passed()) {
                    pending->commit();
                    still.file = pending->target();
                } else {
                    // The pending file goes; an earlier good still of this name stays.
                    still.error = "validation_failed";
                }
            } catch (...) {
                const ToolError error = ToolError::fromCurrentException();
                // The error may come after info and report were filled, for instance from the
                // commit, so both are cleared and the entry tells of nothing but the error.
                still.info.reset();
                still.report = ValidationReport{};
                still.report.preset = preset.id;
                still.error = error.hint;
            }
            result.files.push_back(std::move(still));
        }
    }
    return result;
}

}  // namespace clipmoor

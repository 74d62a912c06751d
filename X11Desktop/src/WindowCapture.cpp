/*
 * Picks the window to film, then repeatedly builds its picture from the app's windows. The search
 * fixes the window, its monitor and the rectangle to show; a grab lists the layers, reads all
 * their pictures, and composes them bottom to top in whole pixels. The layer list is cached by
 * stack generation, and the list of the last grab is kept so that a later check can tell whether a
 * new grab is worthwhile. Pictures belong to the connection, so they are released only after
 * composing.
 */
#include "X11Desktop/WindowCapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace clipmoor {

namespace {

// Both sides must be positive: for rectangles apart in both directions two negative lengths would
// multiply to a positive area. Rectangles that only touch give 0.
double overlapArea(const Rect& a, const Rect& b) {
    const double width = std::min(a.maxX(), b.maxX()) - std::max(a.x, b.x);
    const double height = std::min(a.maxY(), b.maxY()) - std::max(a.y, b.y);
    return width > 0 && height > 0 ? width * height : 0;
}

// An unknown current desktop or an unknown desktop of the window counts as a match, so without a
// window manager's facts no window is ruled out.
bool onDesktop(const DesktopWindow& window, std::optional<std::uint32_t> current) {
    if (!current || !window.desktop || *window.desktop == DesktopWindow::allDesktops)
        return true;
    return *window.desktop == *current;
}

DesktopError closedError(const DesktopWindow& window) {
    return DesktopError(DesktopError::Kind::windowGone,
                        "The window " + std::to_string(window.id) + " is closed, unmapped or minimised.");
}

// Zero, negative and NaN values all give 0, and 99.9 gives 99.
int truncated(double value) {
    return value > 0 ? static_cast<int>(value) : 0;
}

// Whether `picture` at `at`, clipped to `clip`, covers every pixel of a width x height frame (placed
// as composeOver places it).
bool covers(const BGRAFrame& picture, Point at, const Rect& clip, int width, int height) {
    // The rounding here must stay the same as in composeOver. If this test accepted a picture that
    // falls a pixel short, the copy in grab would read outside it.
    const long ax = std::lround(at.x);
    const long ay = std::lround(at.y);
    return ax <= 0 && ay <= 0 && ax + picture.width >= width && ay + picture.height >= height &&
           std::lround(std::ceil(clip.x)) <= 0 && std::lround(std::ceil(clip.y)) <= 0 &&
           std::lround(std::floor(clip.maxX())) >= width && std::lround(std::floor(clip.maxY())) >= height;
}

}  // namespace

std::optional<WindowCapture> WindowCapture::find(DesktopConnection& desktop, std::int32_t pid,
                                                 const ProcessTree& processes) {
    const auto current = desktop.currentDesktop();
    std::optional<DesktopWindow> chosen;
    double chosenArea = 0;
    for (const auto& window : desktop.clientWindows()) {
        if (!window.pid || !window.viewable || window.hidden || !onDesktop(window, current))
            continue;
        // Written as a negation so that a NaN width is skipped too; a width of exactly 50 is also
        // skipped.
        if (!(window.frame.width > minimumWidth))
            continue;
        // Tested last because the walk up the parents can cost a process lookup per step.
        if (!processes.isWithin(*window.pid, pid))
            continue;
        const double area = window.frame.width * window.frame.height;
        // A main window wins over any dialog, however small it is: a "Save changes?" left over from
        // an earlier copy of the app is never what a take films.
        const bool better = !chosen || (chosen->dialog && !window.dialog) ||
                            (chosen->dialog == window.dialog && area > chosenArea);
        // A 300x200 main window (60,000) replaces an 800x600 dialog (480,000), and no later dialog
        // can take its place. Within the same kind only a strictly larger area wins, which keeps
        // the first of equals.
        if (better) {
            chosen = window;
            chosenArea = area;
        }
    }
    if (!chosen)
        return std::nullopt;

    WindowCapture capture;
    capture.window = *chosen;
    capture.pid = pid;
    std::vector<Rect> displays;
    for (const auto& monitor : desktop.monitors())
        displays.push_back(monitor.frame);
    const Rect& frame = chosen->frame;
    if (const auto index = bestDisplay(frame, displays)) {
        const Rect& display = displays[*index];
        capture.display = display;
        // Relative to the monitor: a window at (2000, 100) on a monitor starting at (1920, 0)
        // gives (80, 100). The origin is negative when the window sticks out to the left or top.
        capture.sourceRect = Rect(frame.x - display.x, frame.y - display.y, frame.width, frame.height);
    } else {
        capture.sourceRect = Rect(0, 0, frame.width, frame.height);
    }
    return capture;
}

// With two 1920-wide monitors side by side, a window at x 1800 and 400 wide has 120 columns on the
// first and 280 on the second, so index 1 wins. Starting from area 0 with a strict comparison
// makes no overlap give none.
std::optional<std::size_t> WindowCapture::bestDisplay(const Rect& window, const std::vector<Rect>& displays) {
    std::optional<std::size_t> best;
    double bestArea = 0;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const double area = overlapArea(window, displays[i]);
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

// Based on the frame stored when the window was found, so the picture keeps its size even if the
// window is resized later.
int WindowCapture::pixelWidth(double scale) const {
    return truncated(window.frame.width * scale);
}
int WindowCapture::pixelHeight(double scale) const {
    return truncated(window.frame.height * scale);
}

WindowPicture::WindowPicture(DesktopConnection& desktop, WindowCapture capture, ProcessTree processes)
    : desktop_(desktop), capture_(std::move(capture)), processes_(std::move(processes)) {}

// A destructor must not let an exception out, or the program would terminate.
WindowPicture::~WindowPicture() {
    try {
        desktop_.keepPicturesOf({});
    } catch (const DesktopError&) {
        // A lost display has nothing left to release.
    }
}

std::vector<WindowPicture::Layer> WindowPicture::layers() {
    // Read before the windows are listed: a change during the listing then leaves the older number
    // in the cache, and the next call lists again.
    const std::uint64_t generation = desktop_.stackGeneration();
    if (listedGeneration_ == generation)
        return listed_;
    std::vector<Layer> result;
    bool windowShown = false;
    for (const auto& window : desktop_.stackedWindows()) {
        if (window.id == capture_.window.id) {
            if (!window.viewable || window.hidden)
                throw closedError(capture_.window);
            windowShown = true;
            result.push_back(Layer{window.id, window.frame});
            continue;
        }
        // Without a monitor the picture is the window alone.
        if (!capture_.display || !window.viewable || window.hidden || !window.pid ||
            !processes_.isWithin(*window.pid, capture_.pid))
            continue;
        result.push_back(Layer{window.id, window.frame});
    }
    if (!windowShown)
        throw closedError(capture_.window);
    // Cached only once the captured window was found, so a listing that throws is not remembered.
    listed_ = result;
    listedGeneration_ = generation;
    return result;
}

BGRAFrame WindowPicture::grab() {
    BGRAFrame picture;
    grab(picture);
    return picture;
}

void WindowPicture::grab(BGRAFrame& canvas, const std::function<void()>& read) {
    const auto current = layers();
    const int width = capture_.pixelWidth();
    const int height = capture_.pixelHeight();
    Point origin;
    Rect clip(0, 0, width, height);
    if (capture_.display) {
        const Rect& display = *capture_.display;
        // Back to root coordinates, 1920 + 80 = 2000 in the example above. This origin stays where
        // the window was found, so a window that moves later shifts within the picture; the clip
        // for that example starts at (-80, -100).
        origin = Point{display.x + capture_.sourceRect.x, display.y + capture_.sourceRect.y};
        // Beyond the monitor's edge the picture stays black.
        clip = Rect(display.x - origin.x, display.y - origin.y, display.width, display.height);
    } else {
        // The window alone: the picture follows it wherever it moves.
        for (const auto& layer : current)
            if (layer.id == capture_.window.id)
                origin = Point{layer.frame.x, layer.frame.y};
    }

    // Every picture is read before any is composed, so that `read` tells when the pixels were taken.
    struct Read {
        // Points into the connection's memory, valid until that window is read again or released.
        const BGRAFrame* picture;
        Point at;
    };
    std::vector<Read> reads;
    std::vector<WindowId> ids;
    for (const auto& layer : current) {
        ids.push_back(layer.id);
        try {
            reads.push_back({&desktop_.windowPicture(layer.id),
                             Point{layer.frame.x - origin.x, layer.frame.y - origin.y}});
        } catch (const DesktopError& error) {
            // A menu or popup that closed since the listing is simply no longer in the picture.
            if (error.kind() == DesktopError::Kind::windowGone && layer.id != capture_.window.id)
                continue;
            throw;
        }
    }
    if (read)
        read();

    // A bottom picture that fills the whole frame is copied as if over black (the usual case: the
    // window alone), instead of painting black first and blending over it.
    auto next = reads.begin();
    // This holds for a translucent bottom picture too. Over black a premultiplied colour stays as
    // it is and alpha becomes 255: colour 60 with alpha 200 gives 60 + 0 and 200 + 55.
    if (next != reads.end() && covers(*next->picture, next->at, clip, width, height)) {
        // The memory is left unpainted, which works because the copy below writes every pixel of
        // the frame.
        canvas.setSize(width, height);
        // A picture placed at (-10, -5) is copied from its column 10 and row 5. The test above
        // guarantees that neither offset is negative.
        const auto x = static_cast<std::size_t>(-std::lround(next->at.x));
        const long y = -std::lround(next->at.y);
        for (int row = 0; row < height; ++row)
            copyOpaqueRow(next->picture->row(static_cast<int>(row + y)) + x * 4, canvas.row(row), width);
        ++next;
    } else {
        canvas.fillBlack(width, height);
    }
    for (; next != reads.end(); ++next)
        composeOver(canvas, *next->picture, next->at, clip);
    // Must follow the composing, as it may free pictures that `reads` points to.
    desktop_.keepPicturesOf(ids);
    // Set last, so a grab that throws leaves the previous list in place for changed().
    lastLayers_ = current;
}

// Compares the list first, which catches windows that moved, appeared, went away or were
// restacked, and asks about pictures only when it is equal. Throws, like a grab, when the captured
// window is gone.
bool WindowPicture::changed() {
    if (!lastLayers_)
        return true;
    const auto current = layers();
    if (current != *lastLayers_)
        return true;
    for (const auto& layer : current)
        if (desktop_.changedSincePicture(layer.id))
            return true;
    return false;
}

void composeOver(BGRAFrame& canvas, const BGRAFrame& picture, Point at, const Rect& clip) {
    const long ax = std::lround(at.x);
    const long ay = std::lround(at.y);
    // The near edges round up and the far edges down, so a pixel only partly inside the clip is
    // left out: a clip from 10.5 to 20.5 paints columns 11 to 19.
    const long left = std::max({0L, ax, std::lround(std::ceil(clip.x))});
    const long top = std::max({0L, ay, std::lround(std::ceil(clip.y))});
    const long right =
        std::min({static_cast<long>(canvas.width), ax + picture.width, std::lround(std::floor(clip.maxX()))});
    const long bottom = std::min(
        {static_cast<long>(canvas.height), ay + picture.height, std::lround(std::floor(clip.maxY()))});
    // Without this an empty overlap would turn into a huge unsigned count.
    if (left >= right || top >= bottom)
        return;
    const std::size_t count = static_cast<std::size_t>(right - left);
    for (long y = top; y < bottom; ++y) {
        std::uint8_t* out = canvas.row(static_cast<int>(y)) + static_cast<std::size_t>(left) * 4;
        const std::uint8_t* in =
            picture.row(static_cast<int>(y - ay)) + static_cast<std::size_t>(left - ax) * 4;
        std::size_t i = 0;
        while (i < count) {
            // Runs of opaque pixels, the whole of most windows, are one copy each.
            std::size_t end = i;
            // Selects the alpha bytes of two neighbouring pixels, so one 8-byte load tests both.
            constexpr std::uint64_t alphas = 0xFF000000FF000000;
            for (std::uint64_t two = 0; end + 2 <= count; end += 2) {
                std::memcpy(&two, in + end * 4, 8);
                if ((two & alphas) != alphas)
                    break;
            }
            // Picks up what the pairs leave: an odd last pixel, or an opaque one whose neighbour
            // is not.
            while (end < count && in[end * 4 + 3] == 255)
                ++end;
            if (end > i) {
                std::memcpy(out + i * 4, in + i * 4, (end - i) * 4);
                i = end;
                continue;
            }
            // A run of translucent pixels, blended one by one.
            for (; i < count && in[i * 4 + 3] != 255; ++i) {
                // The share of the canvas that shows through. At alpha 0 it is 255, which leaves
                // the canvas as it was when the premultiplied colour is 0.
                const unsigned keep = 255u - in[i * 4 + 3];
                for (std::size_t c = 0; c < 4; ++c) {
                    // x * keep / 255, rounded, without a division.
                    const unsigned scaled = out[i * 4 + c] * keep + 128;
                    // Canvas 200 under a pixel of 100 with alpha 128: keep is 127, scaled is
                    // 25,528, adding its own 99 gives 25,627, and the shift gives 100, so the
                    // result is 200. The cap stops a colour brighter than its alpha allows from
                    // wrapping round to dark.
                    out[i * 4 + c] = static_cast<std::uint8_t>(
                        std::min(255u, in[i * 4 + c] + ((scaled + (scaled >> 8)) >> 8)));
                }
            }
        }
    }
}

}  // namespace clipmoor

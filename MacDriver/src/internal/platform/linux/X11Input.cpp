// Synthetic input through XTest. Every operation opens its own display connection, so calls from any
// thread are safe; the studio sends one action at a time.

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "DemoCore/text/UnicodeText.h"
#include "MacDriver/MacInput.h"
#include "X11Desktop/ProcessTree.h"
#include "X11Desktop/XErrors.h"
#include "XDisplay.h"

namespace clipmoor {
namespace {

using linux_desktop::XDisplay;

// Keysyms of the Unicode code points: Latin-1 has its own, the rest sit above 0x1000000.
KeySym keysymOf(char32_t codePoint) {
    switch (codePoint) {
        case U'\n':
        case U'\r':
            return XK_Return;
        case U'\t':
            return XK_Tab;
        case U'\b':
            return XK_BackSpace;
        default:
            break;
    }
    if ((codePoint >= 0x20 && codePoint <= 0x7E) || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return codePoint;
    return 0x01000000 | codePoint;
}

std::vector<char32_t> codePoints(std::string_view utf8) {
    std::vector<char32_t> result;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        char32_t value = length == 1 ? byte : byte & (0x7F >> length);
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
            value = (value << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        result.push_back(value);
        i += static_cast<std::size_t>(length);
    }
    return result;
}

// A key as XTest presses it: its keycode, and whether Shift must be held for the keysym.
struct Stroke {
    KeyCode code = 0;
    bool shift = false;
};

// The keyboard map for one text: keysyms the map lacks are bound to keycodes that carry nothing,
// for the whole text, and put back afterwards. Binding per character would race with clients that
// read the map late and lose characters.
class KeyBinder {
  public:
    explicit KeyBinder(Display* display) : display_(display) {
        XDisplayKeycodes(display, &minCode_, &maxCode_);
    }

    ~KeyBinder() { restore(); }

    // Binds what `keysyms` needs; false when the spare keycodes ran out (what fits is bound).
    bool bind(const std::vector<KeySym>& keysyms) {
        std::vector<KeySym> missing;
        for (KeySym keysym : keysyms) {
            if (!strokeOf(keysym) && bound_.find(keysym) == bound_.end() &&
                std::find(missing.begin(), missing.end(), keysym) == missing.end())
                missing.push_back(keysym);
        }
        if (missing.empty())
            return true;
        std::vector<KeyCode> spare = spareCodes();
        bool complete = true;
        x11::ErrorTrap trap(display_);
        for (KeySym keysym : missing) {
            if (spare.empty()) {
                complete = false;
                break;
            }
            KeyCode code = spare.back();
            spare.pop_back();
            KeySym pair[2] = {keysym, keysym};
            XChangeKeyboardMapping(display_, code, 2, pair, 1);
            bound_[keysym] = code;
        }
        XSync(display_, False);
        return complete;
    }

    std::optional<Stroke> stroke(KeySym keysym) const {
        if (auto found = bound_.find(keysym); found != bound_.end())
            return Stroke{found->second, false};
        return strokeOf(keysym);
    }

    bool hasBindings() const { return !bound_.empty(); }

    void restore() {
        if (bound_.empty())
            return;
        x11::ErrorTrap trap(display_);
        for (const auto& [keysym, code] : bound_) {
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(display_, code, 2, none, 1);
        }
        XSync(display_, False);
        bound_.clear();
    }

  private:
    std::optional<Stroke> strokeOf(KeySym keysym) const {
        const KeyCode code = XKeysymToKeycode(display_, keysym);
        if (code == 0)
            return std::nullopt;
        // Only the first group's plain and shifted levels are reachable without more modifiers.
        if (XkbKeycodeToKeysym(display_, code, 0, 0) == keysym)
            return Stroke{code, false};
        if (XkbKeycodeToKeysym(display_, code, 0, 1) == keysym)
            return Stroke{code, true};
        return std::nullopt;
    }

    std::vector<KeyCode> spareCodes() const {
        std::vector<KeyCode> spare;
        int perCode = 0;
        const int count = maxCode_ - minCode_ + 1;
        KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(minCode_), count, &perCode);
        if (!map)
            return spare;
        for (int i = 0; i < count; ++i) {
            const auto code = static_cast<KeyCode>(minCode_ + i);
            bool empty = true;
            for (int k = 0; k < perCode; ++k)
                empty = empty && map[i * perCode + k] == NoSymbol;
            bool taken = false;
            for (const auto& [keysym, boundCode] : bound_)
                taken = taken || boundCode == code;
            if (empty && !taken)
                spare.push_back(code);
        }
        XFree(map);
        return spare;
    }

    Display* display_;
    int minCode_ = 8;
    int maxCode_ = 255;
    std::map<KeySym, KeyCode> bound_;
};

// The display of one operation, checked for XTEST: the display may go or change between calls, and
// input that cannot be sent must fail rather than vanish. Throws ToolError driver naming what is
// missing.
class InputDisplay : public XDisplay {
  public:
    InputDisplay() {
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(get(), &event, &error, &major, &minor))
            throw ToolError("driver", "The X display has no XTEST extension, so no input can be sent.");
    }
};

class X11Input final : public MacInput {
  public:
    explicit X11Input(const Clock& clock) : clock_(clock) {}

    void movePointer(Point to) override {
        InputDisplay display;
        const auto from = display.pointer();
        if (!from)
            return;
        const PointerPath path{Point{static_cast<double>(from->first), static_cast<double>(from->second)},
                               to};
        if (path.distance() < 2)
            return;
        const int n = std::max(2, static_cast<int>(path.duration() * 120));
        for (int k = 1; k <= n; ++k) {
            motion(display, path.point(static_cast<double>(k) / n));
            clock_.sleep(std::chrono::duration<double>(path.duration() / n));
        }
    }

    void click(Point at, bool restoringPointer) override {
        InputDisplay display;
        const auto remembered = restoringPointer ? display.pointer() : std::nullopt;
        motion(display, at);
        button(display, 1, true);
        button(display, 1, false);
        putBack(display, remembered);
    }

    void drag(Point from, Point to, double seconds, bool restoringPointer) override {
        InputDisplay display;
        const auto remembered = restoringPointer ? display.pointer() : std::nullopt;
        for (const DragPlan::Step& step : DragPlan(from, to, seconds).steps) {
            switch (step.type) {
                case DragPlan::StepType::mouseMoved:
                case DragPlan::StepType::leftMouseDragged:
                    motion(display, step.point);
                    break;
                case DragPlan::StepType::leftMouseDown:
                    motion(display, step.point);
                    button(display, 1, true);
                    break;
                case DragPlan::StepType::leftMouseUp:
                    motion(display, step.point);
                    button(display, 1, false);
                    break;
            }
            if (step.pause > 0)
                clock_.sleep(std::chrono::duration<double>(step.pause));
        }
        putBack(display, remembered);
    }

    void scroll(std::int32_t dx, std::int32_t dy, Point at, bool restoringPointer) override {
        InputDisplay display;
        const auto remembered = restoringPointer ? display.pointer() : std::nullopt;
        motion(display, at);
        clock_.sleep(std::chrono::duration<double>(0.03));
        for (const ScrollPlan::Tick& clicks : ScrollPlan(dx, dy).wheelClicks()) {
            wheel(display, clicks.dy, 5, 4);
            wheel(display, clicks.dx, 7, 6);
            clock_.sleep(std::chrono::duration<double>(1.0 / 60));
        }
        if (remembered) {
            clock_.sleep(std::chrono::duration<double>(0.03));
            restore(display, remembered);
        }
    }

    void type(std::string_view text, const KeyTarget& target, std::chrono::duration<double> pause) override {
        InputDisplay display;
        requireFocus(display, target);
        std::vector<std::vector<KeySym>> characters;
        std::vector<KeySym> all;
        for (const std::string& grapheme : unicode::graphemes(text)) {
            std::vector<KeySym> keysyms;
            const std::vector<char32_t> points = codePoints(grapheme);
            for (std::size_t i = 0; i < points.size(); ++i) {
                const char32_t point = points[i];
                // A CR LF pair is one line break; other control characters and what is no Unicode
                // scalar value have no key and are left out.
                if (point == U'\r' && i + 1 < points.size() && points[i + 1] == U'\n')
                    continue;
                const bool control =
                    point < 0x20 && point != U'\n' && point != U'\r' && point != U'\t' && point != U'\b';
                if (control || point == 0x7F || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
                    continue;
                keysyms.push_back(keysymOf(point));
            }
            all.insert(all.end(), keysyms.begin(), keysyms.end());
            characters.push_back(std::move(keysyms));
        }
        if (characters.empty())
            return;
        KeyBinder binder(display.get());
        binder.bind(all);
        for (const std::vector<KeySym>& keysyms : characters) {
            for (KeySym keysym : keysyms) {
                std::optional<Stroke> stroke = binder.stroke(keysym);
                if (!stroke) {
                    // More distinct symbols than spare keycodes: let the clients catch up, then bind anew.
                    settle(binder);
                    binder.restore();
                    binder.bind({keysym});
                    stroke = binder.stroke(keysym);
                }
                if (stroke)
                    press(display, *stroke, 0);
            }
            clock_.sleep(pause);
        }
        settle(binder);
    }

    void postKey(const MacKeys::Shortcut& key, const KeyTarget& target) override {
        InputDisplay display;
        requireFocus(display, target);
        KeyBinder binder(display.get());
        binder.bind({key.keysym});
        if (std::optional<Stroke> stroke = binder.stroke(key.keysym))
            press(display, *stroke, key.modifiers);
        settle(binder);
    }

  private:
    static void motion(XDisplay& display, Point point) {
        // A point no pointer can reach is an event that cannot be made: skipped, like any such event.
        if (!std::isfinite(point.x) || !std::isfinite(point.y) || std::fabs(point.x) > 32767 ||
            std::fabs(point.y) > 32767)
            return;
        XTestFakeMotionEvent(display.get(), -1, static_cast<int>(std::lround(point.x)),
                             static_cast<int>(std::lround(point.y)), CurrentTime);
        XFlush(display.get());
    }

    static void button(XDisplay& display, unsigned int number, bool down) {
        XTestFakeButtonEvent(display.get(), number, down ? True : False, CurrentTime);
        XFlush(display.get());
    }

    static void wheel(XDisplay& display, std::int64_t clicks, unsigned int forward, unsigned int backward) {
        const unsigned int number = clicks > 0 ? forward : backward;
        for (std::int64_t i = 0; i < std::llabs(clicks); ++i) {
            button(display, number, true);
            button(display, number, false);
        }
    }

    // Qt (and other toolkits) look where the pointer is when they handle a release: a pointer that is
    // already back elsewhere turns the click into a press dragged off the button. Let the app take
    // the release first.
    void putBack(XDisplay& display, const std::optional<std::pair<int, int>>& remembered) const {
        if (!remembered)
            return;
        XSync(display.get(), False);
        clock_.sleep(std::chrono::duration<double>(0.1));
        restore(display, remembered);
    }

    static void restore(XDisplay& display, const std::optional<std::pair<int, int>>& remembered) {
        if (!remembered)
            return;
        XWarpPointer(display.get(), None, display.root(), 0, 0, 0, 0, remembered->first, remembered->second);
        XFlush(display.get());
    }

    static void modifierKeys(XDisplay& display, std::uint32_t modifiers, bool down) {
        const std::pair<std::uint32_t, KeySym> keys[] = {{MacKeys::controlMask, XK_Control_L},
                                                         {MacKeys::shiftMask, XK_Shift_L},
                                                         {MacKeys::mod1Mask, XK_Alt_L},
                                                         {MacKeys::mod4Mask, XK_Super_L}};
        for (const auto& [mask, keysym] : keys) {
            if (!(modifiers & mask))
                continue;
            if (const KeyCode code = XKeysymToKeycode(display.get(), keysym))
                XTestFakeKeyEvent(display.get(), code, down ? True : False, CurrentTime);
        }
    }

    static void press(XDisplay& display, const Stroke& stroke, std::uint32_t modifiers) {
        if (stroke.shift)
            modifiers |= MacKeys::shiftMask;
        modifierKeys(display, modifiers, true);
        XTestFakeKeyEvent(display.get(), stroke.code, True, CurrentTime);
        XTestFakeKeyEvent(display.get(), stroke.code, False, CurrentTime);
        modifierKeys(display, modifiers, false);
        XSync(display.get(), False);
    }

    // Clients read a changed key map when they handle its notice, which a busy app may do well after
    // our last key; keep the bindings long enough that it still finds the keysyms there.
    void settle(const KeyBinder& binder) const {
        if (binder.hasBindings())
            clock_.sleep(std::chrono::duration<double>(0.5));
    }

    // The window manager's active window (else the X input focus) must belong to the target.
    static void requireFocus(XDisplay& display, const KeyTarget& target) {
        std::optional<unsigned long> active =
            display.cardinal(display.root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        Window window = active.value_or(None);
        if (window == None) {
            int revert = 0;
            XGetInputFocus(display.get(), &window, &revert);
        }
        const ProcessTree tree;
        // The focus may sit on a child of the app's top-level window: walk up to one that names its process.
        for (int depth = 0; depth < 16 && window != None && window != PointerRoot && window != display.root();
             ++depth) {
            if (std::optional<unsigned long> pid = display.cardinal(window, "_NET_WM_PID", XA_CARDINAL)) {
                if (tree.isWithin(static_cast<std::int32_t>(*pid), target.pid))
                    return;
                break;
            }
            x11::ErrorTrap trap(display.get());
            Window root = None, parent = None, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display.get(), window, &root, &parent, &children, &count) || trap.failed())
                break;
            if (children)
                XFree(children);
            window = parent;
        }
        throw keyFocusError(target);
    }

    const Clock& clock_;
};

}  // namespace

std::shared_ptr<MacInput> makeX11Input(const Clock& clock) {
    return std::make_shared<X11Input>(clock);
}

}  // namespace clipmoor

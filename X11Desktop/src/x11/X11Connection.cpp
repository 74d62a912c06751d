// The Xlib backend of DesktopConnection. Window pictures come from the Composite extension: each
// filmed window is redirected (automatic, so the server still paints the screen as before) and its
// off-screen pixmap is read with MIT-SHM, or XGetImage where shared memory is not available. The
// Damage extension tells which pictures changed since they were read.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <optional>

#include "X11Desktop/DesktopConnection.h"
#include "X11Desktop/XErrors.h"

namespace clipmoor {

namespace {

using x11::ErrorTrap;

// Positions in both atomNames and atoms_, so atoms_[netWmPid] is the server's number for the
// string at the same place in atomNames. The enum is unscoped so that its values index the arrays
// without a cast. atomCount sizes both arrays and has to stay last.
enum AtomName : std::size_t {
    netClientListStacking,
    netWmPid,
    netWmState,
    netWmStateHidden,
    netWmStateModal,
    netWmDesktop,
    netCurrentDesktop,
    netActiveWindow,
    netWorkarea,
    netWmName,
    utf8String,
    wmState,
    netWmWindowType,
    netWmWindowTypeDialog,
    netWmWindowTypeNormal,
    atomCount
};

// The order has to be that of AtomName: netWmPid is 1, so entry 1 is "_NET_WM_PID". One string too
// many does not compile, but one too few leaves a null pointer at the end, which the constructor
// would pass on to XInternAtoms.
constexpr std::array<const char*, atomCount> atomNames = {"_NET_CLIENT_LIST_STACKING",
                                                          "_NET_WM_PID",
                                                          "_NET_WM_STATE",
                                                          "_NET_WM_STATE_HIDDEN",
                                                          "_NET_WM_STATE_MODAL",
                                                          "_NET_WM_DESKTOP",
                                                          "_NET_CURRENT_DESKTOP",
                                                          "_NET_ACTIVE_WINDOW",
                                                          "_NET_WORKAREA",
                                                          "_NET_WM_NAME",
                                                          "UTF8_STRING",
                                                          "WM_STATE",
                                                          "_NET_WM_WINDOW_TYPE",
                                                          "_NET_WM_WINDOW_TYPE_DIALOG",
                                                          "_NET_WM_WINDOW_TYPE_NORMAL"};

// Answers questions about windows with property and tree requests, and films windows through one
// Slot each. A first windowPicture call makes the slot (redirect, events, damage), names the
// window's pixmap and reads it; later calls reuse the pixmap until drainEvents sees a structure
// event of the window. Requests on windows that may vanish at any moment run under an ErrorTrap,
// so that a vanished window becomes an empty result or windowGone. A lost connection shows in
// lost_, which ensureAlive turns into an exception; the methods therefore check it after their
// requests as well as before.
class X11Connection final : public DesktopConnection {
  public:
    explicit X11Connection(std::string_view name) {
        // A string_view need not end in a null character, which XOpenDisplay requires, hence the
        // copy. An empty name becomes a null pointer, which makes Xlib take the display from the
        // DISPLAY environment variable.
        const std::string displayName(name);
        display_ = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
        if (!display_)
            throw DesktopError(DesktopError::Kind::noDisplay,
                               "Cannot open the X display \"" +
                                   (displayName.empty() ? std::string(XDisplayName(nullptr)) : displayName) +
                                   "\".");
        // The address of lost_ is handed over here and this class itself only reads the flag, so
        // the object must stay where it is; the deleted copy operations also rule out moves.
        x11::guardDisplay(display_, &lost_);
        root_ = DefaultRootWindow(display_);
        std::array<char*, atomCount> names{};
        for (std::size_t i = 0; i < atomCount; ++i)
            names[i] = const_cast<char*>(atomNames[i]);
        // Interns all names in one round trip. False for only-if-exists makes the server create
        // atoms it does not know yet, so a property nobody has set is simply found absent later.
        XInternAtoms(display_, names.data(), static_cast<int>(atomCount), False, atoms_.data());

        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        // Naming a window's pixmap needs Composite 0.2.
        hasComposite_ = XCompositeQueryExtension(display_, &event, &error) &&
                        XCompositeQueryVersion(display_, &major, &minor) && (major > 0 || minor >= 2);
        // Damage events are numbered from a base the server chooses. damageEvent_ keeps that base
        // for drainEvents and means something only while hasDamage_ is true.
        hasDamage_ = XDamageQueryExtension(display_, &damageEvent_, &error);
        hasShm_ = XShmQueryExtension(display_);
        // Changes among the root's children (frames, popups) and of the filmed windows themselves
        // (see slotOf) move the stack generation.
        XSelectInput(display_, root_, SubstructureNotifyMask);
        // Monitors need RandR 1.5.
        major = minor = 0;
        hasRandr_ = XRRQueryExtension(display_, &event, &error) &&
                    XRRQueryVersion(display_, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
        ensureAlive();
    }

    ~X11Connection() override {
        if (lost_) {
            // The library's state of a lost connection is not to be trusted; its memory is left.
            return;
        }
        // The slots hold server resources and shared memory without a destructor of their own, so
        // each is released while the display is still open.
        for (auto& [window, slot] : slots_)
            release(window, slot);
        XCloseDisplay(display_);
    }

    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // Lists the window manager's clients in the order of its list. A window that closes after the
    // list was read yields no facts and is left out. A list that is present but empty counts as an
    // answer: the result is empty and the root's children are not asked.
    std::vector<DesktopWindow> clientWindows() override {
        ensureAlive();
        std::vector<DesktopWindow> result;
        if (const auto list = cardinals(root_, atoms_[netClientListStacking], XA_WINDOW)) {
            for (const auto id : *list)
                if (auto window = facts(id))
                    result.push_back(std::move(*window));
        } else {
            // No window manager: the root's own children that name their process.
            for (const auto child : children(root_)) {
                auto window = facts(child);
                if (window && window->pid && !window->overrideRedirect)
                    result.push_back(std::move(*window));
            }
        }
        ensureAlive();
        return result;
    }

    // Goes through the root's children from the bottom up, the order XQueryTree gives, and reports
    // the client in place of the frame around it, so that the result follows what is on screen,
    // popups included. Children that are not viewable are left out.
    std::vector<DesktopWindow> stackedWindows() override {
        ensureAlive();
        // The frames of the window manager's clients. WM_STATE inside a frame tells the same, but a
        // window manager may set it only after it has shown the frame.
        std::map<Window, Window> clientOfFrame;
        // Climbs from each client to the root's child that holds it. A client without a frame maps
        // to itself. If two clients share a frame, emplace keeps the one listed first.
        if (const auto list = cardinals(root_, atoms_[netClientListStacking], XA_WINDOW))
            for (const auto client : *list)
                if (const auto top = topLevelOf(client))
                    clientOfFrame.emplace(*top, client);
        std::vector<DesktopWindow> result;
        for (const auto child : children(root_)) {
            XWindowAttributes attributes{};
            {
                ErrorTrap trap(display_);
                if (!XGetWindowAttributes(display_, child, &attributes) || trap.failed())
                    continue;
            }
            if (attributes.map_state != IsViewable)
                continue;
            // A child known as a frame stands for its client. An override-redirect child (a menu
            // or tooltip, say) or one that carries WM_STATE itself stands for itself. Anything
            // else is searched three levels deep for a client, and is reported as it is when none
            // is found.
            Window shown = child;
            if (const auto it = clientOfFrame.find(child); it != clientOfFrame.end())
                shown = it->second;
            else if (!attributes.override_redirect && !hasProperty(child, atoms_[wmState]))
                if (const auto client = clientInside(child, 3))
                    shown = *client;
            if (auto window = facts(shown))
                result.push_back(std::move(*window));
        }
        ensureAlive();
        return result;
    }

    // The number itself means nothing; a caller compares two of them. Pending events have to be
    // drained first, because the counter moves only when drainEvents takes a structure event off
    // the queue.
    std::uint64_t stackGeneration() override {
        ensureAlive();
        drainEvents();
        return stackGeneration_;
    }

    std::optional<std::uint32_t> currentDesktop() override {
        ensureAlive();
        const auto value = cardinals(root_, atoms_[netCurrentDesktop], XA_CARDINAL);
        // The second check separates two cases that look alike in the value: a lost connection
        // also leaves it empty, and without the check it would pass for a window manager that does
        // not publish its desktop.
        ensureAlive();
        if (!value || value->empty())
            return std::nullopt;
        return static_cast<std::uint32_t>(value->front());
    }

    std::optional<WindowId> activeWindow() override {
        ensureAlive();
        const auto value = cardinals(root_, atoms_[netActiveWindow], XA_WINDOW);
        ensureAlive();
        // The property holds window 0 while no window is active, so 0 is reported as none, just
        // like an absent property.
        if (!value || value->empty() || value->front() == 0)
            return std::nullopt;
        return static_cast<WindowId>(value->front());
    }

    // _NET_WORKAREA holds four numbers (x, y, width, height) for each desktop, one desktop after
    // the other. Desktop 2 starts at item 8 and needs a list of at least 12 items; a shorter list
    // gives none. Where the current desktop is unknown, the first one is taken.
    std::optional<Rect> workArea() override {
        const auto desktop = currentDesktop().value_or(0);
        const auto value = cardinals(root_, atoms_[netWorkarea], XA_CARDINAL);
        ensureAlive();
        const std::size_t at = static_cast<std::size_t>(desktop) * 4;
        if (!value || value->size() < at + 4)
            return std::nullopt;
        return Rect(static_cast<double>((*value)[at]), static_cast<double>((*value)[at + 1]),
                    static_cast<double>((*value)[at + 2]), static_cast<double>((*value)[at + 3]));
    }

    std::vector<Monitor> monitors() override {
        ensureAlive();
        std::vector<Monitor> result;
        if (hasRandr_) {
            int count = 0;
            // True asks for active monitors only. The array belongs to Xlib and is freed as a
            // whole after the loop, while each monitor's name is an atom that costs a request of
            // its own and a string to free.
            XRRMonitorInfo* info = XRRGetMonitors(display_, root_, True, &count);
            for (int i = 0; info && i < count; ++i) {
                Monitor monitor;
                if (char* name = info[i].name != None ? XGetAtomName(display_, info[i].name) : nullptr) {
                    monitor.name = name;
                    XFree(name);
                }
                monitor.frame = Rect(info[i].x, info[i].y, info[i].width, info[i].height);
                monitor.primary = info[i].primary;
                result.push_back(std::move(monitor));
            }
            if (info)
                XRRFreeMonitors(info);
        }
        // This has to come before the fallback, or a connection lost during the requests would be
        // reported as a single monitor.
        ensureAlive();
        // Without RandR 1.5, or when it names no monitor, the whole screen counts as one primary
        // monitor, so callers get at least one entry.
        if (result.empty()) {
            const int screen = DefaultScreen(display_);
            result.push_back(Monitor{
                "screen", Rect(0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)), true});
        }
        return result;
    }

    std::optional<Point> pointer() override {
        ensureAlive();
        Window rootReturn = 0;
        Window child = 0;
        int rootX = 0;
        int rootY = 0;
        int x = 0;
        int y = 0;
        unsigned int mask = 0;
        const Bool sameScreen =
            XQueryPointer(display_, root_, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
        ensureAlive();
        // The server answers False when the pointer is on another screen of the display; the
        // coordinates then do not belong to this root.
        if (!sameScreen)
            return std::nullopt;
        return Point{static_cast<double>(rootX), static_cast<double>(rootY)};
    }

    // The reference points into the window's slot. The next picture of the same window overwrites
    // it, and keepPicturesOf ends its life when it drops the window. Pictures of other windows
    // leave it alone, since a map's entries stay in place when others are added.
    const BGRAFrame& windowPicture(WindowId id) override {
        ensureAlive();
        if (!hasComposite_)
            throw DesktopError(DesktopError::Kind::unsupported, "The X display has no Composite extension.");
        const Window window = static_cast<Window>(id);
        Slot& slot = slotOf(window);
        // A window unmapped or destroyed between the look-up and the read fails the read; the second
        // try tells it gone.
        for (int attempt = 0;; ++attempt) {
            // Draining comes first in each round because a resize waiting in the queue makes the
            // kept pixmap outdated; drainEvents then forgets it and lookUp names the new one.
            // After a failed read the slot is forgotten too, so the second round always looks the
            // window up afresh. lookUp may also throw by itself, which ends the loop at once.
            drainEvents();
            if ((slot.attributes || lookUp(window, slot)) && readPixels(slot, *slot.attributes))
                return slot.frame;
            forget(slot);
            if (attempt == 1)
                throw windowGone(id);
        }
    }

    // Errs on the side of true: for a window without a slot, for one whose slot has had no
    // successful read yet, and for each window when there is no Damage extension to tell.
    bool changedSincePicture(WindowId id) override {
        ensureAlive();
        drainEvents();
        const auto it = slots_.find(static_cast<Window>(id));
        return it == slots_.end() || it->second.changed || !hasDamage_;
    }

    // Frees the slots of windows that are not in the list; it makes none for those that are. On a
    // lost connection it returns without throwing if the loss was known at the start, and throws
    // if it came during the releases.
    void keepPicturesOf(const std::vector<WindowId>& windows) override {
        if (lost_)
            return;
        for (auto it = slots_.begin(); it != slots_.end();) {
            if (std::find(windows.begin(), windows.end(), static_cast<WindowId>(it->first)) ==
                windows.end()) {
                release(it->first, it->second);
                // The slot has to be released before it is erased, since erasing alone would leave
                // its pixmap, damage and shared memory behind. erase gives the next entry, so only
                // the other branch advances the iterator.
                it = slots_.erase(it);
            } else {
                ++it;
            }
        }
        ensureAlive();
    }

  private:
    // What is held for one filmed window. It owns server and shared-memory resources through plain
    // handles, so copying is harmless only while these are unset or the source is thrown away, as
    // in slotOf, which copies a slot into the map before it has a pixmap or image.
    struct Slot {
        Damage damage = 0;
        bool changed = true;
        // The window's depth and state, the pixmap of its picture and the pixmap's size, asked for
        // once and kept until a structure event of the window (see drainEvents): a frame then costs
        // one round trip, the read.
        std::optional<XWindowAttributes> attributes;
        Pixmap pixmap = None;
        XImage* image = nullptr;  // the shared-memory image, reused while the size stays
        // The shared image keeps a pointer to this structure and XShmGetImage reads it through
        // that pointer, so the slot must not move once it has an image. std::map guarantees that
        // for its entries.
        XShmSegmentInfo shm{};
        int width = 0;
        int height = 0;
        int depth = 0;
        Visual* visual = nullptr;
        BGRAFrame frame;  // the latest picture, its memory reused
    };

    void ensureAlive() const {
        if (lost_)
            throw DesktopError(DesktopError::Kind::displayGone, "The connection to the X display was lost.");
    }

    static DesktopError windowGone(WindowId id) {
        return DesktopError(DesktopError::Kind::windowGone,
                            "The window " + std::to_string(id) + " is closed or not on screen.");
    }

    // A property of 32-bit items (CARDINAL, WINDOW, ATOM), or none when absent or of another type.
    std::optional<std::vector<unsigned long>> cardinals(Window window, Atom property, Atom type) {
        ErrorTrap trap(display_);
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so up to 65536 items are read. When the property has
        // another type the server reports that type and sends no items, which is why the type is
        // compared and success alone is not enough.
        const int status = XGetWindowProperty(display_, window, property, 0, 1 << 16, False, type,
                                              &actualType, &format, &count, &after, &data);
        std::optional<std::vector<unsigned long>> result;
        if (status == Success && !trap.failed() && actualType == type && format == 32) {
            // Xlib hands 32-bit items over as longs.
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            result.emplace(items, items + count);
        }
        if (data)
            XFree(data);
        return result;
    }

    // Asks for zero units of the property, so that no contents are sent; the type alone tells,
    // being None exactly when the property is absent.
    bool hasProperty(Window window, Atom property) {
        ErrorTrap trap(display_);
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display_, window, property, 0, 0, False, AnyPropertyType,
                                              &actualType, &format, &count, &after, &data);
        if (data)
            XFree(data);
        return status == Success && !trap.failed() && actualType != None;
    }

    // Tries the UTF-8 name first and the older WM_NAME after it. A UTF-8 name that is present but
    // empty ends the search with an empty title. Each read asks for 1024 units of 32 bits, which
    // makes 4096 bytes at most.
    std::string title(Window window) {
        ErrorTrap trap(display_);
        for (const auto& [property, type] :
             {std::pair{atoms_[netWmName], atoms_[utf8String]},
              std::pair{static_cast<Atom>(XA_WM_NAME), static_cast<Atom>(XA_STRING)}}) {
            Atom actualType = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            const int status = XGetWindowProperty(display_, window, property, 0, 1024, False, type,
                                                  &actualType, &format, &count, &after, &data);
            std::string text;
            const bool found = status == Success && !trap.failed() && actualType == type && format == 8;
            if (found)
                text.assign(reinterpret_cast<const char*>(data), count);
            if (data)
                XFree(data);
            if (found)
                return text;
        }
        return {};
    }

    // Transient for another window, or typed a dialog rather than a normal window (the first type the
    // window names that we know decides).
    bool isDialog(Window window) {
        {
            ErrorTrap trap(display_);
            Window owner = None;
            // Some windows carry the hint with None as the owner. That names no other window, so
            // the decision passes on to the window types.
            if (XGetTransientForHint(display_, window, &owner) && !trap.failed() && owner != None)
                return true;
        }
        if (const auto types = cardinals(window, atoms_[netWmWindowType], XA_ATOM))
            for (const auto type : *types) {
                if (type == atoms_[netWmWindowTypeDialog])
                    return true;
                if (type == atoms_[netWmWindowTypeNormal])
                    return false;
            }
        return false;
    }

    // WM_CLASS holds two strings, an instance name and a class name. Only the second is returned,
    // but Xlib allocates both and both are freed here.
    std::string windowClass(Window window) {
        ErrorTrap trap(display_);
        XClassHint hint{};
        std::string text;
        if (XGetClassHint(display_, window, &hint) && !trap.failed() && hint.res_class)
            text = hint.res_class;
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        return text;
    }

    // The order is the server's, bottom-most first; stackedWindows relies on it, and clientInside
    // walks it backwards to start at the top. A window that is gone gives the same empty list as
    // one without children.
    std::vector<Window> children(Window parent) {
        ErrorTrap trap(display_);
        Window rootReturn = 0;
        Window parentReturn = 0;
        Window* list = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;
        if (XQueryTree(display_, parent, &rootReturn, &parentReturn, &list, &count) && !trap.failed())
            result.assign(list, list + count);
        if (list)
            XFree(list);
        return result;
    }

    // The root's child that holds the window (the window itself when it is one).
    std::optional<Window> topLevelOf(Window window) {
        for (int depth = 0; depth < 8; ++depth) {
            ErrorTrap trap(display_);
            Window rootReturn = 0;
            Window parent = 0;
            Window* list = nullptr;
            unsigned int count = 0;
            const Status status = XQueryTree(display_, window, &rootReturn, &parent, &list, &count);
            if (list)
                XFree(list);
            if (!status || trap.failed() || parent == 0)
                return std::nullopt;
            if (parent == root_)
                return window;
            window = parent;
        }
        return std::nullopt;
    }

    // The client window a window manager's frame holds: the one with WM_STATE, top-most first.
    std::optional<Window> clientInside(Window frame, int depth) {
        const auto inside = children(frame);
        for (auto it = inside.rbegin(); it != inside.rend(); ++it)
            if (hasProperty(*it, atoms_[wmState]))
                return *it;
        if (depth > 1)
            for (auto it = inside.rbegin(); it != inside.rend(); ++it)
                if (const auto client = clientInside(*it, depth - 1))
                    return client;
        return std::nullopt;
    }

    // Gathers what is known of one window, or none when it is gone. Only the attributes and the
    // position are required; a missing property leaves its field at the default. Each property is
    // a round trip of its own, so the facts need not all stem from the same moment.
    std::optional<DesktopWindow> facts(Window id) {
        XWindowAttributes attributes{};
        int x = 0;
        int y = 0;
        {
            ErrorTrap trap(display_);
            if (!XGetWindowAttributes(display_, id, &attributes) || trap.failed())
                return std::nullopt;
            Window child = 0;
            // The position in the attributes is relative to the parent, which is the frame for a
            // managed window. Translating the window's own corner (0, 0) to the root gives its
            // place on the screen instead.
            if (!XTranslateCoordinates(display_, id, root_, 0, 0, &x, &y, &child) || trap.failed())
                return std::nullopt;
        }
        DesktopWindow window;
        window.id = id;
        window.frame = Rect(x, y, attributes.width, attributes.height);
        window.viewable = attributes.map_state == IsViewable;
        window.overrideRedirect = attributes.override_redirect;
        if (const auto pid = cardinals(id, atoms_[netWmPid], XA_CARDINAL); pid && !pid->empty())
            window.pid = static_cast<std::int32_t>(pid->front());
        if (const auto state = cardinals(id, atoms_[netWmState], XA_ATOM)) {
            window.hidden = std::find(state->begin(), state->end(), atoms_[netWmStateHidden]) != state->end();
            window.modal = std::find(state->begin(), state->end(), atoms_[netWmStateModal]) != state->end();
        }
        // Xlib sign-extends 32-bit items where a long has 64 bits. The cast back to 32 bits
        // restores 0xFFFFFFFF, the value EWMH defines for a window shown on all desktops.
        if (const auto desktop = cardinals(id, atoms_[netWmDesktop], XA_CARDINAL);
            desktop && !desktop->empty())
            window.desktop = static_cast<std::uint32_t>(desktop->front());
        window.title = title(id);
        window.dialog = isDialog(id);
        window.windowClass = windowClass(id);
        return window;
    }

    // Returns the window's slot and, on first use, sets up the window for filming. The redirect
    // has to precede lookUp, because only a redirected window has a pixmap that can be named.
    Slot& slotOf(Window window) {
        if (const auto it = slots_.find(window); it != slots_.end())
            return it->second;
        Slot slot;
        {
            ErrorTrap trap(display_);
            XCompositeRedirectWindow(display_, window, CompositeRedirectAutomatic);
            // The window manager resizes its frame (a root child) before the client inside it: only
            // the client's own events tell when its new size is there to be read.
            XSelectInput(display_, window, StructureNotifyMask);
            // NonEmpty reports once, when the damage goes from nothing to something, and then
            // stays silent until the damage is subtracted. A busy window thus costs one event per
            // picture, not one per drawing, and readPixels has to subtract before each read to be
            // told again.
            if (hasDamage_)
                slot.damage = XDamageCreate(display_, window, XDamageReportNonEmpty);
            // None of the requests above has a reply, so their errors would arrive at some later
            // time. The sync brings them in while the trap is still there to catch them.
            XSync(display_, False);
            ensureAlive();
            if (trap.failed()) {
                if (slot.damage)
                    XDamageDestroy(display_, slot.damage);
                XSync(display_, False);
                throw windowGone(window);
            }
        }
        return slots_.emplace(window, slot).first->second;
    }

    // Asks for the window's attributes and names its pixmap; false when it went meanwhile. The size
    // kept is the pixmap's, which never changes, rather than the window's, which may have changed
    // since: a read of the pixmap at its size cannot fail, however often the window is resized.
    bool lookUp(Window window, Slot& slot) {
        XWindowAttributes attributes{};
        ErrorTrap trap(display_);
        Status status = XGetWindowAttributes(display_, window, &attributes);
        ensureAlive();
        if (!status || trap.failed() || attributes.map_state != IsViewable)
            throw windowGone(window);
        if (attributes.depth != 24 && attributes.depth != 32)
            throw DesktopError(DesktopError::Kind::unsupported,
                               "Windows of depth " + std::to_string(attributes.depth) + " cannot be filmed.");
        const Pixmap pixmap = XCompositeNameWindowPixmap(display_, window);
        Window root = None;
        int x = 0;
        int y = 0;
        unsigned width = 0;
        unsigned height = 0;
        unsigned border = 0;
        unsigned depth = 0;
        // Naming the pixmap has no reply; this round trip both fetches its size and brings an
        // error of the naming into the trap.
        status = XGetGeometry(display_, pixmap, &root, &x, &y, &width, &height, &border, &depth);
        ensureAlive();
        // An error of the pixmap's release arrives later and is no trap's: no extra round trip.
        const auto borders = 2 * static_cast<unsigned>(attributes.border_width);
        // The pixmap includes the window's border on each side: with a border of 2, a pixmap 804
        // wide holds a window 800 wide. The sizes are unsigned, so one not larger than both
        // borders has to be refused before the subtraction, which would otherwise wrap around to a
        // huge number or leave nothing.
        if (!status || trap.failed() || width <= borders || height <= borders) {
            XFreePixmap(display_, pixmap);
            return false;
        }
        attributes.width = static_cast<int>(width - borders);
        attributes.height = static_cast<int>(height - borders);
        slot.attributes = attributes;
        slot.pixmap = pixmap;
        return true;
    }

    // Reads the window's pixels into the slot's frame; false when the read failed.
    bool readPixels(Slot& slot, const XWindowAttributes& attributes) {
        const int width = attributes.width;
        const int height = attributes.height;
        // Has to run before the read, as XShmGetImage takes the size to read from the image rather
        // than from its arguments.
        prepareImage(slot, attributes);
        XImage* image = slot.image;
        bool read = false;
        {
            ErrorTrap trap(display_);
            // The damage is cleared before the read, not after it. Something drawn between the two
            // is then reported anew and at worst causes one needless picture; the other way round,
            // a change drawn after the read could be cleared unseen.
            if (slot.damage)
                XDamageSubtract(display_, slot.damage, None, None);
            slot.changed = false;
            if (image) {
                // Starting at (border, border) leaves out the left and top border; the size,
                // already reduced by lookUp, leaves out the right and bottom one.
                read = XShmGetImage(display_, slot.pixmap, image, attributes.border_width,
                                    attributes.border_width, AllPlanes);
            } else {
                image = XGetImage(display_, slot.pixmap, attributes.border_width, attributes.border_width,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                                  ZPixmap);
                read = image != nullptr;
            }
            ensureAlive();
            read = read && !trap.failed();
        }
        if (!read) {
            // Only an image made by XGetImage for this one read is destroyed here; the slot's
            // shared image stays for the next.
            if (image && image != slot.image)
                XDestroyImage(image);
            // The damage has been subtracted already, so no event would tell of the picture that
            // was missed; the flag is put back by hand.
            slot.changed = true;
            return false;
        }
        const bool converted = convert(*image, attributes.visual, attributes.depth == 32, slot.frame);
        // The description is put together before the image is destroyed, because the exception is
        // thrown only afterwards.
        std::string format;
        if (!converted)
            format = std::to_string(image->bits_per_pixel) + " bits, masks " +
                     std::to_string(image->red_mask) + "/" + std::to_string(image->green_mask) + "/" +
                     std::to_string(image->blue_mask) + ", byte order " + std::to_string(image->byte_order);
        if (image != slot.image)
            XDestroyImage(image);
        if (!converted)
            throw DesktopError(DesktopError::Kind::unsupported,
                               "The window's pixel format cannot be filmed (" + format + ").");
        return true;
    }

    // Little-endian 32-bit pixels with red, green and blue in the usual places are the only kind
    // the servers this runs on give for depths 24 and 32. An image of a pixmap may carry no masks;
    // the window's visual tells them then.
    static bool convert(const XImage& image, const Visual* visual, bool hasAlpha, BGRAFrame& frame) {
        unsigned long red = image.red_mask;
        unsigned long green = image.green_mask;
        unsigned long blue = image.blue_mask;
        if (red == 0 && green == 0 && blue == 0 && visual) {
            red = visual->red_mask;
            green = visual->green_mask;
            blue = visual->blue_mask;
        }
        // With these masks and the low byte first, the bytes in memory run blue, green, red,
        // alpha: the pixel 0xFF102030 lies there as 30 20 10 FF. That is the order BGRAFrame
        // takes, so no channel has to be moved.
        if (image.bits_per_pixel != 32 || image.byte_order != LSBFirst || red != 0xFF0000 ||
            green != 0xFF00 || blue != 0xFF)
            return false;
        frame.width = image.width;
        frame.height = image.height;
        frame.stride = static_cast<std::size_t>(image.width) * 4;
        frame.bytes.resize(frame.stride * static_cast<std::size_t>(image.height));
        // Goes row by row because the image's rows may be padded: its bytes_per_line can exceed
        // the frame's stride, which is exactly width times 4 (400 for a width of 100).
        for (int y = 0; y < image.height; ++y) {
            const auto* in = reinterpret_cast<const std::uint8_t*>(image.data) +
                             static_cast<std::size_t>(y) * static_cast<std::size_t>(image.bytes_per_line);
            std::uint8_t* out = frame.row(y);
            // At depth 32 the fourth byte is the window's alpha and is copied along. At depth 24
            // that byte is mere padding without a defined value, so it must not reach the frame as
            // alpha.
            if (hasAlpha) {
                std::memcpy(out, in, frame.stride);
            } else {
                copyOpaqueRow(in, out, image.width);
            }
        }
        return true;
    }

    // A shared-memory image of the window's size, when MIT-SHM works; otherwise none, and reads
    // go through XGetImage.
    void prepareImage(Slot& slot, const XWindowAttributes& attributes) {
        if (slot.image && slot.width == attributes.width && slot.height == attributes.height &&
            slot.depth == attributes.depth && slot.visual == attributes.visual)
            return;
        freeImage(slot);
        if (!hasShm_)
            return;
        XImage* image = XShmCreateImage(display_, attributes.visual, static_cast<unsigned>(attributes.depth),
                                        ZPixmap, nullptr, &slot.shm, static_cast<unsigned>(attributes.width),
                                        static_cast<unsigned>(attributes.height));
        if (!image) {
            // Turns shared memory off for the whole connection, not just for this slot, so that
            // later reads go straight to XGetImage without repeating a set-up that failed. Images
            // already made for other slots remain in use.
            hasShm_ = false;
            return;
        }
        const std::size_t bytes =
            static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
        slot.shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        void* address = slot.shm.shmid >= 0 ? shmat(slot.shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
        if (address == reinterpret_cast<void*>(-1)) {
            if (slot.shm.shmid >= 0)
                shmctl(slot.shm.shmid, IPC_RMID, nullptr);
            XDestroyImage(image);
            hasShm_ = false;
            return;
        }
        slot.shm.shmaddr = image->data = static_cast<char*>(address);
        slot.shm.readOnly = False;
        bool attached = false;
        {
            ErrorTrap trap(display_);
            attached = XShmAttach(display_, &slot.shm);
            // An attach that the server refuses shows only as an error, not in the return value.
            // The sync has the answer arrive inside the trap, and also ensures that the server has
            // attached before the segment is marked for removal.
            XSync(display_, False);
            ensureAlive();
            attached = attached && !trap.failed();
        }
        // Marked for removal at once, so that the segment goes with the last detach even if this
        // process dies.
        shmctl(slot.shm.shmid, IPC_RMID, nullptr);
        if (!attached) {
            // A server on another machine cannot share memory with this process.
            shmdt(slot.shm.shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
            slot.shm = {};
            hasShm_ = false;
            return;
        }
        slot.image = image;
        slot.width = attributes.width;
        slot.height = attributes.height;
        slot.depth = attributes.depth;
        slot.visual = attributes.visual;
    }

    void freeImage(Slot& slot) {
        if (!slot.image)
            return;
        // Only the detach needs the server. On a lost connection it is skipped, while the mapping
        // and the image structure, which belong to this process, are still freed.
        if (!lost_) {
            ErrorTrap trap(display_);
            XShmDetach(display_, &slot.shm);
            XSync(display_, False);
        }
        shmdt(slot.shm.shmaddr);
        slot.image->data = nullptr;
        XDestroyImage(slot.image);
        slot.image = nullptr;
        slot.shm = {};
    }

    // Drops what the slot knows of the window's geometry; the next read asks again.
    void forget(Slot& slot) {
        slot.attributes.reset();
        if (slot.pixmap != None && !lost_) {
            // An error of the pixmap's release arrives later and is no trap's: no extra round trip.
            XFreePixmap(display_, slot.pixmap);
        }
        slot.pixmap = None;
    }

    // Undoes slotOf and frees what later reads added, but leaves the map entry to the caller. The
    // window may be long gone, in which case these requests fail; the sync at the end brings their
    // errors into the trap.
    void release(Window window, Slot& slot) {
        freeImage(slot);
        if (lost_)
            return;
        forget(slot);
        ErrorTrap trap(display_);
        if (slot.damage)
            XDamageDestroy(display_, slot.damage);
        XSelectInput(display_, window, NoEventMask);
        XCompositeUnredirectWindow(display_, window, CompositeRedirectAutomatic);
        XSync(display_, False);
    }

    // Handles the events that have arrived without waiting for more. XPending also sends off
    // queued requests. Both kinds of news end up as state that others read: damage sets a slot's
    // changed flag, a structure event moves the generation and may drop a slot's pixmap.
    void drainEvents() {
        while (!lost_ && XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (hasDamage_ && event.type == damageEvent_ + XDamageNotify) {
                const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
                if (const auto it = slots_.find(damage.drawable); it != slots_.end())
                    it->second.changed = true;
            } else if (event.type == CreateNotify || event.type == DestroyNotify || event.type == MapNotify ||
                       event.type == UnmapNotify || event.type == ConfigureNotify ||
                       event.type == ReparentNotify || event.type == GravityNotify ||
                       event.type == CirculateNotify) {
                // A filmed window that is also a child of the root is reported twice, once through
                // the root and once by itself, and so counts twice. That does no harm, as only a
                // difference matters and forgetting a slot again has no effect.
                ++stackGeneration_;
                // A filmed window that changed size, was (un)mapped, reparented or destroyed has a new
                // pixmap, or none. The window manager's own (synthetic) notes of a move change nothing.
                if (const Window changed = structureEventWindow(event);
                    changed != None && !event.xany.send_event)
                    if (const auto it = slots_.find(changed); it != slots_.end())
                        forget(it->second);
            }
        }
        ensureAlive();
    }

    // The window a structure event is about (not the one it was reported to).
    static Window structureEventWindow(const XEvent& event) {
        switch (event.type) {
            case DestroyNotify:
                return event.xdestroywindow.window;
            case MapNotify:
                return event.xmap.window;
            case UnmapNotify:
                return event.xunmap.window;
            case ConfigureNotify:
                return event.xconfigure.window;
            case ReparentNotify:
                return event.xreparent.window;
            case GravityNotify:
                return event.xgravity.window;
            default:
                return None;
        }
    }

    Display* display_ = nullptr;
    Window root_ = 0;
    std::atomic<bool> lost_{false};
    std::array<Atom, atomCount> atoms_{};
    bool hasComposite_ = false;
    bool hasDamage_ = false;
    int damageEvent_ = 0;
    // Starts as the server's claim to have the extension; prepareImage clears it for good when
    // shared memory turns out not to work.
    bool hasShm_ = false;
    bool hasRandr_ = false;
    std::map<Window, Slot> slots_;
    std::uint64_t stackGeneration_ = 1;
};

}  // namespace

// The caller owns the connection, and the name is needed only during the call. Throws a
// DesktopError when the display cannot be opened, so the pointer returned is not null.
std::unique_ptr<DesktopConnection> connectX11(std::string_view displayName) {
    return std::make_unique<X11Connection>(displayName);
}

}  // namespace clipmoor

/*
 * Serves an in-memory desktop from one shared State: the setters change it and the connections
 * answer from it, each holding the same mutex, so a test thread and the code under test can run
 * side by side. Two counters stand in for the server's change events. The generation tells that
 * the window list may differ, and a version per window tells that its picture may. Each connection
 * remembers which version it last drew, so one connection reading a picture does not make it look
 * unchanged to another.
 */
#include "X11Desktop/FakeDesktop.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace clipmoor {

// Held by shared_ptr from the desktop and its connections, so a connection stays usable after the
// FakeDesktop itself is destroyed.
struct FakeDesktop::State {
    std::mutex mutex;
    std::vector<Window> windows;
    // Entries stay when a window is dropped from the list: a window set again under the same id
    // gets a higher version and counts as changed.
    std::map<WindowId, std::uint64_t> versions;
    std::vector<Monitor> monitors;
    std::optional<std::uint32_t> currentDesktop;
    std::optional<Point> pointer;
    bool lost = false;
    std::uint64_t generation = 1;

    // Expects the caller to hold the mutex already, as it reads `lost` without locking.
    void checkDisplay() const {
        if (lost)
            throw DesktopError(DesktopError::Kind::displayGone, "The connection to the display was lost.");
    }
};

class FakeDesktop::Connection final : public DesktopConnection {
  public:
    explicit Connection(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::vector<DesktopWindow> clientWindows() override {
        std::lock_guard lock(state_->mutex);
        state_->checkDisplay();
        std::vector<DesktopWindow> result;
        for (const auto& window : state_->windows)
            if (window.managed)
                result.push_back(window.facts);
        return result;
    }

    std::vector<DesktopWindow> stackedWindows() override {
        std::lock_guard lock(state_->mutex);
        state_->checkDisplay();
        std::vector<DesktopWindow> result;
        for (const auto& window : state_->windows)
            result.push_back(window.facts);
        return result;
    }

    std::uint64_t stackGeneration() override {
        std::lock_guard lock(state_->mutex);
        state_->checkDisplay();
        return state_->generation;
    }

    std::optional<std::uint32_t> currentDesktop() override {
        std::lock_guard lock(state_->mutex);
        state_->checkDisplay();
        return state_->currentDesktop;
    }

    // After the display check the answer is none, so code under test sees a desktop that does not
    // tell its active window.
    std::optional<WindowId> activeWindow() override {
        std::lock_guard lock(state_->mutex);
        state_->checkDisplay();
        return std::nullopt;
    }

    std::optional<Rect> workArea() override {
        std::lock_guard lock(state_->mutex);
        state_->checkDisplay();
        return std::nullopt;
    }

    std::vector<Monitor> monitors() override {
        std::lock_guard lock(state_->mutex);
        state_->checkDisplay();
        return state_->monitors;
    }

    std::optional<Point> pointer() override {
        std::lock_guard lock(state_->mutex);
        state_->checkDisplay();
        return state_->pointer;
    }

    // The picture is drawn afresh on each call into this connection's own buffer. Map nodes stay
    // put, so the reference survives pictures of other windows being added or released, which a
    // grab relies on when it holds several at once.
    const BGRAFrame& windowPicture(WindowId id) override {
        std::lock_guard lock(state_->mutex);
        state_->checkDisplay();
        const auto it = std::find_if(state_->windows.begin(), state_->windows.end(),
                                     [&](const Window& w) { return w.facts.id == id; });
        if (it == state_->windows.end() || !it->facts.viewable)
            throw DesktopError(DesktopError::Kind::windowGone, "The window is gone.");
        BGRAFrame& frame = pictures_[id];
        // The fractional part of the size is dropped, and a zero or negative size gives an empty
        // picture that the loop below skips.
        frame.fillBlack(static_cast<int>(it->facts.frame.width), static_cast<int>(it->facts.frame.height));
        // On a little-endian machine the colour lands in B, G, R, A order: 0xFF102030 is stored as
        // 30 20 10 FF.
        for (std::size_t i = 0; i < frame.bytes.size(); i += 4)
            std::memcpy(frame.bytes.data() + i, &it->colour, 4);
        // Recorded under the same lock as the drawing, so an update cannot slip in between and
        // pass for already read.
        read_[id] = state_->versions[id];
        return frame;
    }

    bool changedSincePicture(WindowId id) override {
        std::lock_guard lock(state_->mutex);
        state_->checkDisplay();
        const auto it = read_.find(id);
        // A window drawn at version 1 and then updated to 2 gives true until it is drawn again.
        // One never drawn, or released since, has no entry and gives true as well.
        return it == read_.end() || it->second != state_->versions[id];
    }

    // The display is not checked here, so pictures can still be released after loseDisplay.
    void keepPicturesOf(const std::vector<WindowId>& windows) override {
        std::lock_guard lock(state_->mutex);
        const auto released = [&](const auto& entry) {
            return std::find(windows.begin(), windows.end(), entry.first) == windows.end();
        };
        std::erase_if(read_, released);
        std::erase_if(pictures_, released);
    }

  private:
    std::shared_ptr<State> state_;
    std::map<WindowId, std::uint64_t> read_;
    std::map<WindowId, BGRAFrame> pictures_;
};

FakeDesktop::FakeDesktop() : state_(std::make_shared<State>()) {}

std::unique_ptr<DesktopConnection> FakeDesktop::connect() const {
    return std::make_unique<Connection>(state_);
}

DesktopConnector FakeDesktop::connector() const {
    // The lambda captures the state itself, not this object, so the connector may outlive the
    // FakeDesktop.
    return
        [state = state_] { return std::unique_ptr<DesktopConnection>(std::make_unique<Connection>(state)); };
}

void FakeDesktop::setWindows(std::vector<Window> windows) {
    std::lock_guard lock(state_->mutex);
    state_->windows = std::move(windows);
    // Every listed window counts as repainted, even one passed again with the same colour.
    for (const auto& window : state_->windows)
        ++state_->versions[window.facts.id];
    ++state_->generation;
}

// `change` runs with the mutex held, so it must not call this desktop or its connections. An
// unknown id changes nothing, and neither counter moves.
void FakeDesktop::updateWindow(WindowId id, const std::function<void(Window&)>& change) {
    std::lock_guard lock(state_->mutex);
    for (auto& window : state_->windows)
        if (window.facts.id == id) {
            change(window);
            ++state_->versions[id];
            ++state_->generation;
        }
}

// Monitors, the current desktop and the pointer are no part of what stackedWindows returns, so
// their setters leave the generation alone.
void FakeDesktop::setMonitors(std::vector<Monitor> monitors) {
    std::lock_guard lock(state_->mutex);
    state_->monitors = std::move(monitors);
}

void FakeDesktop::setCurrentDesktop(std::optional<std::uint32_t> desktop) {
    std::lock_guard lock(state_->mutex);
    state_->currentDesktop = desktop;
}

void FakeDesktop::setPointer(std::optional<Point> pointer) {
    std::lock_guard lock(state_->mutex);
    state_->pointer = pointer;
}

void FakeDesktop::loseDisplay() {
    std::lock_guard lock(state_->mutex);
    state_->lost = true;
}

}  // namespace clipmoor

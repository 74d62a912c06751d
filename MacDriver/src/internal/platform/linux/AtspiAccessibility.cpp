#include "internal/platform/linux/AtspiAccessibility.h"

#include <atspi/atspi.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "MacDriver/AccessibilityRoles.h"

namespace clipmoor::atspi {

namespace {

// libatspi keeps one connection and one cache for the process and is not safe to call from two
// threads at once.
std::mutex& busLock() {
    static std::mutex lock;
    return lock;
}

// How long one call may wait for the app's answer.
constexpr int answerTimeoutMs = 2000;

struct ErrorSlot {
    GError* error = nullptr;
    ~ErrorSlot() {
        if (error)
            g_error_free(error);
    }
    GError** operator&() { return &error; }
    bool failed() const { return error != nullptr; }
};

std::optional<std::string> taken(gchar* text) {
    if (!text)
        return std::nullopt;
    std::string copy(text);
    g_free(text);
    if (copy.empty())
        return std::nullopt;
    return copy;
}

std::string decimal(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value)).ptr;
        return std::string(buffer, end);
    }
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// Whether an interface of the element was found; drops the reference the look-up gave.
bool implements(gpointer interface) {
    if (!interface)
        return false;
    g_object_unref(interface);
    return true;
}

bool isActivation(std::string_view name) {
    auto lowered = std::string(name);
    for (auto& c : lowered)
        c = static_cast<char>(g_ascii_tolower(c));
    return lowered == "press" || lowered == "toggle" || lowered == "activate" || lowered == "click";
}

class AtspiObject final : public AccessibleObject {
  public:
    explicit AtspiObject(AtspiAccessible* accessible) : accessible_(accessible) {}  // takes the reference
    ~AtspiObject() override {
        std::lock_guard lock(busLock());
        g_object_unref(accessible_);
    }
    AtspiObject(const AtspiObject&) = delete;
    AtspiObject& operator=(const AtspiObject&) = delete;

    const void* identity() const override { return accessible_; }

    std::optional<AXFacts> facts(bool withChildren) override {
        std::lock_guard lock(busLock());
        ErrorSlot roleError;
        const AtspiRole busRole = atspi_accessible_get_role(accessible_, &roleError);
        if (roleError.failed())
            return std::nullopt;
        AtspiStateSet* states = atspi_accessible_get_state_set(accessible_);
        const auto has = [states](AtspiStateType state) {
            return states && atspi_state_set_contains(states, state);
        };

        AXFacts facts;
        const auto words = roleWords(busRole, has(ATSPI_STATE_MULTI_LINE), has(ATSPI_STATE_EDITABLE));
        facts.role = words.role;
        facts.subrole = words.subrole;
        {
            ErrorSlot error;
            facts.title = taken(atspi_accessible_get_name(accessible_, &error));
        }
        {
            ErrorSlot error;
            facts.detail = taken(atspi_accessible_get_description(accessible_, &error));
        }
        {
            ErrorSlot error;
            facts.identifier = taken(atspi_accessible_get_accessible_id(accessible_, &error));
        }
        facts.value = readValue(words.role, has(ATSPI_STATE_CHECKED), has(ATSPI_STATE_INDETERMINATE));
        if (const auto extents = readExtents()) {
            facts.position = Point{extents->x, extents->y};
            facts.size = Size{extents->width, extents->height};
        }
        facts.enabled = has(ATSPI_STATE_ENABLED) || has(ATSPI_STATE_SENSITIVE);
        facts.focused = has(ATSPI_STATE_FOCUSED);
        facts.active = has(ATSPI_STATE_ACTIVE);
        facts.modal = has(ATSPI_STATE_MODAL);
        facts.visible = has(ATSPI_STATE_VISIBLE) && has(ATSPI_STATE_SHOWING);
        if (states)
            g_object_unref(states);
        if (withChildren)
            facts.children = readChildren();
        return facts;
    }

    std::vector<AXElement> children() override {
        std::lock_guard lock(busLock());
        return readChildren().value_or(std::vector<AXElement>{});
    }

    std::optional<std::string> role() override {
        std::lock_guard lock(busLock());
        ErrorSlot error;
        const AtspiRole busRole = atspi_accessible_get_role(accessible_, &error);
        if (error.failed())
            return std::nullopt;
        AtspiStateSet* states = atspi_accessible_get_state_set(accessible_);
        const auto words =
            roleWords(busRole, states && atspi_state_set_contains(states, ATSPI_STATE_MULTI_LINE),
                      states && atspi_state_set_contains(states, ATSPI_STATE_EDITABLE));
        if (states)
            g_object_unref(states);
        return words.role;
    }

    std::optional<std::string> value() override {
        std::lock_guard lock(busLock());
        ErrorSlot error;
        const AtspiRole busRole = atspi_accessible_get_role(accessible_, &error);
        if (error.failed())
            return std::nullopt;
        // Fresh states: a check box's state is what a press changes.
        atspi_accessible_clear_cache(accessible_);
        AtspiStateSet* states = atspi_accessible_get_state_set(accessible_);
        const auto has = [states](AtspiStateType state) {
            return states && atspi_state_set_contains(states, state);
        };
        const auto words = roleWords(busRole, has(ATSPI_STATE_MULTI_LINE), has(ATSPI_STATE_EDITABLE));
        auto read = readValue(words.role, has(ATSPI_STATE_CHECKED), has(ATSPI_STATE_INDETERMINATE));
        if (states)
            g_object_unref(states);
        return read;
    }

    std::optional<Rect> frame() override {
        std::lock_guard lock(busLock());
        return readExtents();
    }

    std::vector<std::string> actionNames() override {
        std::lock_guard lock(busLock());
        std::vector<std::string> names;
        ErrorSlot countError;
        const gint count = atspi_action_get_n_actions(ATSPI_ACTION(accessible_), &countError);
        if (countError.failed())
            return names;
        bool activation = false;
        for (gint i = 0; i < count; ++i) {
            ErrorSlot error;
            auto name = taken(atspi_action_get_action_name(ATSPI_ACTION(accessible_), i, &error));
            if (!name)
                continue;
            if (isActivation(*name)) {
                if (!activation)
                    names.push_back("AXPress");
                activation = true;
            } else {
                names.push_back(std::move(*name));
            }
        }
        return names;
    }

    bool press() override {
        std::lock_guard lock(busLock());
        ErrorSlot countError;
        const gint count = atspi_action_get_n_actions(ATSPI_ACTION(accessible_), &countError);
        if (countError.failed())
            return false;
        for (gint i = 0; i < count; ++i) {
            ErrorSlot error;
            const auto name = taken(atspi_action_get_action_name(ATSPI_ACTION(accessible_), i, &error));
            if (name && isActivation(*name)) {
                ErrorSlot doError;
                const gboolean done = atspi_action_do_action(ATSPI_ACTION(accessible_), i, &doError);
                return done && !doError.failed();
            }
        }
        return false;
    }

    bool setValue(const std::string& value) override {
        std::lock_guard lock(busLock());
        // The app answers a write to an interface the element lacks as if it had worked.
        if (implements(atspi_accessible_get_editable_text_iface(accessible_))) {
            ErrorSlot error;
            const gboolean done = atspi_editable_text_set_text_contents(ATSPI_EDITABLE_TEXT(accessible_),
                                                                        value.c_str(), &error);
            if (done && !error.failed())
                return true;
        }
        const char* begin = value.c_str();
        char* end = nullptr;
        const double number = std::strtod(begin, &end);
        if (end == begin || *end != '\0' || !std::isfinite(number) ||
            !implements(atspi_accessible_get_value_iface(accessible_)))
            return false;
        ErrorSlot error;
        const gboolean done = atspi_value_set_current_value(ATSPI_VALUE(accessible_), number, &error);
        return done && !error.failed();
    }

    bool focus() override {
        std::lock_guard lock(busLock());
        ErrorSlot error;
        const gboolean done = atspi_component_grab_focus(ATSPI_COMPONENT(accessible_), &error);
        return done && !error.failed();
    }

  private:
    static AXRoleWords roleWords(AtspiRole busRole, bool multiLine, bool editable) {
        gchar* name = atspi_role_get_name(busRole);
        auto words =
            axRoleWords(name ? std::string_view(name) : std::string_view("unknown"), multiLine, editable);
        g_free(name);
        return words;
    }

    std::optional<std::string> readValue(const std::string& role, bool checked, bool mixed) {
        switch (axValueSource(role)) {
            case AXValueSource::none:
                return std::nullopt;
            case AXValueSource::checked:
                return mixed ? "2" : checked ? "1" : "0";
            case AXValueSource::text: {
                ErrorSlot error;
                return taken(atspi_text_get_text(ATSPI_TEXT(accessible_), 0, -1, &error));
            }
            case AXValueSource::number: {
                ErrorSlot error;
                const gdouble number = atspi_value_get_current_value(ATSPI_VALUE(accessible_), &error);
                if (error.failed())
                    return std::nullopt;
                return decimal(number);
            }
        }
        return std::nullopt;
    }

    std::optional<Rect> readExtents() {
        ErrorSlot error;
        AtspiRect* extents =
            atspi_component_get_extents(ATSPI_COMPONENT(accessible_), ATSPI_COORD_TYPE_SCREEN, &error);
        if (error.failed() || !extents) {
            if (extents)
                g_free(extents);
            return std::nullopt;
        }
        const Rect frame(extents->x, extents->y, extents->width, extents->height);
        g_free(extents);
        return frame;
    }

    std::optional<std::vector<AXElement>> readChildren() {
        ErrorSlot countError;
        const gint count = atspi_accessible_get_child_count(accessible_, &countError);
        if (countError.failed() || count < 0)
            return std::nullopt;
        std::vector<AXElement> children;
        children.reserve(static_cast<std::size_t>(count));
        for (gint i = 0; i < count; ++i) {
            ErrorSlot error;
            AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible_, i, &error);
            if (child)
                children.emplace_back(std::make_shared<AtspiObject>(child));
        }
        return children;
    }

    AtspiAccessible* accessible_;
};

class AtspiBackend final : public AccessibilityBackend {
  public:
    AXElement application(pid_t pid) override {
        std::lock_guard lock(busLock());
        AtspiAccessible* desktop = atspi_get_desktop(0);
        if (!desktop)
            return {};
        AXElement found;
        ErrorSlot countError;
        const gint count = atspi_accessible_get_child_count(desktop, &countError);
        for (gint i = 0; i < count && found.isNull(); ++i) {
            ErrorSlot error;
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
            if (!app)
                continue;
            ErrorSlot pidError;
            const guint appPid = atspi_accessible_get_process_id(app, &pidError);
            if (!pidError.failed() && static_cast<pid_t>(appPid) == pid)
                found = AXElement(std::make_shared<AtspiObject>(app));
            else
                g_object_unref(app);
        }
        g_object_unref(desktop);
        return found;
    }
};

}  // namespace

std::unique_ptr<AccessibilityBackend> makeBackend() {
    std::lock_guard lock(busLock());
    // atspi_init answers 1 when it was already set up, above 1 when the bus cannot be reached.
    if (atspi_init() > 1)
        return nullptr;
    atspi_set_timeout(answerTimeoutMs, answerTimeoutMs);
    return std::make_unique<AtspiBackend>();
}

}  // namespace clipmoor::atspi

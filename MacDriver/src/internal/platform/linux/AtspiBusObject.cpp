/*
 * Reads and operates the elements of an app's accessibility tree by sending AT-SPI calls over
 * D-Bus directly. Requests go out as Pending objects and their answers are collected later, so
 * many of them overlap instead of each costing a round trip. A read first asks for role, states,
 * names, extents and children, then for the value the role calls for, and axFacts turns the result
 * into the common form. BusObject::prepareRead does this level by level and leaves the results in
 * the elements, where facts() picks them up once. applicationOf finds the root element from which
 * such reads start.
 */
#include "internal/platform/linux/AtspiBusObject.h"

#include <atspi/atspi.h>
#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include "MacDriver/AccessibilityRoles.h"

namespace clipmoor::atspi {

namespace {

// How long one call may wait for the app's answer.
constexpr int busAnswerTimeoutMs = 2000;
// How long a press waits for the app to say it took it. An app may run what the press opens (a modal
// dialog in a loop of its own) before it answers: the press is done, and the next read shows it.
constexpr int pressAnswerTimeoutMs = 500;

constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* componentInterface = "org.a11y.atspi.Component";
constexpr const char* textInterface = "org.a11y.atspi.Text";
constexpr const char* valueInterface = "org.a11y.atspi.Value";
constexpr const char* actionInterface = "org.a11y.atspi.Action";
constexpr const char* editableTextInterface = "org.a11y.atspi.EditableText";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";

// Owns one reference to a D-Bus message, or none. Moving hands the reference over; move assignment
// swaps, so the message held before is released along with the source.
struct Message {
    DBusMessage* message = nullptr;
    explicit Message(DBusMessage* m = nullptr) : message(m) {}
    Message(Message&& other) noexcept : message(other.message) { other.message = nullptr; }
    Message& operator=(Message&& other) noexcept {
        std::swap(message, other.message);
        return *this;
    }
    ~Message() {
        if (message)
            dbus_message_unref(message);
    }
    // An answer that is no error.
    bool ok() const { return message && dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_RETURN; }
};

// A call on its way: sent at once, its answer collected later, so that many calls overlap.
class Pending {
  public:
    // A Pending without a call is valid: answer() returns an empty message, which the readers
    // below treat as no answer.
    Pending() = default;
    Pending(const BusAddress& address, const char* interface, const char* method,
            const std::function<void(DBusMessageIter&)>& arguments = {}, int timeoutMs = busAnswerTimeoutMs) {
        DBusMessage* call =
            dbus_message_new_method_call(address.busName.c_str(), address.path.c_str(), interface, method);
        if (!call)
            return;
        // The arguments callback runs during construction and is not kept, so it may capture the
        // caller's locals by reference.
        if (arguments) {
            DBusMessageIter iter;
            dbus_message_iter_init_append(call, &iter);
            arguments(iter);
        }
        // On a closed connection libdbus reports success but sets no pending call. answer() then
        // returns an empty message without waiting.
        if (!dbus_connection_send_with_reply(address.connection.get(), call, &pending_, timeoutMs))
            pending_ = nullptr;
        // Sending took a reference of its own, so this one can go even while the message is still
        // queued.
        dbus_message_unref(call);
    }
    Pending(Pending&& other) noexcept : pending_(other.pending_) { other.pending_ = nullptr; }
    Pending& operator=(Pending&& other) noexcept {
        // Whatever call this object held moves into the source and is cancelled when the source is
        // destroyed.
        std::swap(pending_, other.pending_);
        return *this;
    }
    ~Pending() {
        if (pending_) {
            // Giving up the call first means an answer arriving later is dropped instead of being
            // kept for nobody.
            dbus_pending_call_cancel(pending_);
            dbus_pending_call_unref(pending_);
        }
    }

    // Blocks until the answer or the time-out and can be used once; a second call gives an empty
    // message. On a time-out libdbus supplies an error message, so the result is then not empty
    // but fails ok().
    Message answer() {
        if (!pending_)
            return Message();
        dbus_pending_call_block(pending_);
        Message reply(dbus_pending_call_steal_reply(pending_));
        dbus_pending_call_unref(pending_);
        pending_ = nullptr;
        return reply;
    }

  private:
    DBusPendingCall* pending_ = nullptr;
};

void appendString(DBusMessageIter& iter, const char* text) {
    // libdbus takes the address of the value, which for a string is the address of the char
    // pointer.
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &text);
}

void appendInt(DBusMessageIter& iter, dbus_int32_t number) {
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT32, &number);
}

Pending propertyGet(const BusAddress& address, const char* interface, const char* property) {
    return Pending(address, propertiesInterface, "Get", [&](DBusMessageIter& iter) {
        appendString(iter, interface);
        appendString(iter, property);
    });
}

// False for an error, an empty message and a reply without arguments. The iterator may be used
// only after true.
bool firstArgument(const Message& reply, DBusMessageIter& iter) {
    return reply.ok() && dbus_message_iter_init(reply.message, &iter);
}

// Steps into a variant, if the iterator stands on one.
void unwrapVariant(DBusMessageIter& iter, DBusMessageIter& inner) {
    if (dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_VARIANT)
        dbus_message_iter_recurse(&iter, &inner);
    else
        inner = iter;
}

// Accepts a plain string or one inside a variant, as property reads return it. An empty string
// counts as none, so callers need not tell "no name" from "empty name".
std::optional<std::string> readString(DBusMessageIter& iter) {
    DBusMessageIter inner;
    unwrapVariant(iter, inner);
    if (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_STRING)
        return std::nullopt;
    const char* text = nullptr;
    dbus_message_iter_get_basic(&inner, &text);
    if (!text || !*text)
        return std::nullopt;
    return std::string(text);
}

// Toolkits may send a value as a double or as a 32-bit integer, so these types are widened to
// double. Other types give none.
std::optional<double> readNumber(DBusMessageIter& iter) {
    DBusMessageIter inner;
    unwrapVariant(iter, inner);
    switch (dbus_message_iter_get_arg_type(&inner)) {
        case DBUS_TYPE_DOUBLE: {
            double number = 0;
            dbus_message_iter_get_basic(&inner, &number);
            return number;
        }
        case DBUS_TYPE_INT32: {
            dbus_int32_t number = 0;
            dbus_message_iter_get_basic(&inner, &number);
            return number;
        }
        case DBUS_TYPE_UINT32: {
            dbus_uint32_t number = 0;
            dbus_message_iter_get_basic(&inner, &number);
            return number;
        }
        default:
            return std::nullopt;
    }
}

std::optional<std::string> stringAnswer(Pending pending) {
    const Message reply = pending.answer();
    DBusMessageIter iter;
    if (!firstArgument(reply, iter))
        return std::nullopt;
    return readString(iter);
}

// A failed call, a missing argument and an argument of another type all read as false, the same as
// a refusal by the app.
bool booleanOf(const Message& reply) {
    DBusMessageIter iter;
    if (!firstArgument(reply, iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_BOOLEAN)
        return false;
    dbus_bool_t value = FALSE;
    dbus_message_iter_get_basic(&iter, &value);
    return value;
}

bool booleanAnswer(Pending pending) {
    return booleanOf(pending.answer());
}

// The states as bits, one per AtspiStateType.
struct States {
    std::uint64_t bits = 0;
    // Shifting the wanted bit down to position 0 keeps the test within 64 bits for states in the
    // upper word as well.
    bool has(AtspiStateType state) const { return (bits >> static_cast<unsigned>(state)) & 1u; }
};

// Everything the first wave of a read asks one element.
struct FactRequests {
    Pending role;
    Pending states;
    Pending name;
    Pending description;
    Pending identifier;
    Pending extents;
    Pending children;
};

// Only sends and does not wait. Requests that are not wanted stay empty Pending objects, so the
// caller can still treat the struct as a whole.
FactRequests sendFactRequests(const BusAddress& address, bool withChildren, bool withIdentifier) {
    FactRequests requests;
    requests.role = Pending(address, accessibleInterface, "GetRole");
    requests.states = Pending(address, accessibleInterface, "GetState");
    // One property at a time: some toolkits do not survive a request for all of them.
    requests.name = propertyGet(address, accessibleInterface, "Name");
    requests.description = propertyGet(address, accessibleInterface, "Description");
    if (withIdentifier)
        requests.identifier = propertyGet(address, accessibleInterface, "AccessibleId");
    requests.extents = Pending(address, componentInterface, "GetExtents", [](DBusMessageIter& iter) {
        // Asks for positions relative to the screen, not to the window that holds the element.
        const dbus_uint32_t screen = ATSPI_COORD_TYPE_SCREEN;
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_UINT32, &screen);
    });
    if (withChildren)
        requests.children = Pending(address, accessibleInterface, "GetChildren");
    return requests;
}

// The role decides whether an element counts as answering at all: its callers drop the element
// when this gives none.
std::optional<AtspiRole> roleAnswer(Pending& pending) {
    const Message reply = pending.answer();
    DBusMessageIter iter;
    if (!firstArgument(reply, iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_UINT32)
        return std::nullopt;
    dbus_uint32_t role = 0;
    dbus_message_iter_get_basic(&iter, &role);
    return static_cast<AtspiRole>(role);
}

// States come as an array of 32-bit words, the low word first. State 33, for example, is bit 1 of
// the second word and lands at bit 33 here. Without a usable answer no state is set.
States statesAnswer(Pending& pending) {
    States states;
    const Message reply = pending.answer();
    DBusMessageIter iter;
    if (!firstArgument(reply, iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY)
        return states;
    DBusMessageIter words;
    dbus_message_iter_recurse(&iter, &words);
    // Stops after two words, since a shift by 64 would be undefined for this type. A shorter array
    // leaves the remaining bits at 0.
    for (unsigned shift = 0; shift < 64 && dbus_message_iter_get_arg_type(&words) == DBUS_TYPE_UINT32;
         shift += 32) {
        dbus_uint32_t word = 0;
        dbus_message_iter_get_basic(&words, &word);
        states.bits |= static_cast<std::uint64_t>(word) << shift;
        dbus_message_iter_next(&words);
    }
    return states;
}

std::optional<Rect> extentsAnswer(Pending& pending) {
    const Message reply = pending.answer();
    DBusMessageIter iter;
    if (!firstArgument(reply, iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRUCT)
        return std::nullopt;
    DBusMessageIter fields;
    dbus_message_iter_recurse(&iter, &fields);
    dbus_int32_t numbers[4] = {};
    // All four numbers must be present and be 32-bit integers; a partial answer gives no rectangle
    // instead of one filled up with zeros.
    for (auto& number : numbers) {
        if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_INT32)
            return std::nullopt;
        dbus_message_iter_get_basic(&fields, &number);
        dbus_message_iter_next(&fields);
    }
    return Rect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

// None means the element gave no list, an empty vector that it has no children. Callers keep the
// two apart. The children share the parent's connection and take over its toolkit, which is how
// the GTK 4 flag set by applicationOf reaches the whole tree.
std::optional<std::vector<std::shared_ptr<BusObject>>> childrenAnswer(Pending& pending,
                                                                      const BusAddress& parent) {
    const Message reply = pending.answer();
    DBusMessageIter iter;
    if (!firstArgument(reply, iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY)
        return std::nullopt;
    std::vector<std::shared_ptr<BusObject>> children;
    DBusMessageIter references;
    dbus_message_iter_recurse(&iter, &references);
    while (dbus_message_iter_get_arg_type(&references) == DBUS_TYPE_STRUCT) {
        DBusMessageIter reference;
        dbus_message_iter_recurse(&references, &reference);
        const char* busName = nullptr;
        const char* path = nullptr;
        // A reference is a pair of bus name and object path. Both pointers lead into the reply,
        // which lives until the end of the function, and are copied into the new BusAddress.
        if (dbus_message_iter_get_arg_type(&reference) == DBUS_TYPE_STRING) {
            dbus_message_iter_get_basic(&reference, &busName);
            dbus_message_iter_next(&reference);
            if (dbus_message_iter_get_arg_type(&reference) == DBUS_TYPE_OBJECT_PATH)
                dbus_message_iter_get_basic(&reference, &path);
        }
        // The null reference stands for a child the app could not give.
        if (busName && path && std::string_view(path) != "/org/a11y/atspi/null")
            children.push_back(
                std::make_shared<BusObject>(BusAddress{parent.connection, busName, path, parent.toolkit}));
        dbus_message_iter_next(&references);
    }
    return children;
}

BusStates busStates(const States& states) {
    BusStates bus;
    bus.visible = states.has(ATSPI_STATE_VISIBLE);
    bus.showing = states.has(ATSPI_STATE_SHOWING);
    bus.enabled = states.has(ATSPI_STATE_ENABLED);
    bus.sensitive = states.has(ATSPI_STATE_SENSITIVE);
    bus.focused = states.has(ATSPI_STATE_FOCUSED);
    bus.active = states.has(ATSPI_STATE_ACTIVE);
    bus.modal = states.has(ATSPI_STATE_MODAL);
    bus.multiLine = states.has(ATSPI_STATE_MULTI_LINE);
    bus.editable = states.has(ATSPI_STATE_EDITABLE);
    bus.checked = states.has(ATSPI_STATE_CHECKED);
    bus.indeterminate = states.has(ATSPI_STATE_INDETERMINATE);
    bus.selected = states.has(ATSPI_STATE_SELECTED);
    return bus;
}

// The name is allocated by libatspi and freed here after copying; g_free accepts null.
std::string roleName(AtspiRole role) {
    gchar* name = atspi_role_get_name(role);
    std::string text = name ? name : "unknown";
    g_free(name);
    return text;
}

// The element's role and states, with the value request its role calls for; none when it does not
// answer.
std::optional<BusElement> roleAndStates(const BusAddress& address) {
    // Both requests leave before either answer is awaited, so the two cost about one round trip.
    Pending roleRequest(address, accessibleInterface, "GetRole");
    Pending statesRequest(address, accessibleInterface, "GetState");
    const auto role = roleAnswer(roleRequest);
    const States states = statesAnswer(statesRequest);
    if (!role)
        return std::nullopt;
    return BusElement{roleName(*role), busStates(states)};
}

// The same role can keep its value in different places depending on the multi-line and editable
// states, so those go into the choice along with the role.
AXValueSource valueSourceOf(const BusElement& element) {
    return axValueSource(axRoleWords(element.role, element.states.multiLine, element.states.editable).role);
}

// The value's request, sent once the role is known; none for roles without a value of their own.
Pending sendValueRequest(const BusAddress& address, AXValueSource source) {
    // The bounds are character offsets: 0 to -1 asks for the whole text.
    if (source == AXValueSource::text) {
        // "To the end" is -1, but GTK 4 clamps the end of an entry's text into its range first and
        // answers an empty text: there the end is past any text instead.
        const std::int32_t end = address.toolkit.gtk4 ? std::numeric_limits<std::int32_t>::max() : -1;
        return Pending(address, textInterface, "GetText", [end](DBusMessageIter& iter) {
            appendInt(iter, 0);
            appendInt(iter, end);
        });
    }
    if (source == AXValueSource::number)
        return propertyGet(address, valueInterface, "CurrentValue");
    return Pending();
}

// The source must be the one the request was sent for, because it decides how the answer is read
// and which field is filled. For an element without a value nothing is touched.
void valueAnswer(Pending& pending, AXValueSource source, BusElement& element) {
    if (source == AXValueSource::text) {
        element.text = stringAnswer(std::move(pending));
    } else if (source == AXValueSource::number) {
        const Message reply = pending.answer();
        DBusMessageIter iter;
        if (firstArgument(reply, iter))
            element.number = readNumber(iter);
    }
}

// One level of a read: the facts of every element, asked all at once, then the values that the
// roles call for, again all at once.
struct LevelRead {
    // Not owned: the element must stay alive until its level has been read and its results stored.
    BusObject* element = nullptr;
    FactRequests requests;
    // Stays empty when the element gave no role. The second pass skips such an element, so its
    // facts stay empty too.
    std::optional<BusElement> bus;
    std::optional<AXFacts> facts;
    std::optional<std::vector<std::shared_ptr<BusObject>>> children;
    AXValueSource valueSource = AXValueSource::none;
    Pending value;
};

// `withIdentifier` turns false once the app shows it has no identifiers at all (older toolkits
// answer the request with an error), so that a long list does not ask each of its rows again.
void readLevel(std::vector<LevelRead>& level, bool withChildren, bool& withIdentifier) {
    // Fixed for the whole level, because the flag may turn false while answers are being
    // collected, when the requests of later elements are already on their way. The change takes
    // effect with the next level.
    const bool askIdentifier = withIdentifier;
    // All requests go out before the first answer is awaited. For 100 rows with children and
    // identifiers that is 700 requests overlapping, so the wait is set by the app's pace and not
    // by 700 round trips.
    for (auto& read : level)
        read.requests = sendFactRequests(read.element->address(), withChildren, askIdentifier);
    for (auto& read : level) {
        const auto role = roleAnswer(read.requests.role);
        const States states = statesAnswer(read.requests.states);
        if (!role) {
            // Gone, or past the time-out: nothing of it counts.
            read.requests = FactRequests();
            continue;
        }
        BusElement bus{roleName(*role), busStates(states)};
        bus.name = stringAnswer(std::move(read.requests.name));
        bus.description = stringAnswer(std::move(read.requests.description));
        if (askIdentifier) {
            // Three outcomes matter here: a value is stored, a message without one ends the asking
            // for later levels, and no message at all says nothing about the toolkit and leaves
            // the flag alone.
            const Message reply = read.requests.identifier.answer();
            DBusMessageIter iter;
            if (firstArgument(reply, iter))
                bus.identifier = readString(iter);
            else if (reply.message)
                withIdentifier = false;
        }
        bus.extents = extentsAnswer(read.requests.extents);
        if (withChildren)
            read.children = childrenAnswer(read.requests.children, read.element->address());
        read.valueSource = valueSourceOf(bus);
        // Sent while the answers of later elements are still being collected, so the value
        // requests overlap as well. They are awaited only in the pass below.
        read.value = sendValueRequest(read.element->address(), read.valueSource);
        read.bus = std::move(bus);
    }
    for (auto& read : level) {
        if (!read.bus)
            continue;
        valueAnswer(read.value, read.valueSource, *read.bus);
        read.facts = axFacts(*read.bus, read.element->address().toolkit);
    }
}

// Reads a single element as a level of its own, so it follows the same steps as a read ahead.
std::optional<AXFacts> readOne(BusObject& element, bool withChildren) {
    std::vector<LevelRead> level(1);
    level[0].element = &element;
    bool withIdentifier = true;
    readLevel(level, withChildren, withIdentifier);
    auto facts = std::move(level[0].facts);
    if (facts && level[0].children) {
        // Creates the list even if it stays empty: an element without children then differs from
        // one whose children were not asked for or not given.
        facts->children.emplace();
        for (auto& child : *level[0].children)
            facts->children->emplace_back(child);
    }
    return facts;
}

// The names of the element's actions, in the app's order.
std::vector<std::string> actionNamesAnswer(Pending& pending) {
    std::vector<std::string> names;
    const Message reply = pending.answer();
    DBusMessageIter iter;
    if (!firstArgument(reply, iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY)
        return names;
    DBusMessageIter actions;
    dbus_message_iter_recurse(&iter, &actions);
    while (dbus_message_iter_get_arg_type(&actions) == DBUS_TYPE_STRUCT) {
        DBusMessageIter action;
        dbus_message_iter_recurse(&actions, &action);
        // An action without a name is kept as an empty string, because a position in this list is
        // the index that DoAction expects. Dropping it would make press() trigger the wrong
        // action.
        names.push_back(readString(action).value_or(""));
        dbus_message_iter_next(&actions);
    }
    return names;
}

// The element's actions and the one among them that does what a click does, asked at once.
struct ActionsRead {
    std::vector<std::string> names;
    std::optional<std::size_t> click;
};

// The action request leaves first and is collected last, so it overlaps with the role and states.
// An element that gives no role has names but no click action.
ActionsRead readActions(const BusAddress& address) {
    Pending request(address, actionInterface, "GetActions");
    const auto element = roleAndStates(address);
    ActionsRead read;
    read.names = actionNamesAnswer(request);
    if (element)
        read.click = clickAction(element->role, element->states, read.names);
    return read;
}

// Whether the element offers the interface: the app answers calls to interfaces it lacks as if they
// had worked, so writes ask first.
bool offers(const BusAddress& address, std::string_view interface) {
    const auto description =
        stringAnswer(Pending(address, "org.freedesktop.DBus.Introspectable", "Introspect"));
    // The quotes around the name make the search match a whole interface name in the XML, not the
    // beginning of a longer one. An element that does not answer counts as not offering it.
    return description && description->find("\"" + std::string(interface) + "\"") != std::string::npos;
}

}  // namespace

// Hands out what prepareRead stored, if it suffices, and asks the app otherwise.
std::optional<AXFacts> BusObject::facts(bool withChildren) {
    if (hasPreload_) {
        // The stored result serves one call. Clearing it here makes the next read ask the app
        // again instead of repeating old facts.
        hasPreload_ = false;
        auto facts = std::move(preloaded_);
        preloaded_.reset();
        // An element that did not answer the read ahead is reported as such without waiting for it
        // a second time. Stored facts that lack a requested child list fall through to a fresh
        // read.
        if (!preloadedAnswer_ || !withChildren || (facts && facts->children))
            return facts;
    }
    // Not read ahead (or read without its children): this element alone, its requests overlapping.
    return readOne(*this, withChildren);
}

// Reads the tree breadth first, one wave of requests per level. With depth 2 it covers this
// element, its children and its grandchildren; the grandchildren are read without their own
// children. Depth 0 reads this element alone.
void BusObject::prepareRead(int depth) {
    std::vector<LevelRead> level(1);
    level[0].element = this;
    // Carried from level to level, so an app found to have no identifiers is not asked for them
    // further down.
    bool withIdentifier = true;
    for (int remaining = depth; !level.empty(); --remaining) {
        const bool withChildren = remaining >= 1;
        readLevel(level, withChildren, withIdentifier);
        std::vector<LevelRead> next;
        for (auto& read : level) {
            BusObject& element = *read.element;
            // Set for an element that gave no answer too, with preloadedAnswer_ false, so that
            // facts() can tell a silent element from one that was not read ahead.
            element.hasPreload_ = true;
            element.preloadedAnswer_ = read.facts.has_value();
            if (read.facts && read.children) {
                read.facts->children.emplace();
                // Nothing under an element off screen is ever listed (a closed menu's submenus):
                // its subtree is not read.
                for (auto& child : *read.children) {
                    // The child is listed even where its subtree is skipped. Its facts are then
                    // not stored, and facts() on it asks the app directly.
                    read.facts->children->emplace_back(child);
                    if (read.facts->visible)
                        next.push_back(LevelRead{child.get()});
                }
            }
            // Moved only after the loop above, which still needs the facts for their visibility
            // and child list.
            element.preloaded_ = std::move(read.facts);
        }
        if (!withChildren)
            break;
        level = std::move(next);
    }
}

// Always asks the app and leaves any result read ahead untouched. No answer and no children both
// give an empty list.
std::vector<AXElement> BusObject::children() {
    std::vector<AXElement> list;
    Pending request(address_, accessibleInterface, "GetChildren");
    if (auto children = childrenAnswer(request, address_))
        for (auto& child : *children)
            list.emplace_back(child);
    return list;
}

// Role and states are enough for this, so the name, extents and children are not requested.
std::optional<std::string> BusObject::role() {
    const auto element = roleAndStates(address_);
    if (!element)
        return std::nullopt;
    return axFacts(*element, address_.toolkit).role;
}

// Takes two steps, because the request for the value depends on the role and states. The
// conversion by axFacts is the one a full read uses, so both give the value in the same form.
std::optional<std::string> BusObject::value() {
    auto element = roleAndStates(address_);
    if (!element)
        return std::nullopt;
    const AXValueSource source = valueSourceOf(*element);
    Pending request = sendValueRequest(address_, source);
    valueAnswer(request, source, *element);
    return axFacts(*element, address_.toolkit).value;
}

// Asks only for the extents, so it gives a rectangle even where the role would not be answered.
std::optional<Rect> BusObject::frame() {
    Pending request(address_, componentInterface, "GetExtents", [](DBusMessageIter& iter) {
        const dbus_uint32_t screen = ATSPI_COORD_TYPE_SCREEN;
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_UINT32, &screen);
    });
    return extentsAnswer(request);
}

// Lists the click action as AXPress and the others under the app's own names. With the names
// "click", "" and "menu" and the first as click action, the result is AXPress and "menu".
// Positions here can therefore differ from the app's action indexes.
std::vector<std::string> BusObject::actionNames() {
    ActionsRead read = readActions(address_);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < read.names.size(); ++i) {
        // An empty click compares unequal to every index, so without a click action nothing is
        // renamed.
        if (i == read.click)
            names.push_back("AXPress");
        else if (!read.names[i].empty())
            names.push_back(std::move(read.names[i]));
    }
    return names;
}

// Looks the click action up anew for each press, since the app's list and the element's states may
// have changed since the last read.
bool BusObject::press() {
    const ActionsRead read = readActions(address_);
    if (!read.click)
        return false;
    const auto index = static_cast<dbus_int32_t>(*read.click);
    Pending request(
        address_, actionInterface, "DoAction", [index](DBusMessageIter& iter) { appendInt(iter, index); },
        pressAnswerTimeoutMs);
    // An answer in time is taken at its word: the app's boolean decides. If no call could be sent
    // the message is empty and the result is false.
    const Message reply = request.answer();
    // No answer in time: the app is busy with what the press started.
    if (reply.message && dbus_message_get_type(reply.message) == DBUS_MESSAGE_TYPE_ERROR &&
        dbus_message_is_error(reply.message, DBUS_ERROR_NO_REPLY))
        return true;
    return booleanOf(reply);
}

bool BusObject::editable() {
    const auto element = roleAndStates(address_);
    return element && element->states.editable;
}

// Tries the element as editable text first, then as a numeric value. Text that is not entirely a
// number cannot go the second way and gives false.
bool BusObject::setValue(const std::string& value) {
    if (offers(address_, editableTextInterface))
        return booleanAnswer(Pending(address_, editableTextInterface, "SetTextContents",
                                     [&](DBusMessageIter& iter) { appendString(iter, value.c_str()); }));
    const char* begin = value.c_str();
    char* end = nullptr;
    const double number = std::strtod(begin, &end);
    // "42.5" passes. "42px" stops at the "p", an empty string yields no number, and "inf" parses
    // but is not finite, so these are refused. The interface is asked about last, which saves a
    // round trip for text that is no number.
    if (end == begin || *end != '\0' || !std::isfinite(number) || !offers(address_, valueInterface))
        return false;
    Pending request(address_, propertiesInterface, "Set", [&](DBusMessageIter& iter) {
        appendString(iter, valueInterface);
        appendString(iter, "CurrentValue");
        DBusMessageIter variant;
        // Set takes the interface, the property and a variant. The variant has to be opened with
        // its type, filled and closed before the message is complete.
        dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, DBUS_TYPE_DOUBLE_AS_STRING, &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_DOUBLE, &number);
        dbus_message_iter_close_container(&iter, &variant);
    });
    // Set returns no arguments, so only the kind of reply can be checked. True means the app
    // raised no error, not that it kept this exact number.
    return request.answer().ok();
}

bool BusObject::focus() {
    return booleanAnswer(Pending(address_, componentInterface, "GrabFocus"));
}

// Finds the app's root element among the children of the registry's root by comparing process ids.
// Gives null when the registry does not answer or no listed app runs as this process.
std::shared_ptr<BusObject> applicationOf(const std::shared_ptr<DBusConnection>& bus, pid_t pid) {
    const BusAddress registry{bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", {}};
    Pending listing(registry, accessibleInterface, "GetChildren");
    const auto apps = childrenAnswer(listing, registry);
    if (!apps)
        return nullptr;
    // Every app's process asked at once, from the bus that knows each connection's.
    const BusAddress daemon{bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", {}};
    // Filled in the order of apps, so the answer at position i belongs to the app at position i.
    std::vector<Pending> processes;
    for (const auto& app : *apps) {
        processes.emplace_back(
            daemon, "org.freedesktop.DBus", "GetConnectionUnixProcessID",
            [&](DBusMessageIter& iter) { appendString(iter, app->address().busName.c_str()); });
    }
    for (std::size_t i = 0; i < apps->size(); ++i) {
        const Message reply = processes[i].answer();
        DBusMessageIter iter;
        // A connection that closed since the listing has no process id any more; the others are
        // still checked.
        if (!firstArgument(reply, iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_UINT32)
            continue;
        dbus_uint32_t process = 0;
        dbus_message_iter_get_basic(&iter, &process);
        if (static_cast<pid_t>(process) != pid)
            continue;
        // A copy of the address, because the toolkit is learned only now. The registry's own
        // toolkit is left at its defaults, and the listed apps were created with that.
        BusAddress found = (*apps)[i]->address();
        const auto toolkit = stringAnswer(propertyGet(found, "org.a11y.atspi.Application", "ToolkitName"));
        const auto version = stringAnswer(propertyGet(found, "org.a11y.atspi.Application", "Version"));
        // The name is compared without regard to case. Version "4.12.1" counts as GTK 4; "3.24"
        // does not, and the dot keeps a version such as "40.1" out. If either answer is missing
        // the flag is false.
        found.toolkit.gtk4 =
            toolkit && version && ::strcasecmp(toolkit->c_str(), "GTK") == 0 && version->starts_with("4.");
        // Builds a new element around the completed address, so that elements reached from it
        // through childrenAnswer carry the toolkit too.
        return std::make_shared<BusObject>(std::move(found));
    }
    return nullptr;
}

}  // namespace clipmoor::atspi

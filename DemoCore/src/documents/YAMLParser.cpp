// Builds the node tree from libyaml's parse events. libyaml keeps its own explicit stacks, so deep
// input cannot overflow it; our tree and every walk over it are bounded by the depth cap, and alias
// copies by the node budget.
#include <yaml.h>

#include <map>
#include <memory>

#include "DemoCore/documents/YAML.h"

namespace clipmoor::yaml {
namespace {

constexpr std::string_view strTag = "tag:yaml.org,2002:str";

// Ties the libyaml parser state to a scope, so it is freed when an error is thrown halfway.
// Copying is deleted because both copies would free the same state.
struct ParserHandle {
    yaml_parser_t parser{};
    ParserHandle() {
        if (!yaml_parser_initialize(&parser))
            throw YAMLError("Cannot start the YAML parser.");
    }
    ~ParserHandle() { yaml_parser_delete(&parser); }
    ParserHandle(const ParserHandle&) = delete;
    ParserHandle& operator=(const ParserHandle&) = delete;
};

// Frees the buffers of one event. The parse loop creates a new one on each turn, so text needed
// later must be copied out before the turn ends.
struct EventHandle {
    yaml_event_t event{};
    ~EventHandle() { yaml_event_delete(&event); }
};

// A null pointer, libyaml's way of saying there is no anchor or tag, becomes an empty string.
std::string text(const yaml_char_t* value) {
    return value ? reinterpret_cast<const char*>(value) : "";
}

// Turns the event sequence into one tree. Containers wait on a stack while their children arrive;
// a finished scalar, container or alias copy goes through place(), which hands it to the innermost
// open container or makes it the root. It relies on libyaml's balanced start and end events, since
// close() pops without checking for an empty stack.
class TreeBuilder {
  public:
    explicit TreeBuilder(const Limits& limits) : limits_(limits) {}

    // Returns false at the end of the stream.
    bool handle(const yaml_event_t& event) {
        switch (event.type) {
            case YAML_STREAM_END_EVENT:
                return false;
            case YAML_DOCUMENT_START_EVENT:
                if (++documents_ > 1)
                    throw YAMLError("The YAML text holds more than one document.");
                break;
            case YAML_ALIAS_EVENT:
                alias(text(event.data.alias.anchor));
                break;
            case YAML_SCALAR_EVENT:
                scalar(event);
                break;
            case YAML_SEQUENCE_START_EVENT:
                open(Node::sequence(), text(event.data.sequence_start.anchor));
                break;
            case YAML_MAPPING_START_EVENT:
                open(Node::mapping(), text(event.data.mapping_start.anchor));
                break;
            case YAML_SEQUENCE_END_EVENT:
            case YAML_MAPPING_END_EVENT:
                close();
                break;
            default:
                break;
        }
        return true;
    }

    // Moves the tree out, so call it once, after the end of the stream. Without any document the
    // result is empty.
    std::optional<Node> root() { return std::move(root_); }

  private:
    struct Frame {
        Node node;
        std::string anchor;
        // Holds a mapping key until its value arrives; null means the next node is a key.
        std::unique_ptr<Node> pendingKey;
    };

    void spend(std::size_t nodes) {
        // The budget runs over the whole input and is never given back.
        nodes_ += nodes;
        if (nodes_ > limits_.maximumNodes) {
            throw YAMLError("The YAML text expands to more than " + std::to_string(limits_.maximumNodes) +
                            " nodes.");
        }
    }

    void scalar(const yaml_event_t& event) {
        const auto& data = event.data.scalar;
        std::string value(reinterpret_cast<const char*>(data.value), data.length);
        std::string tag = text(data.tag);
        // Without a tag, only an unquoted scalar may be read as a number, boolean or null. With
        // one, any tag except "!" and the string tag allows it, so !!int "5" becomes plain while
        // !!str 5 stays text.
        bool resolvable = tag.empty() ? data.style == YAML_PLAIN_SCALAR_STYLE : tag != "!" && tag != strTag;
        spend(1);
        place(resolvable ? Node::plain(std::move(value)) : Node::text(std::move(value)), text(data.anchor));
    }

    void alias(const std::string& anchor) {
        // Anchors are registered once their node is complete, so an alias inside its own container
        // is not found there, and the tree cannot contain itself.
        auto found = anchors_.find(anchor);
        if (found == anchors_.end())
            throw YAMLError("The YAML alias *" + anchor + " names no earlier anchor.");
        // Charged before the copy is made, so nested aliases hit the limit before they use the
        // memory.
        spend(found->second.count());
        place(found->second, {});
    }

    void open(Node container, std::string anchor) {
        // With a maximum depth of 2, [[1]] passes and [[[1]]] is refused at its third bracket.
        if (stack_.size() >= limits_.maximumDepth) {
            throw YAMLError("The YAML text is nested deeper than " + std::to_string(limits_.maximumDepth) +
                            " levels.");
        }
        spend(1);
        stack_.push_back(Frame{std::move(container), std::move(anchor), nullptr});
    }

    void close() {
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        place(std::move(frame.node), frame.anchor);
    }

    void place(Node node, const std::string& anchor) {
        if (!anchor.empty()) {
            // The stored anchor is a second copy and is charged as one: &a [1, 2] costs 3 nodes to
            // build and 3 to keep, and each *a adds 3 more.
            spend(node.count());
            // A reused anchor name replaces the earlier node; aliases already expanded keep their
            // own copies.
            anchors_.insert_or_assign(anchor, node);
        }
        if (stack_.empty()) {
            root_ = std::move(node);
            return;
        }
        Frame& parent = stack_.back();
        if (parent.node.kind() == Node::Kind::sequence) {
            parent.node.append(std::move(node));
        } else if (!parent.pendingKey) {
            parent.pendingKey = std::make_unique<Node>(std::move(node));
        } else {
            parent.node.append(std::move(*parent.pendingKey), std::move(node));
            parent.pendingKey.reset();
        }
    }

    // Held by reference, so the limits must outlive the builder.
    const Limits& limits_;
    std::vector<Frame> stack_;
    std::map<std::string, Node> anchors_;
    std::optional<Node> root_;
    std::size_t nodes_ = 0;
    int documents_ = 0;
};

}  // namespace

std::optional<Node> parse(std::string_view input, const Limits& limits) {
    // Checked before libyaml sees the input, so oversized text costs no parsing.
    if (input.size() > limits.maximumBytes) {
        throw YAMLError("The YAML text is larger than " + std::to_string(limits.maximumBytes) + " bytes.");
    }
    ParserHandle handle;
    yaml_parser_set_input_string(&handle.parser, reinterpret_cast<const unsigned char*>(input.data()),
                                 input.size());
    yaml_parser_set_encoding(&handle.parser, YAML_UTF8_ENCODING);
    TreeBuilder builder(limits);
    for (;;) {
        EventHandle event;
        if (!yaml_parser_parse(&handle.parser, &event.event)) {
            const yaml_parser_t& p = handle.parser;
            // libyaml counts lines and columns from zero, hence the added 1.
            throw YAMLError("YAML error at line " + std::to_string(p.problem_mark.line + 1) + ", column " +
                            std::to_string(p.problem_mark.column + 1) + ": " +
                            (p.problem ? p.problem : "cannot parse") +
                            (p.context ? std::string(" ") + p.context : ""));
        }
        if (!builder.handle(event.event))
            break;
    }
    return builder.root();
}

}  // namespace clipmoor::yaml

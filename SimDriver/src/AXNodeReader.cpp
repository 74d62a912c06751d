// describe-ui answers are read with a SAX reader straight into nodes: no intermediate JSON tree,
// no recursion while reading, and the depth cap applied as the nodes arrive.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "SimDriver/AXNode.h"

namespace clipmoor {

namespace {

std::string shortestNumber(double number) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

// Infinity and NaN have no text. The range test must come before the cast, because converting an
// out-of-range double to an integer is undefined; the upper bound is exclusive since 2^63 is one
// more than the largest value. 1000.0 gives "1000", 2.5 gives "2.5".
std::optional<std::string> numberText(double number) {
    if (!std::isfinite(number))
        return std::nullopt;
    // Whole numbers inside the signed 64-bit range are written as integers.
    if (number == std::trunc(number) && number >= -9223372036854775808.0 && number < 9223372036854775808.0)
        return std::to_string(static_cast<std::int64_t>(number));
    return shortestNumber(number);
}

// Keeps a stack with one frame for each open container, except that a skipped subtree shares a
// single frame. Callbacks act on the top frame by its kind, and closing a container folds its
// outcome into the frame below. Damage travels as `bad`: a wrong field spoils its node, and a
// spoiled node spoils the list around it. A spoiled child list is emptied and the damage ends
// there; a spoiled top list leaves no result. Returning false from a callback stops the parse.
class SnapshotReader : public nlohmann::json_sax<nlohmann::json> {
  public:
    using json = nlohmann::json;

    // Set only when the top array closes undamaged: [] gives an empty list, while [1] parses but
    // leaves this unset.
    std::optional<std::vector<AXNode>> result;

    bool null() override { return scalar(Scalar{Scalar::isNull}); }
    bool boolean(bool value) override { return scalar(Scalar{Scalar::isBool, value}); }
    bool number_integer(json::number_integer_t value) override {
        Scalar s{Scalar::isNumber};
        s.number = static_cast<double>(value);
        s.integerText = std::to_string(value);
        return scalar(s);
    }
    // Non-negative integers arrive here. One above the signed 64-bit maximum gets no integerText,
    // so its text is later made from the rounded double.
    bool number_unsigned(json::number_unsigned_t value) override {
        Scalar s{Scalar::isNumber};
        s.number = static_cast<double>(value);
        if (value <= static_cast<json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            s.integerText = std::to_string(value);
        return scalar(s);
    }
    bool number_float(json::number_float_t value, const json::string_t&) override {
        Scalar s{Scalar::isNumber};
        s.number = value;
        return scalar(s);
    }
    bool string(json::string_t& value) override {
        Scalar s{Scalar::isText};
        s.text = &value;
        return scalar(s);
    }
    bool binary(json::binary_t&) override { return scalar(Scalar{Scalar::isNull}); }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    // Holds the name until its value arrives. Keys occur only inside objects, so the top frame is
    // a node, a frame rectangle or a skipped subtree.
    bool key(json::string_t& value) override {
        Frame& top = stack_.back();
        if (top.kind == Frame::skip)
            return true;
        top.key = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    // Trailing text after a complete array also ends here, so a result that is already set has to
    // be dropped.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        result.reset();
        return false;
    }

  private:
    struct Scalar {
        enum Kind { isNull, isBool, isNumber, isText } kind;
        bool flag = false;
        double number = 0;
        std::optional<std::string> integerText;
        // Borrowed from the parser and valid only during the callback; through it even a const
        // Scalar can give its text away by move.
        json::string_t* text = nullptr;
    };

    // One struct serves all kinds: lists fill `list`, objects use `key` and `node`, and a
    // frameObject uses only the rectangle inside `node`.
    struct Frame {
        enum Kind { topList, childList, nodeObject, frameObject, skip } kind;
        std::size_t depth = 0;  // node level: 0 for the top-level nodes
        bool bad = false;
        std::string key;
        AXNode node;
        std::vector<AXNode> list;
        std::size_t skipDepth = 0;
    };

    std::vector<Frame> stack_;
    bool done_ = false;

    // The count starts at 1 for the container whose opening was just reported. The push may
    // reallocate the stack, so callers set their flags first and must not use their `top`
    // reference afterwards.
    void pushSkip() {
        Frame frame{Frame::skip};
        frame.skipDepth = 1;
        stack_.push_back(std::move(frame));
    }

    bool scalar(const Scalar& value) {
        if (stack_.empty())
            return false;  // not an array at the top
        Frame& top = stack_.back();
        switch (top.kind) {
            case Frame::skip:
                return true;
            case Frame::topList:
            case Frame::childList:
                top.bad = true;  // an element that is not a node
                return true;
            case Frame::frameObject:
                if (top.key == "x" || top.key == "y" || top.key == "width" || top.key == "height") {
                    // A null leaves the coordinate as it was, while text or a boolean spoils the
                    // rectangle and with it the node.
                    if (value.kind == Scalar::isNumber) {
                        double& slot = top.key == "x"       ? top.node.frame.x
                                       : top.key == "y"     ? top.node.frame.y
                                       : top.key == "width" ? top.node.frame.width
                                                            : top.node.frame.height;
                        slot = value.number;
                    } else if (value.kind != Scalar::isNull) {
                        top.bad = true;
                    }
                }
                return true;
            case Frame::nodeObject:
                nodeScalar(top, value);
                return true;
        }
        return true;
    }

    // Null clears the field, and a number or boolean spoils the node. With emptyIsAbsent an empty
    // string clears it too: an empty AXLabel means no label, but an empty type is kept as an empty
    // string.
    static void textField(Frame& top, std::optional<std::string>& field, const Scalar& value,
                          bool emptyIsAbsent) {
        if (value.kind == Scalar::isText) {
            if (emptyIsAbsent && value.text->empty()) {
                field.reset();
            } else {
                field = std::move(*value.text);
            }
        } else if (value.kind == Scalar::isNull) {
            field.reset();
        } else {
            top.bad = true;
        }
    }

    static void nodeScalar(Frame& top, const Scalar& value) {
        AXNode& node = top.node;
        const std::string& key = top.key;
        if (key == "type") {
            textField(top, node.type, value, false);
        } else if (key == "AXLabel") {
            textField(top, node.label, value, true);
        } else if (key == "AXUniqueId") {
            textField(top, node.identifier, value, true);
        } else if (key == "AXValue") {
            switch (value.kind) {
                case Scalar::isBool:
                    node.value.emplace(1, value.flag ? '1' : '0');
                    break;
                case Scalar::isNumber:
                    // The integer text goes first because a double would lose digits:
                    // 9007199254740993 would turn into 9007199254740992.
                    node.value = value.integerText ? value.integerText : numberText(value.number);
                    break;
                case Scalar::isText:
                    if (value.text->empty()) {
                        node.value.reset();
                    } else {
                        node.value = std::move(*value.text);
                    }
                    break;
                case Scalar::isNull:
                    node.value.reset();
                    break;
            }
        } else if (key == "frame") {
            if (value.kind == Scalar::isNull) {
                node.frame = Rect();
            } else {
                top.bad = true;
            }
        } else if (key == "enabled") {
            // Anything but a boolean counts as enabled and does not spoil the node.
            node.enabled = value.kind == Scalar::isBool ? value.flag : true;
        } else if (key == "subrole") {
            if (value.kind == Scalar::isText) {
                node.subrole = std::move(*value.text);
            } else {
                node.subrole.reset();
            }
        } else if (key == "children") {
            // null gives no children; any other lone value is an unreadable list.
            node.children.clear();
        }
    }

    bool open(bool object) {
        if (stack_.empty()) {
            if (object || done_)
                return false;
            stack_.push_back(Frame{Frame::topList});
            return true;
        }
        Frame& top = stack_.back();
        switch (top.kind) {
            case Frame::skip:
                ++top.skipDepth;
                return true;
            case Frame::topList:
            case Frame::childList: {
                // A child list already carries the level of its nodes, so levels 0 to maxDepth - 1
                // are read. A node one level deeper spoils its list, and its parent survives
                // without children.
                const std::size_t depth = top.kind == Frame::topList ? 0 : top.depth;
                if (!object || depth >= AXNode::maxDepth) {
                    top.bad = true;
                    pushSkip();
                    return true;
                }
                Frame node{Frame::nodeObject};
                node.depth = depth;
                stack_.push_back(std::move(node));
                return true;
            }
            case Frame::frameObject:
                if (top.key == "x" || top.key == "y" || top.key == "width" || top.key == "height")
                    top.bad = true;
                pushSkip();
                return true;
            case Frame::nodeObject: {
                const std::string& key = top.key;
                if (key == "frame" && object) {
                    Frame frame{Frame::frameObject};
                    stack_.push_back(std::move(frame));
                    return true;
                }
                if (key == "children" && !object) {
                    Frame list{Frame::childList};
                    list.depth = top.depth + 1;
                    stack_.push_back(std::move(list));
                    return true;
                }
                // A container in place of a text, or an array in place of the rectangle, spoils
                // the node. The fields below merely return to their defaults; in both cases the
                // contents are skipped.
                if (key == "type" || key == "AXLabel" || key == "AXUniqueId" || key == "frame")
                    top.bad = true;
                if (key == "AXValue")
                    top.node.value.reset();
                if (key == "enabled")
                    top.node.enabled = true;
                if (key == "subrole")
                    top.node.subrole.reset();
                if (key == "children")
                    top.node.children.clear();
                pushSkip();
                return true;
            }
        }
        return true;
    }

    bool close() {
        if (stack_.empty())
            return false;
        // Popping first makes the enclosing frame the new top. It exists for all kinds but
        // topList, the only one pushed onto an empty stack.
        Frame finished = std::move(stack_.back());
        stack_.pop_back();
        switch (finished.kind) {
            case Frame::skip:
                // Only the outermost close ends the skip: for [[1]] the count goes 1, 2, 1, 0, and
                // the frame is put back while it is above 0.
                if (--finished.skipDepth > 0)
                    stack_.push_back(std::move(finished));
                return true;
            case Frame::frameObject: {
                Frame& parent = stack_.back();
                if (finished.bad) {
                    parent.bad = true;
                } else {
                    parent.node.frame = finished.node.frame;
                }
                return true;
            }
            case Frame::nodeObject: {
                Frame& parent = stack_.back();
                if (finished.bad) {
                    parent.bad = true;
                } else if (!parent.bad) {
                    parent.list.push_back(std::move(finished.node));
                }
                return true;
            }
            case Frame::childList: {
                Frame& parent = stack_.back();
                // Damage stops at this level: the parent stays readable but loses the whole list,
                // including children that were read well.
                if (finished.bad) {
                    parent.node.children.clear();
                } else {
                    parent.node.children = std::move(finished.list);
                }
                return true;
            }
            case Frame::topList:
                done_ = true;
                if (!finished.bad)
                    result = std::move(finished.list);
                return true;
        }
        return true;
    }
};

// Lists a node before its children, in document order. Children are pushed in reverse so that the
// first is popped first: A with children B (holding C) and D gives A, B, C, D. The pointers lead
// into the tree and last only while it is unchanged.
void collect(const AXNode& node, std::vector<const AXNode*>& out) {
    // An explicit stack: the tree may be as deep as the reader allows.
    std::vector<const AXNode*> pending{&node};
    while (!pending.empty()) {
        const AXNode* current = pending.back();
        pending.pop_back();
        out.push_back(current);
        for (auto it = current->children.rbegin(); it != current->children.rend(); ++it)
            pending.push_back(&*it);
    }
}

}  // namespace

std::vector<const AXNode*> AXNode::flattened() const {
    std::vector<const AXNode*> out;
    collect(*this, out);
    return out;
}

// Follows the same rules as AXValue in the reader: true gives "1", whole numbers are written as
// integers, and empty strings, null and containers give no text.
std::optional<std::string> AXNode::valueText(const JSONValue& value) {
    switch (value.kind()) {
        case JSONValue::Kind::boolean:
            return *value.boolValue() ? "1" : "0";
        case JSONValue::Kind::number:
            if (auto integer = value.intValue())
                return std::to_string(*integer);
            return numberText(*value.numberValue());
        case JSONValue::Kind::string:
            if (value.asString()->empty())
                return std::nullopt;
            return *value.asString();
        default:
            return std::nullopt;
    }
}

std::optional<std::vector<AXNode>> AXNode::readSnapshot(std::string_view json) {
    SnapshotReader reader;
    // The final argument demands that nothing but whitespace follows the array.
    const bool ok = nlohmann::json::sax_parse(json.begin(), json.end(), &reader,
                                              nlohmann::json::input_format_t::json, true);
    if (!ok)
        return std::nullopt;
    // Still empty when the JSON was well formed but a top-level element was damaged, so callers
    // see one kind of failure for both.
    return std::move(reader.result);
}

}  // namespace clipmoor

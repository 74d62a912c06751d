// Writes the node tree through libyaml's event emitter. Text that a YAML 1.1 reader would resolve
// to something else (a number, a boolean, null, a date) is quoted; libyaml itself quotes whatever
// cannot stand plain.
#include <yaml.h>

#include <algorithm>
#include <cctype>

#include "DemoCore/documents/YAML.h"

namespace clipmoor::yaml {
namespace {

// Errs toward quoting: "-draft" would read as text anyway, but its first character is enough to
// have it quoted. Empty text counts too, because a plain empty scalar reads as null.
bool readsAsOtherThanText(std::string_view text) {
    if (text.empty())
        return true;
    // Digits, signs and dots start numbers, dates and .inf; "~", "=" and "<<" are special words.
    if (std::string_view("0123456789+-.~=<").find(text[0]) != std::string_view::npos)
        return true;
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::string_view words[] = {"y", "n", "yes", "no", "true", "false", "on", "off", "null"};
    // The whole lowercased text must match, so "No" is quoted and "Nothing" is not.
    return std::find(std::begin(words), std::end(words), lower) != std::end(words);
}

// Write callback for libyaml, where 1 means success and 0 failure. Exceptions such as a failed
// allocation are caught here because they must not pass through C code.
int appendOutput(void* data, unsigned char* buffer, size_t size) {
    try {
        static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
        return 1;
    } catch (...) {
        return 0;
    }
}

// Owns the libyaml emitter state and writes into a string owned by the caller, which must outlive
// it. Copying is deleted because two destructors would free the same state.
class Emitter {
  public:
    explicit Emitter(std::string& out) {
        if (!yaml_emitter_initialize(&emitter_))
            throw YAMLError("Cannot start the YAML emitter.");
        yaml_emitter_set_output(&emitter_, appendOutput, &out);
        yaml_emitter_set_unicode(&emitter_, 1);
        // A negative width turns off line wrapping, so long text is not folded.
        yaml_emitter_set_width(&emitter_, -1);
        yaml_emitter_set_indent(&emitter_, 2);
    }
    ~Emitter() { yaml_emitter_delete(&emitter_); }
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    // libyaml expects the events in exactly this nesting: stream, document, one root node, then
    // the ends in reverse. The last argument of 1 on the document events leaves out the explicit
    // "---" and "..." markers.
    void document(const Node& root) {
        yaml_event_t event;
        yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING);
        emit(event);
        yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1);
        emit(event);
        node(root);
        yaml_document_end_event_initialize(&event, 1);
        emit(event);
        yaml_stream_end_event_initialize(&event);
        emit(event);
    }

  private:
    void node(const Node& value) {
        yaml_event_t event;
        switch (value.kind()) {
            case Node::Kind::scalar: {
                const std::string& text = value.scalarText();
                // A plain node goes out as it stands, while a text node must not change its
                // meaning: plain "42" stays 42, and text "42" is written with quotes. Passing 0
                // for the plain flag is what makes libyaml choose a quoted style.
                bool plainAllowed = value.style() == Node::Style::plain || !readsAsOtherThanText(text);
                if (!yaml_scalar_event_initialize(
                        &event, nullptr, nullptr,
                        reinterpret_cast<yaml_char_t*>(const_cast<char*>(text.data())),
                        static_cast<int>(text.size()), plainAllowed ? 1 : 0, 1, YAML_ANY_SCALAR_STYLE)) {
                    throw YAMLError("Cannot write the text as YAML (it is not valid UTF-8).");
                }
                emit(event);
                return;
            }
            case Node::Kind::sequence:
                yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1, YAML_BLOCK_SEQUENCE_STYLE);
                emit(event);
                for (const auto& item : value.items())
                    node(item);
                yaml_sequence_end_event_initialize(&event);
                emit(event);
                return;
            case Node::Kind::mapping:
                yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1, YAML_BLOCK_MAPPING_STYLE);
                emit(event);
                // A mapping has no pair event; libyaml takes the nodes alternately as key and
                // value, so this order matters.
                for (const auto& entry : value.entries()) {
                    node(entry.key);
                    node(entry.value);
                }
                yaml_mapping_end_event_initialize(&event);
                emit(event);
                return;
        }
    }

    void emit(yaml_event_t& event) {
        // yaml_emitter_emit takes the event over, also when it fails.
        if (!yaml_emitter_emit(&emitter_, &event)) {
            throw YAMLError(std::string("Cannot write YAML: ") +
                            (emitter_.problem ? emitter_.problem : "emitter error"));
        }
    }

    yaml_emitter_t emitter_{};
};

}  // namespace

std::string emit(const Node& root) {
    std::string out;
    {
        // The block ends the emitter, which points at the output string, before that string is
        // returned.
        Emitter emitter(out);
        emitter.document(root);
    }
    return out;
}

}  // namespace clipmoor::yaml

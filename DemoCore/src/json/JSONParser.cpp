// The full reader: JSON text through nlohmann-json's SAX interface straight into JSONValue, without
// its own tree. Integers beyond 2^53 keep their exact value beside the double.
#include <nlohmann/json.hpp>

#include "DemoCore/json/JSONReaders.h"

namespace clipmoor {
namespace {

// Deeper input is refused: every later walk of the value (writing, comparing, destroying) recurses.
constexpr size_t maximumDepth = 512;

// Receives the parser's events and grows the tree in place: scalars go through put() and
// containers through open(), and both attach their value with place(). A handler that returns
// false stops the parse and leaves the reason in `error`.
class Builder : public nlohmann::json_sax<nlohmann::json> {
  public:
    JSONValue root;
    std::string error;

    bool null() override { return put(JSONValue()); }
    bool boolean(bool value) override { return put(JSONValue(value)); }
    bool number_integer(number_integer_t value) override { return put(JSONValue(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(JSONValue(value)); }
    bool number_float(number_float_t value, const string_t&) override { return put(JSONValue(value)); }
    bool string(string_t& value) override { return put(JSONValue(std::move(value))); }
    bool binary(binary_t&) override {
        error = "binary values are not JSON";
        return false;
    }
    bool start_object(std::size_t) override { return open(JSONValue(JSONValue::Object{})); }
    bool key(string_t& value) override {
        // The key waits here until place() moves it out with its value. One slot is enough for
        // nested objects, since the outer key is used up before the inner object's first key
        // arrives.
        pendingKey_ = std::move(value);
        return true;
    }
    bool end_object() override {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return open(JSONValue(JSONValue::Array{})); }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        error = ex.what();
        return false;
    }

  private:
    JSONValue* place(JSONValue&& value) {
        if (stack_.empty()) {
            root = std::move(value);
            return &root;
        }
        // Pointers on the stack stay valid because only the innermost open container grows: an
        // array cannot reallocate its elements while one of them is still open.
        JSONValue* parent = stack_.back();
        if (auto* array = parent->asArray()) {
            array->push_back(std::move(value));
            return &array->back();
        }
        auto* object = parent->asObject();
        // A repeated key keeps its last value: {"a":1,"a":2} ends with a as 2.
        auto [slot, inserted] = object->insert_or_assign(std::move(pendingKey_), std::move(value));
        return &slot->second;
    }
    bool put(JSONValue&& value) {
        place(std::move(value));
        return true;
    }
    bool open(JSONValue&& container) {
        // The size counts the containers already open, so the 512th level still opens and the
        // 513th is refused. Scalars do not count.
        if (stack_.size() >= maximumDepth) {
            error = "JSON nesting is deeper than " + std::to_string(maximumDepth) + " levels";
            return false;
        }
        // The container is placed while empty and the stack keeps its address inside the tree, so
        // children are added there and not to a temporary.
        stack_.push_back(place(std::move(container)));
        return true;
    }

    std::vector<JSONValue*> stack_;
    std::string pendingKey_;
};

}  // namespace

namespace jsonreaders {

JSONValue readFully(std::string_view text) {
    Builder builder;
    bool ok =
        nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
    if (!ok) {
        throw JSONDecodingError("The data is not valid JSON: " +
                                (builder.error.empty() ? "parse error" : builder.error));
    }
    return std::move(builder.root);
}

}  // namespace jsonreaders

JSONValue JSONValue::parse(std::string_view text) {
    // An empty result here is not an error: the full reader then reads the same text from the
    // start and decides whether it is valid.
    if (auto value = jsonreaders::readQuickly(text))
        return std::move(*value);
    return jsonreaders::readFully(text);
}

}  // namespace clipmoor

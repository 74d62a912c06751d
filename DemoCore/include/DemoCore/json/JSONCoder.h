#pragma once
// The declaration of json::Coder<T> without the templates that define it (JSONCoding.h). A widely
// included record declares its own specialisation here and defines it in its .cpp file, so its
// users do not compile the field tables.
//
//     namespace clipmoor::json {
//     template <>
//     struct Coder<ToolError> {
//         static JSONValue encode(const ToolError&);
//         static ToolError decode(const JSONValue&, const CodingPath&);
//     };
//     }

namespace clipmoor::json {

struct CodingPath;

template <class T, class Enable = void>
struct Coder;  // specialise: static JSONValue encode(const T&); static T decode(const JSONValue&, const
               // CodingPath&)

}  // namespace clipmoor::json

#pragma once
// Outside text (a tool name, a path, a client's input) quoted in a message or a log line: bounded,
// so that a hostile or runaway input never makes an answer or the log grow with it.

#include <cstddef>
#include <string>
#include <string_view>

namespace clipmoor {

// Text up to this many bytes is quoted whole.
inline constexpr std::size_t defaultExcerptBytes = 200;

// The text when it fits in `maxBytes`; else its start, cut before a UTF-8 character that would
// not fit, then "…" and the full length ("… (4194304 bytes)").
std::string excerpt(std::string_view text, std::size_t maxBytes = defaultExcerptBytes);

// A text already cut from a longer one of `fullBytes` (a log line masked on a bounded prefix of its
// message): its start, at most `maxBytes`, always followed by the note of the full length.
std::string excerpt(std::string_view text, std::size_t maxBytes, std::size_t fullBytes);

// The start of the text, at most `maxBytes` long, never ending inside a UTF-8 character.
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);

}  // namespace clipmoor

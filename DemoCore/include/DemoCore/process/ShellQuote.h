#pragma once
// Shell-safe forms of values that fix steps put into commands for the agent or the user to run.
// A folder name or a version read from outside must never change what such a command does.

#include <optional>
#include <string>
#include <string_view>

namespace clipmoor::ShellQuote {

// The POSIX single-quoted form: the text between single quotes, each single quote written as '\''.
// No value: the text holds a NUL byte, which no shell argument can carry.
std::optional<std::string> quoted(std::string_view text);

// The text as one shell word: unchanged when every character is one the shell never interprets
// (letters, digits and _ - . , / : @ % + =), otherwise quoted. Quoting does not stop a program from
// reading a word that starts with "-" as an option: commands put such values after "--".
std::optional<std::string> word(std::string_view text);

}  // namespace clipmoor::ShellQuote

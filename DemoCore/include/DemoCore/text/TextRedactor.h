#pragma once
// The one text redactor for everything that leaves the machine as plain text: exception messages of
// usage events, the log lines of a bug report, the diagnostics and crash reports attached to feedback.
// Literal and pattern replacements only; hiding regions in video is RenderCore's business.

#include <filesystem>
#include <string>
#include <string_view>

namespace clipmoor {

namespace TextRedactor {

// In this order, each on the result of the previous step:
//  1. the user's home folder (see redactHome) becomes "~";
//  2. other users' folders, /Users/<name>, /home/<name> and /media/<name>, lose their name
//     ("/home/<user>"), the name ending at a slash, white space or a quote;
//  3. e-mail addresses become "<email>";
//  4. JSON Web Tokens (their first two segments) become "<token>";
//  5. analytics project keys (the build's key prefix and at least 10 letters or digits) become "<key>".
// Never fails; text with nothing to mask comes back unchanged.
std::string redact(std::string_view text, const std::filesystem::path& home);

// The same with another key prefix (tests, and a build that switches services).
std::string redact(std::string_view text, const std::filesystem::path& home, std::string_view keyPrefix);

}  // namespace TextRedactor

// Every occurrence of the home path that ends there or continues with a character other than a
// letter, digit, '-' or '_' (so /home/me/x and "/home/me." but not /home/meg) becomes "~". The
// root or an empty home redacts nothing.
std::string redactHome(std::string_view line, const std::filesystem::path& home);

}  // namespace clipmoor

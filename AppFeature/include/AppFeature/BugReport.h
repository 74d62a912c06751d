#pragma once
// The prefilled bug report behind the Help menu's issue and e-mail links: the app and system
// versions and the recent diagnostics lines, each passed through the text redactor (the home folder
// as "~", other users' names, addresses, tokens and keys masked).

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/text/TextRedactor.h"

namespace clipmoor {

struct BugReport {
    // The issue link halves its log lines while its text is this long or longer.
    static constexpr std::size_t issueURLLimit = 7501;
    static constexpr std::size_t issueLogLines = 40;
    static constexpr std::size_t emailLogLines = 25;

    std::string appVersion;
    std::string osVersion;
    std::string architecture;
    // Already redacted.
    std::vector<std::string> logs;

    BugReport(std::string version, std::string os, std::string machine, const std::vector<std::string>& lines,
              const std::filesystem::path& home);

    // The Markdown text of the report with the last `lastLines` log lines.
    std::string body(std::size_t lastLines) const;
    // The tracker's new-issue address with the template, label, title and body prefilled.
    std::string issueURL(const std::string& tracker) const;
    // A mailto link to the address with the subject and body prefilled.
    std::string emailURL(const std::string& address) const;
};

// UTF-8 bytes outside RFC 3986's unreserved set (letters, digits, "-._~") as %XX.
std::string percentEncode(std::string_view text);

// uname's machine name, such as "x86_64"; empty when it cannot be read.
std::string machineArchitecture();

}  // namespace clipmoor

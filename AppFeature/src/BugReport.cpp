/*
 * Turns the app's version, system facts and recent log lines into a prefilled issue page or e-mail
 * link. The constructor redacts the lines, body() lays out the report as Markdown, and the two URL
 * methods percent-encode it as a query.
 */
#include "AppFeature/BugReport.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace clipmoor {
namespace {

std::string query(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string text;
    for (const auto& [name, value] : items) {
        if (!text.empty())
            text += '&';
        text += percentEncode(name) + '=' + percentEncode(value);
    }
    return text;
}

}  // namespace

// Works on bytes, so "a b&" becomes "a%20b%26" and a two-byte UTF-8 letter such as é becomes
// "%C3%A9".
std::string percentEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        // std::isalnum is undefined for negative values, which a plain char can hold for bytes
        // above 0x7F.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string machineArchitecture() {
    struct utsname names {};
    return ::uname(&names) == 0 ? std::string(names.machine) : std::string();
}

BugReport::BugReport(std::string version, std::string os, std::string machine,
                     const std::vector<std::string>& lines, const std::filesystem::path& home)
    : appVersion(std::move(version)), osVersion(std::move(os)), architecture(std::move(machine)) {
    logs.reserve(lines.size());
    // Redacted once here, so both links draw on the same redacted lines.
    for (const std::string& line : lines)
        logs.push_back(TextRedactor::redact(line, home));
}

std::string BugReport::body(std::size_t lastLines) const {
    // Capped at the lines there are, so the iterator below never starts before begin().
    const std::size_t count = std::min(lastLines, logs.size());
    std::string recent;
    for (auto line = logs.end() - static_cast<std::ptrdiff_t>(count); line != logs.end(); ++line)
        recent += *line + "\n";
    if (recent.empty())
        recent = "(none)\n";
    return "### What happened?\n"
           "\n"
           "<!-- What did you expect to happen instead? Your recordings never leave this computer; "
           "only what you write here is sent. -->\n"
           "\n"
           "### Steps to reproduce\n"
           "\n"
           "1.\n"
           "\n"
           "### Environment\n"
           "\n"
           "- Clipmoor: " +
           appVersion + "\n- OS: " + osVersion + "\n- Architecture: " + architecture +
           "\n"
           "\n"
           "<details>\n"
           "<summary>Recent diagnostics (redacted)</summary>\n"
           "\n"
           "```\n" +
           recent +
           "```\n"
           "\n"
           "</details>\n";
}

std::string BugReport::issueURL(const std::string& tracker) const {
    auto build = [&](std::size_t lines) {
        return tracker + "?" +
               query({{"template", "bug_report.md"},
                      {"labels", "bug"},
                      {"title", "[Bug] "},
                      {"body", body(lines)}});
    };
    std::size_t lines = issueLogLines;
    std::string url = build(lines);
    // The limit applies to the encoded URL, so its length is known only after building. Each round
    // halves the log lines, as in 40, 20, 10, 5, 2, 1, and stops at one line whatever the length
    // is then.
    while (url.size() >= issueURLLimit && lines >= 2) {
        lines /= 2;
        url = build(lines);
    }
    return url;
}

// The address goes in unencoded, so it must already be fit for a mailto link.
std::string BugReport::emailURL(const std::string& address) const {
    return "mailto:" + address + "?" +
           query({{"subject", "Clipmoor bug report (" + appVersion + ")"}, {"body", body(emailLogLines)}});
}

}  // namespace clipmoor

/*
 * Describes the operating system by name, version and kernel. On Linux, current gathers the
 * os-release text and the uname fields and hands them to fromOSRelease, which reads no files
 * itself and so can be given any text. Missing or malformed input does not fail: it leads to a
 * less precise name or a version of zeros.
 */
#include "DemoCore/doctor/HostSystem.h"

#include <sys/utsname.h>

#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace clipmoor {
namespace {

// One os-release value: unquoted, or in single or double quotes with backslash escapes.
std::string unquote(std::string_view raw) {
    // A value without an opening quote is returned as it stands, backslashes included.
    if (raw.empty() || (raw.front() != '"' && raw.front() != '\''))
        return std::string(raw);
    char quote = raw.front();
    std::string out;
    for (std::size_t i = 1; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == quote)
            break;
        // Backslash escapes count only inside double quotes, as in the shell: the escaped
        // character is taken literally, so an escaped quote does not end the value.
        if (c == '\\' && quote == '"' && i + 1 < raw.size())
            c = raw[++i];
        out += c;
    }
    return out;
}

std::map<std::string, std::string> osReleaseFields(std::string_view text) {
    std::map<std::string, std::string> fields;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.front() == '#')
            continue;
        std::size_t equals = line.find('=');
        // Lines without "=" or with nothing before it are skipped. For a repeated key the last
        // line wins.
        if (equals == std::string::npos || equals == 0)
            continue;
        fields[line.substr(0, equals)] = unquote(std::string_view(line).substr(equals + 1));
    }
    return fields;
}

std::optional<std::string> readFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::string OSVersion::text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// Reads up to three dot-separated numbers and stops at the first thing that does not fit; parts
// not reached stay 0. "22.04" gives 22, 4, 0, and "rolling" gives 0, 0, 0.
OSVersion OSVersion::parse(std::string_view text) {
    int parts[3] = {0, 0, 0};
    std::size_t at = 0;
    for (int& part : parts) {
        std::size_t start = at;
        long value = 0;
        // The bound keeps value from overflowing: a part takes at most seven digits when it has no
        // leading zeros, and a further digit ends the parse because it is not a dot.
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && value < 1000000) {
            value = value * 10 + (text[at] - '0');
            ++at;
        }
        if (at == start)
            break;
        part = static_cast<int>(value);
        if (at >= text.size() || text[at] != '.')
            break;
        ++at;
    }
    return OSVersion{parts[0], parts[1], parts[2]};
}

HostSystem HostSystem::macOS(OSVersion version) {
    return HostSystem{Kind::macOS, "macOS " + version.text(), version, "Darwin"};
}

HostSystem HostSystem::fromOSRelease(std::string_view osRelease, std::string_view systemName,
                                     std::string_view release) {
    std::map<std::string, std::string> fields = osReleaseFields(osRelease);
    HostSystem host;
    host.kernel = std::string(systemName);
    if (!release.empty())
        host.kernel += (host.kernel.empty() ? "" : " ") + std::string(release);
    // The name comes from the first source that is present and not empty: PRETTY_NAME, then NAME
    // with VERSION, then the kernel.
    if (auto pretty = fields.find("PRETTY_NAME"); pretty != fields.end() && !pretty->second.empty()) {
        host.name = pretty->second;
    } else if (auto name = fields.find("NAME"); name != fields.end() && !name->second.empty()) {
        host.name = name->second;
        if (auto version = fields.find("VERSION"); version != fields.end() && !version->second.empty()) {
            host.name += " " + version->second;
        }
    } else {
        host.name = host.kernel.empty() ? "Unknown system" : host.kernel;
    }
    if (auto id = fields.find("VERSION_ID"); id != fields.end())
        host.version = OSVersion::parse(id->second);
    return host;
}

HostSystem HostSystem::current() {
    std::optional<std::string> osRelease = readFile("/etc/os-release");
    // The second path is tried only if the first file cannot be opened; an empty first file counts
    // as read.
    if (!osRelease)
        osRelease = readFile("/usr/lib/os-release");
    struct utsname names {};
    bool named = ::uname(&names) == 0;
    return fromOSRelease(osRelease.value_or(""), named ? names.sysname : "", named ? names.release : "");
}

}  // namespace clipmoor

#pragma once
// What the doctor's host row reads about the running system. The macOS version rule needs macOS;
// on Linux the row names the distribution (from os-release) and the kernel (from uname) instead,
// so the reader is a small layer of its own that tests replace.

#include <string>
#include <string_view>

namespace clipmoor {

struct OSVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;

    // "26.0.1"
    std::string text() const;
    // Leading decimal numbers separated by dots, missing parts 0: "12" gives 12.0.0; no digits, 0.0.0.
    static OSVersion parse(std::string_view text);

    friend bool operator==(const OSVersion&, const OSVersion&) = default;
};

struct HostSystem {
    enum class Kind { macOS, other };

    Kind kind = Kind::other;
    // "macOS 26.0.1", or os-release's PRETTY_NAME such as "Debian GNU/Linux 12 (bookworm)".
    std::string name;
    OSVersion version;
    // uname's system name and release, such as "Linux 6.1.0-18-amd64".
    std::string kernel;

    // A macOS host of the given version (the rule of the host row applies).
    static HostSystem macOS(OSVersion version);
    // The running system: os-release (/etc, then /usr/lib) and uname. Never fails: what cannot be
    // read stays empty, and a system without os-release is named by its kernel.
    static HostSystem current();
    // A host described by the text of an os-release file and uname's system name and release.
    static HostSystem fromOSRelease(std::string_view osRelease, std::string_view systemName,
                                    std::string_view release);

    friend bool operator==(const HostSystem&, const HostSystem&) = default;
};

}  // namespace clipmoor

// The process's own start-up facts on Linux: its image, its argv[0], its environment, its home.

#include "ProcessInputs.h"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

#include "Identity/AppIdentity.h"

namespace clipmoor {

namespace detail {

std::filesystem::path runningImage() {
    std::error_code error;
    std::string image = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) {
        return {};
    }
    // A program whose file was replaced while it runs (an update) still names its old path.
    constexpr std::string_view deleted = " (deleted)";
    if (image.ends_with(deleted)) {
        image.resize(image.size() - deleted.size());
    }
    return image;
}

std::filesystem::path startArgument() {
    // C++ keeps no global argv; the kernel's copy of the argument list is NUL-separated.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arguments{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (arguments.empty()) {
        return "clipmoor";
    }
    return arguments.substr(0, arguments.find('\0'));
}

}  // namespace detail

EnvironmentMap processEnvironment() {
    EnvironmentMap environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        // emplace keeps the first of repeated names, as getenv does.
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

std::filesystem::path homeDirectory(const EnvironmentMap& environment) {
    if (auto home = environment.find("HOME"); home != environment.end() && !home->second.empty()) {
        return home->second;
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && *found->pw_dir != '\0') {
        return found->pw_dir;
    }
    return "/";
}

}  // namespace clipmoor

/*
 * Looks up named paths in a text file that sits beside the running executable. The first call
 * finds and parses the file into a static map, and later calls just search it. An unreadable file
 * or an unknown name prints a message and aborts.
 */
#include "TestSupport/ProgramPaths.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "DemoCore/documents/AtomicFile.h"

namespace clipmoor::testing {
namespace {

std::map<std::string, std::string, std::less<>> readPaths(const std::filesystem::path& file) {
    std::map<std::string, std::string, std::less<>> paths;
    std::string text;
    try {
        text = readFileContents(file);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot read the test paths %s: %s\n", file.c_str(), error.what());
        std::abort();
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // Splits at the first '=', so "A=b=c" gives "A" the value "b=c". Lines without '=' are
        // skipped, and for a repeated name emplace keeps the first value.
        if (const auto equals = line.find('='); equals != std::string::npos)
            paths.emplace(line.substr(0, equals), line.substr(equals + 1));
        start = end + 1;
    }
    return paths;
}

}  // namespace

const char* programPath(const char* name) {
    // Read once; the map is never changed after, so the returned texts stay valid.
    static const auto file = std::filesystem::read_symlink("/proc/self/exe").string() + ".buildpaths";
    static const auto paths = readPaths(file);
    const auto found = paths.find(name);
    if (found == paths.end()) {
        std::fprintf(stderr, "the test paths %s have no %s\n", file.c_str(), name);
        std::abort();
    }
    return found->second.c_str();
}

}  // namespace clipmoor::testing

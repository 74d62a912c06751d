// Every error code the production sources create is a row of the built-in catalogue: the agent's
// recovery advice comes from that row, and a code without one reaches the agent bare.
//
// The sources are read as text: each `ToolError(` or `ToolError{` construction's first argument
// must name its code as a string literal or a `codes::` constant (a ternary may name several).
// A construction whose code cannot be read that way fails the test too, so a new way of making
// codes cannot slip past it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DemoCore/errors/ErrorCatalog.h"
#include "TestSupport/BuildPaths.h"

namespace {

namespace fs = std::filesystem;

const fs::path sourceRoot = CLIPMOOR_SOURCE_DIR;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text without its comment lines (which may well mention a ToolError in prose).
std::string codeOf(const fs::path& path) {
    std::istringstream lines(readText(path));
    std::string code;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || !line.compare(start, 2, "//"))
            continue;
        code += line + "\n";
    }
    return code;
}

// Production sources: every module's include/, src/ and app/ folders and the app entry; tests,
// tools, benchmarks and fuzz targets make codes of their own on purpose.
std::vector<fs::path> productionSources() {
    std::vector<fs::path> files;
    for (const auto& module : fs::directory_iterator(sourceRoot)) {
        if (!module.is_directory() || !fs::exists(module.path() / "CMakeLists.txt"))
            continue;
        const std::string name = module.path().filename().string();
        if (name == "build" || name == "tests" || name == "cmake" || name.starts_with("."))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(module.path())) {
            const fs::path relative = fs::relative(entry.path(), module.path());
            const std::string top = relative.begin()->string();
            if (top == "tests" || top == "tools" || top == "bench" || top == "fuzz")
                continue;
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h"))
                files.push_back(entry.path());
        }
    }
    return files;
}

// The `codes::` constants and their values, read from the header that declares them.
std::map<std::string, std::string> codeConstants() {
    const std::string header = readText(sourceRoot / "DemoCore/include/DemoCore/errors/ToolError.h");
    std::map<std::string, std::string> constants;
    const std::regex declaration(R"re(constexpr std::string_view (\w+) = "([a-z_]+)";)re");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), declaration);
         it != std::sregex_iterator(); ++it)
        constants[(*it)[1]] = (*it)[2];
    return constants;
}

// The first argument of the construction that starts at `open` (the bracket), or none when the
// brackets do not close.
std::optional<std::string> firstArgument(const std::string& text, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\')
                    ++i;
            }
            continue;
        }
        if (c == '(' || c == '{' || c == '[')
            ++depth;
        else if (c == ')' || c == '}' || c == ']')
            --depth;
        if ((c == ',' && depth == 1) || depth == 0)
            return text.substr(open + 1, i - open - 1);
    }
    return std::nullopt;
}

struct Site {
    std::string where;
    std::string argument;
};

// The codes a first argument names; empty when it names none that can be read.
std::vector<std::string> namedCodes(const std::string& argument,
                                    const std::map<std::string, std::string>& constants) {
    std::vector<std::string> found;
    const std::regex literal(R"("([^"]*)\")");
    for (auto it = std::sregex_iterator(argument.begin(), argument.end(), literal);
         it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    const std::regex constant(R"(codes::(\w+))");
    for (auto it = std::sregex_iterator(argument.begin(), argument.end(), constant);
         it != std::sregex_iterator(); ++it) {
        const auto value = constants.find((*it)[1]);
        found.push_back(value == constants.end() ? "codes::" + std::string((*it)[1]) : value->second);
    }
    return found;
}

TEST(ThrownCodes, EveryCodeTheSourcesCreateIsInTheBuiltInCatalogue) {
    const auto constants = codeConstants();
    ASSERT_FALSE(constants.empty());
    const auto& catalog = clipmoor::ErrorCatalog::builtIn();
    std::set<std::string> missing;
    std::vector<std::string> unreadable;
    std::size_t sites = 0;
    const std::regex construction(R"(\bToolError\s*([({]))");
    for (const fs::path& file : productionSources()) {
        const std::string text = codeOf(file);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), construction);
             it != std::sregex_iterator(); ++it) {
            const std::size_t open = static_cast<std::size_t>(it->position(1));
            const std::optional<std::string> argument = firstArgument(text, open);
            // Declarations of the constructors themselves, and empty braces (a default error).
            if (argument && (argument->starts_with("Code ") ||
                             argument->find_first_not_of(" \n") == std::string::npos || *argument == ")"))
                continue;
            const std::string where = fs::relative(file, sourceRoot).string();
            if (!argument) {
                unreadable.push_back(where);
                continue;
            }
            const auto codes = namedCodes(*argument, constants);
            if (codes.empty()) {
                unreadable.push_back(where + ": " + *argument);
                continue;
            }
            ++sites;
            for (const std::string& code : codes) {
                if (!catalog.entry(code))
                    missing.insert(code + " (" + where + ")");
            }
        }
    }
    EXPECT_GT(sites, 20u) << "the scan found almost nothing: has the source layout moved?";
    EXPECT_EQ(missing, std::set<std::string>{});
    EXPECT_EQ(unreadable, std::vector<std::string>{});
}

// The constants are the codes the core creates by name; each needs its row as well.
TEST(ThrownCodes, EveryCodeConstantIsInTheBuiltInCatalogue) {
    for (const auto& [name, code] : codeConstants()) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(clipmoor::ErrorCatalog::builtIn().entry(code));
    }
}

}  // namespace

#pragma once
// The output of a large failed build, generated rather than committed: thousands of compile steps
// with a warning each, a line of non-ASCII progress text every `nonASCIIEvery` steps (never when 0),
// and twelve compiler errors near the end.

#include <cstddef>
#include <string>

namespace clipmoor::testing {

inline std::string largeBuildLog(std::size_t bytes, int nonASCIIEvery) {
    std::string log;
    log.reserve(bytes + 4096);
    for (int block = 0; log.size() < bytes; ++block) {
        std::string file = "/Users/me/Todo/Todo/Feature" + std::to_string(block % 97) + "/View" +
                           std::to_string(block) + ".swift";
        log += "SwiftCompile normal arm64 Compiling\\ View.swift " + file +
               " (in target 'Todo' from project 'Todo')\n";
        log +=
            "    cd /Users/me/Todo\n    builtin-swiftTaskExecution -- /Applications/Xcode.app/Contents/"
            "Developer/Toolchains/XcodeDefault.xctoolchain/usr/bin/swift-frontend -frontend -c "
            "-primary-file " +
            file + " -target arm64-apple-ios18.0-simulator -module-name Todo\n";
        log += file + ":41:13: warning: variable 'unused' was never used; consider replacing with '_'\n";
        if (nonASCIIEvery > 0 && block % nonASCIIEvery == 0) {
            log += "\u25b8 Compiling \u00c9cran" + std::to_string(block) + ".swift\n";
        }
    }
    for (int i = 0; i < 12; ++i) {
        log += "/Users/me/Todo/Todo/Late.swift:" + std::to_string(i + 1) + ":5: error: cannot find 'x" +
               std::to_string(i) + "' in scope\n";
    }
    log += "\n** BUILD FAILED **\n";
    return log;
}

}  // namespace clipmoor::testing

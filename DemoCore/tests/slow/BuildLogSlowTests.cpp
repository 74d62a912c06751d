#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "DemoCore/BuildLog.h"

namespace {

// The output of a large failed build: thousands of compile steps with warnings, one line of
// non-ASCII progress text now and then, and the compiler errors near the end.
std::string largeLog(std::size_t bytes) {
    std::string log;
    log.reserve(bytes + 4096);
    for (int block = 0; log.size() < bytes; ++block) {
        std::string file = "/Users/me/Todo/Todo/Feature" + std::to_string(block % 97) + "/View" +
                           std::to_string(block) + ".swift";
        log += "SwiftCompile normal arm64 Compiling\\ View.swift " + file +
               " (in target 'Todo' from project 'Todo')\n";
        log +=
            "    cd /Users/me/Todo\n    builtin-swiftTaskExecution -- "
            "/Applications/Xcode.app/Contents/Developer/"
            "Toolchains/XcodeDefault.xctoolchain/usr/bin/swift-frontend -frontend -c -primary-file " +
            file + " -module-name Todo\n";
        log += file + ":41:13: warning: variable 'unused' was never used; consider replacing with '_'\n";
        if (block % 64 == 0)
            log += "\u25b8 Compiling \u00c9cran" + std::to_string(block) + ".swift\n";
    }
    for (int i = 0; i < 12; ++i) {
        log += "/Users/me/Todo/Todo/Late.swift:" + std::to_string(i + 1) + ":5: error: cannot find 'x" +
               std::to_string(i) + "' in scope\n";
    }
    log += "\n** BUILD FAILED **\n";
    return log;
}

}  // namespace

// Catches a reader that loses the errors at the end of a 50 MB log or takes its tail from the wrong
// end, and one that stalls on a log of that size.
TEST(XcodebuildLogSlow, FiftyMegabyteLog) {
    const std::string log = largeLog(50u << 20);
    auto start = std::chrono::steady_clock::now();
    clipmoor::ToolError error = clipmoor::XcodebuildLog::error(log, "Todo", {"Todo"});
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error.code, "compile_error");
    EXPECT_EQ(error.details->get("error_count")->encode(), "12");
    EXPECT_EQ(error.details->get("log_tail")->stringValue(), log.substr(log.size() - 1500));
    EXPECT_EQ(error.hint.substr(0, error.hint.find('\n')), "Todo does not compile: 12 errors, first:");
    // Generous enough for a sanitizer build on a busy machine; the benchmark reports the real figure.
    EXPECT_LT(std::chrono::duration<double>(elapsed).count(), 30.0);
}

/*
 * Runs the tesseract program on a picture and returns what it prints, and offers a normalised form
 * of text for comparing. A missing program or a failed run becomes an exception, the latter with
 * the program's error output.
 */
#include "TestSupport/ReadText.h"

#include <cctype>
#include <stdexcept>

#include "DemoCore/process/Shell.h"

namespace clipmoor::testing {

std::string readText(const std::filesystem::path& picture, int pageMode) {
    const auto tesseract = Shell::find("tesseract", {"/usr/bin/tesseract"});
    if (!tesseract)
        throw std::runtime_error("tesseract is missing");
    Shell::Options options;
    options.environment = {{{"OMP_THREAD_LIMIT", "1"}}};
    const Shell::Result result =
        Shell::run(*tesseract, {picture.string(), "stdout", "--psm", std::to_string(pageMode)}, options);
    if (!result.succeeded())
        throw std::runtime_error("tesseract failed on " + picture.string() + ": " + result.stderr);
    return result.stdout;
}

std::string compacted(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // The cast matters because isspace and tolower are undefined for negative char values. "Ab
        // 1\nC" becomes "ab1c".
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace clipmoor::testing

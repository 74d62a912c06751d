#pragma once
// What Tesseract reads in a picture file, for the tests that check text is drawn or hidden.

#include <filesystem>
#include <string>

namespace clipmoor::testing {

// Tesseract's text (one thread, so parallel tests stay fair) in the given page segmentation mode.
// Throws std::runtime_error when tesseract is missing or fails.
std::string readText(const std::filesystem::path& picture, int pageMode = 6);

// The text in lower case without white space: what a test compares.
std::string compacted(const std::string& text);

}  // namespace clipmoor::testing

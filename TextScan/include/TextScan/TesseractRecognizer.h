#pragma once
// Text recognition by Tesseract 5: the LSTM engine alone, with its word lists switched off (keys,
// addresses and numbers are not words), English trained data from TESSDATA_PREFIX or the system's
// folder, and one thread per engine so that parallelism comes from running several engines.

#include <filesystem>
#include <memory>
#include <optional>

#include "TextScan/TextRecognizer.h"

namespace clipmoor {

struct TesseractOptions {
    // The folder that holds eng.traineddata; absent: TESSDATA_PREFIX, else the system's folder.
    std::optional<std::filesystem::path> dataFolder;
    // Tesseract's page segmentation mode: 11, sparse text, which read the rendered app screens best
    // (3, fully automatic, missed more of the 1× screens).
    int pageSegmentation = 11;
};

// Throws ToolError "internal" "Text recognition is not available: <reason>." when the engine
// cannot start (no trained data, a damaged file).
std::unique_ptr<TextRecognizer> makeTesseractRecognizer(const TesseractOptions& options = {});

// The folder makeTesseractRecognizer reads when given none.
std::filesystem::path defaultTessdataFolder();

}  // namespace clipmoor

#include "TextScan/TesseractRecognizer.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "DemoCore/errors/ToolError.h"
#include "ScanImages.h"

namespace clipmoor {

namespace {

[[noreturn]] void unavailable(const std::string& reason) {
    throw ToolError(std::string(codes::internal), "Text recognition is not available: " + reason + ".");
}

// UTF-16 code units of one UTF-8 character sequence.
std::size_t utf16Units(const char* text) {
    std::size_t units = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if ((*p & 0xC0) == 0x80)
            continue;
        units += *p >= 0xF0 ? 2 : 1;
    }
    return units;
}

Rect pixelBox(int left, int top, int right, int bottom) {
    return Rect(left, top, right - left, bottom - top);
}

class TesseractRecognizer final : public TextRecognizer {
  public:
    explicit TesseractRecognizer(const TesseractOptions& options) {
        const std::filesystem::path folder =
            options.dataFolder ? *options.dataFolder : defaultTessdataFolder();
        std::error_code error;
        if (!std::filesystem::is_regular_file(folder / "eng.traineddata", error))
            unavailable("no English trained data (eng.traineddata) in " + folder.string());
        pinThreads();
        // Word lists steer the engine towards dictionary words, which keys, addresses and numbers
        // are not. They can only be set when the engine starts.
        std::vector<std::string> names{"load_system_dawg", "load_freq_dawg", "debug_file"};
        std::vector<std::string> values{"0", "0", "/dev/null"};
        // Starting writes tesseract's process-wide parameters (debug_file among them): one engine
        // starts at a time, although the scan's workers each start their own.
        static std::mutex starting;
        std::unique_lock lock(starting);
        if (api_.Init(folder.c_str(), "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) !=
            0)
            unavailable("the engine could not start with " + (folder / "eng.traineddata").string());
        api_.SetPageSegMode(static_cast<tesseract::PageSegMode>(options.pageSegmentation));
    }

    ~TesseractRecognizer() override { api_.End(); }

    std::vector<RecognizedLine> recognize(const GreyImage& image) override {
        if (!image.data || image.width <= 0 || image.height <= 0)
            return {};
        pinThreads();
        // The engine reads dark text on a plain light ground best: a dark screen is turned over, and
        // the panels behind the text are flattened to white (its threshold is one for the page).
        const bool dark = meanGrey(image) < 128;
        std::vector<std::uint8_t> prepared(static_cast<std::size_t>(image.width) * image.height);
        for (int y = 0; y < image.height; ++y) {
            const std::uint8_t* row = image.data + image.bytesPerRow * y;
            std::uint8_t* out = prepared.data() + static_cast<std::ptrdiff_t>(y) * image.width;
            for (int x = 0; x < image.width; ++x)
                out[x] = dark ? static_cast<std::uint8_t>(255 - row[x]) : row[x];
        }
        scanimages::flattenBackground(prepared, image.width, image.height, groundRadius);
        const std::uint8_t* pixels = prepared.data();
        const std::ptrdiff_t stride = image.width;
        api_.SetImage(pixels, image.width, image.height, 1, static_cast<int>(stride));
        api_.SetSourceResolution(180);  // about 2.5 pixels per point
        if (api_.Recognize(nullptr) != 0) {
            api_.Clear();
            throw ToolError(std::string(codes::internal), "Text recognition failed on a frame.");
        }
        auto lines = readLines();
        api_.Clear();
        return lines;
    }

  private:
    // Wider than the strokes of text at 2 to 3 pixels per point, so the ground shows through them.
    static constexpr int groundRadius = 12;

    // Tesseract runs parts of its network on OpenMP threads; several engines at once would each
    // start a team. One thread per engine: the parallelism is the engines'.
    static void pinThreads() {
        omp_set_num_threads(1);
        omp_set_max_active_levels(0);
    }

    static double meanGrey(const GreyImage& image) {
        // A sparse sample is enough to tell a dark screen from a light one.
        double sum = 0;
        std::size_t count = 0;
        for (int y = 0; y < image.height; y += 4) {
            const std::uint8_t* row = image.data + image.bytesPerRow * y;
            for (int x = 0; x < image.width; x += 4, ++count)
                sum += row[x];
        }
        return count ? sum / count : 255;
    }

    std::vector<RecognizedLine> readLines() {
        std::vector<RecognizedLine> lines;
        std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
        if (!it)
            return lines;
        bool lineOpen = false;
        do {
            if (it->Empty(tesseract::RIL_SYMBOL))
                continue;
            if (!lineOpen || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                RecognizedLine line;
                int l = 0, t = 0, r = 0, b = 0;
                if (it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b))
                    line.box = pixelBox(l, t, r, b);
                lines.push_back(std::move(line));
                lineOpen = true;
            } else if (it->IsAtBeginningOf(tesseract::RIL_WORD)) {
                lines.back().text += ' ';
                lines.back().unitBoxes.emplace_back();
            }
            std::unique_ptr<char[]> symbol(it->GetUTF8Text(tesseract::RIL_SYMBOL));
            if (!symbol)
                continue;
            std::optional<Rect> box;
            int l = 0, t = 0, r = 0, b = 0;
            if (it->BoundingBox(tesseract::RIL_SYMBOL, &l, &t, &r, &b))
                box = pixelBox(l, t, r, b);
            RecognizedLine& line = lines.back();
            line.text += symbol.get();
            line.unitBoxes.insert(line.unitBoxes.end(), utf16Units(symbol.get()), box);
        } while (it->Next(tesseract::RIL_SYMBOL));
        std::erase_if(lines, [](const RecognizedLine& line) { return line.text.empty(); });
        return lines;
    }

    tesseract::TessBaseAPI api_;
};

}  // namespace

std::filesystem::path defaultTessdataFolder() {
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix)
        return prefix;
    return "/usr/share/tesseract-ocr/5/tessdata";
}

std::unique_ptr<TextRecognizer> makeTesseractRecognizer(const TesseractOptions& options) {
    return std::make_unique<TesseractRecognizer>(options);
}

}  // namespace clipmoor

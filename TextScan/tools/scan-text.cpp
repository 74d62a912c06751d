// clipmoor-scan-text <take folder>: scans the take's recording for private text on screen and
// prints the regions found as JSON (kind, rectangle in points, time span in ms). The text itself is
// never printed.

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/SafePathComponent.h"
#include "DemoCore/errors/CommandLine.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/process/Blocking.h"
#include "TextScan/SensitiveScanner.h"
#include "TextScan/TesseractRecognizer.h"

using namespace clipmoor;

namespace {

int run(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1 || arguments[0].empty() || arguments[0][0] == '-') {
        std::cerr << "usage: clipmoor-scan-text <take folder>\n";
        return 2;
    }
    const std::filesystem::path folder = arguments[0];
    const TakeLog log =
        DocumentCoding::readTakeLog(folder / "events.json", DocumentCoding::eventsMigrations());
    const auto recording = appendingComponent(folder, log.video, "recording name");

    BlockingPool pool;
    TextRecognizers recognizers([] { return makeTesseractRecognizer(); });
    SensitiveScanner scanner(recognizers, pool);
    SensitiveScanner::Counts counts;
    const auto regions = scanner.scan(recording, log, &counts);

    const JSONValue result = JSONValue::object({{"regions", json::encode(regions)},
                                                {"sampled", counts.sampled},
                                                {"decoded", counts.decoded},
                                                {"recognized", counts.recognized}});
    std::cout << result.encode(true) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return runCommand([&] { return run(std::vector<std::string>(argv + 1, argv + argc)); });
}

// clipmoor-media-probe FILE: prints the facts of a movie or audio file as JSON, or the error as
// JSON on standard error with exit status 1.
#include <cstdio>
#include <exception>
#include <iostream>

extern "C" {
#include <libavutil/log.h>
}

#include "DemoCore/errors/ToolError.h"
#include "MediaIO/MediaFactsJSON.h"
#include "MediaIO/MediaProbe.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: clipmoor-media-probe FILE\n";
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);
    try {
        const auto facts = clipmoor::MediaProbe::facts(argv[1]);
        std::cout << clipmoor::mediaFactsJSON(facts).encode(true) << "\n";
        return 0;
    } catch (...) {
        const auto error = clipmoor::ToolError::fromCurrentException();
        std::cerr << clipmoor::JSONValue::object({{"code", error.code}, {"hint", error.hint}}).encode()
                  << "\n";
        return 1;
    }
}

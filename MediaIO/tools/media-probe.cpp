// clipmoor-media-probe FILE: prints the facts of a movie or audio file as JSON, or the error as
// JSON on standard error with exit status 1.
#include <cstdio>
#include <exception>
#include <iostream>

extern "C" {
#include <libavutil/log.h>
}

#include "DemoCore/errors/CommandLine.h"
#include "DemoCore/errors/ToolError.h"
#include "MediaIO/MediaFactsJSON.h"
#include "MediaIO/MediaProbe.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: clipmoor-media-probe FILE\n";
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);
    return clipmoor::runCommand([&] {
        std::cout << clipmoor::mediaFactsJSON(clipmoor::MediaProbe::facts(argv[1])).encode(true) << "\n";
        return 0;
    });
}

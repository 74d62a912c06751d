// Mutated PNG and JPEG files through the still facts and the decoder with its pixel cap.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "MediaIO/Stills.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int descriptor = memfd_create("fuzz-still", MFD_CLOEXEC);
    if (descriptor < 0)
        return 0;
    if (write(descriptor, data, size) != static_cast<ssize_t>(size)) {
        close(descriptor);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    try {
        clipmoor::Stills::facts(path);
    } catch (...) {
    }
    try {
        clipmoor::Stills::decode(path, 4096 * 4096);
    } catch (...) {
    }
    close(descriptor);
    return 0;
}

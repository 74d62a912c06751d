// Mutated GIF files (and stills) through the GIF probe.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "MediaIO/GIFMovieWriter.h"

// Puts the input into an in-memory file and probes it by its /proc path, which stays valid only
// while the descriptor is open. Exceptions count as a normal refusal, but a probe that succeeds
// must report sensible values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int descriptor = memfd_create("fuzz-gif", MFD_CLOEXEC);
    if (descriptor < 0)
        return 0;
    if (write(descriptor, data, size) != static_cast<ssize_t>(size)) {
        close(descriptor);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    try {
        const auto info = clipmoor::GIFMovieWriter::probe(path, 15);
        // The trap raises a signal, not an exception, so the catch below cannot hide it from the
        // fuzzer.
        if (info.frames < 1 || info.width < 1 || info.height < 1 || info.durationSeconds < 0)
            __builtin_trap();
    } catch (...) {
    }
    close(descriptor);
    return 0;
}

#pragma once
// Where an encoder's bytes go: positioned writes and reads on one file. The encoder reaches it from
// FFmpeg's callbacks, so it reports failures as negative errno values and never throws. Tests put a
// failing sink in front of the real one.

#include <cstdint>
#include <memory>

namespace clipmoor {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Each returns the bytes moved (write: all of them) or a negative errno value.
    virtual int writeAt(std::int64_t offset, const std::uint8_t* data, int size) = 0;
    virtual int readAt(std::int64_t offset, std::uint8_t* data, int size) = 0;
    // Everything written is handed to the file (and stays there when the process dies); 0 or -errno.
    virtual int close() = 0;
};

// The sink of an open descriptor (not owned).
std::unique_ptr<ByteSink> makeDescriptorSink(int descriptor);

}  // namespace clipmoor

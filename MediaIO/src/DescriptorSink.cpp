/*
 * Lets code that writes through ByteSink work on an open file descriptor, with positioned reads
 * and writes that leave the descriptor's own offset alone. Failures come back as negative errno
 * values.
 */
#include <unistd.h>

#include <cerrno>

#include "MediaIO/ByteSink.h"

namespace clipmoor {

namespace {

class DescriptorSink final : public ByteSink {
  public:
    explicit DescriptorSink(int descriptor) : descriptor_(descriptor) {}

    int writeAt(std::int64_t offset, const std::uint8_t* data, int size) override {
        int done = 0;
        // pwrite may take only part of the data, so the rest is sent on from where it stopped.
        while (done < size) {
            const ssize_t wrote =
                pwrite(descriptor_, data + done, static_cast<size_t>(size - done), offset + done);
            if (wrote < 0) {
                if (errno == EINTR)
                    continue;
                return -errno;
            }
            done += static_cast<int>(wrote);
        }
        return done;
    }

    // May return fewer bytes than asked for, and 0 at the end of the file.
    int readAt(std::int64_t offset, std::uint8_t* data, int size) override {
        while (true) {
            const ssize_t got = pread(descriptor_, data, static_cast<size_t>(size), offset);
            if (got >= 0)
                return static_cast<int>(got);
            if (errno != EINTR)
                return -errno;
        }
    }

    // The descriptor stays open: it belongs to whoever passed it in.
    int close() override { return 0; }

  private:
    int descriptor_;
};

}  // namespace

std::unique_ptr<ByteSink> makeDescriptorSink(int descriptor) {
    return std::make_unique<DescriptorSink>(descriptor);
}

}  // namespace clipmoor

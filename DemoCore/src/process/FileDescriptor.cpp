#include "DemoCore/process/FileDescriptor.h"

#include <unistd.h>

namespace clipmoor {

int FileDescriptor::close() noexcept {
    if (fd_ < 0)
        return 0;
    // Linux releases the descriptor even when close() fails (EINTR included): never retry.
    return ::close(std::exchange(fd_, -1));
}

}  // namespace clipmoor

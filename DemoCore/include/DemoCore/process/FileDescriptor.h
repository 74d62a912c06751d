#pragma once
// The one owner of a POSIX descriptor: closes it when it goes away, moves but never copies. Every
// module that opens descriptors (sockets, pipes, files, pidfds) keeps them in one of these.

#include <utility>

namespace clipmoor {

class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const noexcept { return fd_; }
    bool isOpen() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return isOpen(); }

    // Closes and reports close()'s result (0, or -1 with errno set): a file's write-back errors show
    // up here. A closed descriptor gives 0.
    int close() noexcept;
    // Closes, ignoring the result.
    void reset() noexcept { static_cast<void>(close()); }
    // Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(fd_, -1); }

  private:
    int fd_ = -1;
};

}  // namespace clipmoor

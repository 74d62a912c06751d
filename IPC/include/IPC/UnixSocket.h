#pragma once
// A small blocking wrapper over a local (AF_UNIX) stream socket: the IPC channel's transport, and
// the line channel of the simulator driver's touch-input broker. It knows nothing of frames or JSON.
//
// Every descriptor is opened close-on-exec, so no child started by the process runner inherits
// one, and every send passes MSG_NOSIGNAL, so a peer that has gone away shows as a "write" error
// with EPIPE instead of killing the process.

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "DemoCore/process/FileDescriptor.h"

namespace clipmoor {

class UnixSocket {
  public:
    // The one error of the class: the operation that failed and the system error number; its text
    // is the operation, ": " and the system's message for the number.
    class SocketError : public std::runtime_error {
      public:
        SocketError(std::string operation, int code);
        const std::string& operation() const { return operation_; }
        int code() const { return code_; }

      private:
        std::string operation_;
        int code_;
    };

    // The longest path whose bytes and terminating NUL fit the address, on every platform the
    // system runs on.
    static constexpr std::size_t maxPathBytes = 103;

    // A connected socket. Errors: "socket", "socket path too long", "connect <path>".
    static std::shared_ptr<UnixSocket> connect(const std::string& path);

    // A listening socket at the path, its file of mode 0600. A socket file left by an earlier
    // process is replaced, but one that a live listener still answers on is not: that fails with
    // "listen <path>" and EADDRINUSE. Errors: "socket", "socket path too long", "listen <path>".
    static std::shared_ptr<UnixSocket> listen(const std::string& path, int backlog);

    // The next connection, or none when accepting fails (a shut listener included).
    std::shared_ptr<UnixSocket> accept();

    // Whether the peer runs as this process's user; false when that cannot be learnt.
    bool peerIsSameUser() const;
    std::optional<std::int32_t> peerPID() const;
    // Whether the peer has closed its end or the socket is broken; never blocks.
    bool isPeerClosed() const;

    // Receive and send time-outs in milliseconds (0: none); failures are ignored. An expired
    // time-out fails the read or write with EAGAIN.
    void setTimeouts(int receiveMs, int sendMs);

    // Writes all bytes. Error: "write".
    void write(std::string_view bytes);
    // Up to `max` bytes; empty at the end of the stream. Error: "read".
    std::string read(std::size_t max);
    // Up to `into.size()` bytes into `into`, so that a reader can keep one buffer; 0 at the end of
    // the stream. Error: "read".
    std::size_t read(std::span<char> into);
    // The next line without its newline, or none at the end of the stream (a partial line stays
    // buffered). Errors: "read", "line too long" (EMSGSIZE) when `maxLength` bytes are buffered
    // without a newline.
    std::optional<std::string> readLine(std::size_t maxLength);

    // Ends both directions without closing the descriptor; a blocked read or accept returns.
    void shutdown();
    // Ends reading only: a blocked read returns at the end of what was already received, the
    // peer's further writes fail, and answers can still be written.
    void shutdownReading();

    // Removes the socket file that this listening socket bound, only while the path still names
    // that very file (same device and inode): a later server's socket at the path is left alone.
    void removeBoundFile() const;

    // The address of the path and its length. Error: "socket path too long" (ENAMETOOLONG).
    static std::pair<sockaddr_un, socklen_t> address(const std::string& path);

    int descriptor() const { return descriptor_.get(); }

    explicit UnixSocket(int descriptor) : descriptor_(descriptor) {}
    UnixSocket(const UnixSocket&) = delete;
    UnixSocket& operator=(const UnixSocket&) = delete;
    ~UnixSocket() = default;

  private:
    struct BoundFile {
        std::string path;
        dev_t device;
        ino_t inode;
    };

    FileDescriptor descriptor_;
    std::string buffer_;
    std::optional<BoundFile> boundFile_;
};

}  // namespace clipmoor

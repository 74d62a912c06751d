/*
 * Wraps a Unix-domain stream socket for both ends of a connection: connect and listen get their
 * descriptor and address from one helper, and accept yields a socket per client. Reads and writes
 * retry when a signal interrupts them and report other errors as SocketError with the errno value.
 * readLine keeps surplus bytes in buffer_ between calls. A listening socket also remembers which
 * file it bound, so that removeBoundFile can tell it from a later one.
 */
#include "IPC/UnixSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace clipmoor {
namespace {

constexpr std::size_t lineChunkBytes = 65536;

// A new stream socket and the address of the path; nothing stays open when either fails.
std::pair<FileDescriptor, std::pair<sockaddr_un, socklen_t>> socketFor(const std::string& path) {
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        throw UnixSocket::SocketError("socket", errno);
    auto address = UnixSocket::address(path);
    return {std::move(fd), address};
}

// Whether something answers on the path. The probe does not block: a listener whose backlog is
// full still counts as live. Only a refused connection or a missing file means nobody listens.
bool hasLiveListener(const sockaddr_un& address, socklen_t length) {
    const FileDescriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // Without a probe nothing is known, so the path counts as live and listen leaves its file
    // alone.
    if (!probe)
        return true;
    int result = ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), length);
    int error = result == 0 ? 0 : errno;
    return error != ECONNREFUSED && error != ENOENT;
}

bool isSocketFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

UnixSocket::SocketError::SocketError(std::string operation, int code)
    : std::runtime_error(operation + ": " + std::strerror(code)),
      operation_(std::move(operation)),
      code_(code) {}

std::pair<sockaddr_un, socklen_t> UnixSocket::address(const std::string& path) {
    sockaddr_un address{};
    if (path.size() > maxPathBytes)
        throw SocketError("socket path too long", ENAMETOOLONG);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    // The length covers the terminating zero, already there from the zeroed struct: a 10-byte path
    // gives the offset of sun_path plus 11.
    return {address, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1)};
}

std::shared_ptr<UnixSocket> UnixSocket::connect(const std::string& path) {
    auto [fd, address] = socketFor(path);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.first), address.second) != 0)
        throw SocketError("connect " + path, errno);
    return std::make_shared<UnixSocket>(fd.release());
}

std::shared_ptr<UnixSocket> UnixSocket::listen(const std::string& path, int backlog) {
    auto [descriptor, address] = socketFor(path);
    const int fd = descriptor.get();
    auto fail = [&](int error) { throw SocketError("listen " + path, error); };
    const sockaddr* raw = reinterpret_cast<const sockaddr*>(&address.first);
    if (::bind(fd, raw, address.second) != 0) {
        if (errno != EADDRINUSE)
            fail(errno);
        // A socket file nobody listens on is what an earlier process left behind: replace it.
        // Anything else at the path (a live server, or a file that is no socket) is kept.
        if (!isSocketFile(path) || hasLiveListener(address.first, address.second))
            fail(EADDRINUSE);
        ::unlink(path.c_str());
        // Tried once only: if another process takes the path after the unlink, this fails with
        // EADDRINUSE.
        if (::bind(fd, raw, address.second) != 0)
            fail(errno);
    }
    struct stat bound {};
    if (::lstat(path.c_str(), &bound) != 0)
        fail(errno);
    // Connections are refused until ::listen runs, so the owner-only mode is in place before the
    // first client can connect.
    if (::chmod(path.c_str(), 0600) != 0)
        fail(errno);
    if (::listen(fd, backlog) != 0)
        fail(errno);
    auto socket = std::make_shared<UnixSocket>(descriptor.release());
    // Device and inode identify this very file; the path alone could later name another server's
    // socket.
    socket->boundFile_ = BoundFile{path, bound.st_dev, bound.st_ino};
    return socket;
}

// Retries after a signal and returns null on other errors, instead of throwing as connect and
// listen do.
std::shared_ptr<UnixSocket> UnixSocket::accept() {
    for (;;) {
        int fd = ::accept4(descriptor_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            return std::make_shared<UnixSocket>(fd);
        if (errno != EINTR)
            return nullptr;
    }
}

// Compares the peer's user id, as the kernel recorded it, with this process's real user id. When
// it cannot be read, the answer is no.
bool UnixSocket::peerIsSameUser() const {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(descriptor_.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

std::optional<std::int32_t> UnixSocket::peerPID() const {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(descriptor_.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    // The kernel reports 0 for a peer that is not visible in this process's PID namespace.
    if (credentials.pid <= 0)
        return std::nullopt;
    return static_cast<std::int32_t>(credentials.pid);
}

// Polls without waiting, then peeks at one byte, so nothing is taken from the stream. A hang-up or
// error counts as closed even if unread bytes remain.
bool UnixSocket::isPeerClosed() const {
    pollfd entry{descriptor_.get(), POLLIN, 0};
    int ready = ::poll(&entry, 1, 0);
    if (ready == 0)
        return false;
    if (ready < 0)
        return errno != EINTR;
    if (entry.revents & (POLLERR | POLLHUP | POLLNVAL))
        return true;
    char byte;
    ssize_t peeked = ::recv(descriptor_.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked > 0)
        return false;
    if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return false;
    // Reached when recv returns 0, the peer's end of stream, or fails with another error.
    return true;
}

void UnixSocket::setTimeouts(int receiveMs, int sendMs) {
    auto set = [this](int option, int milliseconds) {
        // 1500 ms becomes 1 s and 500000 microseconds; 0 turns the timeout off. An expired timeout
        // surfaces as a SocketError from read or write.
        timeval value{milliseconds / 1000, static_cast<suseconds_t>((milliseconds % 1000) * 1000)};
        ::setsockopt(descriptor_.get(), SOL_SOCKET, option, &value, sizeof value);
    };
    set(SO_RCVTIMEO, receiveMs);
    set(SO_SNDTIMEO, sendMs);
}

void UnixSocket::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE, which by
        // default ends the process.
        ssize_t written = ::send(descriptor_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw SocketError("write", errno);
        }
        if (written == 0)
            throw SocketError("write", errno);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string UnixSocket::read(std::size_t max) {
    std::string bytes(max, '\0');
    bytes.resize(read(std::span<char>(bytes)));
    return bytes;
}

std::size_t UnixSocket::read(std::span<char> into) {
    if (into.empty())
        return 0;
    for (;;) {
        ssize_t count = ::recv(descriptor_.get(), into.data(), into.size(), 0);
        if (count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EINTR)
            throw SocketError("read", errno);
    }
}

std::optional<std::string> UnixSocket::readLine(std::size_t maxLength) {
    std::size_t newline;
    while ((newline = buffer_.find('\n')) == std::string::npos) {
        // Tested before each further read, so a peer that sends no newline cannot grow buffer_
        // without end.
        if (buffer_.size() >= maxLength)
            throw SocketError("line too long", EMSGSIZE);
        std::string chunk = read(lineChunkBytes);
        // At end of stream an unfinished line is not returned; it stays in buffer_.
        if (chunk.empty())
            return std::nullopt;
        buffer_ += chunk;
    }
    std::string line = buffer_.substr(0, newline);
    // Bytes past the newline wait in buffer_ for the next readLine; read goes straight to the
    // socket and does not see them.
    buffer_.erase(0, newline + 1);
    return line;
}

// Ends both directions but keeps the descriptor open, so a thread blocked in read returns with 0
// bytes and the descriptor number cannot be reused under it.
void UnixSocket::shutdown() {
    ::shutdown(descriptor_.get(), SHUT_RDWR);
}

void UnixSocket::shutdownReading() {
    ::shutdown(descriptor_.get(), SHUT_RD);
}

void UnixSocket::removeBoundFile() const {
    if (!boundFile_)
        return;
    struct stat current {};
    if (::lstat(boundFile_->path.c_str(), &current) != 0)
        return;
    if (current.st_dev != boundFile_->device || current.st_ino != boundFile_->inode)
        return;
    ::unlink(boundFile_->path.c_str());
}

}  // namespace clipmoor

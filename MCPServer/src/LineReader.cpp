/*
 * Splits a file descriptor's bytes into lines and keeps what follows a newline for the next call.
 * Bytes handed in at construction are searched before the first read. A read error other than
 * EINTR ends the input just as end of file does.
 */
#include "MCPServer/LineReader.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

namespace clipmoor {

LineReader::LineReader(int descriptor, std::string buffer, std::size_t maximumLineBytes)
    : descriptor_(descriptor), buffer_(std::move(buffer)), maximumLineBytes_(maximumLineBytes) {}

std::optional<LineReader::Line> LineReader::readLine() {
    std::array<char, 65536> scratch{};
    std::size_t searched = 0;  // bytes of the buffer already known to hold no newline
    bool dropping = false;     // the current line is over the limit and being skipped
    for (;;) {
        std::size_t newline = buffer_.find('\n', searched);
        if (newline != std::string::npos) {
            bool tooLong = dropping || newline > maximumLineBytes_;
            Line line{tooLong ? std::string() : buffer_.substr(0, newline), tooLong};
            buffer_.erase(0, newline + 1);
            return line;
        }
        // Dropping the bytes here bounds memory while the rest of an overlong line streams past. A
        // line of exactly the maximum length is still accepted.
        if (buffer_.size() > maximumLineBytes_) {
            dropping = true;
            buffer_.clear();
        }
        searched = buffer_.size();
        ssize_t count = ::read(descriptor_, scratch.data(), scratch.size());
        if (count > 0) {
            buffer_.append(scratch.data(), static_cast<std::size_t>(count));
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    // Input that ended inside an overlong line still reports it once; the next call finds the
    // buffer empty.
    if (dropping)
        return Line{{}, true};
    if (buffer_.empty())
        return std::nullopt;
    Line line{std::move(buffer_), false};
    buffer_.clear();
    return line;
}

}  // namespace clipmoor

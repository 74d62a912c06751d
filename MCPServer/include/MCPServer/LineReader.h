#pragma once
// Reads standard input as lines ended by "\n" (a "\r" before it stays part of the line). Bytes read
// past a line stay in the buffer, so a hand-over can pass them on to the next process.

#include <cstddef>
#include <optional>
#include <string>

namespace clipmoor {

class LineReader {
  public:
    // Lines beyond this many bytes are skipped up to their newline and reported as too long, so a
    // client that never sends a newline cannot make the server grow without bound.
    static constexpr std::size_t defaultMaximumLineBytes = std::size_t{16} * 1024 * 1024;

    struct Line {
        std::string bytes;     // without the "\n"; not checked for UTF-8 here
        bool tooLong = false;  // the line was dropped; `bytes` is empty
    };

    explicit LineReader(int descriptor, std::string buffer = {},
                        std::size_t maximumLineBytes = defaultMaximumLineBytes);

    // The next line; input that ends without a newline gives its last part as a line. Nothing at
    // end of input. A read error other than EINTR counts as end of input.
    std::optional<Line> readLine();

    // Bytes already read but not yet returned as lines.
    const std::string& buffer() const { return buffer_; }
    std::size_t maximumLineBytes() const { return maximumLineBytes_; }

  private:
    int descriptor_;
    std::string buffer_;
    std::size_t maximumLineBytes_;
};

}  // namespace clipmoor

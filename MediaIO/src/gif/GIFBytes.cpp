// Frame delays, LZW and data sub-blocks of the GIF writer.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "MediaIO/GIF.h"

namespace clipmoor::GIF {

// Takes the difference of two rounded-down end times, so rounding errors do not add up. At 30 fps
// the first three delays are 3, 3 and 4 centiseconds, exactly 10 together. A rate below 2, zero
// included, counts as 1.
std::int64_t frameDelay(std::int64_t frame, std::int64_t fps) {
    const std::int64_t f = fps >= 2 ? fps : 1;
    return (frame + 1) * 100 / f - frame * 100 / f;
}

// Puts a length byte before each run of up to 255 bytes and a zero byte at the end. 300 bytes
// become runs of 255 and 45, 303 bytes in total; empty input gives the zero alone.
std::string subBlocks(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 255 + 2);
    for (std::size_t at = 0; at < bytes.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, bytes.size() - at);
        out.push_back(static_cast<char>(length));
        out.append(bytes, at, length);
    }
    out.push_back('\0');
    return out;
}

namespace {

constexpr unsigned clearCode = 256;
constexpr unsigned endCode = 257;
constexpr unsigned firstFree = 258;
constexpr unsigned codeLimit = 4096;

// The (prefix, byte) → code table, 4096 × 256 cells. Instead of zeroing 4 MB at every clear, each
// cell carries the generation it was written in; a cell of an older generation counts as empty.
class Dictionary {
  public:
    Dictionary() : cells_(codeLimit * 256, 0) {}

    void clear() {
        // The generation has the upper 16 bits of a cell, so it must stay below 0x10000. At that
        // point the cells are really wiped, and counting restarts at 1 because 0 marks a cell
        // never written.
        if (++generation_ == 0x10000) {
            std::fill(cells_.begin(), cells_.end(), 0);
            generation_ = 1;
        }
    }
    // Zero can mean "not found" because inserted codes start at 258.
    unsigned find(unsigned prefix, unsigned byte) const {
        const std::uint32_t cell = cells_[prefix * 256 + byte];
        return (cell >> 16) == generation_ ? (cell & 0xFFFF) : 0;
    }
    void insert(unsigned prefix, unsigned byte, unsigned code) {
        cells_[prefix * 256 + byte] = (generation_ << 16) | code;
    }

  private:
    std::vector<std::uint32_t> cells_;
    std::uint32_t generation_ = 1;
};

class BitPacker {
  public:
    explicit BitPacker(std::string& out) : out_(out) {}
    // Fills bytes from the lowest bit up. Code 256 at width 9 first gives the byte 0, and its top
    // bit waits as the lowest bit of the next byte.
    void put(unsigned code, unsigned width) {
        bits_ |= static_cast<std::uint64_t>(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            out_.push_back(static_cast<char>(bits_ & 0xFF));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    void flush() {
        if (count_ > 0)
            out_.push_back(static_cast<char>(bits_ & 0xFF));
        bits_ = 0;
        count_ = 0;
    }

  private:
    std::string& out_;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;
};

}  // namespace

std::string lzw(const std::vector<std::uint8_t>& indices) {
    thread_local Dictionary dictionary;
    dictionary.clear();
    std::string codes;
    codes.reserve(indices.size() / 2 + 16);
    BitPacker packer(codes);
    unsigned width = 9;
    unsigned next = firstFree;
    packer.put(clearCode, width);
    if (!indices.empty()) {
        unsigned prefix = indices[0];
        for (std::size_t i = 1; i < indices.size(); ++i) {
            const unsigned k = indices[i];
            if (const unsigned code = dictionary.find(prefix, k); code != 0) {
                prefix = code;
                continue;
            }
            // prefix stands for the longest run already in the table; it goes out once the next
            // byte no longer extends it.
            packer.put(prefix, width);
            if (next >= codeLimit) {
                packer.put(clearCode, width);
                dictionary.clear();
                width = 9;
                next = firstFree;
            } else {
                dictionary.insert(prefix, k, next);
                // Code 512 is the first that needs ten bits, so inserting it widens the codes that
                // follow from 9 to 10.
                if (next == (1u << width) && width < 12)
                    ++width;
                ++next;
            }
            prefix = k;
        }
        packer.put(prefix, width);
    }
    packer.put(endCode, width);
    packer.flush();
    return "\x08" + subBlocks(codes);
}

}  // namespace clipmoor::GIF

// libjpeg reports errors through error_exit, which jumps back here by longjmp; the functions keep
// only plain data between setjmp and the calls that may jump.

// jpeglib.h needs FILE and size_t declared before it.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "stills/StillCodecs.h"

namespace clipmoor::stills {

namespace {

// The manager must stay the first member: libjpeg only keeps a pointer to it, and jumpOnError
// casts that pointer back to the whole struct to reach the jump buffer.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so this leaves by the jump buffer that the
// calling function filled with setjmp.
void jumpOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}
// Replaces the default that prints to stderr. Warnings are dropped too, so damage that libjpeg can
// work around does not make a decode fail.
void quietMessage(j_common_ptr, int) {}

// Frees the decompressor however the function is left; declared before setjmp.
struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorJump error{};
    // Set once jpeg_create_decompress has returned, so the destructor leaves a struct that was
    // never set up alone. It is volatile because it changes between setjmp and a possible jump.
    volatile bool created = false;
    ~Decompressor() {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

constexpr int iccMarker = JPEG_APP0 + 2;

}  // namespace

// Compresses into a buffer that libjpeg allocates with malloc, then copies it to out. On success
// out is replaced, not appended to.
bool encodeJPEG(const ImageView& image, int quality, std::string& out) {
    jpeg_compress_struct info{};
    ErrorJump error{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The error manager has to be in place before jpeg_create_compress, which can already report
    // an error through it.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = &jumpOnError;
    error.manager.emit_message = &quietMessage;
    // Errors raised by the libjpeg calls below come back here with setjmp returning 1. Since
    // creation itself may fail, info is zeroed above, which makes destroying it valid even then.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 4;
    // A libjpeg-turbo extension: four bytes per pixel, the last one ignored, so bitmap rows go in
    // without repacking.
    info.in_color_space = JCS_EXT_BGRX;
    // Picks its defaults from in_color_space, so that must be set first; the quality and density
    // settings then override them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.write_JFIF_header = TRUE;
    info.density_unit = 1;  // dots per inch
    info.X_density = 72;
    info.Y_density = 72;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The cast is needed as libjpeg's row type is not const; the compressor only reads the
        // row. next_scanline moves on with each row written and so ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(image.row(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    bool copied = true;
    // The copy may run out of memory. Catching that here lets the malloc buffer be freed and the
    // failure be reported as false.
    try {
        out.assign(reinterpret_cast<const char*>(buffer), size);
    } catch (...) {
        copied = false;
    }
    std::free(buffer);
    return copied;
}

namespace {

// Reads the header in a frame of its own, so nothing with a destructor lives where the jump lands.
// Nothing after it calls into libjpeg in a way that can jump.
bool readJpegHeader(Decompressor& d, std::string_view bytes) {
    d.info.err = jpeg_std_error(&d.error.manager);
    d.error.manager.error_exit = &jumpOnError;
    d.error.manager.emit_message = &quietMessage;
    if (setjmp(d.error.jump))
        return false;
    jpeg_create_decompress(&d.info);
    // From here on the destructor of Decompressor has something to free, also when a later call
    // jumps.
    d.created = true;
    jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // Must come before jpeg_read_header, which otherwise skips APP2 data. 0xFFFF is above the
    // longest marker payload, so chunks are kept whole.
    jpeg_save_markers(&d.info, iccMarker, 0xFFFF);
    jpeg_read_header(&d.info, TRUE);
    return true;
}

}  // namespace

std::optional<StillFacts> jpegFacts(std::string_view bytes) {
    Decompressor d;
    if (!readJpegHeader(d, bytes))
        return std::nullopt;

    StillFacts facts;
    facts.width = d.info.image_width;
    facts.height = d.info.image_height;
    // Goes by the number of components in the file, so the usual YCbCr picture is reported as RGB.
    facts.colorModel = d.info.num_components == 1 ? "Gray" : d.info.num_components == 4 ? "CMYK" : "RGB";
    facts.bitsPerComponent = d.info.data_precision;
    if (d.info.saw_JFIF_marker && d.info.density_unit == 1)
        facts.dpi = d.info.X_density;
    // Unit 2 is dots per centimetre: 118 becomes 118 * 2.54 = 299.72 dpi.
    if (d.info.saw_JFIF_marker && d.info.density_unit == 2)
        facts.dpi = d.info.X_density * 2.54;
    // An ICC profile travels in numbered APP2 chunks.
    std::vector<std::pair<int, std::string_view>> chunks;
    for (jpeg_saved_marker_ptr marker = d.info.marker_list; marker; marker = marker->next) {
        // The payload opens with the 12-byte signature, its NUL included, then the chunk number
        // and the chunk count. The profile bytes start at 14.
        if (marker->marker != iccMarker || marker->data_length < 14)
            continue;
        if (std::memcmp(marker->data, "ICC_PROFILE", 12) != 0)
            continue;
        chunks.emplace_back(
            marker->data[12],
            std::string_view(reinterpret_cast<const char*>(marker->data + 14), marker->data_length - 14));
    }
    if (!chunks.empty()) {
        // Chunks may stand in the file in another order than their numbers, and the profile only
        // parses when joined by number. The views point into marker data owned by d, which
        // outlives them.
        std::sort(chunks.begin(), chunks.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string profile;
        for (const auto& chunk : chunks)
            profile.append(chunk.second);
        facts.profile = iccDescription(profile);
    }
    return facts;
}

namespace {

// Everything with a destructor lives in the caller's frame, so a jump back to setjmp here skips none.
DecodeResult decodeInto(Decompressor& d, std::string_view bytes, std::int64_t maxPixels, Bitmap& bitmap,
                        std::vector<unsigned char>& cmykRow) {
    d.info.err = jpeg_std_error(&d.error.manager);
    d.error.manager.error_exit = &jumpOnError;
    d.error.manager.emit_message = &quietMessage;
    if (setjmp(d.error.jump))
        return DecodeResult::unreadable;
    jpeg_create_decompress(&d.info);
    d.created = true;
    jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&d.info, TRUE);
    // Checked on the header alone, before the decompressor starts and the bitmap is allocated, so
    // an oversized picture costs little memory. The product is taken in 64 bits because two 32-bit
    // sides could overflow.
    if (static_cast<std::int64_t>(d.info.image_width) * d.info.image_height > maxPixels)
        return DecodeResult::tooLarge;
    const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    // libjpeg converts YCCK to CMYK but not CMYK to RGB, so four-ink files are finished by hand
    // below. The rest are written straight as BGRA with alpha 255.
    d.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&d.info);
    bitmap = Bitmap(static_cast<int>(d.info.output_width), static_cast<int>(d.info.output_height));
    if (cmyk)
        cmykRow.resize(static_cast<size_t>(d.info.output_width) * 4);
    while (d.info.output_scanline < d.info.output_height) {
        const int y = static_cast<int>(d.info.output_scanline);
        // CMYK rows pass through the scratch row; others are decoded directly into the bitmap.
        JSAMPROW row = cmyk ? cmykRow.data() : bitmap.row(y);
        jpeg_read_scanlines(&d.info, &row, 1);
        if (cmyk) {
            // Adobe writes CMYK inverted: each byte is already 255 − ink.
            std::uint8_t* target = bitmap.row(y);
            for (JDIMENSION x = 0; x < d.info.output_width; ++x) {
                const unsigned c = cmykRow[4 * x], m = cmykRow[4 * x + 1], yellow = cmykRow[4 * x + 2],
                               k = cmykRow[4 * x + 3];
                // With inverted inks, 255 means no ink, so each colour is scaled by k: 200 with k
                // = 128 gives 200 * 128 / 255 = 100. Yellow, magenta and cyan land in blue, green
                // and red.
                target[4 * x] = static_cast<std::uint8_t>(yellow * k / 255);
                target[4 * x + 1] = static_cast<std::uint8_t>(m * k / 255);
                target[4 * x + 2] = static_cast<std::uint8_t>(c * k / 255);
                target[4 * x + 3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&d.info);
    return DecodeResult::ok;
}

}  // namespace

DecodeResult decodeJPEG(std::string_view bytes, std::int64_t maxPixels, Bitmap& out) {
    // These three live in this frame so that their destructors run normally after decodeInto
    // returns, even when it returned through a jump.
    Decompressor d;
    Bitmap bitmap;
    std::vector<unsigned char> cmykRow;
    const DecodeResult result = decodeInto(d, bytes, maxPixels, bitmap, cmykRow);
    // out is replaced only after a full decode; on failure the caller's bitmap stays as it was.
    if (result == DecodeResult::ok)
        out = std::move(bitmap);
    return result;
}

}  // namespace clipmoor::stills

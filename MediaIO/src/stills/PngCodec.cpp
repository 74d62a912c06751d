// libpng reports errors by longjmp: the functions here keep only plain data between setjmp and
// the calls that may jump, and nothing C++ is thrown from its callbacks.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "stills/StillCodecs.h"

namespace clipmoor::stills {

namespace {

void quietWarning(png_structp, png_const_charp) {}
// libpng does not allow its error handler to return, so this jumps to the setjmp of the function
// that made the call.
void pngJumpOnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

struct Output {
    std::string* bytes;
    // Remembers a failed append, since an exception must not pass through libpng's C frames.
    // encodePNG looks at it once writing is over.
    bool failed;
};

void writeBytes(png_structp png, png_bytep data, size_t length) {
    auto* output = static_cast<Output*>(png_get_io_ptr(png));
    // After one failed append the rest is dropped, so no later piece lands behind a gap.
    if (output->failed)
        return;
    try {
        output->bytes->append(reinterpret_cast<const char*>(data), length);
    } catch (...) {
        output->failed = true;
    }
}

// Output goes to memory and needs no flush, but a null pointer would make libpng use its own stdio
// flush.
void flushNothing(png_structp) {}

struct Input {
    const unsigned char* data;
    size_t size;
    size_t position;
};

void readBytes(png_structp png, png_bytep data, size_t length) {
    auto* input = static_cast<Input*>(png_get_io_ptr(png));
    // position never passes size, so the subtraction cannot wrap. png_error does not return, which
    // keeps the copy below from running on short input.
    if (input->size - input->position < length)
        png_error(png, "truncated");
    std::memcpy(data, input->data + input->position, length);
    input->position += length;
}

// Frees the read structures however the function is left; declared before setjmp.
struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // libpng accepts null pointers here, which covers the early returns in pngFacts when one of
    // the structures could not be made.
    ~ReadStructs() { png_destroy_read_struct(&png, &info, nullptr); }
};

}  // namespace

// Writes 8-bit RGB through writeBytes, which appends to out: the caller passes an empty string,
// and after a failure out may hold part of a file.
bool encodePNG(const ImageView& image, std::string& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &pngJumpOnError, &quietWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    Output output{&out, false};
    // Both structures exist by now and do not change afterwards, so the jump target can free them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &output, &writeBytes, &flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    // 72 dpi in pixels per metre.
    png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // The file was declared as RGB, while the rows are BGRX. These two settings make libpng swap
    // the colour order and drop the fourth byte of each pixel as it writes.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.row(y));
    // Writes the closing chunks, so the failure flag is read only after it.
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return !output.failed;
}

namespace {

// What the header tells, as plain data: it is filled between setjmp and the calls that may jump.
struct PngHeader {
    // The png_get calls leave their targets untouched when a chunk is absent, so these defaults
    // are what stands for "not in the file".
    png_uint_32 width = 0, height = 0, xResolution = 0, yResolution = 0, profileLength = 0;
    int depth = 0, colorType = 0, unit = 0, intent = 0, compression = 0;
    bool transparency = false, hasResolution = false, srgb = false;
    png_charp profileName = nullptr;
    png_bytep profile = nullptr;
};

// Reads the header in a frame of its own, so nothing with a destructor lives where the jump lands.
bool readPngHeader(ReadStructs& structs, Input& input, PngHeader& header) {
    // Replaces any earlier jump target for this png struct; it is valid only while this function
    // runs, so calls that can fail belong in here.
    if (setjmp(png_jmpbuf(structs.png)))
        return false;
    png_set_read_fn(structs.png, &input, &readBytes);
    png_read_info(structs.png, structs.info);
    png_get_IHDR(structs.png, structs.info, &header.width, &header.height, &header.depth, &header.colorType,
                 nullptr, nullptr, nullptr);
    header.transparency = png_get_valid(structs.png, structs.info, PNG_INFO_tRNS) != 0;
    header.hasResolution =
        png_get_pHYs(structs.png, structs.info, &header.xResolution, &header.yResolution, &header.unit) != 0;
    header.srgb = png_get_sRGB(structs.png, structs.info, &header.intent) != 0;
    // The name and profile pointers refer to memory owned by info, so they hold only as long as
    // structs lives.
    png_get_iCCP(structs.png, structs.info, &header.profileName, &header.compression, &header.profile,
                 &header.profileLength);
    return true;
}

}  // namespace

std::optional<StillFacts> pngFacts(std::string_view bytes) {
    // Both structures are made before setjmp, so the jump back never finds them half-set.
    ReadStructs structs;
    structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &pngJumpOnError, &quietWarning);
    if (!structs.png)
        return std::nullopt;
    structs.info = png_create_info_struct(structs.png);
    if (!structs.info)
        return std::nullopt;
    // Points into the caller's bytes without copying them; readBytes moves the position forward.
    Input input{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
    PngHeader header;
    if (!readPngHeader(structs, input, header))
        return std::nullopt;

    StillFacts facts;
    facts.width = header.width;
    facts.height = header.height;
    // Transparency comes either from an alpha channel or from a tRNS chunk, which palette and
    // plain colour images use instead.
    facts.hasAlpha = (header.colorType & PNG_COLOR_MASK_ALPHA) != 0 || header.transparency;
    facts.colorModel = (header.colorType & PNG_COLOR_MASK_COLOR) ? "RGB" : "Gray";
    // For palette images the depth is that of the index, while the palette entries have 8 bits per
    // colour: a 4-bit palette file reports 8.
    facts.bitsPerComponent = header.colorType == PNG_COLOR_TYPE_PALETTE ? 8 : header.depth;
    // Pixels per metre to dots per inch: 2835 * 0.0254 = 72.009. With an unknown unit the two
    // numbers are only an aspect ratio, so no dpi is set.
    if (header.hasResolution && header.unit == PNG_RESOLUTION_METER)
        facts.dpi = header.xResolution * 0.0254;
    // An embedded profile takes precedence over the sRGB chunk. Its own description is tried
    // first, then the name stored beside it in the iCCP chunk.
    if (header.profile && header.profileLength > 0) {
        facts.profile = iccDescription(
            std::string_view(reinterpret_cast<const char*>(header.profile), header.profileLength));
        if (!facts.profile && header.profileName)
            facts.profile = header.profileName;
    } else if (header.srgb) {
        facts.profile = "sRGB IEC61966-2.1";
    }
    return facts;
}

// Uses libpng's simplified interface, which reports errors by return value, so no setjmp is needed
// and C++ objects may live here.
DecodeResult decodePNG(std::string_view bytes, std::int64_t maxPixels, Bitmap& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return DecodeResult::unreadable;
    // The size is known before any pixel is decoded, so the limit is applied ahead of the bitmap's
    // allocation. This early return has to free the state that the begin call left in image.
    if (static_cast<std::int64_t>(image.width) * image.height > maxPixels) {
        png_image_free(&image);
        return DecodeResult::tooLarge;
    }
    image.format = PNG_FORMAT_BGRA;
    Bitmap bitmap(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!png_image_finish_read(&image, nullptr, bitmap.data(), static_cast<png_int_32>(bitmap.stride()),
                               nullptr)) {
        png_image_free(&image);
        return DecodeResult::unreadable;
    }
    // libpng delivers colours not multiplied by alpha, while bitmaps here hold premultiplied ones.
    premultiply(bitmap);
    out = std::move(bitmap);
    return DecodeResult::ok;
}

}  // namespace clipmoor::stills

// Caption styles, colours and caption texts come from agents and hand-edited documents: any bytes must
// give a look or a bad_request, a colour or none, and a list of claims, and nothing else.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Captions/CaptionLint.h"
#include "Captions/CaptionLook.h"
#include "DemoCore/errors/ToolError.h"

namespace {

// The input split at NUL bytes: style fields first, then the whole input as one text.
std::vector<std::string> pieces(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (out.size() < 6) {
        const std::size_t end = text.find('\0', start);
        out.emplace_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return out;
}

std::optional<std::string> field(const std::vector<std::string>& parts, std::size_t i) {
    // An empty piece leaves the field out, so that short inputs reach the defaults.
    if (i >= parts.size() || parts[i].empty())
        return std::nullopt;
    return parts[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace clipmoor;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parts = pieces(text);
    const CaptionStyle style{field(parts, 0), field(parts, 1), field(parts, 2),
                             field(parts, 3), field(parts, 4), field(parts, 5)};
    try {
        const CaptionLook look = CaptionLook::fromStyle(style);
        if (!(look.contrastRatio() >= CaptionLook::minimumContrast))
            __builtin_trap();
    } catch (const ToolError& error) {
        if (error.code != "bad_request") {
            __builtin_trap();
        }
        // A contrast refusal shows a number, never "nan"; other refusals quote the value as given.
        const bool contrast = error.hint.rfind("Caption text and background contrast is ", 0) == 0;
        if (contrast && error.hint.find("nan") != std::string::npos) {
            __builtin_trap();
        }
    } catch (...) {
        __builtin_trap();
    }

    for (const auto& piece : parts) {
        if (const auto color = CaptionColor::fromHex(piece)) {
            for (double c : {color->red, color->green, color->blue, color->alpha}) {
                if (!(c >= 0 && c <= 1))
                    __builtin_trap();
            }
        }
    }

    const auto claims = CaptionLint::claims(text);
    if (claims.size() > CaptionLint::words.size() + 1)
        __builtin_trap();
    return 0;
}

#pragma once
// The real text setter: pango over a private fontconfig configuration that holds only the fonts the
// app brings, so the same text measures the same on every machine whatever fonts it has installed.
// Pango font maps are not thread-safe: each thread keeps its own map per font set, made on first use,
// over one fontconfig configuration per set shared by the process; so plans may be measured on several
// threads at once.

#include <string>
#include <vector>

#include "RenderCore/TextSetter.h"

namespace clipmoor {

struct FontFiles {
    std::vector<std::string> paths;

    // Inter (Regular, Medium, SemiBold, Bold, ExtraBold), DejaVu Sans and DejaVu Sans Mono where the
    // system's font packages put them.
    static FontFiles installed();

    bool operator==(const FontFiles&) const = default;
};

class PangoTextSetter final : public TextSetter {
  public:
    explicit PangoTextSetter(FontFiles files = FontFiles::installed());

    std::optional<Size> measure(std::string_view text, const TextStyle& style,
                                double wrapWidth) const override;
    bool draw(Bitmap& target, Point origin, std::string_view text, const TextStyle& style, double wrapWidth,
              const CaptionColor& color) const override;

    // Whether every font file was loaded by this thread's configuration.
    bool ready() const;

    const FontFiles& files() const { return files_; }

  private:
    FontFiles files_;
};

}  // namespace clipmoor

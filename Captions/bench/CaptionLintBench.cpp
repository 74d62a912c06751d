// The export validator lints every caption of a video; the lint must cost little more than the ICU
// pattern search it is built on. Anchors run beside the figures.
#include <benchmark/benchmark.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <vector>

#include "Captions/CaptionLint.h"

namespace {

std::vector<std::string> captions() {
    const std::vector<std::string> kinds = {
        "Tap Sign in to open your account",
        "Type your e-mail address",
        "Totally FREE for the first month!",
        "Save 50% OFF today",
        "Only $4.99 a month",
        "Choose a plan that suits you",
        "Glissez pour découvrir les réglages",
        "Öffne die Einstellungen und wähle Über",
        "設定を開いてください",
        "Your order of 3 items is on its way",
        "Cheap and cheerful themes",
        "Pull down to refresh the feed",
    };
    std::vector<std::string> out;
    for (std::size_t i = 0; out.size() < 10000; ++i)
        out.push_back(kinds[i % kinds.size()]);
    return out;
}

std::unique_ptr<icu::RegexMatcher> matcher(const char16_t* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<icu::RegexMatcher>(new icu::RegexMatcher(icu::UnicodeString(pattern), 0, status));
}

// The price pattern in the form the lint searches.
constexpr char16_t searched[] = u"[$€£¥]\\s?\\d|\\d\\s?[$€£¥]|\\d\\s?%\\s?off";
// The pattern as first written, with \d+ before "% off".
constexpr char16_t written[] = u"[$€£¥]\\s?\\d|\\d\\s?[$€£¥]|\\d+\\s?%\\s?off";

bool search(icu::RegexMatcher& m, const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    m.reset(icu::UnicodeString::fromUTF8(text));
    return m.find(status);
}

void BM_Claims10000Captions(benchmark::State& state) {
    const auto texts = captions();
    for (auto _ : state) {
        for (const auto& text : texts)
            benchmark::DoNotOptimize(clipmoor::CaptionLint::claims(text));
    }
}
BENCHMARK(BM_Claims10000Captions)->Unit(benchmark::kMicrosecond);

// Anchor: the bare ICU search of the same texts, without lower-casing or words.
void BM_BareICUSearch10000Captions(benchmark::State& state) {
    const auto texts = captions();
    auto m = matcher(searched);
    for (auto _ : state) {
        for (const auto& text : texts)
            benchmark::DoNotOptimize(search(*m, text));
    }
}
BENCHMARK(BM_BareICUSearch10000Captions)->Unit(benchmark::kMicrosecond);

// A caption of one long digit run: linear with the searched form, quadratic as first written.
void BM_ClaimsDigitRun(benchmark::State& state) {
    const std::string text(static_cast<std::size_t>(state.range(0)), '7');
    for (auto _ : state)
        benchmark::DoNotOptimize(clipmoor::CaptionLint::claims(text));
}
BENCHMARK(BM_ClaimsDigitRun)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_WrittenPatternDigitRun(benchmark::State& state) {
    const std::string text(static_cast<std::size_t>(state.range(0)), '7');
    auto m = matcher(written);
    for (auto _ : state)
        benchmark::DoNotOptimize(search(*m, text));
}
BENCHMARK(BM_WrittenPatternDigitRun)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace

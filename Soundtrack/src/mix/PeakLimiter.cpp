/*
 * Keeps a stereo stream under a ceiling by delaying it and lowering the gain before a peak
 * arrives. Each step queues the gain its new frame needs, moves gain_ towards the least gain in
 * the window and applies it to the frame from lookahead_ frames ago. The process overloads wrap
 * step, and flush pushes silence through to bring out the held frames. State carries over between
 * calls, so one limiter serves one stream, in order, with flush last.
 */
#include "Soundtrack/PeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace clipmoor {

namespace {
// Dead queue entries are cut only this often, so the queue is not shifted on every frame.
constexpr std::size_t windowCompaction = 4097;
}  // namespace

// attack_ closes all but e^-5, about 0.7 %, of a gap within the lookahead. lookahead_ is at least
// 1 because it divides here and sizes the ring.
PeakLimiter::PeakLimiter(double ceilingDb, double lookaheadMs, double releaseMs, double sampleRate)
    : ceiling_(static_cast<float>(std::pow(10.0, ceilingDb / 20))),
      lookahead_(std::max(1, static_cast<int>(lookaheadMs / 1000 * sampleRate))),
      attack_(static_cast<float>(1 - std::exp(-5.0 / lookahead_))),
      release_(static_cast<float>(1 - std::exp(-1 / (releaseMs / 1000 * sampleRate)))),
      delay_(2 * static_cast<std::size_t>(lookahead_), 0.0f) {
    window_.reserve(windowCompaction + static_cast<std::size_t>(lookahead_) + 2);
}

bool PeakLimiter::step(float left, float right, float* out) {
    // A non-finite sample would make every later gain NaN.
    if (!std::isfinite(left))
        left = 0;
    if (!std::isfinite(right))
        right = 0;
    float peak = std::max(std::fabs(left), std::fabs(right));
    float target = peak > ceiling_ ? ceiling_ / peak : 1.0f;

    // Gains rise from head to back, so the head is the window's minimum; an older entry that is
    // not lower can never be it again.
    while (window_.size() > windowHead_ && window_.back().second >= target)
        window_.pop_back();
    window_.emplace_back(frame_, target);
    while (window_[windowHead_].first <= frame_ - lookahead_ - 1)
        ++windowHead_;
    if (windowHead_ >= windowCompaction) {
        window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(windowHead_));
        windowHead_ = 0;
    }
    float least = window_[windowHead_].second;
    gain_ += (least - gain_) * (least < gain_ ? attack_ : release_);
    ++frame_;

    float* slot = &delay_[2 * static_cast<std::size_t>(head_)];
    float heldLeft = slot[0];
    float heldRight = slot[1];
    slot[0] = left;
    slot[1] = right;
    head_ = head_ + 1 == lookahead_ ? 0 : head_ + 1;
    if (filled_ < lookahead_) {
        ++filled_;
        return false;
    }
    // The attack never quite reaches its target, so the clamp takes the remainder.
    out[0] = std::clamp(heldLeft * gain_, -ceiling_, ceiling_);
    out[1] = std::clamp(heldRight * gain_, -ceiling_, ceiling_);
    return true;
}

void PeakLimiter::process(float left, float right, std::vector<float>& out) {
    float frame[2];
    if (step(left, right, frame)) {
        out.push_back(frame[0]);
        out.push_back(frame[1]);
    }
}

std::vector<float> PeakLimiter::process(const std::vector<float>& interleaved) {
    std::vector<float> out(interleaved.size() & ~std::size_t{1});
    std::size_t written = 0;
    for (std::size_t i = 0; i + 1 < interleaved.size(); i += 2) {
        if (step(interleaved[i], interleaved[i + 1], &out[written]))
            written += 2;
    }
    out.resize(written);
    return out;
}

std::vector<float> PeakLimiter::flush() {
    std::vector<float> out;
    if (flushed_)
        return out;
    flushed_ = true;
    out.reserve(2 * static_cast<std::size_t>(lookahead_));
    while (out.size() < 2 * static_cast<std::size_t>(lookahead_))
        process(0, 0, out);
    return out;
}

}  // namespace clipmoor

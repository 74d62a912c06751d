/*
 * Lends text recognisers to threads and keeps those given back for reuse, so a new one is made
 * only when none is idle. A lease owns its recogniser and returns it on destruction, so the pool
 * must outlive its leases. The mutex guards the idle list and the count.
 */
#include <utility>

#include "TextScan/TextRecognizer.h"

namespace clipmoor {

TextRecognizers::TextRecognizers(TextRecognizerMaker maker) : maker_(std::move(maker)) {}

TextRecognizers::~TextRecognizers() = default;

TextRecognizers::Lease::Lease(TextRecognizers& owner, std::unique_ptr<TextRecognizer> recognizer)
    : owner_(&owner), recognizer_(std::move(recognizer)) {}

// Leaves the other lease empty, so only one of the two gives the recogniser back.
TextRecognizers::Lease::Lease(Lease&& other) noexcept
    : owner_(other.owner_), recognizer_(std::move(other.recognizer_)) {}

TextRecognizers::Lease::~Lease() {
    if (recognizer_)
        owner_->giveBack(std::move(recognizer_));
}

TextRecognizers::Lease TextRecognizers::lease() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto recognizer = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(recognizer));
        }
    }
    // Made outside the lock: starting an engine takes a while and others may be idle by then.
    auto recognizer = maker_();
    std::lock_guard lock(mutex_);
    // Counted after the maker succeeds, so one that throws adds nothing.
    ++made_;
    return Lease(*this, std::move(recognizer));
}

std::size_t TextRecognizers::made() const {
    std::lock_guard lock(mutex_);
    return made_;
}

void TextRecognizers::giveBack(std::unique_ptr<TextRecognizer> recognizer) noexcept {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(recognizer));
}

}  // namespace clipmoor

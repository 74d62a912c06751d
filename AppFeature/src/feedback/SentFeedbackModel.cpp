/*
 * Holds the sent feedback read from the log, the selected entry's id and a cache of diagnostics
 * texts. The selection is an id and not a pointer, because a reload replaces the entries.
 */
#include "AppFeature/feedback/SentFeedbackModel.h"

#include <algorithm>

namespace clipmoor {

using feedback::SentFeedback;

const SentFeedback* SentFeedbackModel::selected() const {
    if (!selection_)
        return nullptr;
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [this](const SentFeedback& entry) { return entry.id == *selection_; });
    return found == entries_.end() ? nullptr : &*found;
}

const std::string* SentFeedbackModel::selectedDiagnosticsText() {
    const SentFeedback* entry = selected();
    if (!entry || !entry->diagnostics)
        return nullptr;
    // An id new since the last reload gets its JSON rendered here; later calls reuse the text. The
    // pointer returned is good until reload() clears the cache.
    auto [text, made] = diagnosticsTexts_.try_emplace(entry->id);
    if (made)
        text->second = entry->diagnostics->jsonString(true);
    return &text->second;
}

void SentFeedbackModel::reload() {
    entries_ = log_.entries();
    diagnosticsTexts_.clear();
    ++revision_;
    // A selection whose entry is gone moves to the first entry, or to none.
    if (!selected())
        selection_ = entries_.empty() ? std::nullopt : std::optional<std::string>(entries_.front().id);
    observers_.notify();
}

void SentFeedbackModel::select(std::optional<std::string> id) {
    assignChanged(selection_, std::move(id), observers_);
}

}  // namespace clipmoor

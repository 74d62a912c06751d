/*
 * Reads and writes render documents as JSON, with one mutex per render file, so that a read, edit
 * and write through one instance cannot interleave with another on the same take.
 */
#include "ExportKit/studio/RenderDocuments.h"

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/ISO8601.h"

namespace clipmoor {

std::mutex& RenderDocuments::lockFor(const LoadedTake& take) {
    const std::string key = take.renderFile().string();
    std::lock_guard guard(mutex_);
    // The map holds pointers, so a returned mutex stays put when the map grows.
    auto& lock = locks_[key];
    if (!lock)
        lock = std::make_unique<std::mutex>();
    return *lock;
}

RenderDocument RenderDocuments::stamped(RenderDocument document) const {
    document.updatedAt = iso8601String(clock_.now());
    return document;
}

RenderDocument RenderDocuments::load(const LoadedTake& take) {
    std::lock_guard guard(lockFor(take));
    return DocumentCoding::readRenderDocumentOrDefault(take.renderFile(), take.log.takeId);
}

RenderDocument RenderDocuments::update(const LoadedTake& take, const Edit& edit) {
    std::lock_guard guard(lockFor(take));
    RenderDocument document = DocumentCoding::readRenderDocumentOrDefault(take.renderFile(), take.log.takeId);
    RenderDocument edited = document;
    // Runs with the take's lock held: calling load, update or save for the same take from the edit
    // would deadlock.
    edit(edited);
    // An edit that changes nothing skips the write and keeps the old updatedAt.
    if (edited == document)
        return document;
    edited = stamped(std::move(edited));
    DocumentCoding::writeJSON(edited, take.renderFile());
    return edited;
}

RenderDocument RenderDocuments::save(const LoadedTake& take, const RenderDocument& document) {
    std::lock_guard guard(lockFor(take));
    RenderDocument stored = stamped(document);
    DocumentCoding::writeJSON(stored, take.renderFile());
    return stored;
}

}  // namespace clipmoor

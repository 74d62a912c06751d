/*
 * Passes each id and action straight to the stored function, which must be callable: an empty
 * std::function throws.
 */
#include "NoticeActionRelay.h"

namespace clipmoor {

NoticeActionRelay::NoticeActionRelay(std::function<void(uint, const QString&)> onAction, QObject* parent)
    : QObject(parent), onAction_(std::move(onAction)) {}

void NoticeActionRelay::actionInvoked(uint id, const QString& action) {
    onAction_(id, action);
}

}  // namespace clipmoor

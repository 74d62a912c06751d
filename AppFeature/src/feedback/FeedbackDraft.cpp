/*
 * Gives a new draft its short id, job id and scratch path from separate random UUIDs, without
 * creating the folder.
 */
#include "AppFeature/feedback/FeedbackDraft.h"

#include "DemoCore/text/UUID.h"
#include "DemoCore/text/UnicodeText.h"

namespace clipmoor {

FeedbackDraft::FeedbackDraft(const std::filesystem::path& scratchRoot)
    : id_("fd_" + unicode::lowercased(randomUUID().substr(0, 8))),
      jobId_(randomUUID()),
      scratch_(scratchRoot / randomUUID()) {}

}  // namespace clipmoor

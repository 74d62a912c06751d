#include "AppFeature/feedback/FeedbackDraft.h"

#include "DemoCore/text/UnicodeText.h"
#include "Feedback/FeedbackOutbox.h"

namespace clipmoor {

FeedbackDraft::FeedbackDraft(const std::filesystem::path& scratchRoot)
    : id_("fd_" + unicode::lowercased(feedback::randomUUID().substr(0, 8))),
      jobId_(feedback::randomUUID()),
      scratch_(scratchRoot / feedback::randomUUID()) {}

}  // namespace clipmoor

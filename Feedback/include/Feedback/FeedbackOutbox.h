#pragma once
// The outbox: every report becomes a job file before its first upload attempt and stays until it
// went out or failed for good, so reports survive failures and restarts. One compact JSON file per
// job, "<folder>/<id>.json", written atomically with mode 0600 (it holds the upload token) in a
// private folder of ours. The id is the file name and must be a canonical UUID: a file whose name
// and content disagree, or whose id is anything else, is never taken for a job.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/text/UUID.h"
#include "DemoCore/time/Clock.h"
#include "Feedback/FeedbackClient.h"
#include "Feedback/FeedbackReport.h"

namespace clipmoor::feedback {

struct FeedbackJob {
    std::string id;
    FeedbackReport report;
    std::optional<FeedbackTicket> ticket;
    SystemTime createdAt;
    std::int64_t attempts = 0;

    friend bool operator==(const FeedbackJob&, const FeedbackJob&) = default;
};

class FeedbackOutbox {
  public:
    explicit FeedbackOutbox(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& folder() const { return folder_; }

    // Replaces the job's file. Throws std::filesystem::filesystem_error (the folder, the write) or
    // std::invalid_argument (an id that is not a canonical UUID); no file is changed then.
    void save(const FeedbackJob& job) const;
    // Deletes the job's file; a missing file or any failure is ignored.
    void remove(const std::string& id) const;
    // Every readable job, oldest createdAt first; never fails, and never creates the folder.
    std::vector<FeedbackJob> list() const;
    // The one job with the id; none when it is missing or unreadable.
    std::optional<FeedbackJob> job(const std::string& id) const;

  private:
    std::filesystem::path folder_;
};

}  // namespace clipmoor::feedback

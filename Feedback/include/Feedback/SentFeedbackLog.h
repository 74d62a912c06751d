#pragma once
// The sent log: this machine's list of problem reports that were sent or whose sending started,
// at most 30, newest first, in one small JSON file (Feedback/sent.json). It keeps no upload state:
// waiting reports live in the outbox.
//
// One object per file, shared by the send path (main thread) and the outbox loop (a worker): every
// operation reads, changes and writes the whole file under the object's one lock, so no change is
// lost to another. Nothing here fails: a file that cannot be read or decoded reads as an empty list,
// and a write that fails leaves the disk as it was.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/json/JSONValue.h"
#include "DemoCore/time/Clock.h"
#include "Feedback/FeedbackReport.h"

namespace clipmoor::feedback {

enum class SentStatus { sending, sent, queued, failed };

struct SentFeedback {
    struct File {
        std::string name;
        std::int64_t size = 0;
        friend bool operator==(const File&, const File&) = default;
    };

    // The report's outbox job id; at most one entry per id.
    std::string id;
    std::optional<std::string> reference;
    SentStatus status = SentStatus::sending;
    std::optional<std::string> problem;
    // Stored in whole seconds.
    SystemTime date;
    // An agent's report that went out without the user's confirmation.
    bool automatic = false;
    std::optional<std::string> agent;
    FeedbackKind kind = FeedbackKind::bug;
    std::string message;
    std::optional<std::string> email;
    std::vector<File> files;
    std::optional<JSONValue> diagnostics;

    // The entry of a report: the message and address trimmed, the agent's display name, the files'
    // names and sizes; no reference or problem.
    static SentFeedback of(std::string id, const FeedbackReport& report, bool automatic, SystemTime date,
                           SentStatus status);
    // The first non-empty line, at most 90 characters (89 and "…" when longer).
    std::string headline() const;

    friend bool operator==(const SentFeedback&, const SentFeedback&) = default;
};

class FeedbackSentLog {
  public:
    static constexpr std::size_t defaultLimit = 30;

    // The folder holding the file is made (mode 0700) on the first write.
    explicit FeedbackSentLog(std::filesystem::path file, std::size_t limit = defaultLimit);
    FeedbackSentLog(const FeedbackSentLog&) = delete;
    FeedbackSentLog& operator=(const FeedbackSentLog&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // Newest first.
    std::vector<SentFeedback> entries() const;
    // Adds the entry, replacing one with its id, and keeps the newest `limit`.
    void record(const SentFeedback& entry);
    // Applies the change to the entry with the id; nothing is written when there is none.
    void update(const std::string& id, const std::function<void(SentFeedback&)>& change);
    // Drops every entry with the id; nothing is written when there is none.
    void remove(const std::string& id);

  private:
    std::vector<SentFeedback> read() const;
    void write(const std::vector<SentFeedback>& entries) const;

    std::filesystem::path file_;
    std::size_t limit_;
    mutable std::mutex lock_;
};

}  // namespace clipmoor::feedback

namespace clipmoor::json {
template <>
struct EnumStrings<feedback::SentStatus> {
    static constexpr std::array<std::pair<feedback::SentStatus, std::string_view>, 4> values{{
        {feedback::SentStatus::sending, "sending"},
        {feedback::SentStatus::sent, "sent"},
        {feedback::SentStatus::queued, "queued"},
        {feedback::SentStatus::failed, "failed"},
    }};
};
}  // namespace clipmoor::json

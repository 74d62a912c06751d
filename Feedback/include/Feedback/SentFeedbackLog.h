#pragma once
// The sent log: this machine's list of problem reports that were sent or whose sending started,
// at most 30, newest first, in one small JSON file (Feedback/sent.json). It keeps no upload state:
// waiting reports live in the outbox.
//
// One object per file, shared by the send path (main thread) and the outbox loop (a worker). Every
// operation reads, changes and writes the whole file (up to 30 reports of up to 512 KiB of
// diagnostics each), which takes long enough to be seen on the main thread: the object runs its
// operations on a worker thread of its own, one at a time in the order they were asked for. A
// change returns at once; a read waits for the changes asked for before it, so it always sees them;
// destroying the object waits for every change asked for, so none is lost at quit. Nothing here
// fails: a file that cannot be read or decoded reads as an empty list, and a write that fails
// leaves the disk as it was.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/json/JSONValue.h"
#include "DemoCore/process/Blocking.h"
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

    // Newest first, once the changes asked for before are written. Not from a change's own code.
    std::vector<SentFeedback> entries() const;
    // Returns once the changes asked for before are written.
    void flush() const;
    // Adds the entry, replacing one with its id, and keeps the newest `limit`.
    void record(SentFeedback entry);
    // Applies the change to the entry with the id; nothing is written when there is none. The
    // change runs later on the log's worker: it must own what it uses.
    void update(std::string id, std::function<void(SentFeedback&)> change);
    // Drops every entry with the id; nothing is written when there is none.
    void remove(std::string id);

  private:
    std::vector<SentFeedback> read() const;
    void write(const std::vector<SentFeedback>& entries) const;

    std::filesystem::path file_;
    std::size_t limit_;
    // Last, so that it is stopped first: the operations still queued run while the rest is alive.
    mutable BlockingPool worker_{1};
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

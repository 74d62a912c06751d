#pragma once
// Sends a job: saves it to the outbox (raising its attempts), checks every attached file, creates
// the report on the service (or asks which parts it holds when the job has a ticket already), sends
// the missing parts in order and completes. Transient failures (offline, 429, 5xx) are tried again
// after 2 s and 4 s on the injected clock; when they outlast the tries the job stays in the outbox
// for the next flush. Any other failure withdraws the job (after one cancel request when it had a
// ticket).
//
// Two ways to stop: the user's cancel token withdraws the job like any other failure; the app's
// shutdown token only interrupts, and the job and its ticket stay for the next start. A job that is
// being sent is never resumed by a flush at the same time (copies of an uploader share that set).
//
// Runs on the caller's thread (a worker, never the main thread); one request at a time, one open
// file and one part's bytes in memory at a time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "DemoCore/time/Clock.h"
#include "Feedback/FeedbackClient.h"
#include "Feedback/FeedbackOutbox.h"

namespace clipmoor::feedback {

// The app is quitting: the job stays in the outbox as it is.
class FeedbackInterrupted : public std::runtime_error {
  public:
    FeedbackInterrupted() : std::runtime_error("The upload was interrupted; it goes on at the next start.") {}
};

// The service's ticket cannot describe the report's files (a part size of 0 or less, part counts
// that do not cover an attachment exactly): the job is withdrawn.
class FeedbackTicketError : public std::runtime_error {
  public:
    FeedbackTicketError()
        : std::runtime_error("The feedback service answered with an unusable upload ticket.") {}
};

// Outcome of one job of a flush.
struct FlushOutcome {
    enum class Result { sent, kept, withdrawn };
    std::string jobId;
    Result result = Result::kept;
    // The ticket id, when sent.
    std::optional<std::string> reference;
    // The error's text, when kept or withdrawn.
    std::string problem;
};

class FeedbackUploader {
  public:
    using Progress = std::function<void(double fraction)>;
    // Waits before retry n (1 for the first); false when stopped meanwhile.
    using Backoff = std::function<bool(std::int64_t retry, std::stop_token stop)>;

    // The default backoff sleeps 2^n s on `clock`. `shutdown` is the app's quit signal.
    FeedbackUploader(FeedbackClient client, FeedbackOutbox outbox, const Clock& clock,
                     std::stop_token shutdown = {}, int tries = 3, Backoff backoff = {});

    // The reference (the ticket's id). Throws the upload's error after the job was dealt with:
    // FeedbackError, FeedbackCancelled (withdrawn), FeedbackInterrupted (kept), FeedbackTicketError,
    // a decoding error. A job that a flush is sending right now is left to it: FeedbackError
    // offline ("already being sent"), so the caller shows it queued and the flush reports it.
    std::string send(FeedbackJob job, const Progress& progress, std::stop_token cancel = {}) const;

    // Every job of the outbox, oldest first, one at a time; jobs being sent are skipped. `stop` (or
    // shutdown) interrupts the job under way, which stays, and ends the flush.
    std::vector<FlushOutcome> flushOutbox(std::stop_token stop = {}) const;

    const FeedbackOutbox& outbox() const { return outbox_; }

  private:
    struct Shared;
    std::string run(FeedbackJob& job, const Progress* progress, std::stop_token cancel,
                    std::stop_token interrupt) const;
    std::string upload(FeedbackJob& job, const Progress* progress, std::stop_token stop) const;
    template <class Request>
    auto retrying(const Request& request, std::stop_token stop) const;
    void saveIgnoringFailure(const FeedbackJob& job) const;
    // One cancel request when the job has a ticket, then its file goes.
    void withdraw(const FeedbackJob& job) const;

    FeedbackClient client_;
    FeedbackOutbox outbox_;
    const Clock* clock_;
    std::stop_token shutdown_;
    int tries_;
    Backoff backoff_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace clipmoor::feedback

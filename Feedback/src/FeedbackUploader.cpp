/*
 * Sends feedback jobs and decides what becomes of each one afterwards. send handles one job and
 * flushOutbox the waiting ones; both claim the job id and then go through run, which saves the
 * job, calls upload and removes, keeps or withdraws the job by the way upload ends. upload creates
 * a ticket or resumes the stored one, sends the parts that are not yet held and completes the
 * ticket, with each of these requests wrapped in retrying. Copies of an uploader share the set of
 * claimed ids, so two copies do not send the same job at once.
 */
#include "Feedback/FeedbackUploader.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <mutex>
#include <set>
#include <system_error>

#include "RegularFile.h"

namespace clipmoor::feedback {

namespace fs = std::filesystem;

// The ids of the jobs being sent, shared by the copies of one uploader.
struct FeedbackUploader::Shared {
    // Guards inFlight and is held only while an id is added or erased, not during a transfer.
    std::mutex lock;
    std::set<std::string> inFlight;
};

namespace {

// Holds a job id in the in-flight set for the length of one send.
class InFlightClaim {
  public:
    // insert reports false when the id is already there. id_ then stays empty, so the destructor
    // of the losing claim does not erase the id of the send that holds it. The lock and the set
    // are kept by reference and must outlive the claim.
    InFlightClaim(std::mutex& lock, std::set<std::string>& ids, const std::string& id)
        : lock_(lock), ids_(ids) {
        std::lock_guard guard(lock_);
        if (ids_.insert(id).second)
            id_ = id;
    }
    ~InFlightClaim() {
        if (!id_)
            return;
        std::lock_guard guard(lock_);
        ids_.erase(*id_);
    }
    InFlightClaim(const InFlightClaim&) = delete;
    InFlightClaim& operator=(const InFlightClaim&) = delete;
    bool claimed() const { return id_.has_value(); }

  private:
    std::mutex& lock_;
    std::set<std::string>& ids_;
    std::optional<std::string> id_;
};

// Rethrows the stored exception to learn its type. Anything but a FeedbackError, such as a
// system_error from reading a file, counts as not retryable.
bool retryable(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const FeedbackError& feedbackError) {
        return feedbackError.isRetryable();
    } catch (...) {
        return false;
    }
}

// A sound ticket: part size above 0 and, for each attachment it lists, exactly the parts its
// recorded size needs (one empty part for an empty file).
void requireSoundTicket(const FeedbackTicket& ticket, const std::vector<FeedbackAttachment>& attachments) {
    // This has to come first, because the size is divided by it below.
    if (ticket.partSize <= 0)
        throw FeedbackTicketError();
    for (std::size_t i = 0; i < ticket.attachments.size() && i < attachments.size(); ++i) {
        std::int64_t size = attachments[i].size;
        // Rounds up without adding to the size, which could overflow. With a part size of 5, 10
        // bytes need 9 / 5 + 1 = 2 parts and 11 bytes need 10 / 5 + 1 = 3.
        std::int64_t needed = size == 0 ? 1 : (size - 1) / ticket.partSize + 1;
        if (ticket.attachments[i].parts != needed)
            throw FeedbackTicketError();
    }
}

// The file as it was attached: a regular file of the recorded size and, when recorded, the same
// device and inode; never a link, FIFO or device, and opened without blocking.
std::optional<OpenRegularFile> openAsAttached(const FeedbackAttachment& attachment) {
    std::optional<OpenRegularFile> file = openRegularFile(attachment.url);
    // The facts come from the descriptor that is returned, so the file that was checked is the
    // file that is read, even if the path is replaced in between.
    if (!file || file->facts.size != attachment.size)
        return std::nullopt;
    // An inode of 0 means none was recorded. Inode numbers are unique only within one device, so
    // both values have to agree.
    if (attachment.inode != 0 &&
        (file->facts.inode != attachment.inode || file->facts.device != attachment.device))
        return std::nullopt;
    return file;
}

// Reads `length` bytes at `offset` into the buffer (grown once, reused for every part); fewer when
// the file ended.
std::string_view readPart(int descriptor, std::int64_t offset, std::int64_t length, std::string& buffer) {
    // The buffer never shrinks, so after a shorter last part it still has old bytes at its end;
    // the returned view covers only what was read now. The next call overwrites that view.
    if (buffer.size() < static_cast<std::size_t>(length))
        buffer.resize(static_cast<std::size_t>(length));
    std::size_t done = 0;
    const auto wanted = static_cast<std::size_t>(length);
    while (done < wanted) {
        // pread takes the offset itself and ignores the file position, so parts that are already
        // held can be skipped without seeking. It may return less than asked, hence the loop.
        ssize_t got = ::pread(descriptor, buffer.data() + done, wanted - done,
                              static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "reading an attachment");
        }
        // End of file: the shorter view lets the caller see that the file has shrunk.
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return std::string_view(buffer.data(), done);
}

}  // namespace

// Keeps a pointer to the clock, so the clock must outlive this uploader and its copies.
FeedbackUploader::FeedbackUploader(FeedbackClient client, FeedbackOutbox outbox, const Clock& clock,
                                   std::stop_token shutdown, int tries, Backoff backoff)
    : client_(std::move(client)),
      outbox_(std::move(outbox)),
      clock_(&clock),
      shutdown_(std::move(shutdown)),
      tries_(tries),
      backoff_(std::move(backoff)),
      shared_(std::make_shared<Shared>()) {
    if (!backoff_) {
        const Clock* waitClock = clock_;
        // The default wait is 2 to the power of the retry number, in seconds: 2, 4, 8 and so on.
        // It captures the clock and not this, so it stays valid in copies of the uploader.
        backoff_ = [waitClock](std::int64_t retry, std::stop_token stop) {
            return waitClock->sleep(std::chrono::duration<double>(std::pow(2.0, static_cast<double>(retry))),
                                    stop);
        };
    }
}

void FeedbackUploader::withdraw(const FeedbackJob& job) const {
    // The service is told once; whether it heard does not change the outcome.
    if (job.ticket) {
        // Without a ticket there is nothing to cancel at the service. The call gets no stop token,
        // because the transfer's own may already be stopped.
        try {
            client_.cancel(job.ticket->id, job.ticket->uploadToken);
        } catch (const std::exception&) {
        }
    }
    outbox_.remove(job.id);
}

void FeedbackUploader::saveIgnoringFailure(const FeedbackJob& job) const {
    try {
        outbox_.save(job);
    } catch (const std::exception&) {
        // A later save (the ticket, the retry) or the caller's check of the file decides.
    }
}

// tries_ counts attempts, not repeats: with 3, the waits get the numbers 1 and 2 and the third
// failure is thrown. The request runs once even when tries_ is 0. Exceptions other than
// FeedbackError pass straight through.
template <class Request>
auto FeedbackUploader::retrying(const Request& request, std::stop_token stop) const {
    for (int retry = 0;; ++retry) {
        try {
            return request(stop);
        } catch (const FeedbackError& error) {
            if (!error.isRetryable() || retry + 1 >= tries_)
                throw;
        }
        // False means the wait was cut short by a stop, which is reported just like a cancelled
        // transfer.
        if (!backoff_(retry + 1, stop))
            throw FeedbackCancelled();
    }
}

// Takes the job by value, since run changes its attempts and its ticket. The empty interrupt token
// at the end can never ask for a stop.
std::string FeedbackUploader::send(FeedbackJob job, const Progress& progress, std::stop_token cancel) const {
    InFlightClaim claim(shared_->lock, shared_->inFlight, job.id);
    if (!claim.claimed())
        throw FeedbackError::offline(client_.serviceHost(), "the report is already being sent");
    return run(job, progress ? &progress : nullptr, std::move(cancel), {});
}

std::string FeedbackUploader::run(FeedbackJob& job, const Progress* progress, std::stop_token cancel,
                                  std::stop_token interrupt) const {
    // The user's cancel, the app's shutdown or the end of a flush stop the transfer; only the
    // first withdraws the job.
    std::stop_source stopSource;
    // A callback runs at once if its token has already been stopped, so a cancel made before this
    // point is not lost. The callbacks are declared after stopSource and so are destroyed before
    // it.
    std::stop_callback onCancel(cancel, [&] { stopSource.request_stop(); });
    std::stop_callback onShutdown(shutdown_, [&] { stopSource.request_stop(); });
    std::stop_callback onInterrupt(interrupt, [&] { stopSource.request_stop(); });

    // Counted before the save, so the stored job includes this attempt even if the process ends
    // during the transfer.
    job.attempts += 1;
    // A report is shown as waiting only when its job file exists: a failed first save fails the send.
    try {
        outbox_.save(job);
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("Clipmoor couldn't save the report for sending: ") +
                                 error.what());
    }

    try {
        std::string reference = upload(job, progress, stopSource.get_token());
        outbox_.remove(job.id);
        return reference;
    } catch (const FeedbackCancelled&) {
        // The combined token does not tell who stopped it, so the original ones are asked. When
        // the user cancelled and the app is shutting down too, the cancel wins.
        if ((shutdown_.stop_requested() || interrupt.stop_requested()) && !cancel.stop_requested()) {
            saveIgnoringFailure(job);
            throw FeedbackInterrupted();
        }
        withdraw(job);
        throw;
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        // A retryable failure keeps the job, with its ticket if there is one, so that a later
        // flush can resume it. The plain throw passes on the original exception with its type.
        if (retryable(error)) {
            saveIgnoringFailure(job);
            throw;
        }
        withdraw(job);
        throw;
    }
}

std::string FeedbackUploader::upload(FeedbackJob& job, const Progress* progress, std::stop_token stop) const {
    const std::vector<FeedbackAttachment>& attachments = job.report.attachments;
    // All files are checked before the first request, so a changed file does not lead to a new
    // ticket.
    for (const FeedbackAttachment& attachment : attachments)
        if (!openAsAttached(attachment))
            throw FeedbackError::fileChanged(attachment.name);

    DonePartsMap done;
    if (job.ticket) {
        const FeedbackTicket ticket = *job.ticket;
        // Asks which parts the service already holds, by attachment id, so that a resumed job
        // sends only the rest.
        done = retrying([&](std::stop_token s) { return client_.status(ticket.id, ticket.uploadToken, s); },
                        stop);
    } else {
        job.ticket = retrying([&](std::stop_token s) { return client_.create(job.report, s); }, stop);
        // Saved at once, so that a later run resumes this ticket instead of creating a second one.
        // The transfer goes on even if the save fails.
        saveIgnoringFailure(job);
    }
    const FeedbackTicket& ticket = *job.ticket;
    requireSoundTicket(ticket, attachments);

    std::int64_t total = 0;
    for (const FeedbackAttachment& attachment : attachments)
        total += attachment.size;
    // Keeps the divisor of the progress above 0 when there are no attachments or only empty ones.
    total = std::max<std::int64_t>(total, 1);
    std::int64_t bytesDone = 0;
    std::string buffer;
    if (progress)
        (*progress)(0.0);

    for (std::size_t i = 0; i < attachments.size() && i < ticket.attachments.size(); ++i) {
        const FeedbackAttachment& attachment = attachments[i];
        const FeedbackTicket::Attachment& remote = ticket.attachments[i];
        // Opened again, since the file may have changed while earlier ones were sent. This
        // descriptor then serves all its parts.
        std::optional<OpenRegularFile> file = openAsAttached(attachment);
        if (!file)
            throw FeedbackError::fileChanged(attachment.name);
        auto held = done.find(remote.id);
        for (std::int64_t part = 1; part <= remote.parts; ++part) {
            if (stop.stop_requested())
                throw FeedbackCancelled();
            // Parts count from 1. With a part size of 5 and 12 bytes they cover 0 to 5, 5 to 10
            // and 10 to 12, the last end cut by min. An empty file gives one part of length 0.
            std::int64_t first = ticket.partSize * (part - 1);
            std::int64_t end = std::min(ticket.partSize * part, attachment.size);
            std::int64_t length = end - first;
            // A part that is already held is not read or sent, but it still counts towards the
            // progress below.
            if (held == done.end() || !held->second.contains(part)) {
                std::string_view bytes = readPart(file->descriptor.get(), first, length, buffer);
                if (static_cast<std::int64_t>(bytes.size()) != length)
                    throw FeedbackError::fileChanged(attachment.name);
                retrying(
                    [&](std::stop_token s) {
                        // bytes points into buffer, which stays untouched until the next readPart,
                        // so every retry sends the same data.
                        client_.uploadPart(ticket, remote.id, part, bytes, s);
                        return 0;
                    },
                    stop);
            }
            bytesDone += length;
            if (progress)
                (*progress)(static_cast<double>(bytesDone) / static_cast<double>(total));
        }
    }

    // Reached only after every part in the loop is held or sent.
    retrying(
        [&](std::stop_token s) {
            client_.complete(ticket.id, ticket.uploadToken, s);
            return 0;
        },
        stop);
    if (progress)
        (*progress)(1.0);
    return ticket.id;
}

// Goes through the list as it was at the start. A stop is checked between jobs and also handed to
// run, which interrupts the current transfer. Jobs claimed by another send are skipped and get no
// outcome.
std::vector<FlushOutcome> FeedbackUploader::flushOutbox(std::stop_token stop) const {
    std::vector<FlushOutcome> outcomes;
    for (FeedbackJob& job : outbox_.list()) {
        if (stop.stop_requested() || shutdown_.stop_requested())
            break;
        InFlightClaim claim(shared_->lock, shared_->inFlight, job.id);
        if (!claim.claimed())
            continue;
        // Starts as kept, so the interrupted case below only has to add the problem text.
        FlushOutcome outcome{job.id, FlushOutcome::Result::kept, std::nullopt, {}};
        try {
            outcome.reference = run(job, nullptr, {}, stop);
            outcome.result = FlushOutcome::Result::sent;
        } catch (const FeedbackInterrupted& error) {
            outcome.problem = error.what();
        } catch (const std::exception& error) {
            outcome.problem = error.what();
            outcome.result = retryable(std::current_exception()) ? FlushOutcome::Result::kept
                                                                 : FlushOutcome::Result::withdrawn;
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

}  // namespace clipmoor::feedback

#pragma once
// The words the feedback windows and the desktop notice show for a report: sent-log entries
// (status, sender, list caption, notice title and body), attachments (origin label, caption, type
// symbol) and the Send Feedback window (placeholders, heading, progress, result screens). Pure
// functions of their inputs, so every table is tested without a display.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Feedback/FeedbackReport.h"
#include "Feedback/SentFeedbackLog.h"

namespace clipmoor::feedbacktext {

// The separator of caption items: a blank, a middle dot, a blank.
inline constexpr std::string_view captionSeparator = " \xC2\xB7 ";

// "Uploading", "Sent", "Waiting for a connection", "Not sent: <problem>" ("refused" when none).
std::string statusText(const feedback::SentFeedback& entry);
// Who sent it: "<agent>, automatically", "Your agent, automatically", "<agent>, sent by you", "You".
std::string senderText(const feedback::SentFeedback& entry);
// The list row's second line: the reference (when any), the kind, "by your agent" for an automatic
// report and the date text, joined by the separator.
std::string rowCaption(const feedback::SentFeedback& entry, const std::string& dateText);

// The desktop notice: the sender is the agent text's first word ("Your agent" without one; the whole
// text when it holds only blanks).
std::string noticeSender(const feedback::SentFeedback& entry);
std::string noticeTitle(const feedback::SentFeedback& entry);
std::string noticeBody(const feedback::SentFeedback& entry);

// "File", "Take", "Screenshot", "Crash report".
std::string_view originLabel(feedback::AttachmentOrigin origin);
// "<origin> · <size>".
std::string attachmentCaption(const feedback::FeedbackAttachment& attachment);
// The symbol by the file type of the name: "film", "photo", "doc.zipper" or "doc.text".
std::string_view typeSymbol(std::string_view name);

// The message editor's placeholder for the kind.
std::string_view placeholder(feedback::FeedbackKind kind);
// "Sending…" without bytes to send, else "<sent> of <total>" (sent bytes truncated).
std::string progressText(double fraction, const std::vector<feedback::FeedbackAttachment>& attachments);
// The sum of the sizes as a byte count; empty without attachments.
std::string attachmentsTotal(const std::vector<feedback::FeedbackAttachment>& attachments);
// The sent screen's detail: it names the trimmed reply address when there is one.
std::string thankYouDetail(const std::string& email);
// The saved-for-later screen's detail.
std::string queuedDetail(const std::string& reason);

}  // namespace clipmoor::feedbacktext

/*
 * Turns feedback data into the short English texts that the app shows: status and sender lines,
 * row captions, notices, attachment labels, progress and closing messages. The functions are
 * stateless and build their result from the arguments alone, so they can be called in any order.
 * Sizes go through AttachmentPolicy::formatBytes, and both the progress line and the attachment
 * total add up sizes with totalBytes, so the two agree on the total. Missing optional values are
 * replaced by neutral wording or left out.
 */
#include "AppFeature/feedback/FeedbackTexts.h"

#include <algorithm>
#include <cmath>

#include "DemoCore/text/TrimmedText.h"
#include "Feedback/AttachmentPolicy.h"

namespace clipmoor::feedbacktext {

using namespace feedback;

std::string statusText(const SentFeedback& entry) {
    switch (entry.status) {
        case SentStatus::sending:
            return "Uploading";
        case SentStatus::sent:
            return "Sent";
        case SentStatus::queued:
            return "Waiting for a connection";
        case SentStatus::failed:
            return "Not sent: " + entry.problem.value_or("refused");
    }
    // Reached only when the status holds a value outside the four enumerators; the text is then
    // empty.
    return {};
}

std::string senderText(const SentFeedback& entry) {
    if (entry.automatic)
        return entry.agent.value_or("Your agent") + ", automatically";
    return entry.agent ? *entry.agent + ", sent by you" : "You";
}

std::string rowCaption(const SentFeedback& entry, const std::string& dateText) {
    std::string caption;
    // Puts the separator before every item except the first, so a caption without a reference
    // starts directly with the kind label.
    auto add = [&caption](std::string_view item) {
        if (!caption.empty())
            caption += captionSeparator;
        caption += item;
    };
    if (entry.reference)
        add(*entry.reference);
    add(label(entry.kind));
    if (entry.automatic)
        add("by your agent");
    add(dateText);
    return caption;
}

// Shortens the agent's name to its first word: for " Claude Code" the word starts at 1 and the
// next space is at 7, which gives "Claude". With no later space the count is huge and substr stops
// at the end. A name that is empty or all spaces comes back unchanged.
std::string noticeSender(const SentFeedback& entry) {
    if (!entry.agent)
        return "Your agent";
    const std::string& agent = *entry.agent;
    const std::size_t first = agent.find_first_not_of(' ');
    if (first == std::string::npos)
        return agent;
    return agent.substr(first, agent.find(' ', first) - first);
}

std::string noticeTitle(const SentFeedback& entry) {
    if (entry.status == SentStatus::queued)
        return noticeSender(entry) + " saved feedback to send later";
    const std::string title = noticeSender(entry) + " sent feedback " + entry.reference.value_or("");
    // Without a reference the title ends in a space, which the trim removes.
    return std::string(ascii::trimmed(title, " \t\v\f"));
}

std::string noticeBody(const SentFeedback& entry) {
    return std::string(label(entry.kind)) + ": " + entry.headline() + "\nClick to see exactly what was sent.";
}

std::string_view originLabel(AttachmentOrigin origin) {
    switch (origin) {
        case AttachmentOrigin::file:
            return "File";
        case AttachmentOrigin::take:
            return "Take";
        case AttachmentOrigin::screenshot:
            return "Screenshot";
        case AttachmentOrigin::crashReport:
            return "Crash report";
    }
    return "File";
}

std::string attachmentCaption(const FeedbackAttachment& attachment) {
    return std::string(originLabel(attachment.origin)) + std::string(captionSeparator) +
           AttachmentPolicy::formatBytes(attachment.size);
}

std::string_view typeSymbol(std::string_view name) {
    const std::optional<AttachmentPolicy::FileType> type = AttachmentPolicy::fileType(name);
    // An unrecognised file name gives an empty content type, which matches none of the tests below
    // and ends at the plain document symbol.
    const std::string_view content = type ? type->contentType : std::string_view();
    if (content.starts_with("video"))
        return "film";
    if (content.starts_with("image"))
        return "photo";
    if (content.ends_with("zip"))
        return "doc.zipper";
    return "doc.text";
}

std::string_view placeholder(FeedbackKind kind) {
    switch (kind) {
        case FeedbackKind::bug:
            return "What did you do, what did you expect, and what happened instead?";
        case FeedbackKind::idea:
            return "What would make Clipmoor better for you?";
        case FeedbackKind::question:
            return "What would you like to know?";
        case FeedbackKind::praise:
            return "What do you like? We read every note.";
    }
    return {};
}

namespace {

std::int64_t totalBytes(const std::vector<FeedbackAttachment>& attachments) {
    std::int64_t total = 0;
    for (const FeedbackAttachment& attachment : attachments)
        total += attachment.size;
    return total;
}

}  // namespace

std::string progressText(double fraction, const std::vector<FeedbackAttachment>& attachments) {
    const std::int64_t total = totalBytes(attachments);
    // With no attachments, or only empty ones, there is no total to measure against, so no amounts
    // are shown.
    if (total < 1)
        return "Sending\u2026";
    // NaN and both infinities count as 0, and the rest is held to 0..1 before the cast, so the
    // sent amount stays between zero and the total. For example, 0.5 of 1001 bytes truncates to
    // 500.
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    const auto sent = static_cast<std::int64_t>(std::trunc(clamped * static_cast<double>(total)));
    return AttachmentPolicy::formatBytes(sent) + " of " + AttachmentPolicy::formatBytes(total);
}

std::string attachmentsTotal(const std::vector<FeedbackAttachment>& attachments) {
    // An empty list gives no text, while a list of zero-byte files still gives a formatted size.
    if (attachments.empty())
        return {};
    return AttachmentPolicy::formatBytes(totalBytes(attachments));
}

std::string thankYouDetail(const std::string& email) {
    // An address made only of whitespace counts as none and gets the text about quoting the
    // reference.
    const std::string address = unicode::trimmed(email);
    if (!address.empty())
        return "We read every report and reply to " + address + ".";
    return "We read every report. Quote this reference if you write to us about it.";
}

std::string queuedDetail(const std::string& reason) {
    return reason + " Your report stays on this computer until it goes out; you can quit Clipmoor.";
}

}  // namespace clipmoor::feedbacktext

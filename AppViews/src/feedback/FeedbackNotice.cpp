/*
 * Posts desktop notices about sent feedback over D-Bus and opens the matching entry when one is
 * clicked. post() allows one unanswered call per entry and parks newer content until the reply
 * comes. The reply's notice number is stored in two maps, one used to replace an entry's earlier
 * notice and the other to trace a click back to its entry.
 */
#include "AppViews/feedback/FeedbackNotice.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <filesystem>

#include "AppFeature/feedback/FeedbackTexts.h"
#include "NoticeActionRelay.h"

namespace clipmoor {

namespace {

// Doubles as the interface name in the calls below.
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

}  // namespace

FeedbackNotice::FeedbackNotice(Settings settings, std::function<void(std::optional<std::string>)> openSent,
                               QDBusConnection bus, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), openSent_(std::move(openSent)), bus_(std::move(bus)) {
    if (!settings_.available || !bus_.isConnected())
        return;
    // The slot is looked up by its signature text, so the relay's parameters must stay uint and
    // QString.
    auto* relay =
        new NoticeActionRelay([this](uint id, const QString& action) { actionInvoked(id, action); }, this);
    bus_.connect(service, path, service, QStringLiteral("ActionInvoked"), relay,
                 SLOT(actionInvoked(uint, QString)));
}

bool FeedbackNotice::isAvailable(const std::string& bundlePath, const std::string& bundleID) {
    // "/Apps/Foo.app" passes, while "/Apps/Foo.app/" does not: after a trailing slash the file
    // name, and so the extension, is empty.
    return !bundleID.empty() && std::filesystem::path(bundlePath).extension() == ".app";
}

// Works character by character, so the ampersands it adds are not escaped again: "a<b & c" becomes
// "a&lt;b &amp; c".
QString FeedbackNotice::escapedBody(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (QChar c : text) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

void FeedbackNotice::post(const feedback::SentFeedback& entry) {
    if (!settings_.available || !bus_.isConnected())
        return;
    if (unanswered_.contains(entry.id)) {
        // Only the latest is kept: of three quick posts, the first is sent, and the third
        // overwrites the second while waiting.
        waiting_.insert_or_assign(entry.id, entry);
        return;
    }
    send(entry);
}

void FeedbackNotice::send(const feedback::SentFeedback& entry) {
    unanswered_.insert(entry.id);
    const auto earlier = noticeOfEntry_.find(entry.id);
    // Zero asks for a new notice; an earlier number has the server replace that one.
    const uint replaces = earlier == noticeOfEntry_.end() ? 0 : earlier->second;
    QVariantMap hints;
    hints.insert(QStringLiteral("category"), QStringLiteral("x-clipmoor.agent-feedback"));
    hints.insert(QStringLiteral("desktop-entry"), settings_.desktopEntry);
    hints.insert(QStringLiteral("suppress-sound"), true);
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    call << settings_.appName << replaces << QString()
         << QString::fromStdString(feedbacktext::noticeTitle(entry))
         << escapedBody(QString::fromStdString(feedbacktext::noticeBody(entry)))
         << QStringList{QStringLiteral("default"), QStringLiteral("Show")} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, id = entry.id](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                // Must precede the resend below, which marks the same id as unanswered again.
                unanswered_.erase(id);
                const QDBusPendingReply<uint> reply = *done;
                // No server, or one that refused: the notice is simply not shown.
                if (!reply.isError()) {
                    // If notice 7 gives way to 9, forgetting 7 stops its clicks from opening the
                    // entry. If the number stays 7, it is simply put back.
                    if (const auto old = noticeOfEntry_.find(id); old != noticeOfEntry_.end())
                        entryOfNotice_.erase(old->second);
                    noticeOfEntry_[id] = reply.value();
                    entryOfNotice_[reply.value()] = id;
                }
                // Runs after an error too, so a refused notice does not hold up the next. The
                // extracted node keeps the entry alive during send().
                if (auto next = waiting_.extract(id))
                    send(next.mapped());
            });
}

void FeedbackNotice::actionInvoked(uint id, const QString& action) {
    // The notice offers a single action, so there is nothing to tell apart.
    Q_UNUSED(action);
    // Signals for other apps' notices reach every listener: only ours open the window.
    const auto found = entryOfNotice_.find(id);
    if (found == entryOfNotice_.end())
        return;
    if (openSent_)
        openSent_(found->second);
}

}  // namespace clipmoor

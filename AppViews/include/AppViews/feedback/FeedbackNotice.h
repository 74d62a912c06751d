#pragma once
// Desktop notifications for the agent's automatic reports, through the freedesktop notification
// service on the session bus: one notice per report (a later notice for the same report replaces
// the earlier one), whose click opens the Sent Feedback window on that report.
//
// There is no permission to ask for: without a notification service, or when it answers with an
// error, nothing is shown and nothing is reported. Servers render markup, links and images in the
// body, so the report's words go into it escaped. Main thread only.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "Feedback/SentFeedbackLog.h"

namespace clipmoor {

class FeedbackNotice : public QObject {
  public:
    struct Settings {
        // Notices are posted only for an installed app with an identity (see isAvailable).
        bool available = false;
        // The app's desktop entry name (without ".desktop") and its name as the server shows it.
        QString desktopEntry;
        QString appName = QStringLiteral("Clipmoor");
    };

    // `openSent` opens the Sent Feedback window on an entry id (none: the newest).
    FeedbackNotice(Settings settings, std::function<void(std::optional<std::string>)> openSent,
                   QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // True for an app that runs from its bundle (a folder named *.app) and has an identifier.
    static bool isAvailable(const std::string& bundlePath, const std::string& bundleID);

    // Posts the notice of a sent or queued report; returns at once. A notice of a report whose
    // earlier notice the server has not yet answered waits for that answer, so that it replaces it.
    void post(const feedback::SentFeedback& entry);

    // "&", "<" and ">" as entities.
    static QString escapedBody(const QString& text);

  private:
    void send(const feedback::SentFeedback& entry);
    void actionInvoked(uint id, const QString& action);

    Settings settings_;
    std::function<void(std::optional<std::string>)> openSent_;
    QDBusConnection bus_;
    // The server's id of our latest notice per entry, and back.
    std::map<std::string, uint> noticeOfEntry_;
    std::map<uint, std::string> entryOfNotice_;
    // Entries whose Notify call is unanswered, and the latest notice waiting behind each.
    std::set<std::string> unanswered_;
    std::map<std::string, feedback::SentFeedback> waiting_;
};

}  // namespace clipmoor

/*
 * Wires the feedback center and the agent's feedback tool to the app's services. The constructor
 * picks the service address once, then hands the center a set of callbacks that build uploaders,
 * gather report facts and diagnostics, and reach the windows. The doctor and the windows are
 * supplied later through setters, so the callbacks look them up when they run and have to cope
 * with their absence. The tool is built last because it is given the center.
 */
#include "AppFeedback.h"

#include "AppFeature/BugReport.h"
#include "AppFeature/UpdateController.h"
#include "AppFeature/feedback/ReportEnvironment.h"
#include "BuildSettings/BuildSettings.h"
#include "DemoCore/doctor/HostSystem.h"
#include "DemoCore/net/HttpClient.h"

namespace clipmoor {

namespace {

// The seconds between outbox passes for tests of the built app: "outbox_s" of
// CLIPMOOR_APP_TEST_TIMEOUTS; else 900.
std::chrono::duration<double> outboxInterval(const EnvironmentMap& environment) {
    const auto variable = environment.find("CLIPMOOR_APP_TEST_TIMEOUTS");
    if (variable != environment.end()) {
        // Text that is not JSON is ignored, so a malformed variable leaves the default interval
        // instead of stopping the app's start.
        try {
            const JSONValue given = JSONValue::parse(variable->second);
            const JSONValue* seconds = given.get("outbox_s");
            // Accepts 0.01 up to but not including 3600: an outbox_s of 0.5 gives half a second,
            // while 0, 3600 or a string falls through to 900.
            if (seconds && seconds->numberValue() && *seconds->numberValue() >= 0.01 &&
                *seconds->numberValue() < 3600)
                return std::chrono::duration<double>(*seconds->numberValue());
        } catch (const JSONDecodingError&) {
        }
    }
    return std::chrono::seconds(900);
}

}  // namespace

std::string AppFeedback::serviceBase(const EnvironmentMap& environment) {
    const auto variable = environment.find("CLIPMOOR_APP_TEST_FEEDBACK_BASE");
    if (variable != environment.end()) {
        const std::string& base = variable->second;
        bool loopback = base.starts_with("http://127.") || base.starts_with("http://[::1]");
        if (loopback && net::isAllowedURL(base))
            return base;
    }
    // Also reached when the variable is set but its value was refused, so a bad override falls
    // back without any message.
    return build::feedbackURL;
}

std::string AppFeedback::hostOf(const std::string& url) {
    std::size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    std::size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An IPv6 host in brackets has colons of its own; cutting "[::1]" at the last one would leave
    // "[:".
    if (!authority.starts_with('[')) {
        if (std::size_t colon = authority.rfind(':'); colon != std::string::npos)
            authority.resize(colon);
    }
    return authority;
}

AppFeedback::AppFeedback(Inputs inputs) {
    const std::string base = serviceBase(inputs.environment);
    const std::string host = hostOf(base);
    feedback::FeedbackFolders folders{inputs.identity.supportDirectory(inputs.home, inputs.environment) /
                                      "Feedback"};
    // Copied into locals because the callbacks below outlive the inputs parameter and capture
    // these paths by value.
    const std::filesystem::path crashes = inputs.crashReports;
    const std::filesystem::path home = inputs.home;
    const std::filesystem::path bundle = inputs.bundle;
    // Captured by reference below, so the caller's defaults and log must outlive the center and
    // the tool.
    const UserDefaults& defaults = inputs.defaults;
    DiagnosticsLog& log = inputs.log;
    // Several callbacks capture this, so the object must stay at its address. The clock, doctor
    // and window members are declared before center_ and are therefore destroyed after it, so they
    // still exist while the center is torn down.
    center_ = std::make_unique<FeedbackCenter>(FeedbackCenter::Dependencies{
        .main = inputs.main,
        .clock = clock_,
        .folders = folders,
        .sentLog = std::make_shared<feedback::FeedbackSentLog>(folders.sentLog()),
        .makeUploader =
            [this, base, host, folders](std::stop_token shutdown) {
                return feedback::FeedbackUploader(
                    feedback::FeedbackClient(base, host, feedback::makeNetworkFeedbackHTTP()),
                    feedback::FeedbackOutbox(folders.outbox()), clock_, std::move(shutdown));
            },
        .environment =
            [&defaults, bundle] {
                // Gathered anew on each call, so a changed update channel or install ID shows up
                // in the next report.
                return reportEnvironment(
                    ReportFacts{BundleVersion::infoText(bundle, "CFBundleShortVersionString"),
                                BundleVersion::infoText(bundle, "CFBundleVersion"),
                                UpdateController::channel(defaults, bundle), HostSystem::current().name,
                                feedback::FeedbackEnvironment::hardwareModel(), machineArchitecture(),
                                defaults.string("TelemetryInstallID")});
            },
        .collectDiagnostics =
            [this, &log, crashes, home] {
                auto doctor = [this] {
                    // Gives a clear reason when a report is made before setDoctor; calling the
                    // empty function would throw a bare bad_function_call.
                    if (!doctor_)
                        throw std::runtime_error("no doctor yet");
                    return doctor_();
                };
                return collectReportDiagnostics(
                    doctor, [&log] { return log.recent(); }, crashes, home, clock_.now());
            },
        .log = [&log](const std::string& line) { log.log(line); },
        .present =
            [this](const std::shared_ptr<FeedbackDraft>& draft) {
                // Before setWindows there is nothing to show the draft in, so the call does
                // nothing.
                if (windows_.present)
                    windows_.present(draft);
            },
        .notice =
            [this](const feedback::SentFeedback& entry) {
                if (windows_.notice)
                    windows_.notice(entry);
            },
        .captureWindow = [this](const std::filesystem::path& folder) -> std::filesystem::path {
            // Throws where the two callbacks above stay silent, because the caller needs a path
            // back and there is none to give.
            if (!windows_.captureWindow)
                throw std::runtime_error("Open the Clipmoor window first.");
            return windows_.captureWindow(folder);
        },
        .home = home,
        .crashReportsFolder = crashes,
        .outboxInterval = outboxInterval(inputs.environment),
    });
    // The mode is read from the defaults whenever it is asked for, so a changed setting needs no
    // new tool. The host is the one the uploader's client gets, so both follow a test override.
    tool_ = std::make_shared<FeedbackTool>(FeedbackTool::Dependencies{
        .center = *center_,
        .main = inputs.main,
        .clock = clock_,
        .mode = [&defaults] { return feedback::currentAgentFeedbackMode(defaults); },
        .limiter = feedback::AgentFeedbackLimiter{10, 15, 600},
        .libraryRoot = inputs.libraryRoot,
        .home = home,
        .serviceHost = host});
}

}  // namespace clipmoor

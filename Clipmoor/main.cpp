// The desktop app: the composition root of its services and the Qt event loop. It keeps running
// with no window open (agents reach it through the IPC socket); SIGTERM quits it through the same
// shut-down as the Quit command, SIGUSR1 brings its main window back.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "AppFeature/AppDoctor.h"
#include "AppFeature/AppServices.h"
#include "AppFeature/BugReport.h"
#include "AppFeature/ImportTool.h"
#include "AppFeature/InstallLocation.h"
#include "AppFeature/UpdateRelaunch.h"
#include "AppFeature/activity/ActivityMonitor.h"
#include "AppFeature/onboarding/AgentSetup.h"
#include "AppFeature/settings/SiteLinks.h"
#include "AppFeedback.h"
#include "AppModels/editor/EditorWorker.h"
#include "AppModels/editor/StudioEditorMedia.h"
#include "AppModels/library/RenderSaves.h"
#include "AppModels/library/ThumbnailCache.h"
#include "AppModels/player/MediaPlayer.h"
#include "AppModels/sound/ScaledAudioOutput.h"
#include "AppModels/sound/TrackPreviewer.h"
#include "AppViews/activity/ActivityPage.h"
#include "AppViews/editor/TakeEditorPages.h"
#include "AppViews/feedback/FeedbackWindows.h"
#include "AppViews/inspector/InspectorServices.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/main/AppWindows.h"
#include "AppViews/main/Appearance.h"
#include "AppViews/main/OutOfShot.h"
#include "AppViews/main/QtMainThread.h"
#include "AppViews/main/Reveal.h"
#include "AppViews/player/QtAudioOutput.h"
#include "BuildSettings/BuildSettings.h"
#include "DemoCore/doctor/HostSystem.h"
#include "DemoCore/documents/ProjectLibrary.h"
#include "DemoCore/process/Threads.h"
#include "DemoCore/tools/ToolNames.h"
#include "DesktopAppIcon.h"
#include "ExportKit/audio/MusicLibrary.h"
#include "IPC/IPCPaths.h"
#include "Identity/BundleLayout.h"
#include "Identity/BundleVersion.h"
#include "LiveStudio.h"
#include "RenderCore/PangoTextSetter.h"
#include "StudioMedia.h"
#include "Telemetry/CrashHandler.h"
#include "Telemetry/CrashReports.h"
#include "Telemetry/HangWatchdog.h"
#include "Telemetry/InstallState.h"
#include "Telemetry/TelemetryService.h"
#include "TextScan/SensitiveScanner.h"
#include "TextScan/TesseractRecognizer.h"
#include "UpdateWindow.h"
#include "Updater/BundleSignature.h"
#include "Updater/StandardUpdater.h"
#include "Updater/UpdateKey.h"
#include "UserIdle.h"
#include "X11Desktop/XlibThreads.h"

namespace {

using namespace clipmoor;

int signalPipe[2] = {-1, -1};

void forwardSignal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Batches go to the analytics endpoint of the bundle (or of CLIPMOOR_APP_TEST_ANALYTICS, a loopback
// server of the built-app tests).
TelemetryConfig analyticsConfig(const std::filesystem::path& bundle, UserDefaults& defaults,
                                const Clock& clock, const EnvironmentMap& environment,
                                const std::filesystem::path& home) {
    TelemetryConfig config =
        TelemetryConfig::fromBundle(bundle, defaults, clock.now(), HostSystem::current().name, home);
    if (auto test = environment.find("CLIPMOOR_APP_TEST_ANALYTICS"); test != environment.end())
        config.applyTestAnalytics(test->second);
    return config;
}

// On a machine without a desktop session (a server, a container, a CI job) Qt's default platform
// aborts at once; the offscreen one serves everything but filming. A platform the user chose stays.
void chooseQtPlatform() {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((chosen && *chosen) || (wayland && *wayland) || x11::displayAnswered())
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::fprintf(stderr,
                 "Clipmoor: no display answers, so it runs without windows (Qt's offscreen platform); "
                 "every tool works but filming, which needs a desktop session.\n");
}

bool hasArgument(int argc, char** argv, std::string_view flag) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == flag)
            return true;
    }
    return false;
}

// Shorter waits for tests of the built app: CLIPMOOR_APP_TEST_TIMEOUTS holds a JSON object with
// "update_tick_s" (positive seconds), the update controller's tick.
std::chrono::milliseconds updateTick(const EnvironmentMap& environment) {
    const auto variable = environment.find("CLIPMOOR_APP_TEST_TIMEOUTS");
    if (variable == environment.end())
        return UpdateController::tickInterval;
    try {
        const JSONValue given = JSONValue::parse(variable->second);
        const JSONValue* tick = given.get("update_tick_s");
        if (tick && tick->numberValue() && *tick->numberValue() >= 0.01 && *tick->numberValue() < 3600)
            return std::chrono::milliseconds(static_cast<std::int64_t>(*tick->numberValue() * 1000));
    } catch (const JSONDecodingError&) {
    }
    return UpdateController::tickInterval;
}

// The music server folder for tests of the built app (CLIPMOOR_APP_TEST_MUSIC_BASE, a loopback
// address); otherwise the build's server or the music shipped in the bundle.
std::string musicBase(const EnvironmentMap& environment) {
    const auto variable = environment.find("CLIPMOOR_APP_TEST_MUSIC_BASE");
    return variable != environment.end() && !variable->second.empty() ? variable->second
                                                                      : MusicLibrary::defaultBase();
}

// A faster encoder speed for tests of the built app (CLIPMOOR_APP_TEST_ENCODER_SPEED, one of x264's and
// x265's speed presets faster than the default); the presets' quality settings stay.
std::string encoderSpeed(const EnvironmentMap& environment) {
    const auto variable = environment.find("CLIPMOOR_APP_TEST_ENCODER_SPEED");
    for (const char* faster : {"ultrafast", "superfast", "veryfast", "faster", "fast"}) {
        if (variable != environment.end() && variable->second == faster)
            return faster;
    }
    return "medium";
}

// Offers the move into the Applications folder when the app runs from where it cannot update.
void offerMoveToApplications(const std::filesystem::path& bundle, InstallLocation location,
                             UserDefaults& defaults, const EnvironmentMap& environment,
                             const std::filesystem::path& home, const InstallLocations::FileSystem& files,
                             UpdateRelaunch& relaunch) {
    if (location != InstallLocation::translocated && location != InstallLocation::readOnlyVolume)
        return;
    if (defaults.boolean("SkipMoveToApplications").value_or(false))
        return;
    const std::filesystem::path destination = InstallLocations::applicationsFolder(environment, home, files);
    QMessageBox alert;
    alert.setText("Move Clipmoor to your Applications folder?");
    alert.setInformativeText(QString::fromStdString(
        "Clipmoor can only keep itself up to date from the Applications folder. It moves itself to " +
        destination.string() + " and reopens."));
    QPushButton* move = alert.addButton("Move to Applications", QMessageBox::AcceptRole);
    alert.addButton("Not Now", QMessageBox::RejectRole);
    alert.setDefaultButton(move);
    alert.exec();
    if (alert.clickedButton() != static_cast<QAbstractButton*>(move))
        return;
    try {
        const auto moved = InstallLocations::moveToApplications(bundle, destination, files);
        relaunch.relaunch(moved, false);
    } catch (const std::exception& error) {
        QMessageBox failed(
            QMessageBox::Warning, "Clipmoor",
            "Clipmoor could not move itself. Move it to the Applications folder with your file manager.");
        failed.setInformativeText(QString::fromLocal8Bit(error.what()));
        failed.exec();
    }
}

// What this process is: its identity, environment, bundle, socket and process id.
struct ProcessFacts {
    const AppIdentity& identity = AppIdentity::current();
    EnvironmentMap environment = processEnvironment();
    std::filesystem::path home = homeDirectory(environment);
    std::filesystem::path bundle =
        MainBundle::ofImage(std::filesystem::read_symlink("/proc/self/exe")).folder;
    std::filesystem::path socket = IPCPaths::socketURL();
    std::int32_t pid = static_cast<std::int32_t>(::getpid());
    BundleVersion running = BundleVersion::read(bundle).value_or(BundleVersion{"0.0.0", 0});
    // Signs the bundles this build accepts, from the feed and from an updated MCP server alike; an
    // empty key accepts none. Read from the running bundle, whose signature covers it.
    std::string updateKey = updater::bundlePublicKey(bundle);
};

// The software updater behind the update controller, with its window.
std::function<std::unique_ptr<updater::SoftwareUpdater>(updater::UpdaterDelegate&)> updaterFactory(
    const ProcessFacts& facts, MainExecutor& main, UserDefaults& defaults, DiagnosticsLog& log,
    UpdateWindow& updateWindow, std::function<void()> terminate) {
    return [&facts, &main, &defaults, &log, &updateWindow,
            terminate](updater::UpdaterDelegate& delegate) -> std::unique_ptr<updater::SoftwareUpdater> {
        updater::UpdaterEnvironment environment;
        environment.main = &main;
        environment.bundle = facts.bundle;
        environment.runningBuild = facts.running.build;
        environment.publicKey = facts.updateKey;
        environment.settings = updater::UpdaterSettingsStore{
            [&defaults](const std::string& key) { return defaults.string(key); },
            [&defaults](const std::string& key, const std::string& value) {
                defaults.set(key, JSONValue(value));
            }};
        environment.log = [&log](const std::string& line) { log.log(line); };
        environment.terminateApplication = terminate;
        auto made =
            std::make_unique<updater::StandardUpdater>(std::move(environment), delegate, updateWindow);
        updateWindow.setUpdater(made.get());
        return made;
    };
}

// SIGTERM and SIGINT quit through the same shut-down as the Quit command; SIGUSR1 brings a main
// window back.
void watchSignals(QSocketNotifier& notifier, AppWindows& windows) {
    QObject::connect(&notifier, &QSocketNotifier::activated, [&windows] {
        char number = 0;
        while (::read(signalPipe[0], &number, 1) == 1) {
            if (number == SIGUSR1)
                windows.showLibrary();
            else
                QApplication::quit();
        }
    });
}

// Tells the user how to connect an agent once the server listens.
void announceWhenReady(QTimer& ready, AppServices& services, const ProcessFacts& facts) {
    QObject::connect(&ready, &QTimer::timeout, [&ready, &services, &facts] {
        if (services.state() == AppServices::State::starting)
            return;
        ready.stop();
        if (services.state() == AppServices::State::listening) {
            const auto helper = BundleLayout::mcpExecutable(facts.bundle).string();
            std::cout << facts.identity.displayName << " " << facts.running.description() << " is ready on "
                      << facts.socket.string()
                      << ".\nConnect an agent by adding this MCP server (stdio) to its client:\n  " << helper
                      << "\nFor example: " << agentSetup::command(AgentSetup::claudeCode, helper)
                      << std::endl;
        } else if (services.listenError()) {
            std::cerr << *services.listenError() << std::endl;
        }
    });
    ready.start(50);
}

int run(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(kit::appIcon());
    const ProcessFacts facts;

    // Before any thread of ours starts, so that each gets the handler's alternate stack.
    const std::filesystem::path crashReports =
        CrashReports::folder(facts.identity.supportDirectory(facts.home, facts.environment));
    const std::filesystem::path crashHelper = BundleLayout::helper(facts.bundle, "clipmoor-crash-report");
    if (build::crashReports)
        CrashHandler::install({.helper = crashHelper,
                               .reportsFolder = crashReports,
                               .program = "Clipmoor",
                               .version = BundleVersion::text(facts.bundle)});

    // Made before any quit handler: at the quit its waits end first, so that threads waiting on the
    // main thread never hold the shut-down below.
    QtMainExecutor main;
    QtScheduler scheduler;
    UserDefaults defaults(UserDefaults::standardFile(facts.identity, facts.home, facts.environment));
    useAppFont();
    applyAppearance(appearanceOf(defaults.string("Appearance")));
    // Lines can carry on-screen text or typed values: masked before they are kept or written. The
    // desktop's journal keeps an app's standard error, so they go there only when asked for; so do
    // the "[analytics]" lines of a build without an analytics key.
    const bool logToStandardError = facts.environment.contains("CLIPMOOR_LOG_STDERR") &&
                                    facts.environment.at("CLIPMOOR_LOG_STDERR") == "1";
    HttpTelemetryTransport analyticsTransport;
    TelemetryService telemetry(defaults, scheduler, [logToStandardError](const std::string& line) {
        if (logToStandardError)
            std::fprintf(stderr, "%s\n", line.c_str());
    });
    telemetry.prepare(analyticsConfig(facts.bundle, defaults, scheduler, facts.environment, facts.home),
                      analyticsTransport);
    std::optional<HangWatchdog> hangs;
    if (build::crashReports) {
        hangs.emplace(HangWatchdog::Settings{crashReports, "Clipmoor", BundleVersion::text(facts.bundle)},
                      scheduler, scheduler, HangWatchdog::helperSampler(crashHelper, "Clipmoor", scheduler));
    }
    DiagnosticsLog log(
        DiagnosticsLog::maskSensitive,
        [logToStandardError](const std::string& line) {
            if (logToStandardError)
                std::fprintf(stderr, "Clipmoor: %s\n", line.c_str());
        },
        scheduler);
    FolderAccess folders;
    const InstallLocations::FileSystem files =
        InstallLocations::FileSystem::standard(facts.home, facts.environment);
    const InstallLocation location = InstallLocations::classify(facts.bundle, files);

    std::unique_ptr<AppWindows> windows;
    auto terminate = [&main] { main.post([] { QApplication::quit(); }); };
    UpdateRelaunch relaunch(UpdateRelaunch::Environment{
        .defaults = defaults,
        .clock = scheduler,
        .hasMainWindow = [&windows] { return windows && windows->hasMainWindow(); },
        .terminate = terminate,
        .spawn = UpdateRelaunch::spawnAfterExit,
        .isValidlySigned =
            [&facts](const std::filesystem::path& candidate) {
                return updater::BundleSignature::isValidlySigned(candidate, facts.updateKey);
            },
        .pid = facts.pid,
    });
    UpdateWindow updateWindow(facts.identity.displayName);
    UpdateController updates(UpdateController::Environment{
        .scheduler = scheduler,
        .defaults = defaults,
        .telemetry = telemetry,
        .relaunch = relaunch,
        .identity = facts.identity,
        .bundle = facts.bundle,
        .location = location,
        .markerFile = UpdateMarker::url(facts.socket),
        .pid = facts.pid,
        .updateHost = build::updateHost,
        .makeUpdater = updaterFactory(facts, main, defaults, log, updateWindow, terminate),
        .appIsActive = [] { return QApplication::activeWindow() != nullptr; },
        .tick = updateTick(facts.environment),
    });

    ProcRunningApps runningApps(facts.identity.bundleID);
    // The one library folder of the app, resolved once: the studio films into it and every window and
    // tool reads it, so a take is found wherever it was made. A change of the setting counts from the
    // next start.
    const StudioSettings studioSettings =
        StudioSettings::fromDefaults(defaults, facts.identity, facts.home, facts.environment);
    const std::filesystem::path library = studioSettings.libraryRoot;
    DesktopPermissions permissions;
    // Blocking work (decoding imported recordings, reading the library, making card frames) off
    // the callers' threads.
    BlockingPool blocking;
    // The agent's live activity, fed by the router's reports on the main thread; the last call's time
    // is stored on the pool, so no report waits on the disk (a stopped pool leaves it to the caller).
    ActivityMonitor activity(
        defaults, scheduler, [&log](const std::string& line) { log.log(line); },
        [&blocking](const std::function<void()>& write) {
            if (!blocking.post(write))
                write();
        });
    // Files an export or a take's writer left when it was killed go once, beside the start; a live
    // writer's (another copy of the app) stays.
    static_cast<void>(blocking.post([library] { ProjectLibrary(library).removeAbandonedPendingFiles(); }));
    // The app's windows make way for a filmed desktop app and come back when its take ends.
    OutOfShot outOfShot(activity, main);
    const LiveStudioParts live = makeLiveStudio(LiveStudioInputs{
        .defaults = defaults,
        .permissions = permissions,
        .hideOwnWindows = [&outOfShot] { outOfShot.hideOwnWindows(); },
        .bundle = facts.bundle,
        .bundleID = facts.identity.bundleID,
        .home = facts.home,
    });
    // The studio's waits and deadlines; its sleeps end when it shuts down.
    const SystemClock studioClock;
    // The built-in music's verified cache, and the private-text scan of recordings.
    MusicLibrary music(facts.identity.bundleCachesDirectory(facts.home, facts.environment) / "Music",
                       musicBase(facts.environment));
    AudioSourceCache audioSources;
    TextRecognizers recognizers([] { return makeTesseractRecognizer(); });
    const SensitiveScanner scanner(recognizers, blocking);
    AppAnalytics analytics(AppAnalytics::Environment{
        .telemetry = telemetry,
        .defaults = defaults,
        .permissions = permissions,
        .main = main,
        .scheduler = scheduler,
    });
    AppFeedback feedback(AppFeedback::Inputs{.main = main,
                                             .identity = facts.identity,
                                             .environment = facts.environment,
                                             .home = facts.home,
                                             .bundle = facts.bundle,
                                             .crashReports = crashReports,
                                             .defaults = defaults,
                                             .log = log,
                                             .libraryRoot = library});
    // One media studio for the agent's tools and the take editors, so they share its per-take documents.
    auto studioMedia = std::make_shared<StudioMedia>(MediaStudio::Dependencies{
        .libraryRoot = library,
        .music = music,
        .audioSources = audioSources,
        .home = facts.home,
        .pool = blocking,
        .clock = studioClock,
        .scan = [&scanner](const std::filesystem::path& recording,
                           const TakeLog& log) { return scanner.scan(recording, log); },
        .frames = {},
        .text = nullptr,
        .speedPreset = encoderSpeed(facts.environment),
        .desktopIcon =
            [&facts](const FlowTarget& target) { return desktopAppIcon(target, facts.environment); }});
    AppServices services(AppServices::Dependencies{
        .main = main,
        .scheduler = scheduler,
        .telemetry = telemetry,
        .log = log,
        .folders = folders,
        .updates = updates,
        .runningApps = runningApps,
        .bundleID = facts.identity.bundleID,
        .studio =
            std::make_shared<FilmingStudio>(Studio::Dependencies{.settings = studioSettings,
                                                                 .drivers = live.drivers,
                                                                 .ownership = SessionOwnership::standard(),
                                                                 .clock = studioClock,
                                                                 .folders = &folders,
                                                                 .home = facts.home,
                                                                 .doctor = {},
                                                                 .environment = live.environment}),
        .media = studioMedia,
        .importer = std::make_shared<ImportTool>(ImportTool::Dependencies{
            .library = ProjectLibrary(library),
            .pool = blocking,
            .clock = studioClock,
            .home = facts.home,
            // Recordings are looked for in the videos folder, wherever the library lives.
            .recordingFolders = ImportTool::recordingFolders(
                facts.identity.moviesDirectory(facts.home, facts.environment).parent_path()),
            .estimate = ImportTool::estimateSeconds}),
        .feedback = feedback.tool(),
        .toolTelemetry = ToolTelemetry(
            library, [&defaults](const std::string& key) { return TelemetryState::markFirst(key, defaults); },
            ToolTelemetry::libraryProjects),
        .socketPath = facts.socket,
        .bundle = facts.bundle,
        .peerInfo = PeerInfo{.version = facts.running.version,
                             .build = facts.running.build,
                             .ipcProtocol = IPCProtocol::current,
                             .minimumPeerProtocol = IPCProtocol::minimumPeer,
                             .bundlePath = facts.bundle.string(),
                             .pid = facts.pid},
        .appIsActive = [] { return QApplication::activeWindow() != nullptr; },
        .userIdleSeconds = userIdleSeconds,
        .activityObserver = [&activity](const ToolActivity& report) { activity.record(report); },
        // Only a copy that gives way to another is asked to quit: it says so once.
        .terminateApp =
            [terminate, &facts] {
                std::cerr << facts.identity.displayName << " is already running on " << facts.socket.string()
                          << ": its window was brought forward, and this copy quits." << std::endl;
                terminate();
            },
        .analytics = &analytics,
        .applicationsFolder = InstallLocations::applicationsFolder(facts.environment, facts.home, files),
    });

    // The sound tab's previews of catalogue tracks: a player and sound output of their own (each
    // editor's previews apart from the others'), each track's file fetched and checked on a worker
    // of its own. Handed to the take editor's factory.
    EditorWorker previewWorker;
    InspectorServices inspectorServices{
        .catalogue = nullptr, .makePreviewer = [&main, &scheduler, &previewWorker, &music] {
            return std::make_unique<TrackPreviewer>(TrackPreviewer::Dependencies{
                .main = main,
                .worker = previewWorker,
                .player = MediaPlayer::withOwnSound(
                    std::make_unique<ScaledAudioOutput>(std::make_unique<QtAudioOutput>(scheduler),
                                                        TrackPreviewer::volume),
                    main, scheduler),
                .localFile = [&music](const MusicTrack& track) { return music.localURL(track); }});
        }};

    // The windows: one thumbnail cache and one file-manager door for all of them. The editors' saves
    // reach every library window (made before the editors' media and workers, so it outlives a save
    // made on the way out).
    ThumbnailCache thumbnails(blocking);
    RenderSaves renderSaves;
    DesktopRevealer revealer;
    // The take editors: their media over the studio, a sound output for each of their players (the
    // preview and the raw take play side by side), a worker for their media calls and an export
    // runner of their own (declared after the media: both are joined, pending saves run, before the
    // media goes).
    StudioEditorMedia editorMedia({studioMedia->studio(), music, audioSources, facts.home,
                                   std::make_shared<PangoTextSetter>(),
                                   [&main, &renderSaves](const std::string& takeId) {
                                       main.post([&renderSaves, takeId] { renderSaves.saved(takeId); });
                                   }});
    const MakeAudioOutput editorAudio = [&scheduler] { return std::make_unique<QtAudioOutput>(scheduler); };
    EditorWorker editorWorker;
    EditorWorker exportRunner;
    // The editor's exports run below the windows' priority, as the agent's do (its first work).
    exportRunner.post([] { lowerThisThreadsPriority(5); });
    ExportServices exportServices{exportRunner, telemetry, defaults};
    const TakeEditorPages editors(
        {.editor = {editorMedia, main, editorWorker, scheduler, editorAudio, &exportServices},
         .revealer = revealer,
         .inspector = inspectorServices,
         .libraryRoot = library});
    windows = std::make_unique<AppWindows>(
        facts.identity.displayName, defaults, updates,
        AppWindows::Links{.docs = build::docsURL,
                          .changelog = build::changelogURL,
                          .issueTracker = build::issueTrackerURL,
                          .supportEmail = build::supportEmail},
        [&log, &facts] {
            return BugReport(BundleVersion::text(facts.bundle), HostSystem::current().name,
                             machineArchitecture(), log.recent(), facts.home);
        },
        AppWindows::Library{.root = library,
                            .passedOverRoot = studioSettings.libraryRootChosen,
                            .passedOverReason = studioSettings.libraryRootProblem,
                            .main = main,
                            .scheduler = scheduler,
                            .pool = blocking,
                            .activity = activity,
                            .thumbnails = thumbnails,
                            .revealer = revealer,
                            .site = SiteLinks::standard(),
                            .reduceMotion = !QApplication::isEffectEnabled(Qt::UI_General),
                            .makeEditor = [&editors](const LibraryItem& item,
                                                     QWidget* parent) { return editors.open(item, parent); },
                            .makeActivity = activityPageFactory(
                                activity, main, scheduler, !QApplication::isEffectEnabled(Qt::UI_General),
                                [&windows] { windows->openWelcome(); }),
                            .renderSaves = &renderSaves},
        AppWindows::Panels{
            .permissions = permissions,
            .telemetry = telemetry,
            .markFirst =
                [&defaults](const std::string& key) { return TelemetryState::markFirst(key, defaults); },
            .usageShared = [&telemetry] { return telemetry.isEnabled(); },
            .shareUsage = [&telemetry](bool on) { telemetry.setEnabled(on); },
            .bundle = facts.bundle,
            .applicationsFolder =
                InstallLocations::applicationsFolder(facts.environment, facts.home, files)});

    // The feedback windows fill the center's seams and answer Help > Send Feedback… and the tray.
    FeedbackWindows feedbackWindows(FeedbackWindows::Services{
        .center = feedback.center(),
        .scheduler = scheduler,
        .libraryRoot = library,
        .openPublicIssue = [&windows] { windows->openPublicIssue(); },
        .notice = {.available = FeedbackNotice::isAvailable(facts.bundle.string(), facts.identity.bundleID),
                   .desktopEntry = QString::fromStdString(facts.identity.bundleID)}});
    feedback.setWindows(AppFeedback::Windows{
        .present = [&feedbackWindows](const auto& draft) { feedbackWindows.present(draft); },
        .notice = [&feedbackWindows](const auto& entry) { feedbackWindows.postNotice(entry); },
        .captureWindow =
            [&feedbackWindows](const auto& folder) { return feedbackWindows.captureWindow(folder); }});
    windows->setOpenFeedback([&feedbackWindows] { feedbackWindows.openNewDraft(); });
    windows->setOpenSentReports([&feedbackWindows] { feedbackWindows.openSent(std::nullopt); });

    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        ::signal(SIGTERM, forwardSignal);
        ::signal(SIGINT, forwardSignal);
        ::signal(SIGUSR1, forwardSignal);
    }
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    watchSignals(signalNotifier, *windows);

    // A report's diagnostics carry the doctor's report, run through the router like the doctor tool.
    feedback.setDoctor([&services] {
        if (!services.router())
            throw std::runtime_error("the services have not started");
        return services.router()->route(IPCRequest{.tool = std::string(tools::name(ToolId::doctor)),
                                                   .arguments = JSONValue(JSONValue::Object{})});
    });
    // Quitting ends music downloads in flight (a preview's or an export's): the workers that wait on
    // them are joined on the way out, and a stalled server would hold the quit for minutes.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&music] { music.stop(); });
    // Quitting interrupts uploads and the outbox loop; the reports wait for the next start.
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [&feedback] { feedback.center().shutdown(); });
    // The quit waits for the services to shut down before the event loop ends.
    // The watchdog stops first: the last flush may hold the main thread on purpose.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&services, &hangs] {
        hangs.reset();
        services.shutdown();
    });

    if (!hasArgument(argc, argv, "--background"))
        windows->openLibrary();
    windows->updateMenuBarExtra();
    if (auto restore = relaunch.restore()) {
        scheduler.after(std::chrono::milliseconds(300), [&windows, restore] {
            if (restore->closeWindows)
                windows->closeMainWindows();
            if (restore->hide)
                windows->hideAll();
        });
    }
    services.start();
    feedback.center().startOutboxLoop();
    // Crashes of earlier runs, each reported once, now that telemetry runs.
    for (const TelemetryException& crash : CrashReports::collectNew(crashReports, defaults))
        telemetry.track(TelemetryEvent::exception(crash));
    activity.setStopTake(stopTakeOnWorker([&services] { services.stopTake(); }, blocking, main));
    offerMoveToApplications(facts.bundle, location, defaults, facts.environment, facts.home, files, relaunch);
    QTimer ready;
    announceWhenReady(ready, services, facts);

    const int status = QApplication::exec();
    windows.reset();
    // Work still queued (a stop of the take, a card's frame among it) ends while the services it
    // calls still exist.
    blocking.stop();
    return status;
}

}  // namespace

// The identity this copy resolved and the folders derived from it, one per line: what a support
// request asks for first.
int printIdentity() {
    const AppIdentity& identity = AppIdentity::current();
    const EnvironmentMap environment = processEnvironment();
    const std::filesystem::path home = homeDirectory(environment);
    std::cout << identity << '\n'
              << "socket: " << identity.socketURL(home, environment).string() << '\n'
              << "support: " << identity.supportDirectory(home, environment).string() << '\n'
              << "movies: " << identity.moviesDirectory(home, environment).string() << '\n'
              << "caches: " << identity.cachesDirectory(home, environment).string() << '\n'
              << "bundle caches: " << identity.bundleCachesDirectory(home, environment).string() << '\n';
    return 0;
}

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    try {
        if (hasArgument(argc, argv, "--print-identity"))
            return printIdentity();
        // Request threads and the recorder open X connections of their own beside Qt's.
        x11::prepareForThreads();
        chooseQtPlatform();
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Clipmoor: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "Clipmoor: unexpected failure\n");
    }
    return 1;
}

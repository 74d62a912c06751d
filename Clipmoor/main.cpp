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
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <iostream>

#include "AppFeature/AppDoctor.h"
#include "AppFeature/AppServices.h"
#include "AppFeature/BugReport.h"
#include "AppFeature/ImportTool.h"
#include "AppFeature/InstallLocation.h"
#include "AppFeature/UpdateRelaunch.h"
#include "AppWindows.h"
#include "BuildSettings/BuildSettings.h"
#include "DemoCore/doctor/HostSystem.h"
#include "DemoCore/tools/ToolNames.h"
#include "DesktopAppIcon.h"
#include "ExportKit/MusicLibrary.h"
#include "ExportKit/SensitiveScanner.h"
#include "ExportKit/TesseractRecognizer.h"
#include "IPC/IPCPaths.h"
#include "Identity/BundleLayout.h"
#include "Identity/BundleVersion.h"
#include "LiveStudio.h"
#include "QtMainThread.h"
#include "StudioMedia.h"
#include "UpdateWindow.h"
#include "Updater/BundleSignature.h"
#include "Updater/StandardUpdater.h"
#include "Updater/UpdateKey.h"
#include "UserIdle.h"

namespace {

using namespace clipmoor;

int signalPipe[2] = {-1, -1};

void forwardSignal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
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

int run(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    const AppIdentity& identity = AppIdentity::current();
    const EnvironmentMap environment = processEnvironment();
    const std::filesystem::path home = homeDirectory(environment);
    const std::filesystem::path bundle =
        MainBundle::ofImage(std::filesystem::read_symlink("/proc/self/exe")).folder;
    const std::filesystem::path socket = IPCPaths::socketURL();
    const auto pid = static_cast<std::int32_t>(::getpid());

    QtMainExecutor main;
    QtScheduler scheduler;
    UserDefaults defaults(UserDefaults::standardFile(identity, home, environment));
    NullTelemetry telemetry;
    // Lines can carry on-screen text or typed values: masked before they are kept or written.
    DiagnosticsLog log(
        DiagnosticsLog::maskSensitive,
        [](const std::string& line) { std::fprintf(stderr, "Clipmoor: %s\n", line.c_str()); }, scheduler);
    FolderAccess folders;
    const InstallLocations::FileSystem files = InstallLocations::FileSystem::standard(home, environment);
    const InstallLocation location = InstallLocations::classify(bundle, files);

    const BundleVersion running = BundleVersion::read(bundle).value_or(BundleVersion{"0.0.0", 0});
    // Signs the bundles this build accepts, from the feed and from an updated MCP server alike; an
    // empty key accepts none. Read from the running bundle, whose signature covers it.
    const std::string updateKey = updater::bundlePublicKey(bundle);

    std::unique_ptr<AppWindows> windows;
    auto terminate = [&main] { main.post([] { QApplication::quit(); }); };
    UpdateRelaunch relaunch(UpdateRelaunch::Environment{
        .defaults = defaults,
        .clock = scheduler,
        .hasMainWindow = [&windows] { return windows && windows->hasMainWindow(); },
        .terminate = terminate,
        .spawn = UpdateRelaunch::spawnAfterExit,
        .isValidlySigned =
            [&updateKey](const std::filesystem::path& candidate) {
                return updater::BundleSignature::isValidlySigned(candidate, updateKey);
            },
        .pid = pid,
    });
    UpdateWindow updateWindow(identity.displayName);
    auto makeUpdater = [&](updater::UpdaterDelegate& delegate) -> std::unique_ptr<updater::SoftwareUpdater> {
        updater::UpdaterEnvironment environment;
        environment.main = &main;
        environment.bundle = bundle;
        environment.runningBuild = running.build;
        environment.publicKey = updateKey;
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
    UpdateController updates(UpdateController::Environment{
        .scheduler = scheduler,
        .defaults = defaults,
        .telemetry = telemetry,
        .relaunch = relaunch,
        .identity = identity,
        .bundle = bundle,
        .location = location,
        .markerFile = UpdateMarker::url(socket),
        .pid = pid,
        .updateHost = build::updateHost,
        .makeUpdater = makeUpdater,
        .appIsActive = [] { return QApplication::activeWindow() != nullptr; },
        .tick = updateTick(environment),
    });
    windows =
        std::make_unique<AppWindows>(identity.displayName, defaults, updates,
                                     AppWindows::Links{.docs = build::docsURL,
                                                       .changelog = build::changelogURL,
                                                       .issueTracker = build::issueTrackerURL,
                                                       .supportEmail = build::supportEmail},
                                     [&log, &bundle, &home] {
                                         return BugReport(appVersionText(bundle), HostSystem::current().name,
                                                          machineArchitecture(), log.recent(), home);
                                     });

    ProcRunningApps runningApps(identity.bundleID);
    const std::filesystem::path library = identity.moviesDirectory(home, environment);
    DesktopPermissions permissions;
    const LiveStudioParts live = makeLiveStudio(LiveStudioInputs{
        .defaults = defaults,
        .permissions = permissions,
        .displays =
            [&main] {
                auto count = [] { return static_cast<std::size_t>(QGuiApplication::screens().size()); };
                return QThread::currentThread() == QCoreApplication::instance()->thread()
                           ? count()
                           : runOnMain(main, count);
            },
        .hideOwnWindows =
            [&main] {
                auto minimise = [] {
                    for (QWidget* widget : QApplication::topLevelWidgets())
                        if (widget->isVisible() && !widget->isMinimized())
                            widget->showMinimized();
                };
                if (QThread::currentThread() == QCoreApplication::instance()->thread())
                    minimise();
                else
                    runOnMain(main, minimise);
            },
        .bundle = bundle,
        .bundleID = identity.bundleID,
        .home = home,
    });
    // The studio's waits and deadlines; its sleeps end when it shuts down.
    const SystemClock studioClock;
    // Blocking work (decoding imported recordings) off the callers' threads.
    BlockingPool blocking;
    // The built-in music's verified cache, and the private-text scan of recordings.
    MusicLibrary music(identity.bundleCachesDirectory(home, environment) / "Music", musicBase(environment));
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
    AppServices services(AppServices::Dependencies{
        .main = main,
        .scheduler = scheduler,
        .telemetry = telemetry,
        .log = log,
        .folders = folders,
        .updates = updates,
        .runningApps = runningApps,
        .bundleID = identity.bundleID,
        .studio = std::make_shared<FilmingStudio>(Studio::Dependencies{
            .settings = StudioSettings::fromDefaults(defaults, identity, home, environment),
            .drivers = live.drivers,
            .ownership = SessionOwnership::standard(),
            .clock = studioClock,
            .folders = &folders,
            .home = home,
            .doctor = {},
            .environment = live.environment}),
        .media = std::make_shared<StudioMedia>(MediaStudio::Dependencies{
            .libraryRoot = library,
            .music = music,
            .audioSources = audioSources,
            .home = home,
            .pool = blocking,
            .clock = studioClock,
            .scan = [&scanner](const std::filesystem::path& recording,
                               const TakeLog& log) { return scanner.scan(recording, log); },
            .frames = {},
            .text = nullptr,
            .speedPreset = encoderSpeed(environment),
            .desktopIcon =
                [&environment](const FlowTarget& target) { return desktopAppIcon(target, environment); }}),
        .importer = std::make_shared<ImportTool>(ImportTool::Dependencies{
            .library = ProjectLibrary(library),
            .pool = blocking,
            .clock = studioClock,
            .home = home,
            // The library lives in the videos folder, where recordings are looked for too.
            .recordingFolders = ImportTool::recordingFolders(library.parent_path()),
            .estimate = ImportTool::estimateSeconds}),
        .feedback = std::make_shared<UnavailableTool>(std::string(tools::name(ToolId::sendFeedback))),
        .toolTelemetry = ToolTelemetry(
            library, [&defaults](const std::string& key) { return markFirst(key, defaults); },
            ToolTelemetry::libraryProjects),
        .socketPath = socket,
        .bundle = bundle,
        .peerInfo = PeerInfo{.version = running.version,
                             .build = running.build,
                             .ipcProtocol = IPCProtocol::current,
                             .minimumPeerProtocol = IPCProtocol::minimumPeer,
                             .bundlePath = bundle.string(),
                             .pid = pid},
        .appIsActive = [] { return QApplication::activeWindow() != nullptr; },
        .userIdleSeconds = userIdleSeconds,
        .terminateApp = terminate,
        .analytics = &analytics,
        .applicationsFolder = InstallLocations::applicationsFolder(environment, home, files),
    });

    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        ::signal(SIGTERM, forwardSignal);
        ::signal(SIGINT, forwardSignal);
        ::signal(SIGUSR1, forwardSignal);
    }
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&windows] {
        char number = 0;
        while (::read(signalPipe[0], &number, 1) == 1) {
            if (number == SIGUSR1)
                windows->openLibrary()->activateWindow();
            else
                QApplication::quit();
        }
    });

    // The quit waits for the services to shut down before the event loop ends.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&services] { services.shutdown(); });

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
    offerMoveToApplications(bundle, location, defaults, environment, home, files, relaunch);

    // Tell the user how to connect an agent once the server listens.
    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (services.state() == AppServices::State::starting)
            return;
        ready.stop();
        if (services.state() == AppServices::State::listening) {
            const auto helper = BundleLayout::mcpExecutable(bundle).string();
            std::cout << identity.displayName << " " << running.description() << " is ready on "
                      << socket.string()
                      << ".\nConnect an agent by adding this MCP server (stdio) to its client:\n  " << helper
                      << "\nFor example: claude mcp add clipmoor -- " << helper << std::endl;
        } else if (services.listenError()) {
            std::cerr << *services.listenError() << std::endl;
        }
    });
    ready.start(50);

    const int status = QApplication::exec();
    windows.reset();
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
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Clipmoor: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "Clipmoor: unexpected failure\n");
    }
    return 1;
}

/*
 * Finds Xcode projects and workspaces, checks that one is ready to build, and builds it for the
 * iOS Simulator. search() walks the folders, schemes() asks xcodebuild for the scheme names, and
 * resolve() compares a chosen scheme with such a list and looks for missing CocoaPods or Carthage
 * dependencies. build() runs xcodebuild, then asks for the build settings with the same arguments
 * and takes the app's path from them. resolve() returns its errors with fix steps, whereas build()
 * throws.
 */
#include "SimDriver/XcodeProjects.h"

#include <algorithm>
#include <set>

#include "DemoCore/errors/BuildLog.h"
#include "DemoCore/errors/ErrorCatalog.h"
#include "DemoCore/process/ShellQuote.h"
#include "DemoCore/tools/ToolNames.h"
#include "Text.h"

namespace clipmoor {

namespace fs = std::filesystem;

namespace {

// Gives a path one spelling so that paths can be compared as strings: "/a/./b//" becomes "/a/b".
// The size test keeps the root "/" intact. Only the text is changed; links are not followed.
std::string plainPath(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// The root is depth 0 and its direct entries are examined at that depth, so a project in root/a/b
// is found only with a maxDepth of 2 or more. Results are appended to `found` as the walk meets
// them.
void walk(const fs::path& folder, int depth, int maxDepth, const std::set<std::string>& protectedPaths,
          std::vector<XcodeProjects::Found>& found) {
    if (depth > maxDepth)
        return;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // A folder that cannot be opened is passed over, so one unreadable folder does not end the
    // search.
    if (error)
        return;
    std::vector<fs::path> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        entries.push_back(it->path());
    }
    // The file system lists entries in no fixed order; sorting makes the results repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
    const auto& skipped = XcodeProjects::skippedFolderNames();
    for (const fs::path& entry : entries) {
        const std::string name = entry.filename().string();
        const std::string extension = entry.extension().string();
        // Projects and workspaces are folders themselves. They are recorded and not entered, which
        // also keeps the project.xcworkspace inside an .xcodeproj from being listed as a workspace
        // of its own.
        if (extension == ".xcodeproj") {
            found.push_back({entry.string(), "project", {}});
            continue;
        }
        if (extension == ".xcworkspace") {
            found.push_back({entry.string(), "workspace", {}});
            continue;
        }
        if (std::find(skipped.begin(), skipped.end(), name) != skipped.end())
            continue;
        if (name.starts_with("."))
            continue;
        // The match is on exact text, so this side needs plainPath just as unsearchedFolders uses
        // it for the other.
        if (protectedPaths.count(plainPath(entry)))
            continue;
        std::error_code kindError;
        // The entry's own kind: a link is not entered, so no link leads the search into a protected or
        // already searched folder.
        const fs::file_status status = fs::symlink_status(entry, kindError);
        if (kindError || status.type() != fs::file_type::directory)
            continue;
        walk(entry, depth + 1, maxDepth, protectedPaths, found);
    }
}

bool pathExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

std::string quotedFolder(const std::string& folder) {
    // The folder comes from the agent's files: it enters the shell command as one quoted word.
    return ShellQuote::quoted(folder).value_or("''");
}

}  // namespace

const std::vector<std::string>& XcodeProjects::skippedFolderNames() {
    // These names are skipped at every depth. They hold dependencies and build products, whose
    // projects would otherwise be listed beside the user's own.
    static const std::vector<std::string> names{"Pods",  "Carthage",     ".build", "DerivedData",
                                                "build", "node_modules", ".git",   "SourcePackages"};
    return names;
}

const std::vector<std::string>& XcodeProjects::protectedFolderNames() {
    // Unlike the skipped names, these count only directly below the home folder: Documents in the
    // home folder is left out, a Documents folder inside some project is not.
    static const std::vector<std::string> names{"Desktop", "Documents", "Downloads", "Library",
                                                "Movies",  "Music",     "Pictures"};
    return names;
}

std::vector<fs::path> XcodeProjects::unsearchedFolders(const fs::path& root, const fs::path& home) {
    std::string rootPath = root.lexically_normal().string();
    // The closing slash makes the prefix test respect folder borders, so "/Users/me/Doc" is not
    // taken for a parent of "/Users/me/Documents". It also means a root that is itself a protected
    // folder does not match, and a search started there goes ahead.
    if (rootPath.empty() || rootPath.back() != '/')
        rootPath += "/";
    std::vector<fs::path> folders;
    for (const std::string& name : protectedFolderNames()) {
        const fs::path folder = fs::path(plainPath(home / name));
        if (folder.string().starts_with(rootPath))
            folders.push_back(folder);
    }
    return folders;
}

std::vector<XcodeProjects::Found> XcodeProjects::search(const fs::path& root, int maxDepth,
                                                        const fs::path& home) {
    std::set<std::string> protectedPaths;
    for (const fs::path& folder : unsearchedFolders(root, home))
        protectedPaths.insert(folder.string());
    std::vector<Found> found;
    walk(root, 0, maxDepth, protectedPaths, found);
    return found;
}

std::vector<std::string> XcodeProjects::parseSchemes(std::string_view output) {
    // Text that xcodebuild prints ahead of the JSON is cut off at the first brace. If that text
    // has a brace of its own, the parse fails and the result is empty.
    const std::size_t brace = output.find('{');
    if (brace == std::string_view::npos)
        return {};
    JSONValue root;
    try {
        root = JSONValue::parse(output.substr(brace));
    } catch (const std::exception&) {
        return {};
    }
    // xcodebuild names the outer object after what it was asked about, a project or a workspace.
    const JSONValue* container = root.get("project");
    if (!container)
        container = root.get("workspace");
    if (!container)
        return {};
    const JSONValue* list = container->get("schemes");
    const JSONValue::Array* array = list ? list->asArray() : nullptr;
    if (!array)
        return {};
    std::vector<std::string> schemes;
    // An element that is not a string is left out and the others are kept, which is more lenient
    // than appPath.
    for (const JSONValue& element : *array)
        if (const std::string* name = element.asString())
            schemes.push_back(*name);
    return schemes;
}

std::vector<std::string> XcodeProjects::schemes(const std::string& path) const {
    const std::string flag = path.ends_with(".xcworkspace") ? "-workspace" : "-project";
    Shell::Result result = context_.runner->runChecked(context_.tools.xcodebuild,
                                                       {"-list", "-json", flag, path}, context_.options(120));
    return parseSchemes(result.stdout);
}

// Returns the first problem found, or nothing when the build may go ahead. The order is path,
// scheme, CocoaPods, Carthage, so a later check can rely on the path existing. An absent or empty
// scheme list counts as unknown and skips the scheme check, so a failed listing does not reject a
// scheme.
std::optional<ToolError> XcodeProjects::resolve(const std::string& path, const std::string& scheme,
                                                const std::optional<std::vector<std::string>>& schemes) {
    if (!pathExists(path))
        return ToolError("project_not_found", "No project or workspace at " + path + ".");

    const fs::path projectPath(path);
    if (schemes && !schemes->empty() &&
        std::find(schemes->begin(), schemes->end(), scheme) == schemes->end()) {
        const std::vector<std::string> closest = ErrorCatalog::closest(scheme, *schemes, 5);
        std::string names;
        JSONValue::Array closestJSON;
        JSONValue::Array all;
        // Builds the readable and the JSON form together; two candidates read "App" or "AppDev",
        // each in quotes.
        for (const std::string& candidate : closest) {
            if (!names.empty())
                names += " or ";
            names += "\"" + candidate + "\"";
            closestJSON.emplace_back(candidate);
        }
        for (const std::string& name : *schemes)
            all.emplace_back(name);
        ToolError::Advice advice;
        advice.details =
            JSONValue::object({{"schemes", JSONValue(all)}, {"closest", JSONValue(closestJSON)}});
        advice.fix = std::vector<FixStep>{
            FixStep::toolCall(
                "Prepare again with the right scheme.", std::string(tools::name(ToolId::prepareIOS)),
                JSONValue::object({{"scheme", closest.empty() ? JSONValue() : JSONValue(closest.front())}})),
            FixStep::editProject(
                "If the app's scheme is not listed it is not shared: in Xcode, Product > Scheme > "
                "Manage Schemes, tick Shared."),
        };
        advice.retryable = true;
        // plainPath drops a trailing slash first, since filename() of "/w/App.xcodeproj/" would be
        // empty.
        std::string last = fs::path(plainPath(projectPath)).filename().string();
        return ToolError("scheme_not_found",
                         last + " has no scheme named \"" + scheme + "\". Did you mean " + names + "?",
                         std::move(advice));
    }

    // Dependency files are looked for only beside the project: for "/w/App/App.xcodeproj" the
    // folder is "/w/App".
    const std::string folder = plainPath(fs::path(plainPath(projectPath)).parent_path());
    const fs::path folderPath(folder);
    if (pathExists(folderPath / "Podfile")) {
        std::string workspace;
        if (path.ends_with(".xcworkspace")) {
            workspace = path;
        } else {
            // CocoaPods by default names its workspace after the project, so "/w/App.xcodeproj"
            // leads to "/w/App.xcworkspace". This is a derived path and need not exist yet.
            workspace =
                (folderPath / (fs::path(plainPath(projectPath)).stem().string() + ".xcworkspace")).string();
        }
        // `pod install` writes Pods/Manifest.lock, so its presence stands for installed pods.
        // After that only an .xcodeproj with the derived workspace beside it is turned back; a
        // workspace goes on to the Carthage check.
        if (pathExists(folderPath / "Pods" / "Manifest.lock")) {
            if (path.ends_with(".xcodeproj") && pathExists(workspace)) {
                ToolError::Advice advice;
                advice.details = JSONValue::object({{"workspace", workspace}});
                advice.fix = std::vector<FixStep>{FixStep::toolCall(
                    "Prepare with the workspace.", std::string(tools::name(ToolId::prepareIOS)),
                    JSONValue::object({{"project", workspace}, {"scheme", scheme}}))};
                advice.retryable = true;
                return ToolError(
                    "pods_missing",
                    "This project uses CocoaPods: build its workspace, not the .xcodeproj (the pods are "
                    "only linked through " +
                        fs::path(workspace).filename().string() + ").",
                    std::move(advice));
            }
        } else {
            ToolError::Advice advice;
            advice.details =
                JSONValue::object({{"podfile", (folderPath / "Podfile").string()}, {"workspace", workspace}});
            // The order of the steps matters: `pod install` creates the workspace that the second
            // step names.
            advice.fix = std::vector<FixStep>{
                FixStep::shell("Install the pods.", "cd " + quotedFolder(folder) + " && pod install"),
                FixStep::toolCall("Prepare with the workspace.", std::string(tools::name(ToolId::prepareIOS)),
                                  JSONValue::object({{"project", workspace}})),
            };
            advice.retryable = true;
            return ToolError(
                "pods_missing",
                "The project uses CocoaPods but `pod install` has not run (no Pods/Manifest.lock).",
                std::move(advice));
        }
    }
    // Only the presence of Carthage/Build is tested, not what is in it, so an incomplete bootstrap
    // shows up later as a build error.
    if (pathExists(folderPath / "Cartfile") && !pathExists(folderPath / "Carthage" / "Build")) {
        ToolError::Advice advice;
        advice.fix = std::vector<FixStep>{
            FixStep::shell(
                "Build the dependencies.",
                "cd " + quotedFolder(folder) + " && carthage bootstrap --platform iOS --use-xcframeworks"),
            FixStep::toolCall("Prepare again.", std::string(tools::name(ToolId::prepareIOS))),
        };
        advice.retryable = true;
        return ToolError("carthage_missing", "The project uses Carthage but Carthage/Build is missing.",
                         std::move(advice));
    }
    return std::nullopt;
}

// build() uses this list for the build and for the settings query. Both must name the same scheme,
// configuration and derived data folder, or the reported app path would not be where the app was
// built. The generic destination needs no particular simulator, the identity "-" asks for ad hoc
// signing, and the two skip flags avoid the approval of macros and plug-ins that an unattended
// build cannot give.
std::vector<std::string> XcodeProjects::buildArguments(const BuildRequest& request) {
    return {request.path.ends_with(".xcworkspace") ? "-workspace" : "-project",
            request.path,
            "-scheme",
            request.scheme,
            "-configuration",
            request.configuration,
            "-destination",
            "generic/platform=iOS Simulator",
            "-derivedDataPath",
            request.derivedData.string(),
            "-skipMacroValidation",
            "-skipPackagePluginValidation",
            "CODE_SIGN_STYLE=Manual",
            "CODE_SIGN_IDENTITY=-",
            "DEVELOPMENT_TEAM=",
            "PROVISIONING_PROFILE_SPECIFIER=",
            "ONLY_ACTIVE_ARCH=YES",
            "ARCHS=arm64"};
}

// Reads the output of -showBuildSettings -json, an array with one settings object per target, and
// joins the folder and product name of the first app. "/d/Debug-iphonesimulator" and "App.app"
// give "/d/Debug-iphonesimulator/App.app". Unreadable output and a scheme without an app both give
// nullopt.
std::optional<std::string> XcodeProjects::appPath(std::string_view buildSettings) {
    const std::size_t bracket = buildSettings.find('[');
    if (bracket == std::string_view::npos)
        return std::nullopt;
    JSONValue root;
    try {
        root = JSONValue::parse(buildSettings.substr(bracket));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const JSONValue::Array* array = root.asArray();
    if (!array)
        return std::nullopt;
    // Every element must have the shape; one that does not spoils the whole document.
    std::vector<const JSONValue::Object*> settings;
    for (const JSONValue& element : *array) {
        const JSONValue* values = element.get("buildSettings");
        const JSONValue::Object* object = values ? values->asObject() : nullptr;
        if (!object)
            return std::nullopt;
        for (const auto& [key, value] : *object)
            if (!value.asString())
                return std::nullopt;
        settings.push_back(object);
    }
    // The pointers lead into `root`, which must outlive this loop. The first loop has proved every
    // value to be a string, which is why asString() is dereferenced here without a test.
    for (const JSONValue::Object* object : settings) {
        auto wrapper = object->find("WRAPPER_EXTENSION");
        // Extensions, frameworks and test bundles have other wrapper extensions and are passed
        // over.
        if (wrapper == object->end() || *wrapper->second.asString() != "app")
            continue;
        auto dir = object->find("TARGET_BUILD_DIR");
        auto product = object->find("FULL_PRODUCT_NAME");
        // An app target that lacks either setting ends the search; later targets are not tried.
        if (dir == object->end() || product == object->end())
            return std::nullopt;
        return *dir->second.asString() + "/" + *product->second.asString();
    }
    return std::nullopt;
}

AppBundleInfo XcodeProjects::build(const BuildRequest& request) const {
    const std::vector<std::string> arguments = buildArguments(request);
    // nice reads its own options first, then the program and that program's arguments, so the
    // xcodebuild path has to stand between the two groups. The raised niceness gives the build a
    // lower CPU priority than normal processes.
    std::vector<std::string> niced{"-n", "10", context_.tools.xcodebuild};
    niced.insert(niced.end(), arguments.begin(), arguments.end());
    niced.push_back("-quiet");
    niced.push_back("build");
    Shell::Result result = context_.runner->run(context_.tools.nice, niced, context_.options(3600));
    if (!result.succeeded()) {
        std::vector<std::string> names;
        // The scheme names only enrich the error. If this lookup fails as well, it is swallowed so
        // that the build failure is still the one reported.
        try {
            names = schemes(request.path);
        } catch (...) {
        }
        throw XcodebuildLog::error(result.stdoutText() + "\n" + result.stderr, request.scheme, names);
    }
    // Starts from the plain arguments without the build action, so this second run only reports
    // settings.
    std::vector<std::string> settingsArguments = arguments;
    settingsArguments.push_back("-showBuildSettings");
    settingsArguments.push_back("-json");
    Shell::Result settings =
        context_.runner->runChecked(context_.tools.xcodebuild, settingsArguments, context_.options(300));
    std::optional<std::string> app = appPath(settings.stdout);
    if (!app) {
        throw ToolError("no_app_target",
                        "Scheme " + request.scheme +
                            " built, but it produces no iOS app (a framework, test or macOS scheme?).");
    }
    // The bundle is read last because it exists only once the build has succeeded.
    return AppBundleInfo::read(*app);
}

}  // namespace clipmoor

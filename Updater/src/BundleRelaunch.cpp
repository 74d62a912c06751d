/*
 * Runs the relaunch helper that lies inside the bundle, passing it the process id and the app
 * executable as separate arguments. It returns normally only if the helper succeeds; a bad
 * signature, a failing helper and a standard exception while running it all surface as
 * relaunchFailed.
 */
#include "Updater/BundleRelaunch.h"

#include <string>

#include "DemoCore/process/Shell.h"
#include "Identity/BundleLayout.h"
#include "Updater/BundleSignature.h"
#include "Updater/UpdateFailure.h"

namespace clipmoor::updater {

void relaunchWhenExited(const std::filesystem::path& bundle, pid_t pid, std::string_view publicKeyBase64) {
    // This comes before anything else because the helper about to run is itself part of the
    // bundle.
    if (!BundleSignature::isValidlySigned(bundle, publicKeyBase64)) {
        throw UpdateFailure(UpdateError::relaunchFailed,
                            "Not relaunching into " + bundle.string() + ": it is not validly signed");
    }
    const std::filesystem::path helper = BundleLayout::helper(bundle, relaunchHelperName);
    const std::filesystem::path executable = BundleLayout::appExecutable(bundle);
    // The helper returns as soon as its detached copy waits; a helper that does not is stuck.
    Shell::Options options;
    options.timeout = std::chrono::seconds(10);
    try {
        const Shell::Result result =
            Shell::run(helper.string(), {std::to_string(pid), executable.string()}, options);
        if (result.succeeded())
            return;
        throw UpdateFailure(UpdateError::relaunchFailed, "The relaunch helper of " + bundle.string() +
                                                             " failed with status " +
                                                             std::to_string(result.status));
    } catch (const UpdateFailure&) {
        // UpdateFailure is also a std::exception, so this handler must stand first; otherwise the
        // status failure thrown above would be wrapped in a second message.
        throw;
    } catch (const std::exception& error) {
        throw UpdateFailure(UpdateError::relaunchFailed,
                            "Cannot start the relaunch helper: " + std::string(error.what()));
    }
}

}  // namespace clipmoor::updater

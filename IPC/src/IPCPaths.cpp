/*
 * Derives home folder and socket path from one environment value, fetched on each call.
 */
#include "IPC/IPCPaths.h"

#include "Identity/AppIdentity.h"

namespace clipmoor {

std::filesystem::path IPCPaths::socketURL() {
    const EnvironmentMap environment = processEnvironment();
    return AppIdentity::current().socketURL(homeDirectory(environment), environment);
}

}  // namespace clipmoor

// The app entry. For now it resolves the identity of this copy of the app and prints it with the
// folders derived from it, one per line; the desktop app replaces this program.

#include <iostream>

#include "Identity/AppIdentity.h"

int main() {
    const clipmoor::AppIdentity& identity = clipmoor::AppIdentity::current();
    const clipmoor::EnvironmentMap environment = clipmoor::processEnvironment();
    const std::filesystem::path home = clipmoor::homeDirectory(environment);
    std::cout << identity << '\n'
              << "socket: " << identity.socketURL(home, environment).string() << '\n'
              << "support: " << identity.supportDirectory(home, environment).string() << '\n'
              << "movies: " << identity.moviesDirectory(home, environment).string() << '\n'
              << "caches: " << identity.cachesDirectory(home, environment).string() << '\n'
              << "bundle caches: " << identity.bundleCachesDirectory(home, environment).string() << '\n';
    return 0;
}

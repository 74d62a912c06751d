// clipmoor-sign-bundle: the developer's signing command for updates (built, never shipped).
//
//   clipmoor-sign-bundle generate-key KEY.pem         new private key; prints the public key
//   clipmoor-sign-bundle public-key KEY.pem           prints the public key (the build setting)
//   clipmoor-sign-bundle sign KEY.pem APP             signs the bundle folder APP
//   clipmoor-sign-bundle sign-file KEY.pem FILE       prints the signature of FILE
//   clipmoor-sign-bundle archive KEY.pem APP OUT      signs APP, writes OUT (.tar.gz) and prints
//                                                     "<length> <signature>" for the feed

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Updater/BundleSignature.h"
#include "Updater/UpdateArchive.h"
#include "Updater/UpdateSigning.h"

namespace {

using namespace clipmoor::updater;
namespace fs = std::filesystem;

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writePrivateFile(const fs::path& file, const std::string& text) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + file.string() + " (it must not exist yet)");
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (::close(fd) != 0 || !written)
        throw std::runtime_error("cannot write " + file.string());
}

int usage() {
    std::cerr
        << "usage: clipmoor-sign-bundle generate-key KEY.pem | public-key KEY.pem | sign KEY.pem APP |\n"
           "       sign-file KEY.pem FILE | archive KEY.pem APP OUT.tar.gz\n";
    return 2;
}

int run(const std::vector<std::string>& args) {
    if (args.size() < 2)
        return usage();
    const std::string& command = args[0];
    const fs::path keyFile = args[1];
    if (command == "generate-key" && args.size() == 2) {
        const std::string key = generatePrivateKeyPEM();
        writePrivateFile(keyFile, key);
        std::cout << publicKeyOf(key) << "\n";
    } else if (command == "public-key" && args.size() == 2) {
        std::cout << publicKeyOf(readFile(keyFile)) << "\n";
    } else if (command == "sign" && args.size() == 3) {
        BundleSignature::sign(args[2], readFile(keyFile));
    } else if (command == "sign-file" && args.size() == 3) {
        std::cout << signMessage(readFile(args[2]), readFile(keyFile)) << "\n";
    } else if (command == "archive" && args.size() == 4) {
        const std::string key = readFile(keyFile);
        BundleSignature::sign(args[2], key);
        writeArchive(args[2], args[3]);
        std::cout << fs::file_size(args[3]) << " " << signMessage(readFile(args[3]), key) << "\n";
    } else {
        return usage();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "clipmoor-sign-bundle: " << error.what() << "\n";
        return 1;
    }
}

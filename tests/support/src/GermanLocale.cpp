/*
 * Makes the German locale usable for a test and switches the process to it for the lifetime of an
 * object. If the C library can't load the locale already, it is built with localedef into a
 * per-user folder that LOCPATH then points to. Failures travel as a text reason, where an empty
 * string means success, so a caller can report why the locale is unavailable.
 */
#include "TestSupport/GermanLocale.h"

#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "DemoCore/process/Shell.h"

namespace clipmoor::testing {
namespace {

namespace fs = std::filesystem;

// Loads the locale into a separate object and frees it, so the process's current locale stays as
// it is.
bool canSet() {
    locale_t probe = ::newlocale(LC_ALL_MASK, GermanLocale::name, static_cast<locale_t>(0));
    if (probe == static_cast<locale_t>(0))
        return false;
    ::freelocale(probe);
    return true;
}

std::string generate() {
    const fs::path localedef = "/usr/bin/localedef";
    if (!fs::exists(localedef))
        return "localedef is missing (install the Debian package \"locales\")";
    if (!fs::exists("/usr/share/i18n/locales/de_DE"))
        return "the de_DE locale source is missing (install the Debian package \"locales\")";
    // One folder per user, filled by whichever test program comes first: generated aside and
    // renamed into place, so a parallel run never sees half a locale.
    const fs::path folder = fs::temp_directory_path() / ("clipmoor-locales-" + std::to_string(::getuid()));
    const fs::path target = folder / GermanLocale::name;
    if (!fs::exists(target)) {
        std::error_code ignored;
        fs::create_directories(folder, ignored);
        // The process id keeps programs that generate at the same time out of each other's output.
        const fs::path aside =
            folder / (std::string(".") + GermanLocale::name + "-" + std::to_string(::getpid()));
        Shell::Result result;
        try {
            result = Shell::run(localedef.string(), {"-i", "de_DE", "-f", "UTF-8", aside.string()});
        } catch (const std::exception& error) {
            return std::string("localedef could not run: ") + error.what();
        }
        // Status 1 means warnings only; the locale is written all the same.
        if (result.status > 1 || !fs::exists(aside))
            return "localedef failed (" + std::to_string(result.status) + "): " + result.stderr;
        // If another program put its locale in place first, the rename onto that filled folder
        // fails and is ignored; the target is there either way, and the next line clears the
        // unused copy.
        fs::rename(aside, target, ignored);
        fs::remove_all(aside, ignored);
    }
    ::setenv("LOCPATH", folder.c_str(), 1);
    return canSet() ? "" : "localedef wrote " + target.string() + " but the C library does not take it";
}

}  // namespace

// The work is done once per process, and later calls get the same reason back, a failure included.
std::string GermanLocale::prepare() {
    static std::once_flag once;
    static std::string reason;
    std::call_once(once, [] {
        if (!canSet())
            reason = generate();
    });
    return reason;
}

GermanLocale::GermanLocale() {
    reason_ = prepare();
    if (!reason_.empty())
        return;
    active_ = ::setlocale(LC_ALL, name) != nullptr;
    if (!active_)
        reason_ = std::string("setlocale refused ") + name;
}

// Goes back to "C", not to whatever locale was set before the object was made.
GermanLocale::~GermanLocale() {
    if (active_)
        ::setlocale(LC_ALL, "C");
}

}  // namespace clipmoor::testing

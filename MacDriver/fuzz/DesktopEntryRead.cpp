// Desktop entries come from any installed package or a path an agent names: any bytes must give an
// entry or none, and an Exec line must give a non-empty argv array or none, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "MacDriver/DesktopEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace clipmoor;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    DesktopEntry fallback;
    fallback.name = "App";
    fallback.icon = "app";
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(text);
    for (std::string_view exec : {std::string_view(entry ? entry->exec : std::string_view()), text}) {
        if (const auto argv = splitExec(exec, entry.value_or(fallback), "/x.desktop")) {
            if (argv->empty() || argv->front().empty())
                __builtin_trap();
        }
    }
    return 0;
}

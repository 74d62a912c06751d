#include "DemoCore/process/ProcessStat.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace clipmoor {

std::optional<ProcessStat> readProcessStat(std::int32_t pid) {
    if (pid <= 0)
        return std::nullopt;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses: fields are counted after its last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    ProcessStat stat;
    bool parent = false;
    // Field 3 (state) is the first after the name; the parent is field 4, the start time field 22.
    for (int number = 3; fields >> field; ++number) {
        try {
            if (number == 4) {
                const long long value = std::stoll(field);
                if (value < 0)
                    return std::nullopt;
                stat.parent = static_cast<std::int32_t>(value);
                parent = true;
            } else if (number == 22) {
                stat.startTime = std::stoull(field);
                return parent ? std::optional(stat) : std::nullopt;
            }
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace clipmoor

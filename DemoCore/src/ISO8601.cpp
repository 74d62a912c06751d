#include "DemoCore/ISO8601.h"

#include <cstdio>
#include <ctime>

namespace clipmoor {
namespace {

std::time_t wholeSeconds(std::chrono::system_clock::time_point date) {
    // Floor, so that a time just before a second boundary never shows the next second.
    return static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count());
}

}  // namespace

std::string iso8601String(std::chrono::system_clock::time_point date) {
    std::time_t seconds = wholeSeconds(date);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return buffer;
}

std::string localCompactTimestamp(std::chrono::system_clock::time_point date) {
    std::time_t seconds = wholeSeconds(date);
    // localtime_r need not look at TZ again after the first call; tzset makes it do so.
    tzset();
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d-%02d%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return buffer;
}

}  // namespace clipmoor

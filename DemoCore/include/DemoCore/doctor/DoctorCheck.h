#pragma once
// One row of the doctor: what one check found, and the structured error behind a warning or a
// failure.

#include <optional>
#include <string>
#include <string_view>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/json/JSONValue.h"

namespace clipmoor {

struct DoctorCheck {
    enum class Status { ok, warn, fail, skip };

    std::string id;
    std::string title;
    Status status = Status::ok;
    std::string detail;
    std::optional<ToolError> error;

    // A row made from an error: warn or fail, the error's hint as the detail, the error kept.
    static DoctorCheck failing(std::string id, std::string title, ToolError error, bool warn);

    // "id", "title", "status", "detail", and "error" (the agent form) only when there is one.
    JSONValue json() const;

    friend bool operator==(const DoctorCheck&, const DoctorCheck&) = default;
};

namespace json {
template <>
struct EnumStrings<DoctorCheck::Status> {
    static constexpr std::array<std::pair<DoctorCheck::Status, std::string_view>, 4> values{{
        {DoctorCheck::Status::ok, "ok"},
        {DoctorCheck::Status::warn, "warn"},
        {DoctorCheck::Status::fail, "fail"},
        {DoctorCheck::Status::skip, "skip"},
    }};
};
}  // namespace json

}  // namespace clipmoor

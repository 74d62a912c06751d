/*
 * Builds the rows of a doctor run and turns them into JSON. Warnings carry an error too, so
 * callers must test the status to recognise a failure.
 */
#include "DemoCore/doctor/DoctorCheck.h"

#include <utility>

namespace clipmoor {

DoctorCheck DoctorCheck::failing(std::string id, std::string title, ToolError error, bool warn) {
    // The hint is copied into the row's detail here, before the error itself is moved.
    DoctorCheck row{std::move(id), std::move(title), warn ? Status::warn : Status::fail, error.hint,
                    std::nullopt};
    row.error = std::move(error);
    return row;
}

JSONValue DoctorCheck::json() const {
    JSONValue::Object object{{"id", JSONValue(id)},
                             {"title", JSONValue(title)},
                             {"status", JSONValue(std::string(json::toString(status)))},
                             {"detail", JSONValue(detail)}};
    if (error)
        object.emplace("error", error->json());
    return JSONValue(std::move(object));
}

}  // namespace clipmoor

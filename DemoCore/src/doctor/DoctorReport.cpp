/*
 * Sums up a list of check rows as a verdict, a sentence and a JSON object. Only rows with the fail
 * status make the verdict negative; warnings change the sentence alone, and skipped rows affect
 * neither. The order of the rows matters, because the JSON form directs the caller to the first
 * failure.
 */
#include "DemoCore/doctor/DoctorReport.h"

#include <algorithm>

namespace clipmoor {
namespace {

std::vector<DoctorCheck> withStatus(const std::vector<DoctorCheck>& checks, DoctorCheck::Status status) {
    std::vector<DoctorCheck> out;
    std::copy_if(checks.begin(), checks.end(), std::back_inserter(out),
                 [&](const DoctorCheck& row) { return row.status == status; });
    return out;
}

}  // namespace

std::vector<DoctorCheck> DoctorReport::failures() const {
    return withStatus(checks, DoctorCheck::Status::fail);
}

std::vector<DoctorCheck> DoctorReport::warnings() const {
    return withStatus(checks, DoctorCheck::Status::warn);
}

bool DoctorReport::ok() const {
    return std::none_of(checks.begin(), checks.end(),
                        [](const DoctorCheck& row) { return row.status == DoctorCheck::Status::fail; });
}

std::string DoctorReport::summary() const {
    std::vector<DoctorCheck> failed = failures();
    if (!failed.empty()) {
        // Failures hide warnings: failed rows "Xcode" and "Disk space" give "2 problem(s): Xcode,
        // Disk space." whatever else was found.
        std::string text = std::to_string(failed.size()) + " problem(s): ";
        for (std::size_t i = 0; i < failed.size(); ++i) {
            if (i > 0)
                text += ", ";
            text += failed[i].title;
        }
        return text + ".";
    }
    std::vector<DoctorCheck> warned = warnings();
    if (!warned.empty())
        return "Ready, with " + std::to_string(warned.size()) + " warning(s).";
    return "All checks passed: ready to film.";
}

JSONValue DoctorReport::json() const {
    JSONValue::Array rows;
    rows.reserve(checks.size());
    for (const DoctorCheck& row : checks)
        rows.push_back(row.json());
    JSONValue::Object object{
        {"ok", JSONValue(ok())}, {"summary", JSONValue(summary())}, {"checks", JSONValue(std::move(rows))}};

    std::vector<DoctorCheck> failed = failures();
    // Guidance is built from the first failure only; if that row has no error, "next" and
    // "first_fix" are left out even when a later failure has one.
    if (failed.empty() || !failed.front().error)
        return JSONValue(std::move(object));

    const DoctorCheck& first = failed.front();
    JSONValue firstError = first.error->json();
    std::string next = "Fix \"" + first.title + "\" first: follow checks[\"" + first.id +
                       "\"].error.fix, then call doctor again.";
    // Looks at all failures, not just the first, and stops at one hit so that the sentence is
    // added once.
    for (const DoctorCheck& row : failed) {
        if (!row.error)
            continue;
        JSONValue agentForm = row.error->json();
        const JSONValue* needsUser = agentForm.get("needs_user");
        if (needsUser && needsUser->boolValue() == true) {
            next += " Some fixes need the user: relay their `tell_user` sentence and wait for them.";
            break;
        }
    }
    // Points into firstError, which must therefore stay alive until the value has been copied
    // below.
    const JSONValue* fix = firstError.get("fix");
    object.emplace("next", JSONValue(std::move(next)));
    object.emplace("first_fix", fix ? *fix : JSONValue());
    return JSONValue(std::move(object));
}

}  // namespace clipmoor

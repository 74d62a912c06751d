#pragma once
// The doctor's answer: its rows in the order the checks ran, the verdict, a one-line summary and,
// when something failed, what to fix first.

#include <string>
#include <vector>

#include "DemoCore/doctor/DoctorCheck.h"
#include "DemoCore/json/JSONValue.h"

namespace clipmoor {

struct DoctorReport {
    std::vector<DoctorCheck> checks;

    std::vector<DoctorCheck> failures() const;
    std::vector<DoctorCheck> warnings() const;
    // True when no row failed; warnings and skipped checks do not count.
    bool ok() const;
    // "2 problem(s): Xcode, Disk space.", "Ready, with 1 warning(s)." or "All checks passed: ready to film."
    std::string summary() const;

    // "ok", "summary", "checks", and "next" with "first_fix" when the first failing row has an error.
    JSONValue json() const;
};

}  // namespace clipmoor

#pragma once
// The per-installation state that events and reports share, kept in the user defaults: the user's
// telemetry switch, the install id and the first-time markers behind the "is_first" properties.
// Markers are kept whether or not anything is sent, and are never cleared or migrated.

#include <string>

#include "DemoCore/time/Clock.h"
#include "Identity/UserDefaults.h"

namespace clipmoor::TelemetryState {

// "TelemetryEnabled": true when missing or not a Bool.
bool isEnabled(const UserDefaults& defaults);

// Adds the key to the sorted string list under "TelemetryFirsts"; true only when it was not there
// yet. One read-modify-write under the store's locks, so two threads or processes marking the same
// key get true once. A store that cannot be written answers false.
bool markFirst(const std::string& key, UserDefaults& defaults);

// The text under "TelemetryInstallID"; a new lower-case version 4 UUID is stored there first when
// there is none, under the store's locks (so every caller gets the same id). An id that cannot be
// stored is still returned, for this call only.
std::string installID(UserDefaults& defaults);

// A version 7 UUID (RFC 9562) of the given time, lower case: ids of later milliseconds sort after
// earlier ones by their first 12 digits.
std::string makeSessionID(SystemTime time);

}  // namespace clipmoor::TelemetryState

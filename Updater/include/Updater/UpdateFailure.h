#pragma once
// The typed error thrown inside the updater; the worker turns it into the UpdateError a delegate
// callback carries.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "Updater/SoftwareUpdater.h"

namespace clipmoor::updater {

class UpdateFailure : public std::runtime_error {
  public:
    UpdateFailure(std::int64_t code, const std::string& description)
        : std::runtime_error(description), error_{UpdateError::ownDomain, code, description} {}

    const UpdateError& error() const noexcept { return error_; }

  private:
    UpdateError error_;
};

}  // namespace clipmoor::updater

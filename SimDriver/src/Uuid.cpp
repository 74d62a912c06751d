/*
 * Passes the making of UUIDs on to DemoCore's randomUUID.
 */
#include "Uuid.h"

#include "DemoCore/text/UUID.h"

namespace clipmoor::simuuid {

std::string make() {
    return randomUUID();
}

}  // namespace clipmoor::simuuid

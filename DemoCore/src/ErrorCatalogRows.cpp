/*
 * Supplies an empty list as the rows built into the error catalog.
 */
#include "DemoCore/ErrorCatalog.h"

namespace clipmoor {

std::vector<ErrorCatalog::Entry> builtInErrorCatalogRows() { return {}; }

}  // namespace clipmoor

#pragma once
// The built-in catalogue rows, one function per group of categories, in catalogue order.

#include <vector>

#include "DemoCore/errors/ErrorCatalog.h"

namespace clipmoor::catalogRows {

std::vector<ErrorCatalog::Entry> setupXcodeSimulator();
std::vector<ErrorCatalog::Entry> projectBuildAppTargeting();
std::vector<ErrorCatalog::Entry> takeMacConnectionExportRequest();

}  // namespace clipmoor::catalogRows

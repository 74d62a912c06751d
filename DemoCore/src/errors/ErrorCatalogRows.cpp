/*
 * Joins the rows of the three catalogue groups into one list, keeping their order, for
 * ErrorCatalog::builtIn() to take as its contents.
 */
#include "errors/ErrorCatalogRows.h"

namespace clipmoor {

std::vector<ErrorCatalog::Entry> builtInErrorCatalogRows() {
    std::vector<ErrorCatalog::Entry> rows;
    for (auto group : {catalogRows::setupXcodeSimulator, catalogRows::projectBuildAppTargeting,
                       catalogRows::takeMacConnectionExportRequest}) {
        for (auto& row : group())
            rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace clipmoor

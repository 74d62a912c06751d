#pragma once
// project.json: a project of the library, named by its slug (also its folder's name).

#include <map>
#include <string>
#include <vector>

#include "DemoCore/documents/Flow.h"
#include "DemoCore/documents/SchemaVersion.h"

namespace clipmoor {

struct Project {
    SchemaVersion schemaVersion;
    std::string name;
    std::string slug;
    std::string createdAt;
    // Every target filmed in the project, in the order of first use, without repeats.
    std::vector<FlowTarget> targets;
    // Kept as read; the library never interprets it.
    std::map<std::string, std::string> style;

    bool operator==(const Project&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("schema_version", &Project::schemaVersion),
                          json::field("name", &Project::name),
                          json::field("slug", &Project::slug),
                          json::field("created_at", &Project::createdAt),
                          json::field("targets", &Project::targets),
                          json::field("style", &Project::style)};
    }
};

// A project as the library lists it.
struct ProjectEntry {
    std::string folder;  // the folder's name on disk, used for every path
    Project project;
};

}  // namespace clipmoor

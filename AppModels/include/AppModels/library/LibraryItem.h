#pragma once
// One take of the library as the windows show it: its log with what the cards and the editor need
// beside it. Built on a background thread by the library's load, read on the main thread.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/ProjectLibrary.h"
#include "DemoCore/documents/TakeLog.h"

namespace clipmoor {

struct LibraryItem {
    TakeLog log;
    // The listed project's name whose slug is log.project, else log.project itself.
    std::string projectName;
    // The take's exports folder holds at least one entry (hidden ones and folders count).
    bool exported = false;
    std::optional<std::chrono::system_clock::time_point> created;
    // style.background of render.json; "aurora" when it cannot be read.
    std::string background;
    // The name of the project folder the take was listed from: its files are found through the
    // folder names, never through the log's own fields.
    std::string projectFolder;

    // Derived when the item is made, for search and title order without work on the main thread.
    struct Search {
        std::string title;
        std::string projectName;
        std::vector<std::string> captions;
        std::string titleKey;
    };
    Search search;

    const std::string& id() const { return log.takeId; }
    std::filesystem::path takeDirectory(const ProjectLibrary& library) const {
        return library.takeDirectory(projectFolder, log.takeId);
    }

    friend bool operator==(const LibraryItem& a, const LibraryItem& b) {
        return a.log == b.log && a.projectName == b.projectName && a.exported == b.exported &&
               a.created == b.created && a.background == b.background && a.projectFolder == b.projectFolder;
    }
};

}  // namespace clipmoor

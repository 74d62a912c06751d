#pragma once
// The main window's view of the project library: its projects and takes, and the takes to show for
// the chosen scope, search text and order. One per main window, confined to the main thread.
//
// Reading the library runs on the blocking pool, one load at a time: a reload asked for while one
// runs waits for it and starts once it ends (however many were asked for, one follows), and only the
// result of the latest request is applied. A load's result reaches the model through the main
// executor under the model's Lifetime, so a closed window drops it. Nothing reports an error: what
// cannot be read is left out.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AppModels/library/LibraryItem.h"
#include "DemoCore/documents/Project.h"
#include "DemoCore/documents/ProjectLibrary.h"
#include "DemoCore/process/Blocking.h"
#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"
#include "DemoCore/time/Observers.h"

namespace clipmoor {

class LibraryModel {
  public:
    struct AllTakes {
        bool operator==(const AllTakes&) const = default;
    };
    struct ActivityPage {
        bool operator==(const ActivityPage&) const = default;
    };
    struct OneProject {
        std::string slug;
        bool operator==(const OneProject&) const = default;
    };
    // What the grid shows; the activity page keeps every take, like all takes.
    using Scope = std::variant<AllTakes, OneProject, ActivityPage>;

    enum class Sort { newest, oldest, title, length };

    struct Loaded {
        std::vector<Project> projects;
        std::vector<LibraryItem> items;
    };

    LibraryModel(ProjectLibrary library, MainExecutor& main, BlockingPool& pool);
    LibraryModel(const LibraryModel&) = delete;
    LibraryModel& operator=(const LibraryModel&) = delete;

    const ProjectLibrary& library() const { return library_; }

    // Reads the library again (see the header's note on overlapping reloads).
    void reload();

    const std::vector<Project>& projects() const { return projects_; }
    const std::vector<LibraryItem>& items() const { return items_; }
    // True once the first load has been applied.
    bool loaded() const { return loaded_; }
    const Scope& scope() const { return scope_; }
    const std::string& search() const { return search_; }
    Sort sort() const { return sort_; }

    void setScope(Scope scope) { assignChanged(scope_, std::move(scope), changed_); }
    void setSearch(std::string search) { assignChanged(search_, std::move(search), changed_); }
    void setSort(Sort sort) { assignChanged(sort_, sort, changed_); }

    // Computed on every read from scope, items, search and sort.
    std::vector<const LibraryItem*> visibleItems() const;
    // "All Takes", "Activity", or the project's name (its slug when it is not listed).
    std::string scopeTitle() const;
    // The takes whose log names the project, whatever the search and scope.
    std::int64_t count(const std::string& projectSlug) const;
    const LibraryItem* item(const std::string& takeId) const;

    // Told after any observed field changed.
    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return changed_.observe(std::move(observer));
    }

    // Reads the whole library; any thread, never throws.
    static Loaded load(const ProjectLibrary& library);

  private:
    void startLoad();
    void apply(Loaded loaded);

    ProjectLibrary library_;
    MainExecutor& main_;
    BlockingPool& pool_;
    std::vector<Project> projects_;
    std::vector<LibraryItem> items_;
    bool loaded_ = false;
    Scope scope_ = AllTakes{};
    std::string search_;
    Sort sort_ = Sort::newest;
    // Every reload() counts up; a load applies its result only when no reload came after it.
    std::uint64_t requested_ = 0;
    bool loading_ = false;
    Observers changed_;
    Lifetime<LibraryModel> lifetime_{this};
};

}  // namespace clipmoor

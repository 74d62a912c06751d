/*
 * Keeps the library's projects and takes in memory and answers what the library window asks of
 * them: filtered and sorted takes, titles and counts. reload starts a load on the blocking pool,
 * which reads the folders into a separate Loaded value. That value is posted to the main executor,
 * where apply swaps it in, or a new load starts if more reloads were asked for meanwhile. The
 * request counter and the loading flag have no lock, so the model is to be used from the main
 * thread. Search text is case folded during the load, which keeps filtering down to plain
 * substring tests.
 */
#include "AppModels/library/LibraryModel.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "AppModels/text/SearchText.h"
#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/ISO8601.h"
#include "DemoCore/documents/OpenFolder.h"

namespace clipmoor {
namespace {

// Only the card's background is wanted from render.json: its one field is read from the parsed text
// (after the schema test) instead of decoding the whole document, which was most of a card's cost.
std::string backgroundOf(const OpenFolder& takes, const std::string& renderFile) {
    // Each way of not finding a background ends in "aurora": no file, text that does not parse, a
    // failed schema test, a missing field or a value that is not a string. A damaged render.json
    // thus costs a take its background, not its card.
    try {
        const auto text = readRegularFile(takes, renderFile, DocumentCoding::maxDocumentBytes);
        if (!text)
            return "aurora";
        const JSONValue document = DocumentCoding::versionedJSON(*text, "render.json");
        const JSONValue* style = document.get("style");
        const JSONValue* background = style ? style->get("background") : nullptr;
        if (const std::string* id = background ? background->asString() : nullptr)
            return *id;
    } catch (const std::exception&) {
    }
    return "aurora";
}

// At least one entry (hidden ones and folders count); false when the folder cannot be listed.
bool holdsEntries(const OpenFolder& takes, const std::string& folder) {
    // O_DIRECTORY makes the open fail for a plain file of that name, which then counts as having
    // no entries.
    const int descriptor = takes.open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    // On success the listing owns the descriptor and closedir closes it. Only on failure is it
    // still ours to close.
    DIR* listing = ::fdopendir(descriptor);
    if (!listing) {
        ::close(descriptor);
        return false;
    }
    bool found = false;
    while (const struct dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        // These two are listed even in an empty folder, so counting them would mark every take
        // with an exports folder as exported.
        if (name != "." && name != "..") {
            found = true;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

// `foldedProjectName` is the project name's folded case, made once for all of the project's takes.
LibraryItem::Search searchFieldsOf(const LibraryItem& item, std::string foldedProjectName) {
    LibraryItem::Search search{
        caseFolded(item.log.title), std::move(foldedProjectName), {}, titleSortKey(item.log.title)};
    for (const auto& step : item.log.steps)
        if (step.caption)
            search.captions.push_back(caseFolded(*step.caption));
    return search;
}

// The needle must already be case folded, as the stored fields are. Each field is tested alone, so
// text running from the title into the project name does not match.
bool matches(const LibraryItem& item, const std::string& needle) {
    if (item.search.title.find(needle) != std::string::npos ||
        item.search.projectName.find(needle) != std::string::npos)
        return true;
    return std::any_of(item.search.captions.begin(), item.search.captions.end(),
                       [&](const std::string& caption) { return caption.find(needle) != std::string::npos; });
}

}  // namespace

LibraryModel::LibraryModel(ProjectLibrary library, MainExecutor& main, BlockingPool& pool)
    : library_(std::move(library)), main_(main), pool_(pool) {}

void LibraryModel::reload() {
    // Counted even while a load runs, and that is how the running load learns it is out of date.
    // Two more calls during load 1 raise the counter to 3, and when load 1 returns a single
    // further load covers both.
    ++requested_;
    if (!loading_)
        startLoad();
}

void LibraryModel::startLoad() {
    loading_ = true;
    const std::uint64_t request = requested_;
    // The work holds its own copy of the library and reaches the model only on the main thread.
    auto finish = [&main = main_, token = lifetime_.weak(), request](Loaded loaded) {
        main.post([token, request, loaded = std::move(loaded)]() mutable {
            // The model may be gone by the time the work returns, in which case the result is
            // dropped.
            LibraryModel* model = token.lock();
            if (!model)
                return;
            model->loading_ = false;
            // A result from before the latest request is thrown away, since the folders may have
            // changed after it was read.
            if (request == model->requested_)
                model->apply(std::move(loaded));
            else
                model->startLoad();
        });
    };
    pool_.run([library = library_, finish]() mutable { finish(load(library)); });
}

void LibraryModel::apply(Loaded loaded) {
    // The projects come first because the scope test below looks in the new list.
    assignChanged(projects_, std::move(loaded.projects), changed_);
    assignChanged(items_, std::move(loaded.items), changed_);
    if (const auto* project = std::get_if<OneProject>(&scope_)) {
        const bool listed = std::any_of(projects_.begin(), projects_.end(),
                                        [&](const Project& p) { return p.slug == project->slug; });
        // A project that disappeared would leave the window on a scope that can no longer be
        // picked, so it falls back to all takes.
        if (!listed)
            setScope(AllTakes{});
    }
    // Set last, when both lists and the scope are already in place.
    assignChanged(loaded_, true, changed_);
}

// Runs on the pool and works from its argument alone, without touching the model's state. Projects
// that cannot be listed give an empty result, which apply then shows as an empty library.
LibraryModel::Loaded LibraryModel::load(const ProjectLibrary& library) {
    Loaded result;
    std::vector<ProjectEntry> entries;
    try {
        entries = library.projectEntries();
    } catch (const std::exception&) {
        return result;
    }
    struct Names {
        std::string name;
        std::string folded;
    };
    std::map<std::string, Names> names;
    for (const auto& entry : entries) {
        // emplace keeps the first name if a slug turns up twice.
        names.emplace(entry.project.slug, Names{entry.project.name, caseFolded(entry.project.name)});
        result.projects.push_back(entry.project);
    }
    // Every project's logs first, so the items are placed once instead of moved as the list grows.
    std::vector<std::vector<FoundTake>> listed;
    std::size_t total = 0;
    for (const auto& entry : entries) {
        try {
            // A project whose takes cannot be read is skipped here but stays in the list of
            // projects.
            listed.push_back(library.takeEntries(entry.folder));
            total += listed.back().size();
        } catch (const std::exception&) {
        }
    }
    result.items.reserve(total);
    for (auto& takes : listed) {
        // front() below needs at least one take.
        if (takes.empty())
            continue;
        // The files of the take folders are opened from their project's folder of takes, held open.
        const OpenFolder takesFolder(library.takesDirectory(takes.front().project));
        for (auto& take : takes) {
            LibraryItem item;
            Names unlisted;
            const auto listedName = names.find(take.log.project);
            // A take can name a project that is not among the entries. Its slug then serves as
            // both the shown and the searched name.
            if (listedName == names.end())
                unlisted = Names{take.log.project, caseFolded(take.log.project)};
            const Names& name = listedName != names.end() ? listedName->second : unlisted;
            item.projectName = name.name;
            // A listed take's id is the name of its own folder, so one component.
            const std::string& folder = take.log.takeId;
            item.exported = holdsEntries(takesFolder, folder + "/exports");
            // Other programs write the offset of their time zone instead of Z.
            item.created = parseDateTime(take.log.createdAt);
            item.background = backgroundOf(takesFolder, folder + "/render.json");
            item.projectFolder = std::move(take.project);
            // Must come after the two file lookups, because folder refers to the id inside
            // take.log, and before searchFieldsOf, which reads item.log.
            item.log = std::move(take.log);
            item.search = searchFieldsOf(item, name.folded);
            result.items.push_back(std::move(item));
        }
    }
    return result;
}

// The pointers lead into items_ and must not be kept past the next load that replaces it. The
// activity scope filters nothing here, so it gives the same takes as the scope for all takes.
std::vector<const LibraryItem*> LibraryModel::visibleItems() const {
    std::vector<const LibraryItem*> visible;
    const auto* project = std::get_if<OneProject>(&scope_);
    const std::string trimmed = searchTrimmed(search_);
    // A search of nothing but blanks is trimmed to an empty needle and leaves the list unfiltered.
    const std::string needle = trimmed.empty() ? std::string() : caseFolded(trimmed);
    for (const auto& item : items_) {
        if (project && item.log.project != project->slug)
            continue;
        if (!needle.empty() && !matches(item, needle))
            continue;
        visible.push_back(&item);
    }
    auto by = [&](auto less) {
        // Stable, so takes that compare equal, such as two with the same title key, keep their
        // order from items_.
        std::stable_sort(visible.begin(), visible.end(),
                         [&](const LibraryItem* a, const LibraryItem* b) { return less(*a, *b); });
    };
    switch (sort_) {
        // Age is judged by comparing take ids as text, not by item.created, so a take whose date
        // could not be parsed still has its place.
        case Sort::newest:
            by([](const LibraryItem& a, const LibraryItem& b) { return a.log.takeId > b.log.takeId; });
            break;
        case Sort::oldest:
            by([](const LibraryItem& a, const LibraryItem& b) { return a.log.takeId < b.log.takeId; });
            break;
        case Sort::title:
            by([](const LibraryItem& a, const LibraryItem& b) {
                return a.search.titleKey < b.search.titleKey;
            });
            break;
        // Longest first, by the estimate in the log.
        case Sort::length:
            by([](const LibraryItem& a, const LibraryItem& b) {
                return a.log.renderedEstimateS > b.log.renderedEstimateS;
            });
            break;
    }
    return visible;
}

std::string LibraryModel::scopeTitle() const {
    if (std::holds_alternative<ActivityPage>(scope_))
        return "Activity";
    if (const auto* project = std::get_if<OneProject>(&scope_)) {
        for (const auto& listed : projects_)
            if (listed.slug == project->slug)
                return listed.name;
        // The slug stands in when the scope's project is not in the list.
        return project->slug;
    }
    return "All Takes";
}

// Counts over all loaded takes, whatever the current search or scope.
std::int64_t LibraryModel::count(const std::string& projectSlug) const {
    return std::count_if(items_.begin(), items_.end(),
                         [&](const LibraryItem& item) { return item.log.project == projectSlug; });
}

// Null for an unknown id. As with visibleItems, the pointer is good only until items_ is replaced.
const LibraryItem* LibraryModel::item(const std::string& takeId) const {
    for (const auto& candidate : items_)
        if (candidate.log.takeId == takeId)
            return &candidate;
    return nullptr;
}

}  // namespace clipmoor

/*
 * Packs an app bundle into a gzip-compressed tar file and unpacks such a file through libarchive.
 * When unpacking, each entry's name, link target and type are checked before anything of it
 * reaches the disk writer, which then applies guards of its own against links and "..". Trouble
 * reported by libarchive is thrown as UpdateFailure with the code archiveRefused. Unpacking stops
 * at the first bad entry and leaves the earlier ones on disk, so the caller has to discard the
 * destination after a failure.
 */
#include "Updater/UpdateArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Updater/UpdateFailure.h"

namespace clipmoor::updater {
namespace {

namespace fs = std::filesystem;

// Readers and writers share the type archive but have separate free calls, hence two deleters.
// Held in a unique_ptr, the handles are also freed when refuse throws halfway.
struct ReaderFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
// For entries made with archive_entry_new. Those handed out by archive_read_next_header belong to
// the reader and must not be freed this way.
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

[[noreturn]] void refuse(const std::string& why) {
    throw UpdateFailure(UpdateError::archiveRefused, "The update archive was refused: " + why);
}

// libarchive may have no message to give, and building a std::string from a null pointer is
// undefined.
std::string errorText(archive* a) {
    const char* text = archive_error_string(a);
    return text != nullptr ? text : "unknown error";
}

// Drops empty and "." parts but keeps ".." for the callers to judge: "./App//Contents/" gives
// "App" and "Contents".
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        // Without a further slash, find gives npos and min turns it into the end of the path. For
        // "a/b" the parts end at 1 and 3; start then becomes 4, past the size of 3, and the loop
        // stops.
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

// The entry's path below the destination, made of plain components only.
fs::path safeRelativePath(const char* pathname) {
    if (pathname == nullptr || *pathname == '\0')
        refuse("an entry has no name");
    const std::string_view path(pathname);
    if (path.front() == '/')
        refuse("absolute path " + std::string(path));
    const auto parts = components(path);
    fs::path relative;
    for (const std::string& part : parts) {
        // Refused wherever it stands, so "a/../b" fails too although it would stay inside.
        if (part == "..")
            refuse("path " + std::string(path) + " climbs out of the archive");
        relative /= part;
    }
    // Names such as "." or "./" pass the tests above but have no component left, and would stand
    // for the destination itself.
    if (relative.empty())
        refuse("an entry has an empty name");
    return relative;
}

// A link may climb with leading ".." no higher than the archive's top and never after a plain
// component (which could itself be a link), so every link resolves inside the unpacked tree.
void checkLinkTarget(const fs::path& entry, const char* target) {
    if (target == nullptr || *target == '\0')
        refuse("link " + entry.string() + " has no target");
    if (*target == '/')
        refuse("link " + entry.string() + " points to an absolute path");
    const auto parts = components(target);
    // Counts the folders above the link. For "App/Contents/link" the depth is 2, so "../../x" is
    // accepted, while the third step of "../../../x" makes climbs 3 and is refused. "a/../b" is
    // refused because ".." follows a plain component.
    std::size_t depth = 0;
    for (const auto& part : entry.parent_path()) {
        (void)part;
        ++depth;
    }
    std::size_t climbs = 0;
    bool plainSeen = false;
    for (const std::string& part : parts) {
        if (part != "..") {
            plainSeen = true;
        } else if (plainSeen || ++climbs > depth) {
            refuse("link " + entry.string() + " points outside the archive");
        }
    }
}

// Each block is written at the offset it was read with, so gaps in a sparse file stay in place. A
// mere warning from libarchive also counts as failure, since anything but ARCHIVE_OK is refused.
void copyData(archive* reader, archive* writer, const fs::path& entry) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            return;
        if (status != ARCHIVE_OK)
            refuse("cannot read " + entry.string() + ": " + errorText(reader));
        if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) {
            refuse("cannot write " + entry.string() + ": " + errorText(writer));
        }
    }
}

void addEntry(archive* writer, const fs::path& file, const fs::path& name) {
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), name.generic_string().c_str());
    // symlink_status looks at the link itself, so a link is stored as a link and not as a copy of
    // what it points to.
    const fs::file_status status = fs::symlink_status(file);
    const auto mode = static_cast<mode_t>(status.permissions() & fs::perms::mask) & 07777u;
    std::string target;
    if (fs::is_symlink(status)) {
        target = fs::read_symlink(file).string();
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_perm(entry.get(), 0777);
        archive_entry_set_symlink(entry.get(), target.c_str());
    } else if (fs::is_directory(status)) {
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        archive_entry_set_perm(entry.get(), mode);
    } else if (fs::is_regular_file(status)) {
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), mode);
        // The size goes into the tar header, which is written ahead of the data, so it has to be
        // known before the first byte is read.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(fs::file_size(file)));
    } else {
        // Sockets, pipes and devices end the packing, in line with unpackArchive, which refuses
        // them as well.
        throw UpdateFailure(UpdateError::archiveRefused, "Cannot archive " + file.string());
    }
    if (archive_write_header(writer, entry.get()) != ARCHIVE_OK) {
        throw UpdateFailure(UpdateError::archiveRefused,
                            "Cannot archive " + file.string() + ": " + errorText(writer));
    }
    if (!fs::is_regular_file(status))
        return;
    std::ifstream in(file, std::ios::binary);
    std::array<char, 1 << 16> chunk{};
    while (in) {
        // The last read usually comes up short and puts the stream in a failed state, but gcount
        // still tells how much arrived, so that part is written before the loop ends. A file of
        // 100000 bytes goes out as 65536 and then 34464; an empty file writes nothing.
        in.read(chunk.data(), chunk.size());
        const auto count = static_cast<std::size_t>(in.gcount());
        if (count > 0 && archive_write_data(writer, chunk.data(), count) < 0) {
            throw UpdateFailure(UpdateError::archiveRefused, "Cannot archive " + file.string());
        }
    }
}

}  // namespace

// The destination must already exist, because canonical fails on a missing path.
void unpackArchive(const fs::path& archivePath, const fs::path& destination) {
    std::unique_ptr<archive, ReaderFree> reader(archive_read_new());
    std::unique_ptr<archive, WriterFree> writer(archive_write_disk_new());
    if (!reader || !writer)
        refuse("cannot start libarchive");
    // Only these two readers are registered, so another container such as zip is not recognised
    // and ends in a refusal.
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    // Entries are written at absolute paths below the destination (libarchive has no root folder
    // option), so its own absolute-path guard stays off; the entry names were checked above.
    // The destination is canonical so that the guard against extracting through links never trips
    // over a linked folder above it.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_NO_OVERWRITE);
    std::error_code error;
    const fs::path root = fs::canonical(destination, error);
    if (error)
        refuse("cannot use " + destination.string() + ": " + error.message());
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK) {
        refuse("cannot open it: " + errorText(reader.get()));
    }
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            refuse("cannot read it: " + errorText(reader.get()));
        const fs::path relative = safeRelativePath(archive_entry_pathname(entry));
        // A hard link names its target by a path that checkLinkTarget does not cover. The test
        // comes before the type test because such an entry can also carry the type of a regular
        // file.
        if (archive_entry_hardlink(entry) != nullptr)
            refuse("hard link " + relative.string());
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            checkLinkTarget(relative, archive_entry_symlink(entry));
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            refuse("special file " + relative.string());
        }
        // The writer gets the path rebuilt from accepted components, not the text from the
        // archive.
        archive_entry_set_pathname(entry, (root / relative).c_str());
        // Keeps the plain read, write and execute bits and drops setuid, setgid and sticky: 04755
        // becomes 0755.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            refuse("cannot write " + relative.string() + ": " + errorText(writer.get()));
        }
        if (type == AE_IFREG)
            copyData(reader.get(), writer.get(), relative);
        // Finishing each entry by hand reports late write errors together with the name of the
        // file they belong to.
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            refuse("cannot write " + relative.string() + ": " + errorText(writer.get()));
        }
    }
    // The writer leaves some work, such as folder times, to the close. The deleter would close it
    // too, but with the result lost.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        refuse("cannot finish: " + errorText(writer.get()));
}

// The bundle's own name becomes the top folder, so "/x/Demo.app" gives "Demo.app" and
// "Demo.app/Contents". The path must not end in a slash, which would leave filename empty. The
// archive must lie outside the bundle, since it is created before the listing and would otherwise
// list itself.
void writeArchive(const fs::path& bundle, const fs::path& archivePath) {
    std::unique_ptr<archive, WriterFree> writer(archive_write_new());
    archive_write_add_filter_gzip(writer.get());
    archive_write_set_format_pax_restricted(writer.get());
    if (archive_write_open_filename(writer.get(), archivePath.c_str()) != ARCHIVE_OK) {
        throw UpdateFailure(UpdateError::archiveRefused, "Cannot create " + archivePath.string());
    }
    const fs::path top = bundle.filename();
    addEntry(writer.get(), bundle, top);
    std::vector<fs::path> files;
    // The iterator does not descend into linked folders, so their contents are not packed a second
    // time.
    for (const auto& item : fs::recursive_directory_iterator(bundle))
        files.push_back(item.path());
    // Directory order differs between file systems; sorting makes it stable and puts a folder
    // ahead of what it contains.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
        addEntry(writer.get(), file, top / file.lexically_relative(bundle));
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        throw UpdateFailure(UpdateError::archiveRefused, "Cannot finish " + archivePath.string());
    }
}

}  // namespace clipmoor::updater

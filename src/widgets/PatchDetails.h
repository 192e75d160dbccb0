#pragma once
// What the details beside the browser tell of a file, worked out apart from
// any widget: for a patch its version and whether it needs converting, its
// voices, modules, cables, knob and controller assignments and notes; for a
// patch list the patches it names, each found beside the list or missing; for
// a file that cannot be read, why. Reading the file goes through the file
// layer: regular files only, and none larger than the window will hold.

#include "core/PatchInfo.h"
#include "core/PatchList.h"
#include "platform/PerFileCache.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrum {

// A line of the details: a caption and its value. Values that come from a
// patch are its bytes (Latin-1, as the editor writes them).
struct DetailsFact {
    std::string caption;
    std::string value;
    bool operator==(const DetailsFact&) const = default;
};

struct ListedPatch {
    std::string name; // as the list holds it
    bool missing = false;
    bool outside = false; // it names no file of the list's folder, and was not looked for
    bool operator==(const ListedPatch&) const = default;
};

struct FileDetails {
    enum class Kind { Nothing, Patch, PatchList, Unreadable };
    Kind kind = Kind::Nothing;
    std::string title; // the file's name without its folder
    std::vector<DetailsFact> facts;
    bool needsConverting = false;
    std::string notes; // the patch's notes, its lines joined by LF
    // What could not be read, or why nothing could: one sentence each.
    std::vector<std::string> remarks;
    std::vector<ListedPatch> listed;
    std::size_t notLooked = 0; // names of a long list beyond those looked for
};

// Whether the patch a list names is beside it; asked only of bare names.
using ListedFileCheck = std::function<bool(const std::string& name)>;

FileDetails DescribePatch(const std::string& title, const PatchInfo& info);
FileDetails DescribePatchList(const std::string& title, const PatchListContent& list,
                              const ListedFileCheck& exists);
FileDetails DescribeUnreadable(const std::string& title, const std::string& why);

// The mark on a patch that the conversion would rewrite.
inline constexpr const char* kNeedsConvertingMark = "needs converting to 2.10";

// A list names at most this many patches that are looked for; the rest are counted.
inline constexpr std::size_t kMostListedLookedFor = 1000;
// A file larger than this is not read for its details.
inline constexpr std::size_t kLargestFileShown = 8 * 1024 * 1024;

// A file's details, and the patch for its picture when it is one.
struct ShownFile {
    FileDetails details;
    std::shared_ptr<const PatchInfo> patch;
};

// Patches read for their details, kept while each file stays as it was.
using ShownPatches = PerFileCache<ShownFile>;

// Reads what the named file holds: a patch list (by its extension, in any
// letter case) or a patch. A patch comes from the cache when the file is as it
// was read. A failure to read is told in the details; nothing is thrown.
ShownFile ReadShownFile(const std::string& path, ShownPatches& cache);

} // namespace kestrum

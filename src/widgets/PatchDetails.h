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
#include <string_view>
#include <vector>

namespace kestrum {

// A line of the details: a caption and its value. Values that come from a
// patch are its bytes (Latin-1, as the editor writes them), cut to what the
// details show (CutForShowing).
struct DetailsFact {
    std::string caption;
    std::string value;
    bool cut = false; // the file holds more than the value
    bool operator==(const DetailsFact&) const = default;
};

struct ListedPatch {
    std::string name; // as the list holds it, cut to what the details show
    bool missing = false;
    bool outside = false; // it names no file of the list's folder, and was not looked for
    bool cut = false;
    bool operator==(const ListedPatch&) const = default;
};

// A text from a file, cut to what the details show: a file may hold megabytes
// where a person writes a line, and the details must stay quick to show.
struct CutText {
    std::string text;
    bool cut = false; // the file holds more
};
// At most `mostBytes` bytes and `mostLines` lines of `text`; a cut never splits
// a character of UTF-8 (a file name's encoding).
CutText CutForShowing(std::string_view text, std::size_t mostBytes,
                      std::size_t mostLines = std::size_t(-1));

// What the details show of a patch's notes, of a value (a patch's name) and of
// a name in a patch list (no file name is longer).
inline constexpr std::size_t kMostNotesBytesShown = 4000;
inline constexpr std::size_t kMostNotesLinesShown = 100;
inline constexpr std::size_t kMostValueBytesShown = 200;
inline constexpr std::size_t kMostListedNameBytesShown = 255;

struct FileDetails {
    enum class Kind { Nothing, Patch, PatchList, Unreadable };
    Kind kind = Kind::Nothing;
    std::string title; // the file's name without its folder
    std::vector<DetailsFact> facts;
    bool needsConverting = false;
    std::string notes; // the patch's notes, its lines joined by LF, cut to what is shown
    bool notesCut = false;
    // What could not be read, or why nothing could: one sentence each.
    std::vector<std::string> remarks;
    std::vector<ListedPatch> listed;
    std::size_t notLooked = 0; // names of a long list beyond those looked for
    // The other files of the archive whose patch sounds the same (from the
    // archive index; none without it).
    std::vector<std::string> sameSoundAs;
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

// A file's details, and the patch for its picture when it is one.
struct ShownFile {
    FileDetails details;
    std::shared_ptr<const PatchInfo> patch;
};

// Patches read for their details, kept while each file stays as it was.
using ShownPatches = PerFileCache<ShownFile>;

// The title the details give a file: its name without its folder.
std::string ShownTitle(const std::string& path);

// Reads what the named file holds: a patch list (by its extension, in any
// letter case) or a patch. A patch comes from the cache when the file is as it
// was read. A failure to read is told in the details; nothing is thrown.
ShownFile ReadShownFile(const std::string& path, ShownPatches& cache);

} // namespace kestrum

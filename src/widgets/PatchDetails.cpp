/*
 * Turns a file into the plain data that the details show. ReadShownFile opens the file, answers
 * from the cache when it holds that patch, and otherwise reads the text within a size limit and
 * parses it as a list or a patch. The Describe functions then fill a FileDetails from the parsed
 * content without touching the disk themselves: whether a listed file exists is asked through a
 * callback. Texts taken from files pass through CutForShowing on the way, and a FileReadFailure
 * becomes details of the kind Unreadable.
 */
#include "widgets/PatchDetails.h"

#include "core/PatchVersion.h"
#include "platform/TextFiles.h"
#include "support/IoErrors.h"
#include "support/Paths.h"

#include <algorithm>
#include <cerrno>

namespace kestrum {

namespace {

std::string Counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string PerArea(std::size_t poly, std::size_t common) {
    return std::to_string(poly) + " poly, " + std::to_string(common) + " common";
}

// The message of a failed reading, with what the system said.
std::string WhyUnreadable(const std::string& path, const FileReadFailure& failure) {
    std::string why = ReadFailureMessage(path, failure);
    switch (failure.stage) {
    case FileReadFailure::Stage::NotRegular:
        return why + (failure.error == EISDIR ? ": it is a folder" : ": it is not a regular file");
    case FileReadFailure::Stage::Open:
        // Deleted or renamed by another program since it was listed.
        if (failure.error == ENOENT)
            return "The file is no longer there";
        return why + ": " + IoErrorMessage(IoOperation::OpenFile, failure.error);
    case FileReadFailure::Stage::Read:
        // A failure while reading adds nothing to the message of ReadFailureMessage.
        break;
    }
    return why;
}

ShownFile TooLarge(const std::string& title) {
    return {DescribeUnreadable(title,
                               std::string("The file is too large to show: it holds more than ") +
                                   kLargestPatchFileText),
            nullptr};
}

ShownFile ReadPatch(const std::string& title, const std::string& text) {
    // The patch is const and shared: the copy of the ShownFile kept in the cache and the one
    // returned point to the same object.
    auto patch = std::make_shared<const PatchInfo>(ReadPatchInfo(text));
    return {DescribePatch(title, *patch), patch};
}

ShownFile ReadList(const std::string& path, const std::string& title, const std::string& text) {
    const std::string folder = FolderOf(path);
    const PatchListContent list = ReadPatchList(text);
    return {DescribePatchList(title, list,
                              [&folder](const std::string& name) {
                                  // Names are looked up beside the list, not in the current
                                  // directory. The folder can be captured by reference because
                                  // DescribePatchList calls the check only while it runs.
                                  return IsRegularFile(JoinPath(folder, name));
                              }),
            nullptr};
}

// Where a cut of `text` at `at` bytes may fall: before a UTF-8 continuation
// byte it would split a character. A character has at most three of them;
// more are Latin-1 (a patch's text), where any byte is a character.
std::size_t CharacterStart(std::string_view text, std::size_t at) {
    // `at` must be below text.size(), since the byte there is read. For the bytes 61 C3 A9 and a
    // cut at 2, A9 is a continuation byte and C3 is not, so the cut moves back to 1 and the
    // character is left out whole.
    const std::size_t cut = at;
    while (at > 0 && cut - at < 3 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    // Still on a continuation byte after three steps back: this is not UTF-8, and the cut stays
    // where it was asked for.
    return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80 ? cut : at;
}

} // namespace

CutText CutForShowing(std::string_view text, std::size_t mostBytes, std::size_t mostLines) {
    std::size_t end = std::min(text.size(), mostBytes);
    std::size_t lines = 1;
    for (std::size_t at = 0; at < end; ++at) {
        if (text[at] == '\n' && ++lines > mostLines) {
            end = at;
            break;
        }
    }
    if (end == text.size())
        return {std::string(text), false};
    // Only a cut by bytes can split a character; one by lines falls on a line feed. As end is
    // below text.size() here, CharacterStart may read the byte at it.
    if (end == mostBytes)
        end = CharacterStart(text, end);
    return {std::string(text.substr(0, end)), true};
}

FileDetails DescribePatch(const std::string& title, const PatchInfo& info) {
    FileDetails details;
    details.kind = FileDetails::Kind::Patch;
    details.title = title;
    details.needsConverting = info.needsConverting;
    details.remarks = info.problems;
    // The problems and the converting mark are set before this return, so a patch of no known form
    // still tells them, without any facts.
    if (info.form == PatchForm::None)
        return details;
    // The view puts the converting mark in the row with exactly this caption; under another
    // caption the mark would be lost.
    details.facts.push_back({"Version", info.version.value_or(kInvalidVersion)});
    if (!info.name.empty()) {
        CutText name = CutForShowing(info.name, kMostValueBytesShown, 1);
        details.facts.push_back({"Name", std::move(name.text), name.cut});
    }
    // A count that is absent is told apart from a count of 0.
    details.facts.push_back(
        {"Voices", info.voices ? std::to_string(*info.voices) : std::string("not given")});
    details.facts.push_back(
        {"Modules", PerArea(info.poly.modules.size(), info.common.modules.size())});
    details.facts.push_back(
        {"Cables", PerArea(info.poly.cables.size(), info.common.cables.size())});
    details.facts.push_back(
        {"Assigned", Counted(static_cast<std::size_t>(info.knobAssignments), "knob", "knobs") +
                         ", " +
                         Counted(static_cast<std::size_t>(info.controllerAssignments), "controller",
                                 "controllers")});
    CutText notes = CutForShowing(info.notes, kMostNotesBytesShown, kMostNotesLinesShown);
    details.notes = std::move(notes.text);
    details.notesCut = notes.cut;
    return details;
}

FileDetails DescribePatchList(const std::string& title, const PatchListContent& list,
                              const ListedFileCheck& exists) {
    FileDetails details;
    details.kind = FileDetails::Kind::PatchList;
    details.title = title;
    std::size_t missing = 0;
    std::size_t outside = 0;
    for (const std::string& name : list.names) {
        // Stops before the next name is looked up, which bounds the file checks for a long list.
        if (details.listed.size() == kMostListedLookedFor)
            break;
        const bool inFolder = NamesAFileOfTheListsFolder(name);
        CutText shown = CutForShowing(name, kMostListedNameBytesShown, 1);
        // The check gets the full name, not the cut one. A name outside the folder is never looked
        // for, so it counts as outside and not as missing.
        details.listed.push_back(
            {std::move(shown.text), inFolder && !exists(name), !inFolder, shown.cut});
        missing += details.listed.back().missing ? 1 : 0;
        outside += inFolder ? 0 : 1;
    }
    // For 1200 names, 1000 are listed and 200 are not looked for: "Patches" says 1200, and
    // "Missing" may say "3 of the first 1000".
    details.notLooked = list.names.size() - details.listed.size();
    details.facts.push_back({"Patches", std::to_string(list.names.size())});
    const std::string ofTheFirst =
        details.notLooked > 0 ? " of the first " + std::to_string(details.listed.size()) : "";
    details.facts.push_back({"Missing", std::to_string(missing) + ofTheFirst});
    if (outside > 0)
        details.facts.push_back({"Outside the folder", std::to_string(outside) + ofTheFirst});
    // Only a remark: the names are listed all the same.
    if (!list.opensWithOne)
        details.remarks.push_back("Its first line is not \"1\": it may not be a patch list");
    return details;
}

FileDetails DescribeUnreadable(const std::string& title, const std::string& why) {
    FileDetails details;
    details.kind = FileDetails::Kind::Unreadable;
    details.title = title;
    details.remarks.push_back(why);
    return details;
}

std::string ShownTitle(const std::string& path) {
    return LastPart(path);
}

ShownFile ReadShownFile(const std::string& path, ShownPatches& cache) {
    const std::string title = ShownTitle(path);
    try {
        const RegularFile file = RegularFile::Open(path);
        const bool list = HasPatchListExtension(path);
        // A list's patches come and go while the list stays as it was: it
        // is looked at anew every time.
        if (!list) {
            // The identity comes from the file just opened, so even a cached patch needs a file
            // that can still be opened; otherwise the failure is told.
            if (const ShownFile* kept = cache.Find(path, file.Identity()))
                return *kept;
        }
        const std::optional<std::string> text = file.ReadAllWithin(kLargestPatchFile);
        if (!text)
            return TooLarge(title);
        if (list)
            return ReadList(path, title, *text);
        ShownFile shown = ReadPatch(title, *text);
        // Only patches that were read and parsed are kept. A file that was too large or failed is
        // tried again the next time.
        cache.Keep(path, file.Identity(), shown);
        return shown;
    } catch (const FileReadFailure& failure) {
        return {DescribeUnreadable(title, WhyUnreadable(path, failure)), nullptr};
    }
}

} // namespace kestrum

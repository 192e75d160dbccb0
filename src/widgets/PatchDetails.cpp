#include "widgets/PatchDetails.h"

#include "core/PatchVersion.h"
#include "platform/TextFiles.h"
#include "support/IoErrors.h"
#include "support/Paths.h"

#include <cerrno>

namespace kestrum {

namespace {

std::string Counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string PerArea(std::size_t poly, std::size_t common) {
    return std::to_string(poly) + " poly, " + std::to_string(common) + " common";
}

std::string LastComponent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The message of a failed reading, with what the system said.
std::string WhyUnreadable(const std::string& path, const FileReadFailure& failure) {
    std::string why = ReadFailureMessage(path, failure);
    switch (failure.stage) {
    case FileReadFailure::Stage::NotRegular:
        return why + (failure.error == EISDIR ? ": it is a folder" : ": it is not a regular file");
    case FileReadFailure::Stage::Open:
        return why + ": " + IoErrorMessage(IoOperation::OpenFile, failure.error);
    case FileReadFailure::Stage::Read:
        break;
    }
    return why;
}

ShownFile TooLarge(const std::string& title) {
    return {DescribeUnreadable(title, "The file is too large to show: it holds more than " +
                                          std::to_string(kLargestFileShown >> 20) + " MB"),
            nullptr};
}

ShownFile ReadPatch(const std::string& title, const std::string& text) {
    auto patch = std::make_shared<const PatchInfo>(ReadPatchInfo(text));
    return {DescribePatch(title, *patch), patch};
}

ShownFile ReadList(const std::string& path, const std::string& title, const std::string& text) {
    const std::string folder = FolderOf(path);
    const PatchListContent list = ReadPatchList(text);
    return {DescribePatchList(title, list,
                              [&folder](const std::string& name) {
                                  return IsRegularFile(JoinPath(folder, name));
                              }),
            nullptr};
}

} // namespace

FileDetails DescribePatch(const std::string& title, const PatchInfo& info) {
    FileDetails details;
    details.kind = FileDetails::Kind::Patch;
    details.title = title;
    details.needsConverting = info.needsConverting;
    details.remarks = info.problems;
    if (info.form == PatchForm::None)
        return details;
    details.facts.push_back({"Version", info.version.value_or(kInvalidVersion)});
    if (!info.name.empty())
        details.facts.push_back({"Name", info.name});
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
    details.notes = info.notes;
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
        if (details.listed.size() == kMostListedLookedFor)
            break;
        const bool inFolder = NamesAFileOfTheListsFolder(name);
        details.listed.push_back({name, inFolder && !exists(name), !inFolder});
        missing += details.listed.back().missing ? 1 : 0;
        outside += inFolder ? 0 : 1;
    }
    details.notLooked = list.names.size() - details.listed.size();
    details.facts.push_back({"Patches", std::to_string(list.names.size())});
    const std::string ofTheFirst =
        details.notLooked > 0 ? " of the first " + std::to_string(details.listed.size()) : "";
    details.facts.push_back({"Missing", std::to_string(missing) + ofTheFirst});
    if (outside > 0)
        details.facts.push_back({"Outside the folder", std::to_string(outside) + ofTheFirst});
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

ShownFile ReadShownFile(const std::string& path, ShownPatches& cache) {
    const std::string title = LastComponent(path);
    try {
        const RegularFile file = RegularFile::Open(path);
        const bool list = HasPatchListExtension(path);
        // A list's patches come and go while the list stays as it was: it
        // is looked at anew every time.
        if (!list) {
            if (const ShownFile* kept = cache.Find(path, file.Identity()))
                return *kept;
        }
        const std::optional<std::string> text = file.ReadAllWithin(kLargestFileShown);
        if (!text)
            return TooLarge(title);
        if (list)
            return ReadList(path, title, *text);
        ShownFile shown = ReadPatch(title, *text);
        cache.Keep(path, file.Identity(), shown);
        return shown;
    } catch (const FileReadFailure& failure) {
        return {DescribeUnreadable(title, WhyUnreadable(path, failure)), nullptr};
    }
}

} // namespace kestrum

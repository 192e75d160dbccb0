/*
 * Words the caption, the version box and the failure texts of the current file. Most of it is
 * plain string work on the arguments; only VersionBoxText and NearestExistingFolder ask the disk.
 * Paths are cut at their last slash and never resolved, so a relative path stays relative.
 */
#include "units/CurrentFileTexts.h"

#include "core/PatchVersion.h"
#include "platform/FileAccess.h"
#include "platform/PatchFiles.h"

namespace kestrum {

namespace {

// The part of a path before its last "/", and the part behind it.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // A slash at the very start is the root itself: "/a.pch" gives "/", where cutting before the
    // slash would leave an empty string.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string CaptionOf(const std::string& title, const std::string& currentFile) {
    return currentFile.empty() ? title : title + " | " + currentFile;
}

std::string VersionBoxText(const std::string& currentFile, int chosen) {
    if (currentFile.empty() || chosen > 1 || HasPatchListExtension(currentFile) ||
        !IsRegularFile(currentFile))
        return std::string();
    return ReadPatchVersion(currentFile);
}

std::string FailureOnFile(const std::string& message, const std::string& reason,
                          const std::string& path) {
    // A note behind "; " (where the original is kept) goes last, once.
    const std::size_t noteAt = message.find("; ");
    // Without a note, noteAt is npos and the whole message is taken.
    std::string text = message.substr(0, noteAt);
    const std::string note = noteAt == std::string::npos ? std::string() : message.substr(noteAt);
    if (!path.empty() && text.find(path) == std::string::npos)
        text += " in " + path;
    if (!reason.empty() && text.find(reason) == std::string::npos)
        text += ": " + reason;
    if (!note.empty() && text.find(note.substr(2)) == std::string::npos)
        text += note;
    return text;
}

std::string ListFailure(const std::string& listPath, const std::string& reason) {
    return "Cannot create the list " + NameOf(listPath) + " in " + FolderOf(listPath) + ": " +
           reason;
}

std::string NearestExistingFolder(const std::string& folder) {
    std::string nearest = folder.empty() ? "/" : folder;
    // Cuts one component a turn: with only /a there, "/a/b/c" goes to "/a/b", then "/a". FolderOf
    // ends at "/" or ".", so the loop ends too.
    while (nearest != "/" && nearest != "." && !IsFolder(nearest))
        nearest = FolderOf(nearest);
    return nearest == "." ? "/" : nearest;
}

} // namespace kestrum

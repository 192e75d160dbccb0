#include "platform/PatchFinder.h"

#include "platform/FileAccess.h"
#include "support/AsciiText.h"
#include "support/Paths.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace kestrum {

// One entry of a folder that the walk reports: a patch, or something skipped.
// A folder of ten thousand patches holds ten thousand of them, so they stay small.
struct PatchFinder::Entry {
    std::string name;
    std::string realPath; // what to open when it is not the entry itself
    FinalLink link = FinalLink::Refuse;
    const char* skipReason = nullptr; // set for a skipped entry
};

bool HasPatchExtension(const std::string& name) {
    return EndsWithIgnoringAsciiCase(name, ".pch");
}

void PatchFinder::AddNamedTree(const std::string& folder) {
    std::string real = RealPath(folder);
    if (!real.empty())
        namedTrees_.push_back(std::move(real));
}

bool PatchFinder::InsideNamedTree(const std::string& realPath) const {
    return std::any_of(namedTrees_.begin(), namedTrees_.end(), [&](const std::string& tree) {
        return realPath == tree ||
               (realPath.starts_with(tree) && (tree.back() == '/' || realPath[tree.size()] == '/'));
    });
}

void PatchFinder::Walk(const std::string& folder) {
    ancestors_.clear();
    WalkFolder(folder, true); // a folder named for the walk is entered even through a link
}

// What a folder holds for the walk: its patches and skipped entries, and the
// subfolders to enter.
struct PatchFinder::Listing {
    std::vector<Entry> entries;
    std::vector<std::pair<std::string, bool>> subfolders; // name, reached through a link
};

void PatchFinder::WalkFolder(const std::string& folder, bool throughLink) {
    struct Leave {
        std::vector<std::pair<dev_t, ino_t>>& ancestors;
        std::size_t depth;
        ~Leave() { ancestors.resize(depth); }
    } leave{ancestors_, ancestors_.size()};

    Listing listing;
    if (!ListFolder(folder, throughLink, listing))
        return;
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const Entry& a, const Entry& b) { return NameLessNoCase(a.name, b.name); });
    for (const Entry& entry : listing.entries) {
        if (Stopped())
            return;
        const std::string path = JoinPath(folder, entry.name);
        if (entry.skipReason != nullptr)
            events_.onSkipped(path, entry.skipReason);
        else
            events_.onPatch(path, entry.realPath.empty() ? path : entry.realPath, entry.link);
    }
    listing.entries = {};

    std::sort(listing.subfolders.begin(), listing.subfolders.end(),
              [](const auto& a, const auto& b) { return NameLessNoCase(a.first, b.first); });
    for (const auto& [name, viaLink] : listing.subfolders) {
        if (Stopped())
            return;
        const std::string path = JoinPath(folder, name);
        if (viaLink && LeadsToAnAncestor(path))
            events_.onSkipped(path, "link leads back to a folder above it");
        else
            WalkFolder(path, viaLink);
    }
}

bool PatchFinder::ListFolder(const std::string& folder, bool throughLink, Listing& listing) {
    DirectoryReader dir(folder, throughLink);
    struct stat self {};
    int error = dir.OpenError();
    if (error == 0 && ::fstat(dir.Fd(), &self) != 0)
        error = errno;
    if (error == 0) {
        ancestors_.emplace_back(self.st_dev, self.st_ino);
        error = dir.ForEach([&](const dirent& entry) { AddEntry(dir, folder, entry, listing); });
    }
    if (error != 0)
        events_.onFolderError(folder, error);
    return error == 0;
}

void PatchFinder::AddEntry(const DirectoryReader& dir, const std::string& folder,
                           const dirent& found, Listing& listing) {
    const std::string name = found.d_name;
    const bool patchName = HasPatchExtension(name);
    switch (dir.KindOf(found, false)) {
    case EntryKind::File:
        if (patchName)
            listing.entries.push_back({name, {}, FinalLink::Refuse, nullptr});
        break;
    case EntryKind::Folder:
        if (options_.recursive)
            listing.subfolders.emplace_back(name, false);
        break;
    case EntryKind::Other:
        if (patchName)
            listing.entries.push_back({name, {}, FinalLink::Refuse, "not a regular file"});
        break;
    case EntryKind::Link:
        AddLink(dir, folder, name, patchName, listing);
        break;
    }
}

// A link is followed where that is safe: to a regular file inside the named
// trees; with followLinks, everywhere.
void PatchFinder::AddLink(const DirectoryReader& dir, const std::string& folder,
                          const std::string& name, bool patchName, Listing& listing) {
    struct stat target {};
    const bool leads = ::fstatat(dir.Fd(), name.c_str(), &target, 0) == 0;
    if (leads && S_ISDIR(target.st_mode)) {
        if (options_.recursive && options_.followLinks)
            listing.subfolders.emplace_back(name, true);
        else if (options_.recursive)
            listing.entries.push_back({name, {}, FinalLink::Refuse, "link to a folder"});
        return;
    }
    if (!patchName)
        return;
    Entry entry{name, {}, FinalLink::Refuse, nullptr};
    if (!leads) {
        entry.skipReason = "link leads nowhere";
    } else if (options_.followLinks) {
        entry.link = FinalLink::Follow;
    } else if (!S_ISREG(target.st_mode)) {
        entry.skipReason = "link to a special file";
    } else {
        // Opened by the path of its target, so that the link cannot be turned
        // elsewhere between this check and the conversion.
        entry.realPath = RealPath(JoinPath(folder, name));
        if (!InsideNamedTree(entry.realPath))
            entry.skipReason = "link leads outside the folders named";
    }
    listing.entries.push_back(std::move(entry));
}

bool PatchFinder::LeadsToAnAncestor(const std::string& path) const {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 &&
           std::find(ancestors_.begin(), ancestors_.end(),
                     std::make_pair(status.st_dev, status.st_ino)) != ancestors_.end();
}

} // namespace kestrum

/*
 * Lists the visible files or subfolders of a directory, sorted by name, with files filtered by a
 * mask of patterns separated by semicolons. Both lists go through ForEachVisible, which drops
 * names that start with a dot and throws if the directory cannot be opened or read to its end, so
 * a partial list is never returned.
 */
#include "platform/DirectoryScan.h"

#include "platform/DirectoryReader.h"
#include "support/AsciiText.h"
#include "support/IoErrors.h"

namespace kestrum {

namespace {

// One pattern: "*" any run, "?" any one character, the rest by folded byte.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
    std::size_t n = 0, p = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the latest star takes one more character and matching resumes after
            // it. With "*ab" on "abab", the pattern runs out at position 2, the star grows to
            // cover "ab", and the last two characters then match.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over once the name is used up match an empty run.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// The entries of `directory` that are not hidden; throws the IoError of
// entering a directory when it cannot be read.
template <class Visit> void ForEachVisible(const std::string& directory, Visit&& visit) {
    DirectoryReader reader(directory);
    if (reader.OpenError() != 0)
        ThrowIoError(IoOperation::EnterDirectory, reader.OpenError());
    const int error = reader.ForEach([&](const dirent& entry) {
        if (entry.d_name[0] != '.')
            visit(entry, reader);
    });
    if (error != 0)
        ThrowIoError(IoOperation::EnterDirectory, error);
}

} // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = mask.find(';', start);
        const std::string_view pattern =
            mask.substr(start, end == std::string_view::npos ? end : end - start);
        // "*.*" accepts names without a dot too, which MatchesPattern alone would refuse. Empty
        // patterns are passed over, so an empty mask matches nothing.
        if (pattern == "*.*" || (!pattern.empty() && MatchesPattern(name, pattern)))
            return true;
        if (end == std::string_view::npos)
            return false;
        start = end + 1;
    }
}

std::vector<std::string> ListFiles(const std::string& directory, const std::string& mask) {
    std::vector<std::string> names;
    ForEachVisible(directory, [&](const dirent& entry, const DirectoryReader& reader) {
        // The mask first: it spares a stat for every name it turns away.
        if (MatchesMask(entry.d_name, mask) && reader.KindOf(entry, true) == EntryKind::File)
            names.emplace_back(entry.d_name);
    });
    SortNamesNoCase(names);
    return names;
}

std::vector<std::string> ListSubdirectories(const std::string& directory) {
    std::vector<std::string> names;
    ForEachVisible(directory, [&](const dirent& entry, const DirectoryReader& reader) {
        // Links are followed, so a link that leads to a folder is listed as one, while a dangling
        // link is left out.
        if (reader.KindOf(entry, true) == EntryKind::Folder)
            names.emplace_back(entry.d_name);
    });
    SortNamesNoCase(names);
    return names;
}

} // namespace kestrum

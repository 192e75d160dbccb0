// Walking folders for patches, and what a walk does with the links it meets.

#include "platform/PatchFinder.h"

#include "common/TestFiles.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

using test::TempDir;
using test::WriteFile;

// tree/              the folder named for the walk
//   A.pch  b.PCH     patches
//   notes.txt        no patch
//   fifo.pch         a FIFO
//   in.pch           -> sub/target.pch (inside the tree)
//   out.pch          -> ../outside/x.pch (outside it)
//   dangling.pch     -> gone.pch
//   device.pch       -> /dev/null
//   elsewhere        -> ../outside (a folder)
//   sub/target.pch
//   sub/up           -> .. (a loop)
// outside/x.pch
class PatchFinderTest : public testing::Test {
protected:
    // Builds the tree drawn above. The folders come first, parents before children, because the
    // files and links are created inside them.
    PatchFinderTest() {
        for (const char* folder : {"tree", "tree/sub", "outside"})
            ::mkdir(dir.File(folder).c_str(), 0777);
        for (const char* file :
             {"tree/A.pch", "tree/b.PCH", "tree/notes.txt", "tree/sub/target.pch", "outside/x.pch"})
            WriteFile(dir.File(file), "");
        ::mkfifo(dir.File("tree/fifo.pch").c_str(), 0666);
        // Each pair is the target, then the link, in the order symlink takes them. A target is
        // resolved from the link's own folder, so ".." in tree/sub leads back to tree.
        const std::pair<const char*, const char*> links[] = {
            {"sub/target.pch", "tree/in.pch"}, {"../outside/x.pch", "tree/out.pch"},
            {"gone.pch", "tree/dangling.pch"}, {"/dev/null", "tree/device.pch"},
            {"../outside", "tree/elsewhere"},  {"..", "tree/sub/up"}};
        for (const auto& [target, link] : links)
            ::symlink(target, dir.File(link).c_str());
    }

    // The walk's events, one text each, with the folder's path shortened to "T".
    std::vector<std::string> Walk(PatchWalkOptions options,
                                  const std::vector<std::string>& namedTrees = {"tree"}) {
        std::vector<std::string> events;
        const std::string root = dir.Path() + "/";
        // Cuts the temporary folder out of the text wherever it occurs, so the events read
        // tree/A.pch whatever the folder is called. Each round shortens the text, which ends the
        // loop.
        auto shorten = [&root](std::string path) {
            for (std::size_t at; (at = path.find(root)) != std::string::npos;)
                path.replace(at, root.size(), "");
            return path;
        };
        PatchFinderEvents handlers;
        // The text gains " = file" only when the file to open differs from the path found, as for
        // a resolved link, and "(following)" when the opener is told to follow the last link
        // itself.
        handlers.onPatch = [&](const std::string& path, const std::string& file, FinalLink link) {
            events.push_back("patch " + shorten(path) +
                             (file == path ? std::string() : " = " + shorten(file)) +
                             (link == FinalLink::Follow ? " (following)" : ""));
        };
        handlers.onSkipped = [&](const std::string& path, const std::string& reason) {
            events.push_back("skipped " + shorten(path) + ": " + reason);
        };
        handlers.onFolderError = [&](const std::string& folder, int) {
            events.push_back("error " + shorten(folder));
        };
        PatchFinder finder(options, handlers);
        // The named trees decide which links lead outside, so they have to be known before the
        // walk starts. Naming a tree does not walk it: only "tree" is walked below.
        for (const std::string& tree : namedTrees)
            finder.AddNamedTree(dir.File(tree));
        finder.Walk(dir.File("tree"));
        return events;
    }

    TempDir dir;
};

TEST_F(PatchFinderTest, folder_givesItsPatchesInOrderAndSkipsWhatItMustNotFollow) {
    // Without recursion the subfolder and the link to a folder are passed over silently, and so is
    // notes.txt. Only names that look like patches but cannot be taken are reported as skipped.
    EXPECT_EQ(Walk({}), (std::vector<std::string>{
                            "patch tree/A.pch",
                            "patch tree/b.PCH",
                            "skipped tree/dangling.pch: link leads nowhere",
                            "skipped tree/device.pch: link to a special file",
                            "skipped tree/fifo.pch: not a regular file",
                            "patch tree/in.pch = tree/sub/target.pch",
                            "skipped tree/out.pch: link leads outside the folders named",
                        }));
}

TEST_F(PatchFinderTest, recursive_entersSubfoldersButNoLinkToAFolder) {
    // The flags are recursion, then following links. target.pch is given twice, once through
    // in.pch and once by itself: the walk does not merge paths that lead to the same file.
    EXPECT_EQ(Walk({true, false}), (std::vector<std::string>{
                                       "patch tree/A.pch",
                                       "patch tree/b.PCH",
                                       "skipped tree/dangling.pch: link leads nowhere",
                                       "skipped tree/device.pch: link to a special file",
                                       "skipped tree/elsewhere: link to a folder",
                                       "skipped tree/fifo.pch: not a regular file",
                                       "patch tree/in.pch = tree/sub/target.pch",
                                       "skipped tree/out.pch: link leads outside the folders named",
                                       "patch tree/sub/target.pch",
                                       "skipped tree/sub/up: link to a folder",
                                   }));
}

// A link into another folder named for the run counts as inside.
TEST_F(PatchFinderTest, linkIntoAnotherNamedFolder_isTaken) {
    const std::vector<std::string> events = Walk({}, {"tree", "outside"});
    // Looks for the one event that naming "outside" changes: out.pch was skipped as leading
    // outside before, and is now given with its resolved file.
    EXPECT_NE(std::find(events.begin(), events.end(), "patch tree/out.pch = outside/x.pch"),
              events.end());
}

TEST_F(PatchFinderTest, followLinks_followsThemAllButNeverInALoop) {
    // Links to files are now passed on unresolved, marked for the opener to follow, so even the
    // one to a device is given as a patch. Folders are entered after the files beside them, which
    // puts elsewhere/x.pch behind out.pch. Only up is refused, as it leads to a folder the walk is
    // already in.
    EXPECT_EQ(Walk({true, true}), (std::vector<std::string>{
                                      "patch tree/A.pch",
                                      "patch tree/b.PCH",
                                      "skipped tree/dangling.pch: link leads nowhere",
                                      "patch tree/device.pch (following)",
                                      "skipped tree/fifo.pch: not a regular file",
                                      "patch tree/in.pch (following)",
                                      "patch tree/out.pch (following)",
                                      "patch tree/elsewhere/x.pch",
                                      "patch tree/sub/target.pch",
                                      "skipped tree/sub/up: link leads back to a folder above it",
                                  }));
}

TEST_F(PatchFinderTest, unreadableFolder_isReportedAndTheWalkGoesOn) {
    ::mkdir(dir.File("tree/closed").c_str(), 0);
    // A folder with mode 0 still opens for root, so the walk runs unprivileged. The events are
    // joined into one text to be handed back from there.
    const std::string events = test::RunAsUnprivileged([this] {
        std::string all;
        for (const std::string& event : Walk({true, false}))
            all += event + "\n";
        return all;
    });
    // Both lines are searched for as one piece: the patch from the next folder must follow the
    // error directly, which shows that the walk went on.
    EXPECT_NE(events.find("error tree/closed\npatch tree/sub/target.pch\n"), std::string::npos)
        << events;
}

TEST(PatchExtensionTest, endsInPchInAnyLetterCase) {
    // The ending alone is enough, so a file named just .pch counts as a patch.
    for (const char* name : {"a.pch", "B.PCH", ".pch", "x.Pch"})
        EXPECT_TRUE(HasPatchExtension(name)) << name;
    // The dot is needed and nothing may follow the ending, not even a space; a patch list is
    // therefore no patch.
    for (const char* name : {"a.pchlist", "pch", "a.pch ", "a.pc"})
        EXPECT_FALSE(HasPatchExtension(name)) << name;
}

} // namespace
} // namespace kestrum

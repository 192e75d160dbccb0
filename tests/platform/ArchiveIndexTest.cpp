// The archive index on real files: the refresh as a table of what can happen
// to the files between two refreshes, searches as a table, duplicates and
// "same sound as", stopping, a damaged index file, and two processes at once.

#include "platform/ArchiveIndex.h"

#include "common/Fixtures.h"
#include "common/TestFiles.h"
#include "platform/Sqlite.h"

#include <atomic>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>

namespace kestrum {
namespace {

namespace fs = std::filesystem;

// Reads the file whole and returns its bytes, so the text can be written into an archive as it is
// or altered first.
std::string Fixture(const std::string& relative) {
    return test::ReadFile(test::FixturePath(relative).string());
}

// A small archive of our fixtures, with a cache folder of its own for the
// index (XDG_CACHE_HOME points there for the length of the test).
class Archive {
public:
    // The first three files are what a refresh should list. The notes, the patch in a dot folder
    // and the link after them are there to be passed over, which is why the first refresh expects
    // 3 added and not 6.
    Archive() : cacheVariable_("XDG_CACHE_HOME", cache_.Path().c_str()) {
        Put("Pluck.pch", Fixture("sound/Pluck 2.10.pch"));
        Put("Basses/Music Box.pch", Fixture("patches/Music Box 2.00.pch"));
        Put("Basses/Drone.pch", Fixture("patches/Drone 1.10.pch"));
        Put("Basses/notes.txt", "not a patch");
        Put(".hidden/Secret.pch", Fixture("sound/Pluck 3.0.pch"));
        fs::create_symlink(File("Pluck.pch"), File("Link.pch"));
    }

    // Whatever a row took away, so that the folders can be removed.
    ~Archive() {
        // Runs before the members are destroyed, while the folders still exist. Where a test made
        // neither path, the error code swallows the failure. A new row that locks some other path
        // has to name it here too.
        for (const char* locked : {"Basses", "Locked.pch"}) {
            std::error_code ignored;
            fs::permissions(File(locked), fs::perms::owner_all, ignored);
        }
    }

    const std::string& Root() const { return root_.Path(); }
    std::string File(const std::string& relative) const { return root_.File(relative); }
    // Directly in the cache folder, and so a different file from ArchiveIndex::DefaultFile(),
    // which lies in a kestrum folder below it.
    std::string IndexFile() const { return cache_.File("index.sqlite"); }

    // Makes the parent folders first, so a test can name a path in a new folder such as
    // "Leads/New.pch". Putting to a path that exists replaces its content.
    void Put(const std::string& relative, const std::string& content) const {
        fs::create_directories(fs::path(File(relative)).parent_path());
        test::WriteFile(File(relative), content);
    }
    // A rename within one file system keeps the file's inode, size and modification time; only the
    // path differs. The rows that expect "renamed" rather than "removed" and "added" depend on
    // this.
    void Move(const std::string& from, const std::string& to) const {
        fs::create_directories(fs::path(File(to)).parent_path());
        fs::rename(File(from), File(to));
    }
    void Remove(const std::string& relative) const { fs::remove_all(File(relative)); }

    // What the index holds, a line per patch: its path below the root, and
    // why it could not be read where it could not.
    std::string Listing(ArchiveIndex& index) const {
        // An empty query finds all patches, in order of path. Cutting Root().size() + 1 characters
        // drops the root and its slash; this needs the stored paths to begin with Root() exactly,
        // so the temporary folder's path must already be its real path.
        std::string listing;
        for (const IndexedPatch& patch : index.Find({})) {
            listing += patch.path.substr(Root().size() + 1);
            if (patch.unreadable)
                listing += " (" + *patch.unreadable + ")";
            listing += "\n";
        }
        return listing;
    }

private:
    // The order of these three matters: members are built from top to bottom, and cacheVariable_
    // takes its value from cache_. They are destroyed in reverse, so the variable goes before the
    // folder it points to.
    test::TempDir root_{"kestrum-archive"};
    test::TempDir cache_{"kestrum-cache"};
    test::ScopedEnvironment cacheVariable_;
};

// The counts of a refresh, and each folder it could not read.
std::string Counts(const RefreshSummary& s, const Archive& archive) {
    // One fixed line for all six counts, zeros included, so that a comparison also catches a count
    // that should have stayed at 0.
    std::string text = "added " + std::to_string(s.added) + ", changed " +
                       std::to_string(s.changed) + ", renamed " + std::to_string(s.renamed) +
                       ", removed " + std::to_string(s.removed) + ", unreadable " +
                       std::to_string(s.unreadable) + ", unchanged " + std::to_string(s.unchanged);
    // Appended only where a folder failed, for example "; Basses: Permission denied", with the
    // path cut as in Listing().
    for (const auto& [folder, reason] : s.folderErrors)
        text += "; " + folder.substr(archive.Root().size() + 1) + ": " + reason;
    return text;
}

// One row of the table: happen changes the files between the two refreshes, and counts and listing
// are what the second refresh must then give.
struct FileEvent {
    const char* what;
    std::function<void(const Archive&)> happen;
    const char* counts;
    const char* listing;
};

// GoogleTest finds this by argument type and uses it to show the row's name in its output, where
// it would otherwise print the raw bytes of the struct.
void PrintTo(const FileEvent& e, std::ostream* os) {
    *os << e.what;
}

// In order of path, as Find gives them; rows that leave the list of patches alone reuse it.
constexpr const char* kFirstListing = "Basses/Drone.pch\nBasses/Music Box.pch\nPluck.pch\n";

// Added, changed, renamed and unchanged add up to the patches listed, while unreadable counts some
// of them a second time: the locked patch is both added 1 and unreadable 1. The last row is the
// exception. The two patches in the locked folder appear in no count, yet stay listed, because a
// folder that cannot be read does not show that its patches are gone.
const FileEvent kFileEvents[] = {
    {"nothing", [](const Archive&) {},
     "added 0, changed 0, renamed 0, removed 0, unreadable 0, unchanged 3", kFirstListing},
    {"a patch added",
     [](const Archive& a) { a.Put("Leads/New.pch", Fixture("patches/Sweep 3.0.pch")); },
     "added 1, changed 0, renamed 0, removed 0, unreadable 0, unchanged 3",
     "Basses/Drone.pch\nBasses/Music Box.pch\nLeads/New.pch\nPluck.pch\n"},
    {"a patch changed, keeping its size",
     [](const Archive& a) { a.Put("Pluck.pch", Fixture("sound/Pluck one parameter.pch")); },
     "added 0, changed 1, renamed 0, removed 0, unreadable 0, unchanged 2", kFirstListing},
    {"a patch removed", [](const Archive& a) { a.Remove("Basses/Drone.pch"); },
     "added 0, changed 0, renamed 0, removed 1, unreadable 0, unchanged 2",
     "Basses/Music Box.pch\nPluck.pch\n"},
    {"a patch renamed", [](const Archive& a) { a.Move("Pluck.pch", "Plucked.pch"); },
     "added 0, changed 0, renamed 1, removed 0, unreadable 0, unchanged 2",
     "Basses/Drone.pch\nBasses/Music Box.pch\nPlucked.pch\n"},
    {"a patch moved to a new folder",
     [](const Archive& a) { a.Move("Basses/Music Box.pch", "Toys/Music Box.pch"); },
     "added 0, changed 0, renamed 1, removed 0, unreadable 0, unchanged 2",
     "Basses/Drone.pch\nPluck.pch\nToys/Music Box.pch\n"},
    {"a folder renamed", [](const Archive& a) { a.Move("Basses", "Lows"); },
     "added 0, changed 0, renamed 2, removed 0, unreadable 0, unchanged 1",
     "Lows/Drone.pch\nLows/Music Box.pch\nPluck.pch\n"},
    {"a folder removed", [](const Archive& a) { a.Remove("Basses"); },
     "added 0, changed 0, renamed 0, removed 2, unreadable 0, unchanged 1", "Pluck.pch\n"},
    {"a patch replaced by a link to it",
     [](const Archive& a) {
         // The file goes to a dot name and a link takes its old place. Neither is indexed, so the
         // patch counts as removed, not as renamed to ".Pluck.pch".
         a.Move("Pluck.pch", ".Pluck.pch");
         fs::create_symlink(a.File(".Pluck.pch"), a.File("Pluck.pch"));
     },
     "added 0, changed 0, renamed 0, removed 1, unreadable 0, unchanged 2",
     "Basses/Drone.pch\nBasses/Music Box.pch\n"},
    {"a patch that may not be read",
     [](const Archive& a) {
         // Written first and locked afterwards. It is still listed, with the reason, and counts as
         // added as well as unreadable.
         a.Put("Locked.pch", Fixture("sound/Pluck 2.10.pch"));
         fs::permissions(a.File("Locked.pch"), fs::perms::none);
     },
     "added 1, changed 0, renamed 0, removed 0, unreadable 1, unchanged 3",
     "Basses/Drone.pch\nBasses/Music Box.pch\nLocked.pch (Permission denied)\nPluck.pch\n"},
    {"a file too large to be a patch",
     [](const Archive& a) { fs::resize_file(fs::path(a.File("Pluck.pch")), 17u << 20); },
     "added 0, changed 1, renamed 0, removed 0, unreadable 1, unchanged 2",
     "Basses/Drone.pch\nBasses/Music Box.pch\nPluck.pch (Too large for a patch: over 8 MiB)\n"},
    {"a folder that may not be read",
     [](const Archive& a) { fs::permissions(a.File("Basses"), fs::perms::none); },
     "added 0, changed 0, renamed 0, removed 0, unreadable 0, unchanged 1; Basses: "
     "Permission denied",
     kFirstListing},
};

class IndexRefreshTest : public testing::TestWithParam<FileEvent> {};

// Each row: the archive indexed once, then the event, then a second refresh.
// Both refreshes run as a user without privileges, so that permissions bite
// even when the tests run as root.
TEST_P(IndexRefreshTest, findsWhatHappenedToTheFiles) {
    const Archive archive;
    // The result comes back as one string, so counts and listing are joined by a line break and
    // compared out here.
    const std::string first = test::RunAsUnprivileged([&] {
        ArchiveIndex index(archive.IndexFile());
        index.AddRoot(archive.Root());
        const std::string counts = Counts(index.Refresh(), archive);
        return counts + "\n" + archive.Listing(index);
    });
    // An ASSERT, because the second refresh's counts only mean something if the index started from
    // these three patches.
    ASSERT_EQ(first, "added 3, changed 0, renamed 0, removed 0, unreadable 0, unchanged 0\n" +
                         std::string(kFirstListing));
    // Runs in the test's own process, outside RunAsUnprivileged, since it has to write to the
    // archive and change permissions.
    GetParam().happen(archive);
    const std::string second = test::RunAsUnprivileged([&] {
        // A new ArchiveIndex on the same file, and no AddRoot: the root and the state of the files
        // must come from what the first one stored.
        ArchiveIndex index(archive.IndexFile());
        const std::string counts = Counts(index.Refresh(), archive);
        return counts + "\n" + archive.Listing(index);
    });
    EXPECT_EQ(second, std::string(GetParam().counts) + "\n" + GetParam().listing);
}

INSTANTIATE_TEST_SUITE_P(Events, IndexRefreshTest, testing::ValuesIn(kFileEvents));

// A new file is stamped as it is read; one that cannot be opened still is, so
// that it is tried again only once it changes.
TEST(IndexRefresh, triesAFileThatMayNotBeReadAgainOnlyOnceItChanges) {
    const Archive archive;
    archive.Put("Locked.pch", Fixture("sound/Pluck 2.10.pch"));
    fs::permissions(archive.File("Locked.pch"), fs::perms::none);
    // Each call opens the index anew, so what it knows of the locked file comes from the index
    // file. Adding the same root again does no harm.
    const auto refresh = [&archive] {
        return test::RunAsUnprivileged([&archive] {
            ArchiveIndex index(archive.IndexFile());
            index.AddRoot(archive.Root());
            return Counts(index.Refresh(), archive) + "\n";
        });
    };
    std::string counts = refresh();
    // Nothing has changed, so the locked file is among the 4 unchanged and unreadable falls back
    // to 0: that count is for files tried in this refresh, not for all that the index holds as
    // unreadable.
    counts += refresh();
    // Changes the mode and with it the change time, but not the content, size or modification
    // time. The third refresh must still count the file as changed, so comparing only size and
    // modification time would not be enough.
    fs::permissions(archive.File("Locked.pch"), fs::perms::all);
    counts += refresh();
    EXPECT_EQ(counts, "added 4, changed 0, renamed 0, removed 0, unreadable 1, unchanged 0\n"
                      "added 0, changed 0, renamed 0, removed 0, unreadable 0, unchanged 4\n"
                      "added 0, changed 1, renamed 0, removed 0, unreadable 0, unchanged 3\n");
}

// The Pluck patch under another name.
std::string PluckNamed(const std::string& name) {
    std::string text = Fixture("sound/Pluck 2.10.pch");
    text.replace(text.find("Name=Pluck"), 10, "Name=" + name);
    return text;
}

// The paths a word finds, as a window lists the first ones and as the
// command line lists them all: "FIRST / ALL", each one blank between paths.
std::string FoundBy(ArchiveIndex& index, const Archive& archive, const std::string& word) {
    const auto paths = [&](std::optional<std::size_t> limit) {
        std::string found;
        for (const IndexedPatch& patch : index.Find(ParsePatchQuery(std::string_view(word)), limit))
            found += (found.empty() ? "" : " ") + patch.path.substr(archive.Root().size() + 1);
        return found;
    };
    return paths(10) + " / " + paths(std::nullopt);
}

// The index keeps no copy of a patch's words and cannot take them out: those
// of a patch read again, or gone, stay behind and must find nothing.
TEST(IndexWords, ofAPatchReadAgainOrGoneFindItNoMore) {
    const Archive archive;
    archive.Put("Lead.pch", PluckNamed("Alpha"));
    archive.Put("Gone.pch", PluckNamed("Gamma"));
    ArchiveIndex index(archive.IndexFile());
    index.AddRoot(archive.Root());
    index.Refresh();
    EXPECT_EQ(FoundBy(index, archive, "alpha"), "Lead.pch / Lead.pch");
    archive.Put("Lead.pch", PluckNamed("Beta"));
    archive.Remove("Gone.pch");
    EXPECT_EQ(Counts(index.Refresh(), archive),
              "added 0, changed 1, renamed 0, removed 1, unreadable 0, unchanged 3");
    EXPECT_EQ(FoundBy(index, archive, "alpha"), " / ");
    EXPECT_EQ(FoundBy(index, archive, "gamma"), " / ");
    EXPECT_EQ(FoundBy(index, archive, "beta"), "Lead.pch / Lead.pch");
    // A file put back at the old path is a patch of its own again.
    archive.Put("Gone.pch", PluckNamed("Delta"));
    index.Refresh();
    EXPECT_EQ(FoundBy(index, archive, "gamma"), " / ");
    EXPECT_EQ(FoundBy(index, archive, "delta"), "Gone.pch / Gone.pch");
    // The patch given the last id goes, and the next one added gets none it had.
    archive.Put("Zed.pch", PluckNamed("Omega"));
    index.Refresh();
    archive.Remove("Zed.pch");
    index.Refresh();
    archive.Put("Zz.pch", PluckNamed("Sigma"));
    index.Refresh();
    EXPECT_EQ(FoundBy(index, archive, "omega"), " / ");
    EXPECT_EQ(FoundBy(index, archive, "sigma"), "Zz.pch / Zz.pch");
}

// Once more rows of words are left behind than the index holds patches, the
// next refresh makes the tables anew (keeping the roots) and reads every file.
TEST(IndexWords, leftBehindOutnumberingThePatchesMakeTheIndexAnew) {
    const Archive archive;
    archive.Remove("Basses");
    archive.Remove("Pluck.pch");
    constexpr int kPatches = 600; // read twice: more than a thousand rows left behind
    const auto putAll = [&archive](const std::string& name) {
        for (int i = 0; i < kPatches; ++i)
            archive.Put("Many/" + std::to_string(i) + ".pch", PluckNamed(name));
    };
    putAll("First");
    ArchiveIndex index(archive.IndexFile());
    index.AddRoot(archive.Root());
    std::string counts = Counts(index.Refresh(), archive) + "\n";
    for (const char* name : {"Second", "Third"}) {
        putAll(name);
        counts += Counts(index.Refresh(), archive) + "\n";
    }
    counts += Counts(index.Refresh(), archive) + "\n";
    counts += Counts(index.Refresh(), archive) + "\n";
    EXPECT_EQ(counts, "added 600, changed 0, renamed 0, removed 0, unreadable 0, unchanged 0\n"
                      "added 0, changed 600, renamed 0, removed 0, unreadable 0, unchanged 0\n"
                      "added 0, changed 600, renamed 0, removed 0, unreadable 0, unchanged 0\n"
                      "added 600, changed 0, renamed 0, removed 0, unreadable 0, unchanged 0\n"
                      "added 0, changed 0, renamed 0, removed 0, unreadable 0, unchanged 600\n");
    EXPECT_EQ(index.Roots(), std::vector<std::string>{fs::canonical(archive.Root()).string()});
    EXPECT_EQ(index.Find(ParsePatchQuery(std::string_view("third"))).size(), 600u);
    EXPECT_TRUE(index.Find(ParsePatchQuery(std::string_view("second"))).empty());
}

// An archive to search: our fixtures in folders of their own, one patch
// saved three ways, and notes in Windows-1252.
class SearchArchive {
public:
    SearchArchive() {
        archive_.Put("Keys/Music Box.pch", Fixture("patches/Music Box 2.00.pch"));
        archive_.Put("Drones/Drone.pch", Fixture("patches/Drone 1.10.pch"));
        archive_.Put("Leads/Pluck.pch", Fixture("sound/Pluck 2.10.pch"));
        archive_.Put("Leads/Pluck Copy.pch", Fixture("sound/Pluck 3.0.pch"));
        archive_.Put("Leads/Pluck Harp.pch", Fixture("sound/Pluck relabelled.pch"));
        archive_.Put("Sweeps/Sweep.pch", Fixture("patches/Sweep 3.0.pch"));
        // The text replaced is exactly 21 characters long, and the fixture has to contain it:
        // otherwise find gives npos and replace throws. Only the notes differ from the drone, so
        // both patches keep one fingerprint. The byte E9 is the accented letter in Windows-1252,
        // while the file name below has it in UTF-8.
        std::string cafe = Fixture("patches/Drone 1.10.pch");
        cafe.replace(cafe.find("One oscillator, held."), 21, "Caf\xE9 au lait");
        archive_.Put("Drones/Caf\xC3\xA9.pch", cafe);
        // Takes away the patches that Archive's constructor put in, so that just the seven placed
        // here are found. Link.pch now points to nothing, and is still passed over.
        archive_.Remove("Basses");
        archive_.Remove("Pluck.pch");
        index_.AddRoot(archive_.Root());
        index_.Refresh();
    }

    // The paths found below the root, one blank between them.
    std::string Found(const std::string& text) {
        // The file names contain blanks themselves, so the result is for comparing as a whole and
        // cannot be split into paths again.
        std::string found;
        for (const IndexedPatch& patch : index_.Find(ParsePatchQuery(std::string_view(text))))
            found += (found.empty() ? "" : " ") + patch.path.substr(archive_.Root().size() + 1);
        return found;
    }

    const Archive& Files() const { return archive_; }
    ArchiveIndex& Index() { return index_; }

private:
    Archive archive_;
    // Declared after archive_, whose folder it needs when it is built; destroyed before it, so the
    // index is closed when the folders are removed.
    ArchiveIndex index_{archive_.IndexFile()};
};

struct SearchCase {
    const char* query;
    const char* found;
};

void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << '\'' << c.query << '\'';
}

// Ordered by the bytes of the path: "Pluck Copy.pch" and "Pluck Harp.pch" come before "Pluck.pch"
// because a blank sorts before a dot.
constexpr const char* kAll = "Drones/Caf\xC3\xA9.pch Drones/Drone.pch Keys/Music Box.pch "
                             "Leads/Pluck Copy.pch Leads/Pluck Harp.pch Leads/Pluck.pch "
                             "Sweeps/Sweep.pch";

// Terms narrow each other: "module:osc" finds six patches, and adding "module:ADSR" leaves one. A
// module name matches from its start, so "module:osc" finds OscA but not the Music Box, which has
// PercOsc. "version:2.1" takes in 2.10 but not 2.00. In "pluck OR drone" the OR is one more word
// to be found, so nothing matches, while "* - ^ :" holds no word at all and acts like the empty
// query.
const SearchCase kSearches[] = {
    {"", kAll},
    {"pluck", "Leads/Pluck Copy.pch Leads/Pluck Harp.pch Leads/Pluck.pch"}, // "plucked", "Pluck"
    {"harp", "Leads/Pluck Harp.pch"},                                       // its name and notes
    {"\"plucked string\"", "Leads/Pluck Copy.pch Leads/Pluck.pch"},
    {"string plucked", "Leads/Pluck Copy.pch Leads/Pluck.pch"},
    {"\"string plucked\"", ""},
    {"toy piano", "Keys/Music Box.pch"},
    {"TINE", "Keys/Music Box.pch"},     // a label
    {"cafe", "Drones/Caf\xC3\xA9.pch"}, // notes in Windows-1252, accents ignored
    {"caf\xC3\xA9", "Drones/Caf\xC3\xA9.pch"},
    {"stereochorus", "Keys/Music Box.pch Sweeps/Sweep.pch"}, // a module type's name
    {"module:StereoChorus", "Keys/Music Box.pch Sweeps/Sweep.pch"},
    {"module:EnvFollower", // the 2.00 patch's 60 is 71 today
     "Keys/Music Box.pch Leads/Pluck Copy.pch Leads/Pluck Harp.pch Leads/Pluck.pch"},
    {"module:osc", "Drones/Caf\xC3\xA9.pch Drones/Drone.pch Leads/Pluck Copy.pch "
                   "Leads/Pluck Harp.pch Leads/Pluck.pch Sweeps/Sweep.pch"},
    {"module:osc module:ADSR", "Sweeps/Sweep.pch"},
    {"t7", ""}, // the word the index keeps for OscA is not a word of the patch
    {"version:2", "Keys/Music Box.pch Leads/Pluck Harp.pch Leads/Pluck.pch"},
    {"version:2.1", "Leads/Pluck Harp.pch Leads/Pluck.pch"},
    {"version:1.10", "Drones/Caf\xC3\xA9.pch Drones/Drone.pch"},
    {"needs:yes", "Drones/Caf\xC3\xA9.pch Drones/Drone.pch Keys/Music Box.pch"},
    {"needs:no version:3", "Leads/Pluck Copy.pch Sweeps/Sweep.pch"},
    {"voices:>2", "Leads/Pluck Copy.pch Leads/Pluck Harp.pch Leads/Pluck.pch Sweeps/Sweep.pch"},
    {"voices:<=1", "Drones/Caf\xC3\xA9.pch Drones/Drone.pch"},
    {"voices:2", "Keys/Music Box.pch"},
    {"modules:>6", "Keys/Music Box.pch Sweeps/Sweep.pch"},
    {"cables:0", ""},
    {"path:LEADS", "Leads/Pluck Copy.pch Leads/Pluck Harp.pch Leads/Pluck.pch"},
    {"path:\"pluck c\"", "Leads/Pluck Copy.pch"},
    {"pluck path:harp", "Leads/Pluck Harp.pch"},
    // Nothing typed acts as FTS5 or SQL syntax.
    {"pluck OR drone", ""},
    {"NEAR(pluck", ""},
    {"* - ^ :", kAll},
    {"path:%", ""},
    {"path:_", ""},
    {"x' OR '1'='1", ""},
};

// All rows share one archive, built before the first query and deleted after the last. That works
// because a search changes nothing; a test that alters files or index needs a SearchArchive of its
// own.
class IndexSearchTest : public testing::TestWithParam<SearchCase> {
protected:
    static void SetUpTestSuite() { archive_ = new SearchArchive; }
    static void TearDownTestSuite() {
        delete archive_;
        archive_ = nullptr;
    }
    // A pointer, so that the archive is built and removed with the suite and not with the
    // program's static objects. It is null outside the suite's run.
    static SearchArchive* archive_;
};

SearchArchive* IndexSearchTest::archive_ = nullptr;

// Compares the whole string, so the order of the paths is checked as well as which ones are found.
TEST_P(IndexSearchTest, findsThePatchesEveryTermHoldsFor) {
    EXPECT_EQ(archive_->Found(GetParam().query), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Queries, IndexSearchTest, testing::ValuesIn(kSearches));

TEST(IndexSearch, givesWhatThePatchHoldsAndStopsAtTheLimit) {
    SearchArchive archive;
    const std::vector<IndexedPatch> found =
        archive.Index().Find(ParsePatchQuery(std::string_view("path:Music")), 5);
    ASSERT_EQ(found.size(), 1u);
    const IndexedPatch& box = found.front();
    EXPECT_EQ(box.version, "Nord Modular patch 2.00");
    EXPECT_TRUE(box.needsConverting);
    EXPECT_EQ(box.voices, 2);
    EXPECT_EQ(box.polyModules, 8);
    EXPECT_EQ(box.commonModules, 0);
    EXPECT_EQ(box.polyCables, 9);
    EXPECT_EQ(box.name, "Music Box");
    // Seven names beside the eight modules above: the list names types, so its length need not
    // match the number of modules.
    EXPECT_EQ(box.moduleNames,
              "Keyboard 2Output FilterE ControlMixer EnvFollower StereoChorus PercOsc");
    EXPECT_TRUE(box.fingerprint);
    EXPECT_FALSE(box.unreadable);
    // An archive indexed at once is held by path: the first found are the
    // first by path, whether FTS5 finds them or the table.
    const auto paths = [&](const char* text, std::optional<std::size_t> limit) {
        std::vector<std::string> found;
        for (const IndexedPatch& patch :
             archive.Index().Find(ParsePatchQuery(std::string_view(text)), limit))
            found.push_back(patch.path);
        return found;
    };
    // The ASSERT asks for at least three hits, so that a limit of 2 really cuts something off. The
    // four queries find 7, 3, 4 and 3 patches.
    for (const char* text : {"", "pluck", "voices:>2", "pluck path:leads"}) {
        const std::vector<std::string> every = paths(text, std::nullopt);
        ASSERT_GE(every.size(), 3u) << text;
        EXPECT_EQ(paths(text, 2), std::vector<std::string>(every.begin(), every.begin() + 2))
            << text;
    }
}

// The same patch saved as 2.10, as 3.0 and re-labelled is one group; every
// other patch stands alone, but the 1.10 drone and its copy with other notes.
TEST(IndexDuplicates, groupsPatchesOfOneFingerprintLargestFirst) {
    SearchArchive archive;
    std::string groups;
    for (const DuplicateGroup& group : archive.Index().Duplicates()) {
        groups += group.fingerprint.Hex() + ":";
        for (const IndexedPatch& patch : group.patches)
            groups += " " + patch.path.substr(archive.Files().Root().size() + 1);
        groups += "\n";
    }
    // Takes the first hit, so the text must match at least one patch. "Drone" also matches the
    // folder Drones and so gives the copy with other notes first, which does no harm as both have
    // the same fingerprint.
    const auto hex = [&](const char* file) {
        return archive.Index()
            .Find(ParsePatchQuery(std::string_view(std::string("path:") + file)))
            .front()
            .fingerprint->Hex();
    };
    EXPECT_EQ(groups, hex("Pluck.pch") +
                          ": Leads/Pluck Copy.pch Leads/Pluck Harp.pch Leads/Pluck.pch\n" +
                          hex("Drone") + ": Drones/Caf\xC3\xA9.pch Drones/Drone.pch\n");
    // The query picks the patches before they are grouped: the drones lie outside Leads, which
    // leaves one group.
    EXPECT_EQ(archive.Index().Duplicates(ParsePatchQuery(std::string_view("path:Leads"))).size(),
              1u);
    // Only one patch matches "harp", and a patch without a partner makes no group.
    EXPECT_TRUE(archive.Index().Duplicates(ParsePatchQuery(std::string_view("harp"))).empty());
}

TEST(IndexDuplicates, sameSoundAsGivesTheOtherPathsOfAFilesFingerprint) {
    SearchArchive archive;
    const Archive& files = archive.Files();
    const std::vector<std::string> expected = {files.File("Leads/Pluck Copy.pch"),
                                               files.File("Leads/Pluck Harp.pch")};
    // The file asked about is left out of its own answer, whereas PathsWithFingerprint below knows
    // only the fingerprint and gives all three paths.
    EXPECT_EQ(archive.Index().SameSoundAs(files.File("Leads/Pluck.pch")), expected);
    EXPECT_EQ(
        archive.Index().PathsWithFingerprint(
            *archive.Index().Find(ParsePatchQuery(std::string_view("harp"))).front().fingerprint),
        (std::vector<std::string>{files.File("Leads/Pluck Copy.pch"),
                                  files.File("Leads/Pluck Harp.pch"),
                                  files.File("Leads/Pluck.pch")}));
    // A file the index does not hold as it is now is read for its fingerprint.
    files.Put("Elsewhere.pch", Fixture("sound/Pluck 2.00.pch"));
    // No refresh has run since the file was written, so the index has no entry for it. All three
    // plucks are found, as none of them is the file itself.
    EXPECT_EQ(archive.Index().SameSoundAs(files.File("Elsewhere.pch")).size(), 3u);
    // The index still holds the old fingerprint for this path. Had it been used, the two other
    // plucks would be found; the empty answer shows that the file's present content was read.
    files.Put("Leads/Pluck.pch", Fixture("sound/Pluck one cable.pch"));
    EXPECT_TRUE(archive.Index().SameSoundAs(files.File("Leads/Pluck.pch")).empty());
    // A file that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(archive.Index().SameSoundAs(files.File("Missing.pch")).empty());
}

TEST(IndexRoots, areKeptByRealPathAndForgottenWithTheirPatches) {
    const Archive archive;
    ArchiveIndex index(archive.IndexFile());
    // A second way into Basses, so that the root added through the link must come back under the
    // folder's real path.
    fs::create_symlink(archive.File("Basses"), archive.File("Lows"));
    EXPECT_EQ(index.AddRoot(archive.File("Lows")), fs::canonical(archive.File("Basses")).string());
    EXPECT_EQ(index.AddRoot(archive.Root() + "/."), fs::canonical(archive.Root()).string());
    index.AddRoot(archive.Root()); // kept once
    // Two, not three: the folder Basses and the archive around it. A root inside another root is
    // kept as one of its own.
    EXPECT_EQ(index.Roots().size(), 2u);
    EXPECT_EQ(index.Refresh().added, 3u); // the folder inside the other is gone through once
    EXPECT_TRUE(index.ForgetRoot(archive.Root()));
    // The result tells whether the root was held, so forgetting it a second time gives false.
    EXPECT_FALSE(index.ForgetRoot(archive.Root()));
    // What lies under the root that stays, stays.
    EXPECT_EQ(archive.Listing(index), "Basses/Drone.pch\nBasses/Music Box.pch\n");
    EXPECT_EQ(index.Roots(),
              std::vector<std::string>{fs::canonical(archive.File("Basses")).string()});
    // A root has to be an existing folder. The message for anything else starts with the path,
    // followed by the system's reason.
    EXPECT_EQ(test::MessageOf([&] { index.AddRoot(archive.File("Pluck.pch")); }),
              archive.File("Pluck.pch") + ": Not a directory");
    EXPECT_EQ(test::MessageOf([&] { index.AddRoot(archive.File("None")); }),
              archive.File("None") + ": No such file or directory");
}

// The archive is only read; the index lives in the cache folder.
TEST(IndexFiles, liveInTheCacheFolderAndNeverInTheArchive) {
    const Archive archive;
    // Each entry with its change time: anything written would change one.
    const auto listing = [&] {
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(archive.Root())) {
            // lstat looks at the link itself; stat would report the file it points to. Reading a
            // file leaves its change time alone, so the refresh may read all it likes without
            // altering the listing.
            struct stat status {};
            ::lstat(entry.path().c_str(), &status);
            entries.push_back(entry.path().string() + " " + std::to_string(status.st_ctim.tv_sec) +
                              "." + std::to_string(status.st_ctim.tv_nsec));
        }
        // A directory iterator promises no order, so two listings of the same files could differ
        // without this.
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    const std::vector<std::string> before = listing();
    const std::string file = ArchiveIndex::DefaultFile();
    EXPECT_EQ(file, std::string(std::getenv("XDG_CACHE_HOME")) + "/kestrum/archive-index.sqlite");
    {
        // Opened without a path, so it uses the default file. The block closes it before the
        // checks below, so anything written on closing is seen as well.
        ArchiveIndex index;
        index.AddRoot(archive.Root());
        index.Refresh();
        EXPECT_EQ(index.Find({}).size(), 3u);
    }
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(listing(), before);
}

TEST(IndexRefreshControl, reportsProgressAndStopsBetweenFiles) {
    const Archive archive;
    for (int i = 0; i < 20; ++i)
        archive.Put("Many/Patch " + std::to_string(i) + ".pch", Fixture("sound/Pluck 2.10.pch"));
    ArchiveIndex index(archive.IndexFile());
    index.AddRoot(archive.Root());
    // Counts the files announced so far. At each report, done must equal the number announced
    // before it, from 0 upwards; the total of 23 is the 20 patches made here and the archive's own
    // 3.
    std::size_t reads = 0;
    RefreshControl control;
    control.progress = [&](const RefreshProgress& progress) {
        // Reports of other stages, and those that name no file, are not counted.
        if (progress.stage == RefreshProgress::Stage::Reading && !progress.path.empty()) {
            EXPECT_EQ(progress.done, reads);
            EXPECT_EQ(progress.total, 23u);
            ++reads;
        }
    };
    // Turns true once the tenth file has been announced. It is asked between that report and the
    // reading, so the tenth file is not read and 9 are added.
    control.stop = [&] { return reads == 10; };
    const RefreshSummary stopped = index.Refresh(control);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.added, 9u);
    EXPECT_EQ(index.Find({}).size(), 9u); // what was read is kept
    const RefreshSummary rest = index.Refresh();
    EXPECT_FALSE(rest.stopped);
    // The 14 that were left, 23 less 9, including the file that was announced but not read.
    EXPECT_EQ(rest.added, 14u);
    EXPECT_EQ(rest.unchanged, 9u);
}

// A damaged index file is set aside and made anew, with a message; its roots
// are kept where they can still be read.
TEST(DamagedIndex, isSetAsideAndMadeAnew) {
    const Archive archive;
    // Without SQLite's header at its start the file is refused as soon as it is used, so the
    // notice is already there after the constructor.
    test::WriteFile(archive.IndexFile(), std::string(8192, 'x'));
    ArchiveIndex index(archive.IndexFile());
    ASSERT_EQ(index.Notices().size(), 1u);
    EXPECT_EQ(index.Notices().front(),
              "The archive index " + archive.IndexFile() +
                  " was damaged (file is not a database); it was set aside as " +
                  archive.IndexFile() + ".damaged and is made anew");
    EXPECT_EQ(test::ReadFile(archive.IndexFile() + ".damaged"), std::string(8192, 'x'));
    // Nothing could be recovered from this file, so the root has to be given again.
    index.AddRoot(archive.Root());
    EXPECT_EQ(index.Refresh().added, 3u);
}

// The size of the pages of a database file.
std::int64_t PageSizeOf(const std::string& file) {
    sqlite::Database db(file);
    sqlite::Statement size = db.Prepare("PRAGMA page_size");
    return size.Step() ? size.Int(0) : 0;
}

// Overwrites `count` pages of the file from page `first` (counted from 0).
void Overwrite(const std::string& file, std::int64_t first, std::int64_t count) {
    const std::int64_t pageSize = PageSizeOf(file);
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(first * pageSize);
    const std::string garbage(static_cast<std::size_t>(count * pageSize), '\x5A');
    out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

TEST(DamagedIndex, foundWhileInUseIsMadeAnewKeepingItsRoots) {
    const Archive archive;
    {
        ArchiveIndex index(archive.IndexFile());
        index.AddRoot(archive.Root());
        for (int i = 0; i < 300; ++i)
            archive.Put("Many/Patch " + std::to_string(i) + ".pch",
                        Fixture("sound/Pluck 2.10.pch"));
        index.Refresh();
    }
    // Pages past the first few (the roots' table among them) are overwritten.
    Overwrite(archive.IndexFile(), 6, 16);
    ArchiveIndex index(archive.IndexFile());
    const RefreshSummary summary = index.Refresh();
    ASSERT_EQ(index.Notices().size(), 1u) << "the damage was not found";
    EXPECT_EQ(summary.added, 303u);
    EXPECT_EQ(index.Roots(), std::vector<std::string>{fs::canonical(archive.Root()).string()});
}

// Damage where the roots are kept loses them, and nothing else goes wrong.
TEST(DamagedIndex, withItsRootsDamagedIsMadeAnewWithoutThem) {
    const Archive archive;
    {
        ArchiveIndex index(archive.IndexFile());
        index.AddRoot(archive.Root());
        index.Refresh();
    }
    std::int64_t page = 0;
    {
        sqlite::Database db(archive.IndexFile());
        sqlite::Statement root =
            db.Prepare("SELECT rootpage FROM sqlite_schema WHERE name = 'roots'");
        ASSERT_TRUE(root.Step());
        page = root.Int(0);
    }
    Overwrite(archive.IndexFile(), page - 1, 1);
    ArchiveIndex index(archive.IndexFile());
    EXPECT_TRUE(index.Roots().empty());
    EXPECT_EQ(index.Notices().size(), 1u);
    index.AddRoot(archive.Root());
    EXPECT_EQ(index.Refresh().added, 3u);
}

// Two processes refresh one index at once, and a third searches meanwhile.
TEST(IndexSharing, twoProcessesRefreshAtOnce) {
    const Archive archive;
    for (int i = 0; i < 400; ++i)
        archive.Put("Many/Patch " + std::to_string(i) + ".pch", Fixture("sound/Pluck 2.10.pch"));
    {
        // The root is stored before the fork, so both children find it. The block closes the index
        // again, because an SQLite connection must not be carried into a child process.
        ArchiveIndex index(archive.IndexFile());
        index.AddRoot(archive.Root());
    }
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        // Empties the output buffers first; a child would otherwise inherit a copy of the pending
        // text, which could then be printed twice.
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                ArchiveIndex index(archive.IndexFile());
                const RefreshSummary summary = index.Refresh();
                // Either process may find files that the other has already entered, so only the
                // sum is fixed: 400 and the archive's 3. _Exit skips the destructors, without
                // which the child would delete the archive's folders while the others still use
                // them.
                std::_Exit(summary.added + summary.unchanged == 403 ? 0 : 1);
            } catch (...) {
                // Keeps an exception from running on into the test framework inside the child; the
                // parent sees it as exit status 2.
                std::_Exit(2);
            }
        }
        children.push_back(pid);
    }
    // Opened only after both forks, so that neither child inherits this connection.
    ArchiveIndex reader(archive.IndexFile());
    while (reader.Find({}).size() < 403)
        ::usleep(1000);
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(reader.Find({}).size(), 403u);
    EXPECT_EQ(reader.Refresh().unchanged, 403u);
    // The 400 copies and Pluck.pch itself. The largest group comes first, so front() is this one.
    EXPECT_EQ(reader.Duplicates().front().patches.size(), 401u);
}

// As a window uses it: a worker thread refreshes on a connection of its own,
// reporting progress, while this thread searches on another.
TEST(IndexSharing, aWorkerThreadRefreshesWhileThisOneSearches) {
    const Archive archive;
    for (int i = 0; i < 600; ++i)
        archive.Put("Many/Patch " + std::to_string(i) + ".pch", Fixture("sound/Pluck 2.10.pch"));
    ArchiveIndex searching(archive.IndexFile());
    searching.AddRoot(archive.Root());
    // Written by the worker and read by this thread while it runs, hence atomic. The summary is a
    // plain object and is read only after join().
    std::atomic<std::size_t> reports = 0;
    std::atomic<bool> done = false;
    RefreshSummary summary;
    std::thread worker([&] {
        // Built inside the thread, so the connection is opened, used and closed by the worker
        // alone.
        ArchiveIndex refreshing(archive.IndexFile());
        RefreshControl control;
        control.progress = [&](const RefreshProgress&) { ++reports; };
        summary = refreshing.Refresh(control);
        done = true;
    });
    std::size_t searches = 0;
    while (!done) {
        searching.Find(ParsePatchQuery(std::string_view("pluck")), 100);
        ++searches;
    }
    worker.join();
    EXPECT_EQ(summary.added, 603u);
    // At least one report for each of the 603 files; there may be more, as every kind of report is
    // counted here.
    EXPECT_GE(reports.load(), 603u);
    EXPECT_GT(searches, 0u);
    // The 600 copies and Pluck.pch. The copies are named "Patch 0" and so on, so they are found by
    // what the patch holds, not by file name.
    EXPECT_EQ(searching.Find(ParsePatchQuery(std::string_view("pluck"))).size(), 601u);
}

} // namespace
} // namespace kestrum

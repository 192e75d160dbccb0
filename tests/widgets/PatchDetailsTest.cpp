// What the details tell of a file: for each form of patch among our fixtures,
// for a patch list with missing patches, and for files that cannot be shown;
// and that a patch read once is read again only when its file changed.

#include "widgets/PatchDetails.h"

#include "common/Fixtures.h"
#include "common/TestFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Gives the value of the first fact with this caption. A missing fact gives "(none)", so a test
// can tell it from one that is there but empty; the rows for 3.0 patches rely on this for their
// name.
std::string Fact(const FileDetails& details, const std::string& caption) {
    for (const DetailsFact& fact : details.facts) {
        if (fact.caption == caption)
            return fact.value;
    }
    return "(none)";
}

// Text without a line end comes back whole: find() then gives npos, which substr() takes as "to
// the end".
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// One fixture and what the details must say of it. The strings are compared as shown, down to
// singular and plural ("1 knob", "3 knobs"), while of the remarks only the number is checked.
struct DetailsCase {
    const char* fixture;
    const char* version;
    bool needsConverting;
    const char* name;
    const char* voices;
    const char* modules;
    const char* cables;
    const char* assigned;
    const char* notesFirstLine;
    std::size_t remarks;
};

// GoogleTest finds this by the type of its argument, so it must stay in the namespace of
// DetailsCase; without it a failing case would be printed as raw bytes.
void PrintTo(const DetailsCase& c, std::ostream* os) {
    *os << c.fixture;
}

class PatchDetailsTest : public testing::TestWithParam<DetailsCase> {};

TEST_P(PatchDetailsTest, tellWhatThePatchHolds) {
    const DetailsCase& expected = GetParam();
    // A new cache for each case, so the details come from reading the file and not from an earlier
    // case.
    ShownPatches cache(4);
    const ShownFile shown =
        ReadShownFile((test::PatchFixtures() / expected.fixture).string(), cache);
    const FileDetails& details = shown.details;
    ASSERT_EQ(details.kind, FileDetails::Kind::Patch);
    // Asserted and not merely expected: without a patch the comparisons below would only repeat
    // the same failure.
    ASSERT_NE(shown.patch, nullptr);
    EXPECT_EQ(details.title, expected.fixture);
    EXPECT_EQ(Fact(details, "Version"), expected.version);
    EXPECT_EQ(details.needsConverting, expected.needsConverting);
    EXPECT_EQ(Fact(details, "Name"), expected.name);
    EXPECT_EQ(Fact(details, "Voices"), expected.voices);
    EXPECT_EQ(Fact(details, "Modules"), expected.modules);
    EXPECT_EQ(Fact(details, "Cables"), expected.cables);
    EXPECT_EQ(Fact(details, "Assigned"), expected.assigned);
    EXPECT_EQ(FirstLine(details.notes), expected.notesFirstLine);
    EXPECT_EQ(details.remarks.size(), expected.remarks);
}

// Versions 1.10 and 2.00 need converting, 2.10 and 3.0 do not. The two fixtures that are cut short
// still count as patches: what could be read is told as facts and the damage as remarks, two and
// three of them.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, PatchDetailsTest,
    testing::Values(
        DetailsCase{"Drone 1.10.pch", "Nord Modular patch 1.10", true, "Drone", "1",
                    "3 poly, 0 common", "2 poly, 0 common", "0 knobs, 0 controllers",
                    "One oscillator, held.", 0},
        DetailsCase{"Music Box 2.00.pch", "Nord Modular patch 2.00", true, "Music Box", "2",
                    "8 poly, 0 common", "9 poly, 0 common", "2 knobs, 0 controllers", "Music Box",
                    0},
        DetailsCase{"Mac Line Ends 2.00.pch", "Nord Modular patch 2.00", true, "Mac Lines", "4",
                    "2 poly, 0 common", "1 poly, 0 common", "0 knobs, 0 controllers",
                    "Saved on a Mac.", 0},
        DetailsCase{"Cut Short 2.00.pch", "Nord Modular patch 2.00", true, "Cut Short", "2",
                    "2 poly, 0 common", "0 poly, 0 common", "0 knobs, 0 controllers", "", 2},
        DetailsCase{"Morph And Controllers 2.10.pch", "Nord Modular patch 2.10", false, "Morphing",
                    "1", "2 poly, 0 common", "1 poly, 0 common", "3 knobs, 1 controller",
                    "first line", 0},
        DetailsCase{"Sweep 3.0.pch", "Nord Modular patch 3.0", false, "(none)", "4",
                    "5 poly, 2 common", "5 poly, 2 common", "3 knobs, 1 controller",
                    "A slow filter sweep.", 0},
        DetailsCase{"Poly Only 3.0.pch", "Nord Modular patch 3.0", false, "(none)", "4",
                    "3 poly, 0 common", "2 poly, 0 common", "1 knob, 0 controllers", "", 0},
        DetailsCase{"Cut Short 3.0.pch", "Nord Modular patch 3.0", false, "(none)", "2",
                    "3 poly, 0 common", "2 poly, 0 common", "0 knobs, 0 controllers", "", 3}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in a test name, so "Drone
        // 1.10.pch" becomes "Drone_1_10_pch". Two fixtures whose names differ only in other
        // characters would collide.
        std::string name;
        // The cast is needed because std::isalnum() is undefined for a negative char.
        for (const char c : std::string(info.param.fixture))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(PatchDetailsFileTest, textThatIsNoPatch_saysSo_withNoFacts) {
    TempDir dir;
    WriteFile(dir.File("notes.txt"), "just words\r\n");
    ShownPatches cache(4);
    const FileDetails details = ReadShownFile(dir.File("notes.txt"), cache).details;
    // The file could be read, so its kind is not Unreadable; that it holds no patch is told by the
    // remark alone.
    EXPECT_EQ(details.kind, FileDetails::Kind::Patch);
    EXPECT_TRUE(details.facts.empty());
    EXPECT_EQ(details.remarks,
              std::vector<std::string>{"The file is no patch: it has none of a patch's sections"});
}

// What was read of a patch is kept by its name, size and time of change: the
// same file comes from the cache, a changed one is read again.
TEST(PatchDetailsFileTest, patchIsReadAgain_onlyWhenItsSizeOrTimeChanged) {
    TempDir dir;
    const std::string path = dir.File("a.pch");
    const std::string old = ReadFile((test::PatchFixtures() / "Music Box 2.00.pch").string());
    WriteFile(path, old);
    // The access time and the time of change, in the order utimensat() takes them. A fixed time
    // lets the test put back exactly the same one after each rewrite.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    ShownPatches cache(4);
    const ShownFile first = ReadShownFile(path, cache);
    EXPECT_TRUE(first.details.needsConverting);

    // Rewritten in place to a text of the same size, and given back its time:
    // the file looks as it was, and what was kept is shown.
    std::string same = old;
    // Four characters replace four, so the size stays the same, while the new version would turn
    // needsConverting to false if the file were read again.
    same.replace(same.find("2.00"), 4, "2.10");
    WriteFile(path, same);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    const ShownFile kept = ReadShownFile(path, cache);
    // The same pointer shows that the kept patch was handed out, and not an equal one read anew.
    EXPECT_EQ(kept.patch, first.patch);
    // Still the answer for 2.00, though the file now says 2.10: size and time are all the cache
    // goes by.
    EXPECT_TRUE(kept.details.needsConverting);

    // A new time of change: read again.
    const timespec later[2] = {{1000000100, 0}, {1000000100, 0}};
    // Only the time differs now, by 100 seconds; the text is still the 2.10 one written before.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    const ShownFile changed = ReadShownFile(path, cache);
    EXPECT_NE(changed.patch, first.patch);
    EXPECT_FALSE(changed.details.needsConverting);
    EXPECT_EQ(Fact(changed.details, "Version"), "Nord Modular patch 2.10");

    // A new size, with the time given back: read again.
    WriteFile(path, old + "\r\n");
    // The time is the one of the last reading, so only the two added bytes can cause this one. The
    // text is 2.00 again and needs converting.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_TRUE(ReadShownFile(path, cache).details.needsConverting);
}

TEST(PatchDetailsFileTest, patchList_namesItsPatches_andMarksThoseNotBesideIt) {
    TempDir dir;
    // An empty file will do, as the list only asks whether its patches are there and does not read
    // them.
    WriteFile(dir.File("Bass.pch"), "");
    // A folder with the name of a patch must count as missing.
    ASSERT_EQ(::mkdir(dir.File("Folder.pch").c_str(), 0755), 0);
    // The ending in capitals must be recognised as well, and the opening "1" is not counted among
    // the patches.
    WriteFile(dir.File("set.PCHLIST"), "1\r\nBass.pch\r\nGone.pch\r\nFolder.pch\r\n");
    ShownPatches cache(4);
    const ShownFile shown = ReadShownFile(dir.File("set.PCHLIST"), cache);
    const FileDetails& details = shown.details;
    EXPECT_EQ(details.kind, FileDetails::Kind::PatchList);
    EXPECT_EQ(shown.patch, nullptr);
    EXPECT_EQ(details.listed, (std::vector<ListedPatch>{
                                  {"Bass.pch", false}, {"Gone.pch", true}, {"Folder.pch", true}}));
    EXPECT_EQ(Fact(details, "Patches"), "3");
    EXPECT_EQ(Fact(details, "Missing"), "2");
    EXPECT_TRUE(details.remarks.empty());

    // A patch that comes back is found at the next look: lists are not kept.
    WriteFile(dir.File("Gone.pch"), "");
    // The same cache is used again, so an answer of 2 would mean that the list had been kept.
    EXPECT_EQ(Fact(ReadShownFile(dir.File("set.PCHLIST"), cache).details, "Missing"), "1");
}

// A list names the patches of its own folder: a name that leads elsewhere is
// shown as such and never looked up, so a list cannot tell what is on the disk
// outside its folder.
TEST(PatchDetailsFileTest, patchList_namesLeadingOutOfItsFolder_areNotLookedUp) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("Lists").c_str(), 0755), 0);
    // This file does exist at the place where "../Outside.pch" leads, so looking it up would find
    // it; the test still wants the name marked as outside.
    WriteFile(dir.File("Outside.pch"), "");
    WriteFile(dir.File("Lists/Bass.pch"), "");
    WriteFile(dir.File("Lists/set.pchlist"), "1\r\nBass.pch\r\n../Outside.pch\r\n"
                                             "../../../../etc/passwd\r\n/etc/passwd\r\n..\r\n");
    ShownPatches cache(4);
    const FileDetails details = ReadShownFile(dir.File("Lists/set.pchlist"), cache).details;
    // After the name come two flags, missing and outside the folder. A name that leads out is
    // never marked missing, since nobody looked, and so "Missing" stays 0 while four of the five
    // names count as outside.
    EXPECT_EQ(details.listed, (std::vector<ListedPatch>{{"Bass.pch", false, false},
                                                        {"../Outside.pch", false, true},
                                                        {"../../../../etc/passwd", false, true},
                                                        {"/etc/passwd", false, true},
                                                        {"..", false, true}}));
    EXPECT_EQ(Fact(details, "Missing"), "0");
    EXPECT_EQ(Fact(details, "Outside the folder"), "4");
}

TEST(PatchDetailsFileTest, longPatchList_looksForItsFirstPatchesOnly) {
    PatchListContent list;
    list.opensWithOne = false;
    // Five names more than are looked for; these five must turn up in notLooked and still count in
    // "Patches".
    for (std::size_t i = 0; i < kMostListedLookedFor + 5; ++i)
        list.names.push_back(std::to_string(i) + ".pch");
    std::size_t looks = 0;
    // Stands in for the disk: it counts the questions and answers that no patch is there.
    const FileDetails details = DescribePatchList("big.pchlist", list, [&](const std::string&) {
        ++looks;
        return false;
    });
    EXPECT_EQ(looks, kMostListedLookedFor);
    EXPECT_EQ(details.listed.size(), kMostListedLookedFor);
    EXPECT_EQ(details.notLooked, 5u);
    EXPECT_EQ(Fact(details, "Patches"), std::to_string(kMostListedLookedFor + 5));
    // The figure is written out here, so a change of kMostListedLookedFor means changing this text
    // too. The wording must say that the rest was not looked at.
    EXPECT_EQ(Fact(details, "Missing"), "1000 of the first 1000");
    EXPECT_EQ(details.remarks.size(), 1u); // the first line is not "1"
}

// A text, the two limits it is cut by, and what must be left of it; `cut` tells whether anything
// was dropped.
struct CutCase {
    const char* name;
    std::string text;
    std::size_t mostBytes;
    std::size_t mostLines;
    std::string shown;
    bool cut;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class CutForShowingTest : public testing::TestWithParam<CutCase> {};

TEST_P(CutForShowingTest, keepsWhatIsShown_andSaysWhetherMoreWasCut) {
    const CutText shown =
        CutForShowing(GetParam().text, GetParam().mostBytes, GetParam().mostLines);
    EXPECT_EQ(shown.text, GetParam().shown);
    EXPECT_EQ(shown.cut, GetParam().cut);
}

// A limit of two lines keeps one line end, the one between them: "a\nb\nc\nd" becomes "a\nb", and
// three line ends become one. With 4 bytes, "ab" and a character of three bytes do not fit, so the
// cut steps back to 2; with 5 they do. The Latin-1 bytes look like the inside of a UTF-8
// character, so stepping back over all of them would leave nothing.
INSTANTIATE_TEST_SUITE_P(
    Texts, CutForShowingTest,
    testing::Values(CutCase{"short_whole", "Bass", 10, 3, "Bass", false},
                    CutCase{"exactlyTheBytes_whole", "Bass", 4, 1, "Bass", false},
                    CutCase{"long_cutAtTheBytes", "Bassline", 4, 1, "Bass", true},
                    CutCase{"manyLines_cutBeforeTheLineBeyond", "a\nb\nc\nd", 100, 2, "a\nb", true},
                    CutCase{"emptyLinesCount", "\n\n\n", 100, 2, "\n", true},
                    // U+202E is three bytes in UTF-8: never split.
                    CutCase{"utf8_cutBeforeACharacter", "ab\xe2\x80\xae\xe2\x80\xae", 4, 1, "ab",
                            true},
                    CutCase{"utf8_cutAfterACharacter", "ab\xe2\x80\xae\xe2\x80\xae", 5, 1,
                            "ab\xe2\x80\xae", true},
                    // Latin-1: no run of bytes is held back as one character.
                    CutCase{"latin1_cutAtTheBytes", "\xae\xae\xae\xae\xae\xae", 5, 1,
                            "\xae\xae\xae\xae\xae", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A hostile patch may hold megabytes where a person writes a line: what the
// details show of it stays small, and the details say it was cut.
TEST(PatchDetailsFileTest, longNotesNameAndListedNames_areCutForShowing) {
    PatchInfo info;
    info.form = PatchForm::KeyValue;
    info.version = "Nord Modular patch 2.10";
    info.name = std::string(7'900'000, 'N');
    // A long run of bytes that continue a character in UTF-8 but begin none: the cut must still
    // come out at exactly the limit.
    info.notes = std::string(7'900'000, '\xae');
    const FileDetails details = DescribePatch("big.pch", info);
    EXPECT_EQ(details.notes.size(), kMostNotesBytesShown);
    EXPECT_TRUE(details.notesCut);
    EXPECT_EQ(Fact(details, "Name").size(), kMostValueBytesShown);
    // Only the name was too long, so no other fact may be marked as cut.
    for (const DetailsFact& fact : details.facts)
        EXPECT_EQ(fact.cut, fact.caption == "Name") << fact.caption;

    // N lines have N - 1 line ends between them, hence one less than the limit is kept.
    info.notes = std::string(kMostNotesLinesShown * 2, '\n');
    EXPECT_EQ(DescribePatch("lines.pch", info).notes, std::string(kMostNotesLinesShown - 1, '\n'));
    info.notes = "Two lines\nof notes";
    EXPECT_FALSE(DescribePatch("short.pch", info).notesCut);

    PatchListContent list;
    list.names = {std::string(300'000, 'x') + ".pch", "Bass.pch"};
    const FileDetails listed =
        DescribePatchList("set.pchlist", list, [](const std::string&) { return true; });
    EXPECT_EQ(listed.listed[0].name.size(), kMostListedNameBytesShown);
    EXPECT_TRUE(listed.listed[0].cut);
    // The last flag tells whether the name was cut; a long name before it must not affect this
    // one.
    EXPECT_EQ(listed.listed[1], (ListedPatch{"Bass.pch", false, false, false}));
}

TEST(PatchDetailsFileTest, fileThatCannotBeShown_tellsWhy) {
    TempDir dir;
    const std::string big = dir.File("big.pch");
    WriteFile(big, "");
    // Grows the empty file to one byte over the limit without writing its contents.
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kLargestPatchFile) + 1), 0);
    ASSERT_EQ(::mkdir(dir.File("sub.pch").c_str(), 0755), 0);
    // Opening a fifo for reading normally waits for a writer, and none ever comes here, so the
    // reader must find out what the file is without getting stuck.
    ASSERT_EQ(::mkfifo(dir.File("fifo.pch").c_str(), 0666), 0);
    ShownPatches cache(4);
    // Checks what all these files have in common, an unreadable kind, no patch and the plain file
    // name as title, and hands back the first remark for comparison.
    const auto why = [&](const std::string& name) {
        const ShownFile shown = ReadShownFile(dir.File(name), cache);
        EXPECT_EQ(shown.details.kind, FileDetails::Kind::Unreadable) << name;
        EXPECT_EQ(shown.patch, nullptr) << name;
        EXPECT_EQ(shown.details.title, name);
        return shown.details.remarks.empty() ? std::string() : shown.details.remarks.front();
    };
    EXPECT_EQ(why("big.pch"), "The file is too large to show: it holds more than 8 MiB");
    EXPECT_EQ(why("sub.pch"), "Cannot open file " + dir.File("sub.pch") + ": it is a folder");
    EXPECT_EQ(why("fifo.pch"),
              "Cannot open file " + dir.File("fifo.pch") + ": it is not a regular file");
    // Deleted or renamed since it was listed: not another file's facts, nor a riddle.
    EXPECT_EQ(why("missing.pch"), "The file is no longer there");
}

} // namespace
} // namespace kestrum

// Reading what a patch holds: our fixtures of both forms, then small texts for
// each oddity and each kind of damage a reader must get through.

#include "core/PatchInfo.h"

#include "common/Fixtures.h"
#include "common/TestFiles.h"
#include "core/CableColours.h"
#include "core/ModuleTypes.h"
#include "core/PatchConversion.h"
#include "support/TextLines.h"

#include <cctype>
#include <gtest/gtest.h>
#include <set>

namespace kestrum {
namespace {

// Reads patches with ReadPatchInfo and compares what comes back with short texts, so that a
// failing test prints something a person can read. Modules(), Cables(), Summary() and Parameters()
// turn a PatchInfo into those texts, and tables of cases hold the expected ones beside a fixture's
// name or a small patch. The tests over these tables compare problems as whole lists, so an extra
// message or another order fails just as a wrong module does. Further tests cover the form, the
// need to convert, the tables of types and colours, and the limit on listed problems.
PatchInfo ReadFixture(const std::string& name) {
    return ReadPatchInfo(test::ReadFile((test::PatchFixtures() / name).string()));
}

// "3 Mixer3/2 @1,0 'Mix'": index, type name (or "?" and the number) with
// height, place and label of each module.
std::string Modules(const PatchArea& area) {
    std::string text;
    for (const PatchModule& m : area.modules) {
        if (!text.empty())
            text += "; ";
        // A type without a name shows as its number: type 41 at the origin with the label Kbd
        // gives "1 ?41/2 @0,0 'Kbd'". The quotes make an empty label or blanks at its end visible.
        text += std::to_string(m.index) + " " +
                (m.typeName.empty() ? "?" + std::to_string(m.type) : std::string(m.typeName)) +
                "/" + std::to_string(m.height) + " @" + std::to_string(m.column) + "," +
                std::to_string(m.row) + " '" + m.label + "'";
    }
    return text;
}

std::string End(const CableEnd& end) {
    // Inputs and outputs are numbered apart, so the letter is part of the connector's identity: in
    // one fixture module 4 has both a 4.0i and a 4.0o in use.
    return std::to_string(end.module) + "." + std::to_string(end.connector) +
           (end.kind == ConnectorKind::Output ? "o" : "i");
}

// "blue 1.0o>3.0i": colour, source and destination of each cable.
std::string Cables(const PatchArea& area) {
    std::string text;
    for (const PatchCable& cable : area.cables) {
        if (!text.empty())
            text += "; ";
        // A code outside the colour table is written as the number itself, so a cable without a
        // colour shows as -1 and is not mistaken for a red one, whose code is 0.
        const CableColour* colour = FindCableColour(cable.colour);
        text += (colour != nullptr ? std::string(colour->name) : std::to_string(cable.colour)) +
                " " + End(cable.source) + ">" + End(cable.destination);
    }
    return text;
}

using Problems = std::vector<std::string>;

// "kv 2.00 converts; voices 2; modules 8/0; cables 9/0; knobs 2; ctrl 0": the
// form, the version (behind "Nord Modular patch "), whether it needs
// converting, and the counts, poly area before common area.
std::string Summary(const PatchInfo& info) {
    constexpr std::string_view kPrefix = "Nord Modular patch ";
    std::string version = info.version.value_or("none");
    // A version that lacks the prefix stays whole, so an odd value would show up in the summary
    // instead of being trimmed into something that looks right.
    if (version.starts_with(kPrefix))
        version.erase(0, kPrefix.size());
    const char* form = info.form == PatchForm::Dump       ? "dump"
                       : info.form == PatchForm::KeyValue ? "kv"
                                                          : "none";
    // A patch that gives no voices reads "none", which keeps it apart from one that stores a
    // number. The two counts of knobs and controllers belong to the whole patch and are not split
    // by area.
    return std::string(form) + " " + version + (info.needsConverting ? " converts" : " current") +
           "; voices " + (info.voices ? std::to_string(*info.voices) : "none") + "; modules " +
           std::to_string(info.poly.modules.size()) + "/" +
           std::to_string(info.common.modules.size()) + "; cables " +
           std::to_string(info.poly.cables.size()) + "/" +
           std::to_string(info.common.cables.size()) + "; knobs " +
           std::to_string(info.knobAssignments) + "; ctrl " +
           std::to_string(info.controllerAssignments);
}

// The summary is the text that Summary() must produce. Leaving out the problems means that the
// fixture must read without a single one.
struct FixtureCase {
    const char* file;
    const char* summary;
    Problems problems = {};
};

void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.file;
}

// Damage does not lower the counts by itself: "Cut Short 2.00.pch" still counts two modules
// although the second has no place, and tells of that in its problems. A converted 2.10 patch
// counts as current, like the 3.0 ones. Problems stand in the order in which the reader reports
// them.
const FixtureCase kFixtures[] = {
    {"Music Box 2.00.pch", "kv 2.00 converts; voices 2; modules 8/0; cables 9/0; knobs 2; ctrl 0"},
    {"Drone 1.10.pch", "kv 1.10 converts; voices 1; modules 3/0; cables 2/0; knobs 0; ctrl 0"},
    {"Bracket Notes 2.00.pch",
     "kv 2.00 converts; voices 1; modules 1/0; cables 0/0; knobs 0; ctrl 0"},
    {"Mac Line Ends 2.00.pch",
     "kv 2.00 converts; voices 4; modules 2/0; cables 1/0; knobs 0; ctrl 0"},
    {"Morph And Controllers 2.10.pch",
     "kv 2.10 current; voices 1; modules 2/0; cables 1/0; knobs 3; ctrl 1"},
    // 2.10 numbers its types anew; the old numbers this fixture keeps are unknown there.
    {"Ensemble 2.10.pch",
     "kv 2.10 current; voices 3; modules 2/0; cables 0/0; knobs 0; ctrl 0",
     {"Module 1 of the poly area is of a type this program does not know (60)",
      "Module 2 of the poly area is of a type this program does not know (93)"}},
    {"Cut Short 2.00.pch",
     "kv 2.00 converts; voices 2; modules 2/0; cables 0/0; knobs 0; ctrl 0",
     {"[Module 2] has no place (Col and Row)", "The patch has no [Notes]: it may be cut short"}},
    {"Morph And Controllers 3.0.pch",
     "dump 3.0 current; voices 1; modules 2/0; cables 1/0; knobs 3; ctrl 1"},
    {"Sweep 3.0.pch", "dump 3.0 current; voices 4; modules 5/2; cables 5/2; knobs 3; ctrl 1"},
    {"Foreign Sections 3.0.pch",
     "dump 3.0 current; voices 1; modules 3/0; cables 1/0; knobs 0; ctrl 0"},
    {"Chained Inputs 3.0.pch",
     "dump 3.0 current; voices 6; modules 4/2; cables 4/1; knobs 2; ctrl 0"},
    {"Bracketed Notes 3.0.pch",
     "dump 3.0 current; voices 1; modules 1/0; cables 0/0; knobs 0; ctrl 0"},
    {"Poly Only 3.0.pch", "dump 3.0 current; voices 4; modules 3/0; cables 2/0; knobs 1; ctrl 0"},
    {"Cut Short 3.0.pch",
     "dump 3.0 current; voices 2; modules 3/0; cables 2/0; knobs 0; ctrl 0",
     {"[CableDump] is not closed: the patch may be cut short",
      "[CableDump] of the poly area ends within a record",
      "The poly area has no [NameDump]: its modules have no labels"}},
};

class PatchInfoFixtureTest : public testing::TestWithParam<FixtureCase> {};

TEST_P(PatchInfoFixtureTest, readsWhatTheFixtureHolds) {
    const FixtureCase& c = GetParam();
    // The summary carries counts only. Places, labels and cable ends are checked in the separate
    // tests for single fixtures further down.
    const PatchInfo info = ReadFixture(c.file);
    EXPECT_EQ(Summary(info), c.summary);
    EXPECT_EQ(info.problems, c.problems);
}

// Lines end in CR LF, LF or CR alone, and the last one may have no end at all:
// none of that changes what a patch holds.
TEST_P(PatchInfoFixtureTest, readsTheSameWhateverTheLineEnds) {
    const std::string text = test::ReadFile((test::PatchFixtures() / GetParam().file).string());
    // The text as stored is the yardstick: the summary test has already checked it, and here each
    // changed text must give an equal PatchInfo, down to problems and notes.
    const PatchInfo info = ReadPatchInfo(text);
    for (const char* lineEnd : {"\r\n", "\n", "\r"}) {
        std::string changed;
        // ForEachLine hands over lines without their ends, so the text is rebuilt with one kind of
        // end throughout, whatever mixture the file held.
        ForEachLine(text, [&](std::string_view line) {
            changed += line;
            changed += lineEnd;
        });
        // PrintToString writes the line end as an escape. A raw CR in the message would garble the
        // terminal line that reports the failure.
        EXPECT_EQ(ReadPatchInfo(changed), info) << "line ends " << testing::PrintToString(lineEnd);
        // Takes off exactly the end that was added last, two bytes for CR LF and one for LF or CR.
        // A reader that needs an end to notice a line would lose the last one here.
        changed.erase(changed.size() - std::string_view(lineEnd).size());
        EXPECT_EQ(ReadPatchInfo(changed), info) << "no line end after the last line";
    }
}

// "Music Box 2.00.pch" runs as "MusicBox200".
std::string FixtureTestName(const testing::TestParamInfo<FixtureCase>& info) {
    std::string name;
    // The loop stops where the rest of the name equals ".pch". At the dot inside "2.00.pch" the
    // rest is ".00.pch", so the loop goes on and merely drops the dot. The blank goes the same
    // way, as googletest allows neither in a name.
    for (const char* c = info.param.file; *c != '\0' && std::string_view(c) != ".pch"; ++c) {
        // isalnum is undefined for negative values other than EOF, and a plain char may be
        // negative, hence the cast.
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PatchInfoFixtureTest, testing::ValuesIn(kFixtures),
                         FixtureTestName);

// Equal sets fail both ways: for a fixture on disk that nobody described, and for a row whose file
// is gone or renamed.
TEST(PatchInfoFixtures, everyFixtureHasARowInTheTable) {
    std::set<std::string> inTable;
    for (const FixtureCase& c : kFixtures)
        inTable.insert(c.file);
    std::set<std::string> onDisk;
    for (const auto& patch : test::PatchFilesUnder(test::PatchFixtures()))
        onDisk.insert(patch.filename().string());
    EXPECT_EQ(inTable, onDisk);
}

// Module records out of index order and with gaps, a label that is empty and
// one with blanks behind it; the common area's blocks come first in places.
TEST(PatchInfoFixtures, dumpModulesAreOrderedByIndexWithTheirLabelsAndPlaces) {
    const PatchInfo info = ReadFixture("Chained Inputs 3.0.pch");
    EXPECT_EQ(Modules(info.poly), "1 Keyboard/2 @0,0 'Keyboard1'; 3 Mixer3/2 @1,0 'Mix'; "
                                  "4 1Output/3 @2,0 ''; 7 Amplifier/2 @1,6 'VCA Left  '");
    EXPECT_EQ(Modules(info.common), "1 PolyAreaIn/2 @0,0 'PolyAreaIn1'; 2 2Output/3 @0,2 'Main'");
    // The extent is one past the last column and row in use, heights included. The amplifier at
    // row 6 is 2 high, so the poly area is 8 rows deep and, with columns 0 to 2, 3 wide. In the
    // common area the 3 high output at row 2 gives 5.
    EXPECT_EQ(info.poly.Extent(), (GridExtent{3, 8}));
    EXPECT_EQ(info.common.Extent(), (GridExtent{1, 5}));
}

// The output end is the source whichever end of the record holds it; a cable
// between two inputs keeps the record's second end as the one it continues.
TEST(PatchInfoFixtures, dumpCablesRunFromTheirOutputEnd) {
    const PatchInfo info = ReadFixture("Chained Inputs 3.0.pch");
    EXPECT_EQ(Cables(info.poly),
              "red 3.0o>4.0i; blue 1.0o>3.0i; white 3.0i>7.0i; yellow 1.1o>7.1i");
    // cables[2] is the white one, 3.0i>7.0i. It has no output end, so its source is an input, and
    // JoinsInputs() is how a caller finds that out.
    EXPECT_TRUE(info.poly.cables[2].JoinsInputs());
    EXPECT_FALSE(info.poly.cables[0].JoinsInputs());
    EXPECT_EQ(Cables(info.common), "red 1.0o>2.0i");
}

// An area id on the line of the first record; blocks for the poly area only.
TEST(PatchInfoFixtures, dumpAreaIdMayShareTheLineOfTheFirstRecord) {
    const PatchInfo info = ReadFixture("Poly Only 3.0.pch");
    // The indexes are 1, 2 and 4, with a gap. Cables name modules by index, so the second cable
    // ends at 4.0i, which is the third entry in the list and not a fourth.
    EXPECT_EQ(Modules(info.poly), "1 CompareLev/2 @2,0 'Compare1'; 2 CompareLev/2 @2,4 'Compare2'; "
                                  "4 LogicProc/2 @3,0 'Logic1'");
    EXPECT_EQ(Cables(info.poly), "yellow 2.0o>1.0i; yellow 1.0o>4.0i");
}

// Row counts pairs of grid rows; an unconverted patch's old type numbers are
// named as 2.10 numbers them; Ih below 64 is an input at the far end.
TEST(PatchInfoFixtures, keyValueModulesAndCablesReadAs3xHoldsThem) {
    const PatchInfo info = ReadFixture("Music Box 2.00.pch");
    EXPECT_EQ(info.name, "Music Box");
    // A module with Row=2 in the file stands at grid row 4. Heights are in grid rows already, so
    // 'Tine' at row 4 and 4 high starts right below 'Bass'-side neighbours only if the rows were
    // doubled first.
    EXPECT_EQ(Modules(info.poly), "1 Keyboard/2 @0,0 'Keyboard'; 2 FilterE/6 @1,0 'Bright Filter'; "
                                  "3 PercOsc/4 @0,4 'Tine'; 4 EnvFollower/3 @2,0 'Follower'; "
                                  "5 ControlMixer/2 @2,6 'Blend'; 6 StereoChorus/3 @3,0 'Chorus'; "
                                  "7 ControlMixer/2 @3,4 'Mixer'; 8 2Output/3 @3,8 'Out'");
    // The type field holds 60 while the name comes from 71, the number 60 has after a conversion.
    // Looking up 60 itself finds nothing, so code that needs the name must not look up the stored
    // number of an unconverted patch.
    EXPECT_EQ(info.poly.modules[3].type, 60) << "the number stays as the patch stores it";
    // "grey 4.0i>5.1i" is a cable that goes on from an input. The others start at an output, whose
    // number in the file is 64 higher than the one shown here.
    EXPECT_EQ(Cables(info.poly), "red 3.0o>2.0i; blue 1.0o>3.0i; red 2.0o>4.0i; blue 4.0o>5.0i; "
                                 "grey 4.0i>5.1i; red 5.0o>6.0i; yellow 6.0o>7.0i; "
                                 "red 7.0o>8.0i; red 7.0o>8.1i");
    EXPECT_TRUE(info.common.modules.empty());
}

// The old form's morph module is no module of the grid (3.x has none); knobs
// assigned to it still count.
TEST(PatchInfoFixtures, keyValueMorphModuleIsLeftOutButItsKnobsCount) {
    const PatchInfo info = ReadFixture("Morph And Controllers 2.10.pch");
    // The remaining modules keep their own indexes, 1 and 3, so cables and other references to
    // them still hold after the morph module has been left out.
    EXPECT_EQ(Modules(info.poly), "1 OscB/6 @0,0 'Osc B'; 3 Amplifier/2 @1,0 'Amp'");
    EXPECT_EQ(info.knobAssignments, 3);
    EXPECT_EQ(info.controllerAssignments, 1);
}

// One patch saved in both forms reads alike, but for its form and version.
TEST(PatchInfoFixtures, bothFormsOfOnePatchReadAlike) {
    PatchInfo old = ReadFixture("Morph And Controllers 2.10.pch");
    const PatchInfo dump = ReadFixture("Morph And Controllers 3.0.pch");
    EXPECT_EQ(old.form, PatchForm::KeyValue);
    EXPECT_EQ(dump.form, PatchForm::Dump);
    // The three fields that may differ are levelled first: form and version are copied over, and
    // the name is cleared because the dump gives none. The comparison that follows then covers the
    // rest of PatchInfo, so a new field has to read alike in both forms too.
    old.form = dump.form;
    old.version = dump.version;
    old.name.clear();
    EXPECT_EQ(old, dump);
}

TEST(PatchInfoFixtures, notesAreTheLinesAsTheFileHoldsThem) {
    // Notes are the lines joined by "\n", with no end after the last. An expected text that ends
    // in "\n" therefore means that the last line of the notes is an empty one, as in "Music Box
    // 2.00.pch".
    const std::pair<const char*, std::string> cases[] = {
        {"Sweep 3.0.pch", "A slow filter sweep.\nKnob 1 opens the filter."},
        // Bracketed lines, a tab and a Latin-1 byte are text; only "[/Notes]"
        // alone on its line ends the notes, and the empty line before it is kept.
        {"Bracketed Notes 3.0.pch", "*From \"[.v/jek.]\"\n[ModuleDump]\no0o[qiB.]o0o\n"
                                    "\tTabbed, \xA9 1999\n"
                                    "[/Notes] ends the notes only on a line of its own\n"},
        {"Music Box 2.00.pch", "Music Box\nA toy piano through a chorus.\n"},
        {"Mac Line Ends 2.00.pch", "Saved on a Mac.\nNo line feeds here."},
        // Lines in the order of their numbers; after the counted lines nothing
        // is notes, and no line there opens a section.
        {"Morph And Controllers 2.10.pch", "first line\nsecond line"},
        {"Bracket Notes 2.00.pch", "[Voices]\nVersion=Nord Modular patch 1.00\nType=60\n"
                                   "[Header] and [/Notes] are only words here.\nP7=1"},
        {"Poly Only 3.0.pch", ""},
    };
    for (const auto& [file, notes] : cases)
        EXPECT_EQ(ReadFixture(file).notes, notes) << file;
}

// Small patches for what real files and damage bring. Lines end in "\n" here.
struct OddityCase {
    // Also serves as the test's name, so it may hold letters, digits and underscores only.
    const char* name;
    std::string text;
    std::string polyModules; // as Modules() writes them
    std::string polyCables;  // as Cables() writes them
    Problems problems = {};
    std::string notes = {};
};

void PrintTo(const OddityCase& c, std::ostream* os) {
    *os << c.name;
}

// The header line needs 23 numbers, and the eighth is the number of voices, here 1. The cases on a
// damaged header spell out their own text instead of using this one.
const std::string kHeader = "[Header]\nVersion=Nord Modular patch 3.0\n"
                            "0 127 0 127 2 0 0 1 4000 2 1 1 1 1 1 1 1 1 1 1 1 1 1\n[/Header]\n";
// The first line is the area, 1 for poly and 0 for common. A record is index, type, column and
// row, so "2 5 1 0" is module 2 of type 5, a 1Output, at column 1 and row 0.
const std::string kModules = "[ModuleDump]\n1\n1 1 0 0\n2 5 1 0\n[/ModuleDump]\n";
// A record is the colour and then two ends of module, connector and kind, where kind 1 is an
// output. In "0 2 0 0 1 0 1" the first end is input 0 of module 2 and the second is output 0 of
// module 1, so the cable reads "red 1.0o>2.0i".
const std::string kCable = "[CableDump]\n1\n0 2 0 0 1 0 1\n[/CableDump]\n";
const std::string kNames = "[NameDump]\n1\n1 Kbd\n2 Out\n[/NameDump]\n";
// What the three blocks above give when nothing is wrong. Most damaged cases expect these same
// texts, which shows that a fault in one place costs nothing elsewhere.
const std::string kSoundModules = "1 Keyboard/2 @0,0 'Kbd'; 2 1Output/3 @1,0 'Out'";
const std::string kSoundCable = "red 1.0o>2.0i";

// Faults are put into one block at a time while the others stay whole. A bad record is dropped or
// ends its block, and the blocks behind it are still read. A bracketed line inside a foreign
// section belongs to that section, unless it opens a section of the form itself, as [NameDump]
// does after [NME]. The long section name shows the limit on a message: its bracket and 239
// letters make 240 characters, and "..." takes the place of the rest.
const OddityCase kDumpOddities[] = {
    {"soundPatch", kHeader + kModules + kCable + kNames, kSoundModules, kSoundCable, {}},
    {"areaIdOnTheLineOfTheFirstRecord",
     kHeader + "[ModuleDump]\n1 1 1 0 0\n2 5 1 0\n[/ModuleDump]\n" +
         "[CableDump]\n1 0 2 0 0 1 0 1\n[/CableDump]\n[NameDump]\n1 1 Kbd\n2 Out\n[/NameDump]\n",
     kSoundModules,
     kSoundCable,
     {}},
    {"sectionNamesInAnyCaseWithBlanks",
     kHeader + "  [ moduledump ]\n1\n1 1 0 0\n2 5 1 0\n[/MODULEDUMP]\n" + kCable + kNames,
     kSoundModules,
     kSoundCable,
     {}},
    {"blocksInAnyOrder", kNames + kCable + kModules + kHeader, kSoundModules, kSoundCable, {}},
    {"foreignSectionWithBracketedLinesIsPassedOver",
     kHeader + "[Extra]\n[Inner]\nVersion=1\n[/Inner]\n[/Extra]\n" + kModules + kCable + kNames,
     kSoundModules,
     kSoundCable,
     {}},
    {"repeatedModuleIndexKeepsTheFirst",
     kHeader + "[ModuleDump]\n1\n1 1 0 0\n1 4 3 0\n2 5 1 0\n[/ModuleDump]\n" + kCable + kNames,
     kSoundModules,
     kSoundCable,
     {"Module 1 of the poly area is given twice; the first is kept"}},
    {"unknownTypeGetsTheSmallestHeight",
     kHeader + "[ModuleDump]\n1\n1 41 0 0\n2 5 1 0\n[/ModuleDump]\n" + kCable + kNames,
     "1 ?41/2 @0,0 'Kbd'; 2 1Output/3 @1,0 'Out'",
     kSoundCable,
     {"Module 1 of the poly area is of a type this program does not know (41)"}},
    {"placeOffTheGridIsTold_andKept",
     kHeader + "[ModuleDump]\n1\n1 1 -1 -4\n2 5 999999999 0\n[/ModuleDump]\n" + kCable + kNames,
     "1 Keyboard/2 @-1,-4 'Kbd'; 2 1Output/3 @999999999,0 'Out'",
     kSoundCable,
     {"Module 1 of the poly area stands at column -1, row -4, off the grid; the map leaves it out",
      "Module 2 of the poly area stands at column 999999999, row 0, off the grid; the map "
      "leaves it out"}},
    {"cableToAMissingModuleIsLeftOut",
     kHeader + kModules + "[CableDump]\n1\n0 2 0 0 1 0 1\n0 9 0 0 1 0 1\n[/CableDump]\n" + kNames,
     kSoundModules,
     kSoundCable,
     {"A cable of the poly area ends at module 9, which the area does not have; it is left out"}},
    {"cableJoiningTwoOutputsIsLeftOut",
     kHeader + kModules + "[CableDump]\n1\n0 2 0 0 1 0 1\n0 2 0 1 1 0 1\n[/CableDump]\n" + kNames,
     kSoundModules,
     kSoundCable,
     {"A cable of the poly area joins two outputs; it is left out"}},
    {"cableEndOfNoKindIsLeftOut",
     kHeader + kModules + "[CableDump]\n1\n0 2 0 0 1 0 1\n0 2 0 2 1 0 1\n[/CableDump]\n" + kNames,
     kSoundModules,
     kSoundCable,
     {"A cable of the poly area has an end that is neither input nor output; it is left out"}},
    {"cableRecordCutShort",
     kHeader + kModules + "[CableDump]\n1\n0 2 0 0 1 0 1\n0 2 0\n[/CableDump]\n" + kNames,
     kSoundModules,
     kSoundCable,
     {"[CableDump] of the poly area ends within a record"}},
    {"textWhereANumberBelongsEndsTheBlock",
     kHeader + "[ModuleDump]\n1\n1 1 0 0\n2 five 1 0\n[/ModuleDump]\n" +
         "[NameDump]\n1\n1 Kbd\n[/NameDump]\n[CableDump]\n1\n[/CableDump]\n",
     "1 Keyboard/2 @0,0 'Kbd'",
     "",
     {"[ModuleDump] holds \"five\" where a number belongs; what follows it is not read",
      "[ModuleDump] of the poly area ends within a record"}},
    {"labelsForModulesTheAreaDoesNotHave",
     kHeader + kModules + kCable + "[NameDump]\n1\n1 Kbd\n7 Ghost\n[/NameDump]\n",
     "1 Keyboard/2 @0,0 'Kbd'; 2 1Output/3 @1,0 ''",
     kSoundCable,
     {"[NameDump] of the poly area names module 7, which the area does not have",
      "[NameDump] of the poly area has no label for 1 of its modules"}},
    {"nameLineWithoutIndex",
     kHeader + kModules + kCable + "[NameDump]\n1\n1 Kbd\nOut\n2 Late\n[/NameDump]\n",
     "1 Keyboard/2 @0,0 'Kbd'; 2 1Output/3 @1,0 ''",
     kSoundCable,
     {"[NameDump] holds \"Out\" where a module's index and label belong; what follows it is not "
      "read",
      "[NameDump] of the poly area has no label for 1 of its modules"}},
    {"blockForAnAreaPatchesDoNotHave",
     kHeader + kModules + "[ModuleDump]\n2\n1 1 0 0\n[/ModuleDump]\n" + kCable + kNames,
     kSoundModules,
     kSoundCable,
     {"A [ModuleDump] is for area 2, which patches do not have"}},
    {"secondBlockOfAnAreaIsNotRead",
     kHeader + kModules + "[ModuleDump]\n1\n3 1 0 0\n[/ModuleDump]\n" + kCable + kNames,
     kSoundModules,
     kSoundCable,
     {"A second [ModuleDump] of the poly area is not read"}},
    {"blockWithoutAreaId",
     kHeader + "[ModuleDump]\n[/ModuleDump]\n",
     "",
     "",
     {"A [ModuleDump] names no area", "The patch has no [ModuleDump]: its modules are unknown"}},
    {"sectionInterruptedByTheNext",
     kHeader + "[ModuleDump]\n1\n1 1 0 0\n2 5 1 0\n" + kCable + kNames,
     kSoundModules,
     kSoundCable,
     {"[ModuleDump] is not closed"}},
    {"foreignSectionInterruptedBySectionOfTheForm",
     kHeader + kModules + kCable + "[NME]\nId=1\n" + kNames,
     kSoundModules,
     kSoundCable,
     {"[NME] is not closed"}},
    {"problemQuotingALongSectionName_isCut",
     kHeader + "[" + std::string(300, 'X') + "]\n" + kModules + kCable + kNames,
     kSoundModules,
     kSoundCable,
     {"[" + std::string(239, 'X') + "..."}},
    {"closingLineWithoutItsSection",
     kHeader + kModules + "[/Foo]\n" + kCable + kNames,
     kSoundModules,
     kSoundCable,
     {"[/Foo] closes no open section"}},
    {"textBetweenSections",
     kHeader + kModules + "stray words\n\n" + kCable + kNames,
     kSoundModules,
     kSoundCable,
     {"Text outside the sections is not read"}},
    {"missingBlocksOfAnAreaWithModules",
     kHeader + kModules,
     "1 Keyboard/2 @0,0 ''; 2 1Output/3 @1,0 ''",
     "",
     {"The poly area has no [CableDump]: its cables are unknown",
      "The poly area has no [NameDump]: its modules have no labels"}},
    {"headerWithTooFewNumbers",
     "[Header]\nVersion=Nord Modular patch 3.0\n0 127 0 127 2 0 0 1 4000\n[/Header]\n" + kModules +
         kCable + kNames,
     kSoundModules,
     kSoundCable,
     {"[Header] holds 9 numbers instead of 23"}},
    {"noHeader",
     kModules + kCable + kNames,
     kSoundModules,
     kSoundCable,
     {"The patch has no [Header]: its version and voices are unknown"}},
    {"voicesNoPatchAsksFor",
     "[Header]\nVersion=Nord Modular patch 3.0\n"
     "0 127 0 127 2 0 0 -3 4000 2 1 1 1 1 1 1 1 1 1 1 1 1 1\n[/Header]\n" +
         kModules + kCable + kNames,
     kSoundModules,
     kSoundCable,
     {"[Header] asks for -3 voices; a patch asks for 1 to 32"}},
    {"headerWithoutVersion",
     "[Header]\n0 127 0 127 2 0 0 1 4000 2 1 1 1 1 1 1 1 1 1 1 1 1 1\n[/Header]\n" + kModules +
         kCable + kNames,
     kSoundModules,
     kSoundCable,
     {"[Header] names no version"}},
    {"notesCutShort",
     kHeader + kModules + kCable + kNames + "[Notes]\nline one\n[Notes] is only text here",
     kSoundModules,
     kSoundCable,
     {"[Notes] is not closed: the patch may be cut short"},
     "line one\n[Notes] is only text here"},
    {"sectionsAfterTheNotesAreRead",
     kHeader + "[Notes]\nfirst\n[/Notes]\n" + kModules + kCable + kNames,
     kSoundModules,
     kSoundCable,
     {},
     "first"},
};

// ImN, IhN and IcN describe the cable at input N: far module, far connector and colour. An Ih from
// 64 up is an output, so Ih0=65 on a cable from module 1 reads 1.1o. Without Im's partner Ih the
// cable is dropped, while without Ic it stays with colour -1. Row=999999999 doubles to 1999999998,
// which still fits an int of 32 bits and is reported as off the grid. Sections after [Notes] are
// not read as modules.
const OddityCase kKeyValueOddities[] = {
    {"cableWithoutFarConnector",
     "[Header]\nVersion=Nord Modular patch 2.10\nVoices=1\n[Module 1]\nType=1\nCol=0\nRow=0\n"
     "[Module 2]\nType=5\nCol=1\nRow=0\nIm0=1\nIc0=0\nIm1=1\nIh1=64\nIc1=0\n[Notes]\nCount=0\n",
     "1 Keyboard/2 @0,0 ''; 2 1Output/3 @1,0 ''",
     "red 1.0o>2.1i",
     {"The cable at [Module 2] input 0 lacks Ih (its far connector); it is left out"}},
    {"cableWithoutColour",
     "[Header]\nVersion=Nord Modular patch 2.10\nVoices=1\n[Module 1]\nType=1\nCol=0\nRow=0\n"
     "[Module 2]\nType=5\nCol=1\nRow=0\nIm0=1\nIh0=65\n[Notes]\nCount=0\n",
     "1 Keyboard/2 @0,0 ''; 2 1Output/3 @1,0 ''",
     "-1 1.1o>2.0i",
     {"The cable at [Module 2] input 0 has no colour (Ic)"}},
    {"farConnectorOutOfRange",
     "[Header]\nVersion=Nord Modular patch 2.10\nVoices=1\n[Module 1]\nType=1\nCol=0\nRow=0\n"
     "[Module 2]\nType=5\nCol=1\nRow=0\nIm0=1\nIh0=200\nIc0=0\n[Notes]\nCount=0\n",
     "1 Keyboard/2 @0,0 ''; 2 1Output/3 @1,0 ''",
     "",
     {"The cable at [Module 2] input 0 has Ih=200, which names no connector; it is left out"}},
    {"cableFromAModuleThePatchDoesNotHave",
     "[Header]\nVersion=Nord Modular patch 2.10\nVoices=1\n"
     "[Module 2]\nType=5\nCol=1\nRow=0\nIm0=9\nIh0=64\nIc0=0\n[Notes]\nCount=0\n",
     "2 1Output/3 @1,0 ''",
     "",
     {"A cable of the poly area ends at module 9, which the area does not have; it is left out"}},
    {"inputBeyondAnyModulesInputs",
     "[Header]\nVersion=Nord Modular patch 2.10\nVoices=1\n[Module 1]\nType=1\nCol=0\nRow=0\n"
     "[Module 2]\nType=5\nCol=1\nRow=0\nIm70=1\nIh70=64\nIc70=0\n[Notes]\nCount=0\n",
     "1 Keyboard/2 @0,0 ''; 2 1Output/3 @1,0 ''",
     "",
     {"[Module 2] has Im70, for an input no module has; it is not read",
      "[Module 2] has Ih70, for an input no module has; it is not read",
      "[Module 2] has Ic70, for an input no module has; it is not read"}},
    {"placeThatIsNoNumber",
     "[Header]\nVersion=Nord Modular patch 2.10\nVoices=1\n[Module 1]\nType=1\nCol=abc\nRow=1\n"
     "[Notes]\nCount=0\n",
     "1 Keyboard/2 @0,2 ''",
     "",
     {"[Module 1] has Col=\"abc\", which is no number", "[Module 1] has no place (Col and Row)"}},
    {"rowFarBeyondTheGrid_andVoicesBeyondAnyPatch",
     "[Header]\nVersion=Nord Modular patch 2.10\nVoices=999999999\n[Module 1]\nType=1\nCol=0\n"
     "Row=999999999\n[Notes]\nCount=0\n",
     "1 Keyboard/2 @0,1999999998 ''",
     "",
     {"[Header] asks for 999999999 voices; a patch asks for 1 to 32",
      "Module 1 of the poly area stands at column 0, row 1999999998, off the grid; the map "
      "leaves it out"}},
    {"moduleWithoutType",
     "[Header]\nVersion=Nord Modular patch 2.10\nVoices=1\n[Module 1]\nName=What\nCol=0\nRow=0\n"
     "[Notes]\nCount=0\n",
     "1 ?0/2 @0,0 'What'",
     "",
     {"[Module 1] has no Type"}},
    {"repeatedModuleSectionKeepsTheFirst",
     "[Header]\nVersion=Nord Modular patch 2.10\nVoices=1\n[Module 1]\nType=1\nCol=0\nRow=0\n"
     "[Module 1]\nType=5\nCol=1\nRow=0\n[Notes]\nCount=0\n",
     "1 Keyboard/2 @0,0 ''",
     "",
     {"Module 1 of the poly area is given twice; the first is kept"}},
    {"keysAndSectionNamesInAnyCase",
     "[header]\nversion = Nord Modular patch 2.10\nVOICES=2\n[MODULE  1]\ntype=1\ncol=0\nrow=1\n"
     "name=Kbd\n[notes]\ncount=1\nl0=x\n",
     "1 Keyboard/2 @0,2 'Kbd'",
     "",
     {},
     "x"},
    {"notesLinesMissing",
     "[Header]\nVersion=Nord Modular patch 2.10\nVoices=1\n[Notes]\nCount=3\nL0=only this\n",
     "",
     "",
     {"The notes lack 2 of their 3 lines"},
     "only this"},
    {"notesLinesBeyondTheCountAreNoNotes",
     "[Header]\nVersion=Nord Modular patch 2.10\nVoices=1\n[Notes]\nCount=1\nL0=kept\nL5=not\n",
     "",
     "",
     {},
     "kept"},
    {"everythingAfterTheNotesLineIsNotes",
     "[Header]\nVersion=Nord Modular patch 2.10\nVoices=1\n[Notes]\nCount=1\nL0=a\n"
     "[Module 5]\nType=1\nCol=0\nRow=0\n",
     "",
     "",
     {},
     "a"},
    {"headerWithoutVoices",
     "[Header]\nVersion=Nord Modular patch 2.10\n[Notes]\nCount=0\n",
     "",
     "",
     {"[Header] gives no number of voices"}},
    {"cutShortAfterTheHeader",
     "[Header]\nInfo=Clavia Nord Modular patch file\nVersion=Nord Modular patch 3.0\nVoices=1\n",
     "",
     "",
     {"The patch has no [Notes]: it may be cut short"}},
};

class PatchInfoOddityTest : public testing::TestWithParam<OddityCase> {};

TEST_P(PatchInfoOddityTest, givesWhatCouldBeReadAndSaysWhatCouldNot) {
    const OddityCase& c = GetParam();
    // No case expects an exception: damage of these kinds comes back as problems beside whatever
    // was read.
    const PatchInfo info = ReadPatchInfo(c.text);
    EXPECT_EQ(Modules(info.poly), c.polyModules);
    EXPECT_EQ(Cables(info.poly), c.polyCables);
    // The list must match in full and in order, so a sound part of the patch may not raise a
    // message of its own.
    EXPECT_EQ(info.problems, c.problems);
    EXPECT_EQ(info.notes, c.notes);
}

// Passed to both instantiations below, which lets one test body serve two tables.
std::string OddityTestName(const testing::TestParamInfo<OddityCase>& info) {
    return info.param.name;
}

// The prefix becomes part of the test's full name, so the two tables may use the same case name
// without a clash.
INSTANTIATE_TEST_SUITE_P(DumpForm, PatchInfoOddityTest, testing::ValuesIn(kDumpOddities),
                         OddityTestName);
INSTANTIATE_TEST_SUITE_P(KeyValueForm, PatchInfoOddityTest, testing::ValuesIn(kKeyValueOddities),
                         OddityTestName);

// "1: 64 0 2; 2: -" : each module of the poly area with its parameter values,
// "-" for one the patch skips.
std::string Parameters(const PatchArea& area) {
    std::string text;
    for (const PatchModule& m : area.modules) {
        // The index is written even when no values follow, so a module without parameters appears
        // as "1:" and can't be confused with a module that was not read.
        text += (text.empty() ? "" : "; ") + std::to_string(m.index) + ":";
        // The position in the list is the parameter's number. An empty optional holds the place of
        // a skipped one, so the values behind it keep their numbers.
        for (const std::optional<int>& value : m.parameters)
            text += " " + (value ? std::to_string(*value) : std::string("-"));
    }
    return text;
}

// The text is a complete patch, because the values are checked after a full read and a part left
// out would add problems of its own.
struct ParameterCase {
    const char* name;
    std::string text;
    std::string parameters; // as Parameters() writes them
    Problems problems = {};
};

void PrintTo(const ParameterCase& c, std::ostream* os) {
    *os << c.name;
}

// Ends inside [Module 1], so lines appended to it are keys of that module until kKeyValueTail
// opens the next section.
const std::string kKeyValueHead = "[Header]\nVersion=Nord Modular patch 2.10\nVoices=1\n"
                                  "[Module 1]\nType=1\nCol=0\nRow=0\n";
// Without a [Notes] section the reader would report a patch that may be cut short, and the
// expected lists would need that message too.
const std::string kKeyValueTail = "[Notes]\nCount=0\n";

// A dump record is index, type, count and then that many values: "2 5 2 100 1" gives module 2 the
// values 100 and 1. If the count promises more than the block holds, as in "2 5 9 1 2", the module
// gets none of them. In the other form P0 and P3 alone give "1 - - 4", the first of two P0 lines
// holds, BP0 is a different key, and P256 is refused.
const ParameterCase kParameterCases[] = {
    {"dumpRecordsByIndexWhateverTheirOrder",
     kHeader + kModules + kCable + kNames +
         "[ParameterDump]\n1\n2 5 2 100 1\n1 1 0\n[/ParameterDump]\n",
     "1:; 2: 100 1"},
    {"dumpModuleWithoutRecordHasNone",
     kHeader + kModules + kCable + kNames + "[ParameterDump]\n1 2 5 1 7\n[/ParameterDump]\n",
     "1:; 2: 7"},
    {"dumpFirstRecordOfAModuleHolds",
     kHeader + kModules + kCable + kNames +
         "[ParameterDump]\n1\n2 5 1 7\n2 5 1 8\n[/ParameterDump]\n",
     "1:; 2: 7"},
    {"dumpRecordOfAnotherAreaGoesThere",
     kHeader + kModules + kCable + kNames + "[ParameterDump]\n0\n2 5 1 7\n[/ParameterDump]\n",
     "1:; 2:",
     {"[ParameterDump] of the common area names module 2, which the area does not have"}},
    {"dumpRecordCutShort",
     kHeader + kModules + kCable + kNames + "[ParameterDump]\n1\n1 1 0\n2 5\n[/ParameterDump]\n",
     "1:; 2:",
     {"[ParameterDump] of the poly area ends within a record"}},
    {"dumpCountBeyondTheValues",
     kHeader + kModules + kCable + kNames + "[ParameterDump]\n1\n2 5 9 1 2\n[/ParameterDump]\n",
     "1:; 2:",
     {"[ParameterDump] of the poly area gives a module more parameters than it holds"}},
    {"keyValueInAnyOrderFirstOfANumberHolding",
     kKeyValueHead + "P2=30\nP0=10\nP1=20\nP0=99\nBP0=123456\n" + kKeyValueTail, "1: 10 20 30"},
    {"keyValueNumberSkipped", kKeyValueHead + "P0=1\nP3=4\n" + kKeyValueTail, "1: 1 - - 4"},
    {"keyValueValueThatIsNoNumber",
     kKeyValueHead + "P0=1\nP1=x\n" + kKeyValueTail,
     "1: 1",
     {"[Module 1] has P1=\"x\", which is no number"}},
    {"keyValueNumberNoModuleHas",
     kKeyValueHead + "P0=1\nP256=2\n" + kKeyValueTail,
     "1: 1",
     {"[Module 1] has P256, a parameter no module has; it is not read"}},
};

class PatchParameterTest : public testing::TestWithParam<ParameterCase> {};

TEST_P(PatchParameterTest, givesEachModuleItsValues) {
    // Only the poly area is printed. A record for the common area shows up in the problems
    // instead, since the small patches have no modules there.
    const PatchInfo info = ReadPatchInfo(GetParam().text);
    EXPECT_EQ(Parameters(info.poly), GetParam().parameters);
    EXPECT_EQ(info.problems, GetParam().problems);
}

INSTANTIATE_TEST_SUITE_P(BothForms, PatchParameterTest, testing::ValuesIn(kParameterCases),
                         [](const testing::TestParamInfo<ParameterCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PatchInfoFixtures, parametersOfBothFormsReadAlike) {
    // A dump lists its values without gaps, so no "-" occurs. Modules 1 and 5 have no values and
    // still keep their entries.
    EXPECT_EQ(Parameters(ReadFixture("Sweep 3.0.pch").poly),
              "1:; 2: 64 0 0 0 64 0 1 0; 3: 80 0 20 0 64 1; 4: 2 40 90 60 0 0; 5:");
    EXPECT_EQ(Parameters(ReadFixture("Sweep 3.0.pch").common), "1: 64 80; 2:");
    // The old form stores some parameters and leaves others out. Module 3 has numbers 0 and 3, so
    // two "-" stand between 40 and 100; closing the gap would make 100 the value of parameter 1.
    EXPECT_EQ(Parameters(ReadFixture("Music Box 2.00.pch").poly),
              "1:; 2: 64 - - - - - - 12; 3: 40 - - 100; 4: 20; 5: 1; 6: 64 80 1; 7: - - - 90; 8:");
}

// The sections decide the form; the version line only for a patch cut short
// before any section that would.
TEST(PatchInfoForm, followsFromTheSections) {
    // [Module 1] outweighs a version of 3.0, and so does the Info line in the header; an [Info]
    // section makes a dump even of version 2.10. With a bare header the version decides, 3.0 for a
    // dump and 2.00 for the other form. A [ModuleDump] below [Notes] is text, which leaves that
    // patch without a form.
    const std::pair<std::string, PatchForm> cases[] = {
        {kHeader, PatchForm::Dump},
        {"[Info]\nCreator=x\n[/Info]\n[Header]\nVersion=Nord Modular patch 2.10\n[/Header]\n",
         PatchForm::Dump},
        {"[Header]\nVersion=Nord Modular patch 3.0\n[Module 1]\nType=1\n", PatchForm::KeyValue},
        {"[Header]\nInfo=Clavia Nord Modular patch file\nVersion=Nord Modular patch 3.0\n",
         PatchForm::KeyValue},
        {"[Header]\nVersion=Nord Modular patch 3.0\n", PatchForm::Dump},
        {"[Header]\nVersion=Nord Modular patch 2.00\n", PatchForm::KeyValue},
        {"[Header]\n[Notes]\n[ModuleDump]\n", PatchForm::None},
        {"", PatchForm::None},
    };
    for (const auto& [text, form] : cases)
        EXPECT_EQ(ReadPatchInfo(text).form, form) << text;
}

TEST(PatchInfoForm, textOfNoPatchSaysSo) {
    EXPECT_EQ(ReadPatchInfo("").problems, Problems{"The file is empty"});
    // Line ends and blanks alone count as empty, so the user gets this message and not the one for
    // a file of another kind.
    EXPECT_EQ(ReadPatchInfo("\r\n \n").problems, Problems{"The file is empty"});
    // The length 10 is given because the text has NULs in it; without it the view would end after
    // "MThd".
    EXPECT_EQ(ReadPatchInfo(std::string_view("MThd\0\0\0\x06\0\x01", 10)).problems,
              Problems{"The file is no patch: it has none of a patch's sections"});
}

// The info's answer is the conversion's own: the first version line above the
// notes decides, wherever it stands and in any letter case.
TEST(PatchInfoConversion, needsConvertingAsTheConversionWouldRewrite) {
    // A version is compared by its parts and not as a decimal number: 2.1 is older than 2.10 and
    // gets converted. If two version lines stand above the notes, the first wins even when the
    // second is newer. Text behind the number, as in "2.00 beta", means that the line is no
    // patch's version, and the file is left alone.
    const std::pair<std::string, bool> cases[] = {
        {"[Header]\nVersion=Nord Modular patch 2.00\n", true},
        {"[Header]\r\nversion=nord modular patch 1.10\r\n", true},
        {"[Header]\rVersion=Nord Modular patch 2.1\r", true},
        {"[Header]\nVersion=Nord Modular patch 2.10\n", false},
        {"[Header]\nVersion=Nord Modular patch 3.0\n", false},
        {"[Header]\nVersion=Nord Modular patch 2.00\nVersion=Nord Modular patch 3.0\n", true},
        {"[Notes]\nVersion=Nord Modular patch 2.00\n", false},
        {"[Header]\nName=No version\n", false},
        {"", false},
        {"Notes\nVersion=0.9 beta\n", false},
        {"[Header]\nVersion=Nord Modular patch 2.00 beta\n", false},
    };
    for (const auto& [text, expected] : cases) {
        std::string converted;
        // Three functions answer the same question, and a user may be shown one answer and get the
        // effect of another. The same text goes through all of them, so a change to one rule that
        // misses the others fails here.
        EXPECT_EQ(ConvertPatchText(text, converted).versionRewritten, expected) << text;
        EXPECT_EQ(PatchTextNeedsConversion(text), expected) << text;
        EXPECT_EQ(ReadPatchInfo(text).needsConverting, expected) << text;
    }
}

// A file the conversion leaves alone because it is no patch says so first.
TEST(PatchInfoConversion, fileWhoseVersionLineIsNoPatchs_isNotAPatch) {
    // Without any section of a patch this is the single problem; messages about missing parts
    // would say nothing more to the user.
    const PatchInfo text = ReadPatchInfo("Notes\nVersion=0.9 beta\nlone CR\rend\n");
    EXPECT_FALSE(text.needsConverting);
    EXPECT_EQ(text.problems, Problems{kNotAPatchProblem});

    // This text has real sections, so further problems may follow. Their number is left open, and
    // the test asks only that the decisive one comes first.
    const PatchInfo sections = ReadPatchInfo("[Header]\r\nVersion=Nord Modular patch 2.00 "
                                             "beta\r\nVoices=1\r\n[Module 1]\r\nType=60\r\n");
    EXPECT_FALSE(sections.needsConverting);
    // ASSERT ends the test on an empty list, because front() on an empty vector is undefined.
    ASSERT_FALSE(sections.problems.empty());
    EXPECT_EQ(sections.problems.front(), kNotAPatchProblem);
}

TEST(PatchInfoConversion, renumberedTypesAreTheConversionsOwn) {
    // The same step that turns Type=60 into Type=71 in the file tests. Types 51 and 1 stand for
    // those that keep their number.
    EXPECT_EQ(ConvertedModuleType(60), 71);
    EXPECT_EQ(ConvertedModuleType(93), 66);
    EXPECT_EQ(ConvertedModuleType(51), 51);
    EXPECT_EQ(ConvertedModuleType(1), 1);
}

TEST(ModuleTypeTable, holdsEveryTypeOnceWithNameAndHeight) {
    const auto types = ModuleTypes();
    // A plain count of the table, so adding or removing a type has to be matched here.
    EXPECT_EQ(types.size(), 109u);
    // Strictly rising numbers rule out duplicates as well as disorder. The loop starts at 1
    // because each entry is compared with the one before it.
    for (std::size_t i = 1; i < types.size(); ++i)
        EXPECT_LT(types[i - 1].number, types[i].number);
    for (const ModuleType& type : types) {
        // Compares addresses: the lookup has to return the entry in the table itself, not a copy
        // or another entry with the same number.
        EXPECT_EQ(FindModuleType(type.number), &type);
        EXPECT_FALSE(type.name.empty());
        // An unknown module is drawn with the smallest height, 2 in the cases above, so no known
        // type may be lower than that.
        EXPECT_GE(type.height, kUnknownModuleHeight);
    }
    EXPECT_EQ(FindModuleType(106)->name, "OscSineBank");
    EXPECT_EQ(FindModuleType(106)->height, 10);
    EXPECT_EQ(FindModuleType(127)->name, "PolyAreaIn");
    // Covers numbers below and above the table and gaps inside it. 60 and 93 are old numbers that
    // a conversion replaces, and 41 is the unknown type in the dump cases; if one of them entered
    // the table, those cases would change too.
    for (int missing : {-1, 0, 6, 41, 60, 93, 126, 128, 1000})
        EXPECT_EQ(FindModuleType(missing), nullptr) << missing;
}

TEST(CableColourTable, namesTheSevenColoursByCode) {
    std::vector<std::string> names;
    for (const CableColour& colour : CableColours()) {
        // As with the module types, the address shows that the lookup finds this very entry.
        EXPECT_EQ(FindCableColour(colour.code), &colour);
        names.emplace_back(colour.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"red", "blue", "yellow", "grey", "green", "purple",
                                               "white"}));
    // -1 is what a cable without a colour carries, so the lookup must answer it with null and not
    // with a neighbour in the table.
    EXPECT_EQ(FindCableColour(-1), nullptr);
    EXPECT_EQ(FindCableColour(7), nullptr);
}

// A damaged file may hold thousands of faults; a user reads a screenful.
TEST(PatchInfoProblems, manyProblemsEndInACountOfTheRest) {
    // The modules and names are sound and kCable is left out in favour of the block built here, so
    // the cables are the one source of problems.
    std::string text = kHeader + kModules + kNames + "[CableDump]\n1\n";
    // Each record has an end at module 99, which the area lacks, and so gives one problem.
    for (int i = 0; i < 500; ++i)
        text += "0 99 0 0 1 0 1\n";
    text += "[/CableDump]\n";
    const PatchInfo info = ReadPatchInfo(text);
    // 20 problems are listed and one line counts the rest: 500 - 20 = 480. ASSERT keeps back()
    // from running on an empty list.
    ASSERT_EQ(info.problems.size(), 21u);
    EXPECT_EQ(info.problems.back(), "480 more problems are not listed");
    // The limit applies to the messages alone; the cables behind the twentieth are left out just
    // the same.
    EXPECT_TRUE(info.poly.cables.empty());
}

} // namespace
} // namespace kestrum

namespace kestrum {
namespace {

// A byte-order mark before the first line, as some editors save a patch: the
// patch reads as it would without it, and needs converting only as the
// conversion would rewrite it.
TEST(PatchInfoForm, byteOrderMarkBeforeTheHeader_isPassedOver) {
    // The mark is the three bytes EF BB BF of UTF-8. A reader that kept them would see a first
    // line that does not begin with the bracket of [Header].
    const std::string patch = "\xEF\xBB\xBF[Header]\r\nVersion=Nord Modular patch 2.10\r\n"
                              "Voices=4\r\n[Notes]\r\nhi\r\n[/Notes]\r\n";
    const PatchInfo info = ReadPatchInfo(patch);
    // substr(3) cuts off just the mark, so the two texts are otherwise the same.
    EXPECT_EQ(info.form, ReadPatchInfo(patch.substr(3)).form);
    // Needed beside the comparison above, which would also hold if both texts were taken for no
    // patch at all.
    EXPECT_NE(info.form, PatchForm::None);
    EXPECT_EQ(info.version, std::optional<std::string>("Nord Modular patch 2.10"));
    EXPECT_FALSE(info.needsConverting);
}

} // namespace
} // namespace kestrum

// Reading the version strings back from executable files: real executables
// built with and without a table, ELF files put together here byte by byte
// (both classes, both byte orders, the extended section numbering), and
// damaged files, which must give "Unknown" rather than a crash.

#include "platform/VersionInfo.h"

#include "common/TestFiles.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace kestrum {
namespace {

namespace fs = std::filesystem;

// Answers are compared by position, so the expected lists below must keep this order. FileVersion
// at index 2 and ProductVersion at index 8 both expect the same version in the first test.
const std::vector<std::string> kAboutKeys{
    "CompanyName",     "FileDescription",  "FileVersion", "InternalName",   "LegalCopyRight",
    "LegalTradeMarks", "OriginalFileName", "ProductName", "ProductVersion", "Comments"};

// Sized by kAboutKeys, so it fits reads that ask for the whole list; a test asking for fewer keys
// has to write out its own expectation.
std::vector<std::string> AllUnknown() {
    return std::vector<std::string>(kAboutKeys.size(), "Unknown");
}

// ---------------------------------------------------------------------------
// Executables built by the test's own build.

TEST(VersionStrings, executableWithBuildTable_givesTheTenProjectStrings) {
    // InternalName and OriginalFileName, at indexes 3 and 6, are the name of the fixture
    // executable itself, not values handed in by the build's macros.
    const std::vector<std::string> expected{KESTRUM_EXPECT_COMPANY,     KESTRUM_EXPECT_DESCRIPTION,
                                            KESTRUM_EXPECT_VERSION,     "about_fixture_with_table",
                                            KESTRUM_EXPECT_COPYRIGHT,   KESTRUM_EXPECT_TRADEMARKS,
                                            "about_fixture_with_table", KESTRUM_EXPECT_PRODUCT,
                                            KESTRUM_EXPECT_VERSION,     KESTRUM_EXPECT_COMMENTS};
    EXPECT_EQ(ReadVersionStrings(KESTRUM_FIXTURE_WITH_TABLE, kAboutKeys), expected);
}

TEST(VersionStrings, executableWithoutTable_givesUnknownEverywhere) {
    // A sound executable without a table gets the same answer as a file that is no executable at
    // all; the caller is not told which it was.
    EXPECT_EQ(ReadVersionStrings(KESTRUM_FIXTURE_WITHOUT_TABLE, kAboutKeys), AllUnknown());
}

TEST(VersionStrings, keysInOtherLetterCase_foundAndMissingOnesUnknown) {
    // The sixth value shows the difference between empty and missing: LegalTradeMarks is there
    // with no text and gives "", while a key that is not found gives "Unknown".
    const std::vector<std::string> expected{"Upper Case Synths",
                                            "lower case description",
                                            "2.3.4",
                                            "R&D inner",
                                            "(c) nobody",
                                            "",
                                            "fixture.bin",
                                            "Unknown", // only under another language
                                            "9",
                                            "Unknown"};
    EXPECT_EQ(ReadVersionStrings(KESTRUM_FIXTURE_OTHER_CASE, kAboutKeys), expected);
}

TEST(VersionStrings, filesThatAreNoExecutable_giveUnknownEverywhere) {
    test::TempDir folder;
    // From nothing at all to almost right: no bytes, plain text, the four magic bytes with no
    // header after them, a path where no file was put, and a directory. The last two cannot be
    // read as files, and must still give values, not an error.
    const std::vector<std::string> paths{
        folder.Put("empty", ""),
        folder.Put("text.pch", "[Header]\r\nVersion=Nord Modular patch 3.0\r\n"),
        folder.Put("magic-only", "\x7f"
                                 "ELF"),
        folder.File("missing"),
        folder.Path(), // a directory
    };
    for (const std::string& path : paths)
        EXPECT_EQ(ReadVersionStrings(path, kAboutKeys), AllUnknown()) << path;
}

// An executable cut short anywhere gives either all its strings (the cut is
// behind everything the reader needs) or "Unknown" everywhere, and never reads
// outside the file.
TEST(VersionStrings, truncatedExecutable_neverGivesHalfAnswers) {
    const std::string whole = test::ReadFile(KESTRUM_FIXTURE_WITH_TABLE);
    // An empty read would make the loop below run zero times and the test pass without checking a
    // single cut.
    ASSERT_GT(whole.size(), 1000u);
    // Taken from the reader itself, as this test is about cuts; whether the strings are right is
    // checked by the first test.
    const std::vector<std::string> complete =
        ReadVersionStrings(KESTRUM_FIXTURE_WITH_TABLE, kAboutKeys);
    test::TempDir folder;
    // The + 1 keeps the step above zero for a file under 97 bytes and the number of cuts at 97 or
    // fewer. For 20000 bytes the step is 206 + 1 = 207, giving 97 cuts from 0 to 19872.
    for (std::size_t cut = 0; cut < whole.size(); cut += whole.size() / 97 + 1) {
        const std::string path = folder.Put("cut", whole.substr(0, cut));
        const std::vector<std::string> values = ReadVersionStrings(path, kAboutKeys);
        // Whole lists are compared, so a mixture of real strings and "Unknown" fails even when
        // each single value looks plausible.
        EXPECT_TRUE(values == complete || values == AllUnknown()) << "cut at " << cut;
    }
}

// ---------------------------------------------------------------------------
// ELF files put together here.

struct ElfShape {
    // Becomes the last part of the test's name, for which GoogleTest takes letters, digits and
    // underscores.
    const char* name;
    // Chooses between a 64 and a 52 byte file header, section headers of 64 or 40 bytes, and
    // offsets and sizes of 8 or 4 bytes.
    bool is64;
    // Turns round the bytes of each field written by Put; the one-byte fields at the start of the
    // header are the same either way.
    bool bigEndian;
    bool extendedNumbering; // section count and name table index kept in section 0
};

struct SectionPlan {
    std::string name;
    std::uint32_t type;
    // For a kNoBits section just the length counts: it goes into the section header, while the
    // bytes stay out of the file.
    std::string contents;
};

// Section types as the ELF format numbers them: bytes kept in the file, a table of zero-ended
// strings, and a section that has a size but no bytes in the file.
constexpr std::uint32_t kProgBits = 1, kStringTable = 3, kNoBits = 8;

// Lays a file out as header, section contents, then the table of section headers at the very end,
// with no padding between them and no program headers. The damage tests rely on this order:
// cutting bytes off the end hits the table first.
class ElfBuilder {
public:
    explicit ElfBuilder(const ElfShape& shape) : shape_(shape) {}

    // Takes the list by value because it adds the name table to it. A section's number in the file
    // is its place in the list plus one, as the null section is number 0. The four sample sections
    // become five with .shstrtab, so count is 6 and nameIndex is 5.
    std::string Build(std::vector<SectionPlan> sections) const {
        // Section 0 is the null section; the name table comes last.
        std::string names(1, '\0');
        // Names start at offset 1, since byte 0 is the empty name of the null section. For the
        // sample sections the offsets are 1 for .text, 7 for .kestrum_versions, 25 for
        // .kestrum_version, 42 for .bss and 47 for .shstrtab, 57 bytes in all.
        std::vector<std::uint32_t> nameOffsets;
        // Added before the names are gathered, so that the table also holds its own name; its
        // contents can be filled in only when the gathering is done.
        sections.push_back({".shstrtab", kStringTable, ""});
        for (const SectionPlan& section : sections) {
            nameOffsets.push_back(static_cast<std::uint32_t>(names.size()));
            names += section.name;
            // A single character, because appending the literal "\0" as a C string would add
            // nothing and the names would run together.
            names += '\0';
        }
        // Has to come before the contents are laid out, or the name table would be written empty
        // and every later offset would be wrong.
        sections.back().contents = names;

        const std::size_t headerSize = shape_.is64 ? 64 : 52;
        const std::size_t entrySize = shape_.is64 ? 64 : 40;
        std::string body;
        std::vector<std::uint64_t> offsets;
        for (const SectionPlan& section : sections) {
            // Noted before the contents are added, so it is where this section begins. In a 64-bit
            // file the sample's .text lies at 64, .kestrum_versions at 64 + 40 = 104 and
            // .kestrum_version at 104 + 28 = 132.
            offsets.push_back(headerSize + body.size());
            // A kNoBits section adds nothing here, so the next section gets the same offset as it
            // has.
            if (section.type != kNoBits)
                body += section.contents;
        }
        const std::uint64_t tableOffset = headerSize + body.size();
        const std::uint64_t count = sections.size() + 1;
        // The name table is last in the list, at index size() - 1, and the null section in front
        // moves it up by one.
        const std::uint64_t nameIndex = sections.size();

        std::string file = Header(tableOffset, entrySize, count, nameIndex);
        file += body;
        // The null section's header is all zeros in plain numbering. In extended numbering its
        // size field carries the section count and its link field the number of the name table.
        file += SectionHeader(0, 0, 0, shape_.extendedNumbering ? count : 0,
                              shape_.extendedNumbering ? static_cast<std::uint32_t>(nameIndex) : 0);
        for (std::size_t i = 0; i < sections.size(); ++i) {
            // For .bss this says 16 although no such bytes were written; a reader that went by
            // size alone would hand out the bytes of the section after it.
            const std::uint64_t size = sections[i].contents.size();
            file += SectionHeader(nameOffsets[i], sections[i].type, offsets[i], size, 0);
        }
        return file;
    }

    // Where fields lie, for tests that damage them.
    std::size_t SectionTableOffsetField() const { return shape_.is64 ? 0x28 : 0x20; }
    // The last two bytes of the file header in both classes: 62 of 64 and 50 of 52.
    std::size_t NameIndexField() const { return shape_.is64 ? 0x3e : 0x32; }
    // The section count is the two-byte field straight after this one, which Header reaches as
    // EntrySizeField() + 2.
    std::size_t EntrySizeField() const { return shape_.is64 ? 0x3a : 0x2e; }
    // Must agree with entrySize in Build, which is what the file header announces; EntryAt steps
    // through the table by this value.
    std::size_t EntrySize() const { return shape_.is64 ? 64 : 40; }
    std::size_t OffsetInEntry() const { return shape_.is64 ? 0x18 : 0x10; }
    // Follows the offset field directly: 0x18 + 8 in a 64-bit entry, 0x10 + 4 in a 32-bit one.
    std::size_t SizeInEntry() const { return shape_.is64 ? 0x20 : 0x14; }

    // Overwrites bytes in place and does not lengthen the string, so at + width must lie within
    // it. Bits of the value above the width are dropped. The value 0x0102 in two bytes becomes 02
    // 01 in little and 01 02 in big byte order.
    void Put(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t width) const {
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t shift = shape_.bigEndian ? (width - 1 - i) * 8 : i * 8;
            bytes[at + i] = static_cast<char>((value >> shift) & 0xff);
        }
    }
    // The inverse of Put, with the same order of shifts, so a damage test can read a field, change
    // it and write it back.
    std::uint64_t Get(const std::string& bytes, std::size_t at, std::size_t width) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t shift = shape_.bigEndian ? (width - 1 - i) * 8 : i * 8;
            // Goes through unsigned char first: where char is signed, a byte such as 0x90 would
            // otherwise widen to a negative number and set all the higher bits.
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << shift;
        }
        return value;
    }
    // The width of offset and size fields; names, types and links are four bytes in both classes.
    std::size_t Word() const { return shape_.is64 ? 8 : 4; }

private:
    // Fields not set here stay zero, among them the machine, the entry point and the program
    // headers.
    std::string Header(std::uint64_t tableOffset, std::size_t entrySize, std::uint64_t count,
                       std::uint64_t nameIndex) const {
        std::string header(shape_.is64 ? 64 : 52, '\0');
        // The literal is in two pieces because E is a hexadecimal digit: in one piece, the escape
        // \x7f would take it in as well.
        header.replace(0, 4,
                       "\x7f"
                       "ELF");
        // Bytes 4, 5 and 6 are the class, the byte order and the format version. They have to be
        // single bytes, since a reader needs them before it can know how to read a wider field.
        header[4] = shape_.is64 ? 2 : 1;
        header[5] = shape_.bigEndian ? 2 : 1;
        header[6] = 1;
        Put(header, 0x10, 2, 2); // an executable
        Put(header, SectionTableOffsetField(), tableOffset, Word());
        Put(header, EntrySizeField(), entrySize, 2);
        // In extended numbering a count of 0 sends the reader to the size field of section 0.
        Put(header, EntrySizeField() + 2, shape_.extendedNumbering ? 0 : count, 2);
        // 0xffff is the ELF mark for an index that is kept in the link field of section 0.
        Put(header, NameIndexField(), shape_.extendedNumbering ? 0xffff : nameIndex, 2);
        return header;
    }

    std::string SectionHeader(std::uint32_t name, std::uint32_t type, std::uint64_t offset,
                              std::uint64_t size, std::uint32_t link) const {
        std::string entry(EntrySize(), '\0');
        Put(entry, 0, name, 4);
        Put(entry, 4, type, 4);
        Put(entry, OffsetInEntry(), offset, Word());
        Put(entry, SizeInEntry(), size, Word());
        // The link field comes right after the size: 0x20 + 8 in a 64-bit entry, 0x14 + 4 in a
        // 32-bit one.
        Put(entry, shape_.is64 ? 0x28 : 0x18, link, 4);
        return entry;
    }

    // A copy, so a builder may be made from a temporary shape, as the damage test does.
    ElfShape shape_;
};

// The queries are stored with their whole path, while the tests ask ReadVersionStrings for the
// last part alone, such as "ProductName".
std::string SampleTable() {
    return VersionTable({{"\\StringFileInfo\\040904E4\\ProductName", "Kestrum"},
                         {"\\StringFileInfo\\040904E4\\FileVersion", "1.2.3"}})
        .Encode();
}

// The order is fixed: the damage tests address .kestrum_version as section 3 and the name table as
// section 5. The longer name stands before the right one, so a reader matching just the beginning
// of a name would return the wrong section.
std::vector<SectionPlan> SampleSections() {
    return {{".text", kProgBits, std::string(40, '\x90')},
            {".kestrum_versions", kProgBits, "a longer name must not match"},
            {".kestrum_version", kProgBits, SampleTable()},
            {".bss", kNoBits, std::string(16, '\0')}};
}

class ElfShapes : public ::testing::TestWithParam<ElfShape> {};

TEST_P(ElfShapes, sectionFoundByExactName) {
    ElfBuilder builder(GetParam());
    test::TempDir folder;
    const std::string path = folder.Put("file", builder.Build(SampleSections()));

    EXPECT_EQ(ReadElfSection(path, ".kestrum_version"), SampleTable());
    EXPECT_EQ(ReadElfSection(path, ".text"), std::string(40, '\x90'));
    // ".kestrum" begins two of the names in the file, and must match neither.
    EXPECT_EQ(ReadElfSection(path, ".kestrum"), std::nullopt);
    EXPECT_EQ(ReadElfSection(path, ".bss"), std::nullopt)
        << "a section without contents in the file";
    // Goes the whole way from file to string: a key in other letter case is found, and one that
    // the table lacks becomes "Unknown" without spoiling the others.
    EXPECT_EQ(ReadVersionStrings(path, {"productname", "FileVersion", "Comments"}),
              (std::vector<std::string>{"Kestrum", "1.2.3", "Unknown"}));
}

// Both byte orders in both classes, then extended numbering once for each class. Those files still
// have just six sections; what they test is the detour through section 0, not a large count.
INSTANTIATE_TEST_SUITE_P(VersionInfo, ElfShapes,
                         ::testing::Values(ElfShape{"elf64_little", true, false, false},
                                           ElfShape{"elf64_big", true, true, false},
                                           ElfShape{"elf32_little", false, false, false},
                                           ElfShape{"elf32_big", false, true, false},
                                           ElfShape{"elf64_extended_numbering", true, false, true},
                                           ElfShape{"elf32_big_extended_numbering", false, true,
                                                    true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Damage {
    const char* name;
    // Changes the finished file in place; the builder is passed for its field positions and for
    // writing in its byte order.
    std::function<void(const ElfBuilder&, std::string&)> apply;
};

class DamagedElf : public ::testing::TestWithParam<Damage> {};

// Section headers: [0] null, [1] .text, [2] .kestrum_versions, [3] .kestrum_version, [4] .bss, [5]
// .shstrtab.
std::size_t EntryAt(const ElfBuilder& b, const std::string& bytes, std::size_t index) {
    // The table's place is read from the bytes as they are now, so an entry has to be looked up
    // before that header field is damaged. Section 3 of a 64-bit file starts 3 * 64 = 192 bytes
    // into the table.
    return static_cast<std::size_t>(b.Get(bytes, b.SectionTableOffsetField(), b.Word())) +
           index * b.EntrySize();
}

TEST_P(DamagedElf, givesUnknownWithoutReadingOutsideTheFile) {
    // The shape is fixed, which is why the damages below can write offsets and sizes as 8 bytes.
    // Undamaged, this file would give "Kestrum", so "Unknown" comes from the damage.
    const ElfBuilder builder(ElfShape{"elf64_little", true, false, false});
    std::string bytes = builder.Build(SampleSections());
    GetParam().apply(builder, bytes);
    test::TempDir folder;
    const std::string path = folder.Put("damaged", bytes);
    EXPECT_EQ(ReadVersionStrings(path, {"ProductName"}), std::vector<std::string>{"Unknown"});
}

INSTANTIATE_TEST_SUITE_P(VersionInfo, DamagedElf,
                         ::testing::Values(Damage{"bad_magic", [](const ElfBuilder&,
                                                                  std::string& b) { b[1] = 'X'; }},
                                           Damage{
                                               "unknown_class",
                                               [](const ElfBuilder&, std::string& b) { b[4] = 3; }},
                                           Damage{
                                               "unknown_byte_order",
                                               [](const ElfBuilder&, std::string& b) { b[5] = 0; }},
                                           Damage{"no_section_table",
                                                  [](const ElfBuilder& e, std::string& b) {
                                                      // An offset of 0 is how an ELF file says that it has
                                                      // no section table.
                                                      e.Put(b, e.SectionTableOffsetField(), 0, 8);
                                                  }},
                                           Damage{"section_table_past_end",
                                                  [](const ElfBuilder& e, std::string& b) {
                                                      // The offset itself is still inside the file, but
                                                      // the 8 bytes left there are too few for one header
                                                      // of 64.
                                                      e.Put(b, e.SectionTableOffsetField(),
                                                            b.size() - 8, 8);
                                                  }},
                                           Damage{"section_table_offset_overflows",
                                                  [](const ElfBuilder& e, std::string& b) {
                                                      // This is 2^64 - 11, and adding one header of 64
                                                      // bytes wraps round to 53. A check of the sum alone
                                                      // would take that for a place inside the file.
                                                      e.Put(b, e.SectionTableOffsetField(),
                                                            ~0ull - 10, 8);
                                                  }},
                                           Damage{"entry_size_too_small",
                                                  [](const ElfBuilder& e, std::string& b) {
                                                      // An entry of 16 bytes ends before the section's
                                                      // offset field at 0x18, so reading that field would
                                                      // run into the next entry.
                                                      e.Put(b, e.EntrySizeField(), 16, 2);
                                                  }},
                                           Damage{"name_table_index_out_of_range",
                                                  [](const ElfBuilder& e, std::string& b) {
                                                      // The file has sections 0 to 5, so 6 is the first
                                                      // number that is out of range.
                                                      e.Put(b, e.NameIndexField(), 6, 2);
                                                  }},
                                           Damage{"table_offset_past_end",
                                                  [](const ElfBuilder& e, std::string& b) {
                                                      e.Put(b, EntryAt(e, b, 3) + e.OffsetInEntry(),
                                                            b.size() + 1, 8);
                                                  }},
                                           Damage{"table_size_past_end",
                                                  [](const ElfBuilder& e, std::string& b) {
                                                      // The size alone does not exceed the file; it is the
                                                      // section's start at 132 plus this size that does.
                                                      e.Put(b, EntryAt(e, b, 3) + e.SizeInEntry(),
                                                            b.size(), 8);
                                                  }},
                                           Damage{"table_size_enormous",
                                                  [](const ElfBuilder& e, std::string& b) {
                                                      // One tebibyte: the size has to be checked before
                                                      // memory is asked for.
                                                      e.Put(b, EntryAt(e, b, 3) + e.SizeInEntry(),
                                                            1ull << 40, 8);
                                                  }},
                                           Damage{"table_offset_plus_size_overflows",
                                                  [](const ElfBuilder& e, std::string& b) {
                                                      // The offset is 2^64 - 5, so adding the table's real
                                                      // size wraps round to a small number.
                                                      e.Put(b, EntryAt(e, b, 3) + e.OffsetInEntry(),
                                                            ~0ull - 4, 8);
                                                  }},
                                           Damage{"name_offset_past_name_table",
                                                  [](const ElfBuilder& e, std::string& b) {
                                                      e.Put(b, EntryAt(e, b, 3), 0x7fffffff, 4);
                                                  }},
                                           Damage{"name_table_without_final_zero",
                                                  [](const ElfBuilder& e, std::string& b) {
                                                      // Drop the name table's last zero, which ends
                                                      // ".shstrtab", and let
                                                      // ".kestrum_version" point at that
                                                      // unterminated name.
                                                      const std::size_t names = EntryAt(e, b, 5);
                                                      // Just the size field shrinks, from 57 to 56. The
                                                      // zero byte is still in the file, but outside the
                                                      // table, where the reader may not look for it.
                                                      const std::uint64_t size =
                                                          e.Get(b, names + e.SizeInEntry(), 8);
                                                      e.Put(b, names + e.SizeInEntry(), size - 1,
                                                            8);
                                                      // The name starts at 47 and has 9 characters, so it
                                                      // runs exactly to the new end of the table at 56.
                                                      const std::uint32_t lastName =
                                                          static_cast<std::uint32_t>(
                                                              e.Get(b, names, 4));
                                                      e.Put(b, EntryAt(e, b, 3), lastName, 4);
                                                  }},
                                           Damage{"cut_inside_the_section_table",
                                                  [](const ElfBuilder&, std::string& b) {
                                                      // Takes away the whole last header of 64 bytes, that
                                                      // of the name table, and 6 bytes of the one before.
                                                      // The header of .kestrum_version is still complete,
                                                      // but its name can no longer be looked up.
                                                      b.resize(b.size() - 70);
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The string table itself.

TEST(VersionTableParse, recordsBetweenPaddingAndACutShortEnd) {
    using namespace std::string_literals;
    // The s suffix keeps the zeros inside the text; as a plain C string it would end at the first
    // one. Zeros in front of a query are padding and are skipped, but a zero right behind a query
    // is its empty value, as with q2. The value of q4 has no closing zero, so that record is
    // dropped.
    const VersionTable table =
        VersionTable::Parse("\0\0q1\0v1\0\0\0\0q2\0\0q3\0v3\0q4\0unterminated"s);
    const std::vector<VersionTable::Entry> expected{{"q1", "v1"}, {"q2", ""}, {"q3", "v3"}};
    EXPECT_EQ(table.Entries(), expected);
    // The empty value of q2 must survive encoding as well, and not be taken for padding on the way
    // back.
    EXPECT_EQ(VersionTable::Parse(table.Encode()).Entries(), expected);
    EXPECT_TRUE(VersionTable::Parse("").Entries().empty());
    EXPECT_TRUE(VersionTable::Parse("query without value"s).Entries().empty());
}

struct QueryCase {
    const char* name;
    std::string stored;
    std::string asked;
    bool found;
};

class VersionTableQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(VersionTableQuery, matchesOnlyLettersAtoZWithoutCase) {
    const QueryCase& c = GetParam();
    // One entry per table, so a hit can have come from nothing but the stored query of this case.
    const VersionTable table({{c.stored, "value"}});
    EXPECT_EQ(table.Query(c.asked).has_value(), c.found);
}

// The last three cases guard against folding case by a single bit. The bytes e4 and c4 differ by
// 0x20 just as a and A do, and so do the brackets [ and {, yet none of them is a letter from A to
// Z.
INSTANTIATE_TEST_SUITE_P(
    VersionInfo, VersionTableQuery,
    ::testing::Values(QueryCase{"same", "\\StringFileInfo\\040904E4\\Comments",
                                "\\StringFileInfo\\040904E4\\Comments", true},
                      QueryCase{"upper", "\\STRINGFILEINFO\\040904E4\\COMMENTS",
                                "\\StringFileInfo\\040904e4\\Comments", true},
                      QueryCase{"longer", "\\StringFileInfo\\040904E4\\Comments2",
                                "\\StringFileInfo\\040904E4\\Comments", false},
                      QueryCase{"shorter", "\\StringFileInfo\\040904E4\\Comment",
                                "\\StringFileInfo\\040904E4\\Comments", false},
                      QueryCase{"other_language", "\\StringFileInfo\\040704E4\\Comments",
                                "\\StringFileInfo\\040904E4\\Comments", false},
                      QueryCase{"blank_not_trimmed", "Comments ", "Comments", false},
                      QueryCase{"latin1_letters_keep_case", "K\xe4se", "K\xc4SE", false},
                      QueryCase{"latin1_letters_equal", "K\xe4se", "K\xe4SE", true},
                      QueryCase{"brackets_are_not_letters", "a[", "A{", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VersionTableQuery, firstOfTwoEqualQueriesWins) {
    // Both entries are kept although they differ in letter case alone, and the search stops at the
    // first in stored order.
    const VersionTable table({{"Key", "first"}, {"KEY", "second"}});
    EXPECT_EQ(table.Query("key"), "first");
}

} // namespace
} // namespace kestrum

/*
 * Pulls version strings out of an executable on disk by walking its ELF section headers, then
 * decoding one section as pairs of zero-terminated texts. OwnVersionText finds the running
 * program's path, ReadVersionStrings fetches and parses the section, and VersionTable answers the
 * lookups. Beneath them ElfFile takes bounded byte ranges from FileBytes and decodes their numbers
 * with FieldReader. ReadHeader has to succeed before any section is looked up, since it sets the
 * layout, byte order and table position used by later reads. Failures travel up as empty optionals
 * and end as "Unknown" values.
 */
#include "platform/VersionInfo.h"

#include "platform/ProgramPaths.h"
#include "support/Arguments.h"
#include "support/AsciiText.h"

#include <cstdint>
#include <fstream>
#include <limits>

namespace kestrum {

namespace {

// A version table is a few hundred bytes; anything far larger is damage, and we
// would rather say "Unknown" than allocate whatever a broken header claims.
constexpr std::uint64_t kMaxSectionBytes = 1u << 20;

// Such a section takes up no bytes in the file, so its offset and size describe nothing that could
// be read.
constexpr std::uint32_t kSectionTypeNoBits = 8;
// As the name table index, this marks that the real index did not fit in 16 bits and stands in the
// link field of section 0.
constexpr std::uint16_t kSectionIndexExtended = 0xffff;

// Reads byte ranges of one file, refusing any range that does not lie wholly
// inside it.
class FileBytes {
public:
    // When the file does not open, size_ stays 0 and the stream stays failed, so Read refuses
    // every range, even an empty one.
    explicit FileBytes(const std::string& path) : in_(path, std::ios::binary) {
        if (!in_)
            return;
        in_.seekg(0, std::ios::end);
        const std::streamoff end = in_.tellg();
        if (end > 0)
            size_ = static_cast<std::uint64_t>(end);
    }

    std::optional<std::string> Read(std::uint64_t offset, std::uint64_t count) {
        // Comparing with the remainder avoids offset + count, which could wrap around. With size
        // 100, offset 90 and count 20, 20 > 10 refuses the read. The offset test must come first,
        // or the subtraction itself would wrap.
        if (!in_ || offset > size_ || count > size_ - offset)
            return std::nullopt;
        std::string bytes(static_cast<std::size_t>(count), '\0');
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(bytes.data(), static_cast<std::streamsize>(count));
        if (!in_)
            return std::nullopt;
        return bytes;
    }

private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

// Whole numbers of either byte order at fixed places in a header.
class FieldReader {
public:
    // Keeps only a view, so the string holding the header must outlive the reader.
    FieldReader(std::string_view bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

    // Takes the most significant byte first in either order. Little-endian bytes 05 01 are read as
    // 01, then 05, giving 0x0105 = 261. The caller ensures that offset + width lies within the
    // bytes.
    std::uint64_t Unsigned(std::size_t offset, std::size_t width) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t at = bigEndian_ ? offset + i : offset + width - 1 - i;
            // Without the cast, a byte of 0x80 or more could be sign-extended where char is
            // signed, and would set all the higher bits of the value.
            value = (value << 8) | static_cast<unsigned char>(bytes_[at]);
        }
        return value;
    }

private:
    std::string_view bytes_;
    bool bigEndian_;
};

// Where the fields of the file header and of a section header lie, by class.
struct ElfLayout {
    std::size_t headerSize;
    std::size_t shoffAt, shoffWidth, shentsizeAt, shnumAt, shstrndxAt;
    std::size_t sectionHeaderSize;
    // wordWidth applies to the offset and size fields only; name, type and link are 4 bytes wide
    // in both classes.
    std::size_t nameAt, typeAt, offsetAt, sizeAt, linkAt, wordWidth;
};

constexpr ElfLayout kElf32{52, 0x20, 4, 0x2e, 0x30, 0x32, 40, 0x00, 0x04, 0x10, 0x14, 0x18, 4};
constexpr ElfLayout kElf64{64, 0x28, 8, 0x3a, 0x3c, 0x3e, 64, 0x00, 0x04, 0x18, 0x20, 0x28, 8};

struct SectionHeader {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

class ElfFile {
public:
    explicit ElfFile(const std::string& path) : file_(path) {}

    // The search starts at 1 because ELF reserves section 0. One unreadable section header ends
    // the search, and the first section with the wanted name decides the result, even if its
    // contents are refused.
    std::optional<std::string> Section(std::string_view wanted) {
        if (!ReadHeader())
            return std::nullopt;
        const std::optional<SectionHeader> names = SectionAt(nameTableIndex_);
        if (!names)
            return std::nullopt;
        const std::optional<std::string> nameBytes = Contents(*names);
        if (!nameBytes)
            return std::nullopt;
        for (std::uint64_t index = 1; index < sectionCount_; ++index) {
            const std::optional<SectionHeader> section = SectionAt(index);
            if (!section)
                return std::nullopt;
            if (NameAt(*nameBytes, section->name) == wanted)
                return Contents(*section);
        }
        return std::nullopt;
    }

private:
    bool ReadHeader() {
        const std::optional<std::string> ident = file_.Read(0, 16);
        // The literal is split because the hex escape would otherwise take in the E as another hex
        // digit.
        if (!ident || ident->compare(0, 4,
                                     "\x7f"
                                     "ELF") != 0)
            return false;
        const char elfClass = (*ident)[4];
        const char byteOrder = (*ident)[5];
        // Class 1 is 32 bit and 2 is 64 bit; byte order 1 is little-endian and 2 is big-endian.
        if ((elfClass != 1 && elfClass != 2) || (byteOrder != 1 && byteOrder != 2))
            return false;
        layout_ = elfClass == 1 ? &kElf32 : &kElf64;
        bigEndian_ = byteOrder == 2;

        const std::optional<std::string> header = file_.Read(0, layout_->headerSize);
        if (!header)
            return false;
        const FieldReader fields(*header, bigEndian_);
        sectionTableOffset_ = fields.Unsigned(layout_->shoffAt, layout_->shoffWidth);
        sectionHeaderSize_ = fields.Unsigned(layout_->shentsizeAt, 2);
        sectionCount_ = fields.Unsigned(layout_->shnumAt, 2);
        nameTableIndex_ = fields.Unsigned(layout_->shstrndxAt, 2);
        // An offset of 0 means there is no section table. The size test also guarantees that
        // RawSectionAt never divides by zero.
        if (sectionTableOffset_ == 0 || sectionHeaderSize_ < layout_->sectionHeaderSize)
            return false;
        return ReadExtendedCounts();
    }

    // Files with very many sections keep the true count and the index of the
    // name table in the first section header.
    bool ReadExtendedCounts() {
        if (sectionCount_ != 0 && nameTableIndex_ != kSectionIndexExtended)
            return nameTableIndex_ < sectionCount_;
        // SectionAt would refuse index 0 while the count is still 0, so the header is read without
        // the count check.
        const std::optional<SectionHeader> first = RawSectionAt(0);
        if (!first)
            return false;
        // With 70000 sections the 16-bit count is 0 and the size field of section 0 holds 70000.
        // If that is 0 too, the last comparison fails.
        if (sectionCount_ == 0)
            sectionCount_ = first->size;
        if (nameTableIndex_ == kSectionIndexExtended)
            nameTableIndex_ = first->link;
        return nameTableIndex_ < sectionCount_;
    }

    std::optional<SectionHeader> SectionAt(std::uint64_t index) {
        if (index >= sectionCount_)
            return std::nullopt;
        return RawSectionAt(index);
    }

    std::optional<SectionHeader> RawSectionAt(std::uint64_t index) {
        // Both the product and the sum with the table offset are checked before they are computed,
        // as a wrapped offset could land on unrelated bytes inside the file.
        if (index > std::numeric_limits<std::uint64_t>::max() / sectionHeaderSize_)
            return std::nullopt;
        const std::uint64_t offset = index * sectionHeaderSize_;
        if (offset > std::numeric_limits<std::uint64_t>::max() - sectionTableOffset_)
            return std::nullopt;
        // The file's own entry size is only the stride. With 72-byte entries in a 64-bit file,
        // index 2 starts 144 bytes into the table, and 64 bytes are read.
        const std::optional<std::string> bytes =
            file_.Read(sectionTableOffset_ + offset, layout_->sectionHeaderSize);
        if (!bytes)
            return std::nullopt;
        const FieldReader fields(*bytes, bigEndian_);
        SectionHeader header;
        header.name = static_cast<std::uint32_t>(fields.Unsigned(layout_->nameAt, 4));
        header.type = static_cast<std::uint32_t>(fields.Unsigned(layout_->typeAt, 4));
        header.offset = fields.Unsigned(layout_->offsetAt, layout_->wordWidth);
        header.size = fields.Unsigned(layout_->sizeAt, layout_->wordWidth);
        header.link = static_cast<std::uint32_t>(fields.Unsigned(layout_->linkAt, 4));
        return header;
    }

    // The size is tested before Read allocates anything. The name table passes through here too,
    // so the same limit applies to it.
    std::optional<std::string> Contents(const SectionHeader& section) {
        if (section.type == kSectionTypeNoBits || section.size > kMaxSectionBytes)
            return std::nullopt;
        return file_.Read(section.offset, section.size);
    }

    // The result points into the name table, which must stay alive while it is used. An offset may
    // fall inside a longer name: in "\0.text\0", 1 gives ".text" and 3 gives "ext".
    static std::string_view NameAt(std::string_view names, std::uint32_t offset) {
        if (offset >= names.size())
            return {};
        const std::string_view rest = names.substr(offset);
        const std::size_t end = rest.find('\0');
        if (end == std::string_view::npos)
            return {}; // a name without its terminating zero names nothing
        return rest.substr(0, end);
    }

    FileBytes file_;
    // Null until ReadHeader has recognised the class; RawSectionAt dereferences it unchecked.
    const ElfLayout* layout_ = nullptr;
    bool bigEndian_ = false;
    std::uint64_t sectionTableOffset_ = 0;
    std::uint64_t sectionHeaderSize_ = 0;
    std::uint64_t sectionCount_ = 0;
    std::uint64_t nameTableIndex_ = 0;
};

} // namespace

std::optional<std::string> ReadElfSection(const std::string& path, std::string_view sectionName) {
    return ElfFile(path).Section(sectionName);
}

VersionTable VersionTable::Parse(std::string_view bytes) {
    std::vector<Entry> entries;
    std::size_t at = 0;
    while (true) {
        // Skipping zeros here means a query is never empty, while a value may be: "A", zero, zero,
        // "B", zero, "1", zero gives A with an empty value, then B with "1".
        while (at < bytes.size() && bytes[at] == '\0')
            ++at;
        const std::size_t queryEnd = bytes.find('\0', at);
        if (queryEnd == std::string_view::npos)
            break;
        const std::size_t valueEnd = bytes.find('\0', queryEnd + 1);
        if (valueEnd == std::string_view::npos)
            break;
        entries.emplace_back(std::string(bytes.substr(at, queryEnd - at)),
                             std::string(bytes.substr(queryEnd + 1, valueEnd - queryEnd - 1)));
        at = valueEnd + 1;
    }
    return VersionTable(std::move(entries));
}

// Writes no padding. The round trip holds for entries whose query is not empty and whose texts
// contain no zero byte.
std::string VersionTable::Encode() const {
    std::string bytes;
    for (const Entry& entry : entries_) {
        bytes += entry.first;
        bytes += '\0';
        bytes += entry.second;
        bytes += '\0';
    }
    return bytes;
}

std::optional<std::string> VersionTable::Query(std::string_view query) const {
    for (const Entry& entry : entries_) {
        if (EqualIgnoringAsciiCase(entry.first, query))
            return entry.second;
    }
    return std::nullopt;
}

std::vector<std::string> ReadVersionStrings(const std::string& path,
                                            const std::vector<std::string>& keys) {
    // Filled in advance, so the result has one value per key on every path; OwnVersionText indexes
    // it without checking the size.
    std::vector<std::string> values(keys.size(), kUnknownVersionValue);
    const std::optional<std::string> section = ReadElfSection(path, kVersionSectionName);
    if (!section)
        return values;
    const VersionTable table = VersionTable::Parse(*section);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // A record with an empty value counts as found and replaces "Unknown" with an empty text.
        if (std::optional<std::string> value = table.Query(kVersionQueryPrefix + keys[i]))
            values[i] = std::move(*value);
    }
    return values;
}

std::string OwnVersionText(std::string_view program) {
    std::string executable;
    try {
        executable = CurrentExecutablePath();
    } catch (const Error&) {
        // Without its own file the program has no version strings to give.
    }
    // The order of the keys fixes what values[0] to values[2] mean in the call below, so the two
    // must change together.
    const std::vector<std::string> values =
        ReadVersionStrings(executable, {"ProductName", "ProductVersion", "LegalCopyright"});
    return VersionText(program, values[0], values[1], values[2]);
}

} // namespace kestrum

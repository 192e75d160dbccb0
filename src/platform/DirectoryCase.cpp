#include "platform/DirectoryCase.h"

#include "support/AsciiText.h"

#include <sys/vfs.h>

namespace kestrum {

namespace {

// statfs f_type values of file systems that compare names without case.
constexpr unsigned long kMsdosMagic = 0x4d44; // FAT, VFAT
constexpr unsigned long kExfatMagic = 0x2011BAB0;
constexpr unsigned long kNtfsMagic = 0x5346544e;  // the old ntfs driver
constexpr unsigned long kNtfs3Magic = 0x7366746e; // ntfs3
constexpr unsigned long kSmbMagic = 0x517B;
constexpr unsigned long kCifsMagic = 0xFF534D42;
constexpr unsigned long kSmb2Magic = 0xFE534D42;
constexpr unsigned long kHfsMagic = 0x4244;
constexpr unsigned long kHfsPlusMagic = 0x482b;

} // namespace

bool IsCaseInsensitiveFileSystem(unsigned long magic) {
    switch (magic) {
    case kMsdosMagic:
    case kExfatMagic:
    case kNtfsMagic:
    case kNtfs3Magic:
    case kSmbMagic:
    case kCifsMagic:
    case kSmb2Magic:
    case kHfsMagic:
    case kHfsPlusMagic:
        return true;
    default:
        return false;
    }
}

bool VolumeCase::IsCaseInsensitive(const std::string& directory) {
    struct statfs info {};
    if (::statfs(directory.c_str(), &info) != 0)
        return false;
    // f_type is signed on some ABIs; the magic numbers are 32-bit patterns.
    return IsCaseInsensitiveFileSystem(static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFul);
}

VolumeCase& VolumeCase::Real() {
    static VolumeCase real;
    return real;
}

bool SameName(std::string_view a, std::string_view b, bool ignoreCase) {
    return ignoreCase ? EqualIgnoringAsciiCase(a, b) : a == b;
}

bool SameDirectoryText(const std::string& a, const std::string& shown) {
    if (a == shown)
        return true;
    return SameName(a, shown, VolumeCase::Current().IsCaseInsensitive(shown));
}

} // namespace kestrum

// Fuzzing the loading and conversion of patch files.
//
// Build and run (clang only):
//   cmake -S . -B build-fuzz -DKESTRUM_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
//   -DCMAKE_BUILD_TYPE=RelWithDebInfo cmake --build build-fuzz --target patch_conversion_fuzzer
//   mkdir -p fuzz-corpus && build-fuzz/fuzz/patch_conversion_fuzzer fuzz-corpus fuzz/corpus
//   -max_total_time=300
// fuzz/corpus holds small seeds; any folder of .pch files makes a good further seed.
//
// Every input is written to a file and converted as a user would convert it,
// and its text is converted once more in pieces whose sizes the input's last
// bytes choose, as a file is read a block at a time. Besides crashes and
// sanitizer reports, it stops on:
//  - a file that was changed although its version line was not rewritten;
//  - a converted file that a second conversion would write again;
//  - lines from the first "[NOTES]" line on that changed other than in their line ends;
//  - a file converted otherwise than the same text converted as a list of lines
//    (the plain reference conversion, tests/common/LineListConversion.h);
//  - a text converted otherwise in pieces than whole, or cut into other lines;
//  - a scan that said it would leave the patch alone, and then rewrote it;
//  - a version read in pieces that differs from the version of the whole text.

#include "common/LineList.h"
#include "common/LineListConversion.h"
#include "core/PatchConversion.h"
#include "core/PatchText.h"
#include "core/PatchVersion.h"
#include "platform/FileSystem.h"
#include "platform/PatchFiles.h"
#include "support/Error.h"
#include "support/TextLines.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "patch conversion fuzzer: %s\n", what);
    std::abort();
}

// Durability is not what is fuzzed: the syncs are left out, so that a run
// takes microseconds rather than a disk's milliseconds.
class WithoutSyncs : public kestrum::FileSystem {
public:
    int SyncData(int) override { return 0; }
    int StartWriteout(int) override { return 0; }
    int WaitForWriteout(int) override { return 0; }
    int SyncFolder(int) override { return 0; }
};

const std::string& WorkFile() {
    static WithoutSyncs withoutSyncs;
    static const kestrum::FileSystem::Override useWithoutSyncs(withoutSyncs);
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string dir = std::string(base != nullptr ? base : "/tmp") + "/kestrum-fuzz-XXXXXX";
        if (::mkdtemp(dir.data()) == nullptr)
            Fail("cannot create a working folder");
        static std::string folder = dir;
        std::atexit([] {
            ::unlink((folder + "/patch.pch").c_str());
            ::rmdir(folder.c_str());
        });
        return dir + "/patch.pch";
    }();
    return path;
}

void WriteWhole(const std::string& path, std::string_view content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 ||
        ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        Fail("cannot write the input file");
    ::close(fd);
}

std::string ReadWhole(const std::string& path) {
    std::string content;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        Fail("cannot read the converted file");
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return content;
}

// The lines from the first "[NOTES]" line on, each followed by CR LF.
std::string NotesAsWritten(std::string_view input) {
    kestrum::LineList lines;
    lines.SetText(input);
    int first = 0;
    while (first < lines.LineCount() && !kestrum::BeginsWithUpper(lines.LineAt(first), "[NOTES]"))
        ++first;
    std::string notes;
    for (int i = first; i < lines.LineCount(); ++i)
        notes += lines.LineAt(i) + "\r\n";
    return notes;
}

// Pieces of the text: their sizes come from the input's last bytes (1 to 16),
// so that every way of cutting a line end between pieces is tried.
std::vector<std::string_view> Pieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t choice = text.size();
    for (std::size_t at = 0; at < text.size();) {
        choice = choice == 0 ? text.size() : choice - 1;
        const std::size_t size =
            1 + (choice < text.size() ? static_cast<unsigned char>(text[choice]) % 16 : 0);
        pieces.push_back(text.substr(at, size));
        at += size;
    }
    return pieces;
}

void CheckPieces(std::string_view input) {
    const std::vector<std::string_view> pieces = Pieces(input);

    std::vector<std::string> whole;
    kestrum::ForEachLine(input, [&whole](std::string_view line) { whole.emplace_back(line); });
    std::vector<std::string> cut;
    kestrum::LineCutter cutter;
    auto keep = [&cut](std::string_view line) { cut.emplace_back(line); };
    for (std::string_view piece : pieces)
        cutter.Feed(piece, keep);
    cutter.Finish(keep);
    if (cut != whole)
        Fail("the text was cut into other lines in pieces");

    std::string converted;
    const kestrum::PatchScan scan = kestrum::ConvertPatchText(input, converted);
    kestrum::StringSink sink;
    kestrum::PatchTextConversion conversion(&sink);
    bool saidAlone = false;
    for (std::string_view piece : pieces) {
        conversion.Feed(piece);
        saidAlone = saidAlone || conversion.LeavesPatchAlone();
    }
    const kestrum::PatchScan inPieces = conversion.Finish();
    if (inPieces.versionRewritten != scan.versionRewritten ||
        inPieces.notAPatch != scan.notAPatch ||
        inPieces.firstVersionValue != scan.firstVersionValue)
        Fail("the text in pieces was scanned otherwise");
    if (scan.versionRewritten && sink.text != converted)
        Fail("the text in pieces was converted otherwise");
    if (saidAlone && scan.versionRewritten)
        Fail("a scan that would leave the patch alone rewrote it");
    if (scan.notAPatch && scan.versionRewritten)
        Fail("a file that is no patch was rewritten");

    kestrum::IniLookup lookup = kestrum::PatchVersionLookup();
    kestrum::LineCutter versionCutter;
    auto look = [&lookup](std::string_view line) { return lookup.Line(line); };
    bool goOn = true;
    for (std::size_t i = 0; goOn && i < pieces.size(); ++i)
        goOn = versionCutter.Feed(pieces[i], look);
    if (goOn)
        versionCutter.Finish(look);
    if (kestrum::PatchVersionFound(lookup) != kestrum::PatchVersionOfText(input))
        Fail("the version read in pieces differs");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckPieces(input);
    const std::string& path = WorkFile();
    WriteWhole(path, input);

    kestrum::ConvertResult first{};
    try {
        first = kestrum::ConvertPatchFile(path);
    } catch (const kestrum::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        Fail("the conversion of a readable, writable file failed");
    }
    const std::string converted = ReadWhole(path);

    if (first.outcome != kestrum::ConvertResult::Outcome::Converted) {
        if (converted != input)
            Fail("a file was changed without a rewritten version line");
        return 0;
    }

    kestrum::LineList lines;
    lines.SetText(input);
    if (!kestrum::ConvertPatchLines(lines) || lines.Text() != converted)
        Fail("the file and the list were converted differently");

    const std::string notes = NotesAsWritten(input);
    if (converted.size() < notes.size() ||
        converted.compare(converted.size() - notes.size(), notes.size(), notes) != 0)
        Fail("the notes changed");

    if (kestrum::ConvertPatchFile(path).outcome == kestrum::ConvertResult::Outcome::Converted)
        Fail("a second conversion would write the file again");
    if (ReadWhole(path) != converted)
        Fail("a second conversion changed the file");
    return 0;
}

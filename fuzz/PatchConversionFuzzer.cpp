// Fuzzing the loading and conversion of patch files.
//
// Build and run (clang only):
//   cmake -S . -B build-fuzz -DKESTRUM_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
//   -DCMAKE_BUILD_TYPE=RelWithDebInfo cmake --build build-fuzz --target patch_conversion_fuzzer
//   mkdir -p fuzz-corpus && build-fuzz/fuzz/patch_conversion_fuzzer fuzz-corpus fuzz/corpus
//   -max_total_time=300
// fuzz/corpus holds small seeds; any folder of .pch files makes a good further seed.
//
// Every input is written to a file and converted as a user would convert it.
// Besides crashes and sanitizer reports, it stops on:
//  - a file that was changed although its version line was not rewritten;
//  - a converted file that a second conversion would write again;
//  - lines from the first "[NOTES]" line on that changed other than in their line ends;
//  - a file converted otherwise than the same text converted as a list of lines.

#include "core/PatchConversion.h"
#include "core/PatchText.h"
#include "support/Error.h"
#include "support/LineList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "patch conversion fuzzer: %s\n", what);
    std::abort();
}

const std::string& WorkFile() {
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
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

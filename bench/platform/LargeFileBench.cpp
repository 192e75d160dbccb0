// Memory and time on very large files, against their goals:
//  - converting a 200 MB file of blank lines takes at most twice its size in
//    memory (whether it converts or not);
//  - the version of a 50 MB patch is shown in at most 50 ms;
//  - a 10 MB settings file is read and saved in proportion to its size.
//
//   platform_large_file_bench [FOLDER]
//
// The files are made in FOLDER (default: the system's temporary folder) and
// removed at the end. Each measurement of memory runs in a child process of its
// own, and reports the peak resident memory above that of a child that does
// nothing.

#include "platform/IniFile.h"
#include "platform/PatchFiles.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr long kMegabyte = 1024 * 1024;

// Writes `size` bytes made of `head` and then `unit` repeated.
void MakeFile(const std::string& path, const std::string& head, const std::string& unit,
              long size) {
    std::string block;
    while (block.size() < static_cast<std::size_t>(kMegabyte))
        block += unit;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(head.data(), 1, head.size(), file);
    for (long written = static_cast<long>(head.size()); written < size;) {
        const long piece = std::min<long>(static_cast<long>(block.size()), size - written);
        std::fwrite(block.data(), 1, static_cast<std::size_t>(piece), file);
        written += piece;
    }
    std::fclose(file);
}

// The peak resident memory of a child process that runs `work`, in KB.
long PeakOfChild(const std::function<void()>& work) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        work();
        std::_Exit(0);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
}

// The memory that `work` takes at its peak, in KB: a child's peak above that
// of a child that does nothing, forked from the same state of this process.
long PeakMemoryOf(const std::function<void()>& work) {
    ::malloc_trim(0); // no free memory of ours for the child to reuse unseen
    const long baseline = PeakOfChild([] {});
    return PeakOfChild(work) - baseline;
}

template <class Work> double MillisecondsOf(Work&& work, int repetitions) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repetitions; ++i)
        work();
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - start;
    return spent.count() / repetitions;
}

bool Report(const char* what, double value, const char* unit, double goal) {
    const bool met = value <= goal;
    std::printf("%-58s %10.1f %-3s (goal: at most %.1f) %s\n", what, value, unit, goal,
                met ? "met" : "NOT MET");
    return met;
}

} // namespace

int main(int argc, char** argv) {
    const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    std::string pattern = (base / "kestrum-large-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path folder = pattern;
    bool allMet = true;

    // 200 MB of blank lines, with and without a version line to rewrite.
    const long blankSize = 200 * kMegabyte;
    const std::string blank = (folder / "blank.pch").string();
    const std::string old = (folder / "old.pch").string();
    MakeFile(blank, "", "\r\n", blankSize);
    MakeFile(old, "Version=Nord Modular patch 2.00\r\n", "\r\n", blankSize);
    const double blankPeak =
        static_cast<double>(PeakMemoryOf([&] { kestrum::ConvertPatchFile(blank); }));
    allMet &= Report("peak memory scanning 200 MB of blank lines / its size",
                     blankPeak * 1024 / blankSize, "x", 2.0);
    const double oldPeak =
        static_cast<double>(PeakMemoryOf([&] { kestrum::ConvertPatchFile(old); }));
    allMet &= Report("peak memory converting a version + 200 MB of blank lines / size",
                     oldPeak * 1024 / blankSize, "x", 2.0);
    std::printf("  (peak above a child that does nothing: %.1f MB and %.1f MB)\n", blankPeak / 1024,
                oldPeak / 1024);
    fs::remove(blank);
    fs::remove(old);

    // The version of a 50 MB patch, as the window shows it on selection.
    const std::string big = (folder / "big.pch").string();
    std::string module;
    for (int i = 0; i < 20; ++i)
        module += "[Module " + std::to_string(i) + "]\r\nType=51\r\nP7=3\r\nName=Osc\r\n";
    MakeFile(big, "[Header]\r\nVersion=Nord Modular patch 2.00\r\nName=Big\r\n", module,
             50 * kMegabyte);
    const double versionPeak =
        static_cast<double>(PeakMemoryOf([&] { kestrum::ReadPatchVersion(big); }));
    std::string version;
    const double versionTime =
        MillisecondsOf([&] { version = kestrum::ReadPatchVersion(big); }, 20);
    allMet &= Report("time to read the version of a 50 MB patch", versionTime, "ms", 50.0);
    std::printf("  (\"%s\", peak memory above a child that does nothing: %.1f MB)\n",
                version.c_str(), versionPeak / 1024);
    fs::remove(big);

    // A settings file of 10 MB: the reads of LoadSettings and the write of SaveSettings.
    const long settingsSize = 10 * kMegabyte;
    const std::string settings = (folder / "Kestrum.INI").string();
    MakeFile(settings, "[Settings]\r\nTitle=Large\r\n", "Padding=some text\r\n", settingsSize);
    auto loadSettings = [&settings] {
        const kestrum::IniFile ini(settings);
        for (const char* key : {"PatchRoot", "Title", "ModularExe"})
            ini.ReadText("Settings", key, "");
        for (const char* key : {"Left", "Top", "Width", "Height", "LeftPanel", "MidPanel", "Left",
                                "Top", "Width", "Height"})
            ini.ReadNumber("Settings", key, 0);
    };
    auto saveSettings = [&settings] {
        kestrum::IniFile(settings).Update([](kestrum::IniText& ini) {
            for (const char* key : {"PatchRoot", "Title", "ModularExe"})
                ini.WriteText("Settings", key, "value");
            for (const char* key : {"Left", "Top", "Width", "Height", "LeftPanel", "MidPanel"})
                ini.WriteNumber("Settings", key, 100);
        });
    };
    const double loadPeak = static_cast<double>(PeakMemoryOf(loadSettings));
    const double savePeak = static_cast<double>(PeakMemoryOf(saveSettings));
    const double loadTime = MillisecondsOf(loadSettings, 3);
    const double saveTime = MillisecondsOf(saveSettings, 3);
    allMet &= Report("peak memory loading a 10 MB settings file / its size",
                     loadPeak * 1024 / settingsSize, "x", 2.0);
    allMet &= Report("peak memory saving a 10 MB settings file / its size",
                     savePeak * 1024 / settingsSize, "x", 3.0);
    std::printf("  (load %.1f ms, save %.1f ms)\n", loadTime, saveTime);

    fs::remove_all(folder);
    return allMet ? 0 : 1;
}

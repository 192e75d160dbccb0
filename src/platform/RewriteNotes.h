#pragma once
// What a rewrite in place leaves in the recovery folder while it works, so
// that a rewrite cut short by a crash, a kill or a power cut is put right at
// the next start (platform/InterruptedRewrites.h). Three files share a stem:
//
//   STEM.new     the new content, made before anything else;
//   STEM.old     every old byte, synced before a byte of the file changes;
//   STEM.intent  which file is rewritten (its path, device and inode), synced
//                last, just before the first byte of the file is written.
//
// While STEM.intent is there the file may hold neither its old nor its new
// content. It is removed last, after the other two, once the file is whole
// again. The rewriting process holds a lock on it meanwhile, so that another
// process does not mistake a live rewrite for an interrupted one.
// Not for use outside the file layer.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kestrum::rewrite_notes {

inline constexpr std::string_view kOld = ".old";
inline constexpr std::string_view kNew = ".new";
inline constexpr std::string_view kIntent = ".intent";

struct Intent {
    std::string path; // links resolved
    dev_t device = 0;
    ino_t inode = 0;
};

std::string FormatIntent(const Intent& intent);
std::optional<Intent> ParseIntent(std::string_view text);

} // namespace kestrum::rewrite_notes

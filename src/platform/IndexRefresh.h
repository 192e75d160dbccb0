#pragma once
// Bringing the archive index up to date with the files under its roots.
//
// The folders are read with their entries' kinds from the listing, and each
// patch file the index holds is only stat'ed relative to its folder and
// compared with what the index holds for that folder (size, change time,
// inode), loaded by one prepared statement per folder: an archive that did not
// change costs no reading of a file and no write. A new file is stamped as it
// is read, from the open file. New and changed files are read in order of
// path on threads of their own (PatchReadAhead.h) while the calling thread
// writes them in batches, each one transaction, so that another process waits
// for the index only while a batch is written. Progress is told and a stop
// asked for on the calling thread. A file gone from
// one place that turns up at another (same device, inode, size and time of
// its content) is moved in the index without being read again. Files and
// folders gone are taken out last, and only when the refresh went through
// every root to its end.
//
// Entries whose names begin with "." are left out, as the window's browser
// leaves them out, and symbolic links are not followed (a roots' own link is):
// every file is indexed once, by its own path.

#include "platform/ArchiveIndex.h"
#include "platform/Sqlite.h"

#include <string>
#include <vector>

namespace kestrum {

RefreshSummary RefreshArchiveIndex(sqlite::Database& db, const std::vector<std::string>& roots,
                                   const RefreshControl& control);

// The roots that lie inside no other of them: those are the ones walked.
std::vector<std::string> OutermostRoots(std::vector<std::string> roots);

// True when `path` is `folder` or lies below it.
bool IsAtOrBelow(const std::string& path, const std::string& folder);

} // namespace kestrum

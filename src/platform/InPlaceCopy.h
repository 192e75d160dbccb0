#pragma once
// Moving bytes from one open file into another from their starts: the steps
// that a rewrite in place and the recovery of an interrupted one share. Not
// for use outside the file layer.

#include "platform/FileReplace.h"

#include <string>

namespace kestrum::replace_steps {

// Copies all bytes of `from`, from its start, into `to`. A failure to read is
// the stage `readStage`, naming `recoveryCopy`.
void CopyFileBytes(int from, TextSink& to, FileReplaceFailure::Stage readStage,
                   const std::string& recoveryCopy);

// Writes all bytes of `from` over `file` from its start, cuts `file` to their
// length and syncs its data. A failure names `recoveryCopy`, where the old
// bytes are.
void OverwriteInPlace(int file, int from, const std::string& recoveryCopy);

// Puts the bytes of the file at `oldPath` back into `file`; false when that
// failed too.
bool RestoreInPlace(int file, const std::string& oldPath) noexcept;

// Whether the two open files hold the same bytes.
bool SameBytes(int first, int second);

} // namespace kestrum::replace_steps

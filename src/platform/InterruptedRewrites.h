#pragma once
// Putting right the rewrites in place that an earlier run left unfinished,
// killed or cut off by a power failure part way (see RewriteNotes.h). Each
// such file is made whole again, from the notes the rewrite left: a file that
// holds its whole new or its whole old content is left as it is; any other is
// given back its old content. The notes then go. A rewrite that another
// running program is making is left alone.

#include <string>
#include <vector>

namespace kestrum {

// One sentence for the user for each file that had to be put right, or could
// not be: which file and what was done. Nothing when there was nothing to do.
// Never throws: what cannot be put right now is tried again next time.
std::vector<std::string> RecoverInterruptedRewrites() noexcept;

} // namespace kestrum

#pragma once
// "Same sound as" for the details: the other paths of the archive index with
// the fingerprint of a patch, asked beside the window's thread. The index is
// only looked at where it is: none is made for this, and a missing or broken
// index gives no paths, never an error.

#include <functional>
#include <string>
#include <vector>

namespace kestrum {

// A lookup for PatchDetailsView::SetSameSoundLookup over the index in
// `indexFile`; one connection, opened when the file is first there, used by
// one call at a time.
std::function<std::vector<std::string>(const std::string& path)>
SameSoundLookupIn(std::string indexFile);

} // namespace kestrum

#pragma once
// The priority of the calling thread among the others of the machine (its
// nice value, which Linux keeps per thread).

namespace kestrum {

// Makes the calling thread yield to the others: `steps` nice levels below
// what it had, at most to the lowest. Where the system refuses, the thread
// goes on as it was.
void LowerThisThreadsPriority(int steps);

} // namespace kestrum

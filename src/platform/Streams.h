#pragma once
// Reading a stream to its end: standard input, a pipe, or a named file of any
// kind (a list of names that `find` writes into a pipe, or through <(...)).
// RegularFile refuses all of these but the regular file; here they are what
// is wanted.

#include <cstddef>
#include <optional>
#include <string>

namespace kestrum {

// The bytes of `fd` from where it stands to its end; none, having read no
// more than a block beyond it, when there are more than `limit`. Throws
// FileReadFailure (Read).
std::optional<std::string> ReadStreamWithin(int fd, std::size_t limit);

// The whole content of the named file, whatever kind of file it is; a FIFO
// waits for its writer. Throws FileReadFailure (Open; Read, with EISDIR for a
// folder).
std::string ReadNamedStream(const std::string& path);

// Standard input, output or error that the program was started without
// (closed, as `prog >&-` leaves it) is taken by /dev/null opened the other way
// round, as gnulib's stdopen does: using it still fails as a closed stream
// fails (EBADF), and the first file the program opens can no longer get its
// number and receive what was meant for standard output.
void TakeClosedStandardStreams();

} // namespace kestrum

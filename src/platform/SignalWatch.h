#pragma once
// The signals that ask a program to end (the session ends, Ctrl+C, the reader
// of our output went away) are, while a SignalWatch lives, only noted: the
// program finishes the work in hand and ends in order. The window wakes for
// them through Descriptor() in its event loop; the command-line programs ask
// Requested() between two files.
//
// The handler does nothing but keep the first signal's number and write one
// byte into a pipe: a handler can safely do no more. One watch at a time.

#include <csignal>
#include <initializer_list>
#include <vector>

namespace kestrum {

class SignalWatch {
public:
    enum class Inherited {
        KeepBlocked, // a signal blocked by whoever started us stays blocked
        Unblock,     // delivered now if it came while blocked
    };
    // Throws Error when the pipe cannot be made.
    SignalWatch(std::initializer_list<int> watched, Inherited inherited);
    // The handlers that were there before come back.
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // True once one of the signals came.
    static bool Requested();
    // The number of the first signal that came; 0 for none.
    static int Signal();

    // Readable once a signal came.
    int Descriptor() const;
    // Empties the pipe; true when a signal had come since the last time.
    bool Drain();

private:
    struct Previous {
        int signal;
        struct sigaction action;
    };
    std::vector<Previous> previous_;
};

} // namespace kestrum

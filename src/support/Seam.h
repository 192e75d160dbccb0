#pragma once
// The one way a test replaces what the program asks of the world outside it
// (system calls, processes, the screen, message boxes, dialogs). Such an
// interface derives from Seam<Interface> and names its real implementation in
// `static Interface& Real()`. The program always asks Current(); a test puts
// its own implementation in for the length of a scope with an Override, which
// puts the previous one back when it ends.

#include <utility>

namespace kestrum {

template <class Interface> class Seam {
public:
    // The implementation in use: the innermost Override's, else the real one.
    static Interface& Current() { return installed_ ? *installed_ : Interface::Real(); }

    // Makes `replacement` the current implementation until the end of its scope.
    class Override {
    public:
        explicit Override(Interface& replacement)
            : previous_(std::exchange(installed_, &replacement)) {}
        ~Override() { installed_ = previous_; }
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        Interface* previous_;
    };

private:
    inline static Interface* installed_ = nullptr;
};

} // namespace kestrum

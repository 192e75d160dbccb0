#pragma once
// The one way a test replaces what the program asks of the world outside it
// (system calls, processes, the screen, message boxes, dialogs). Such an
// interface derives from Seam<Interface> and names its real implementation in
// `static Interface& Real()`. The program always asks Current(); a test puts
// its own implementation in for the length of a scope with an Override, which
// puts the previous one back when it ends.

#include <atomic>
#include <utility>

namespace kestrum {

template <class Interface> class Seam {
public:
    // The implementation in use: the innermost Override's, else the real one.
    static Interface& Current() {
        Interface* installed = installed_.load(std::memory_order_acquire);
        return installed ? *installed : Interface::Real();
    }

    // Makes `replacement` the current implementation until the end of its scope.
    class Override {
    public:
        explicit Override(Interface& replacement)
            : previous_(installed_.exchange(&replacement, std::memory_order_acq_rel)) {}
        ~Override() { installed_.store(previous_, std::memory_order_release); }
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        Interface* previous_;
    };

private:
    // Atomic because threads of the pool ask for the current implementation
    // while a test's thread puts one in or takes it out.
    inline static std::atomic<Interface*> installed_ = nullptr;
};

} // namespace kestrum

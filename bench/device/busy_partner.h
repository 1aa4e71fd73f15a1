// A second process that keeps the other core drawing the same work while a one-thread
// benchmark runs. Two drawing threads can at best go as fast as two independent copies of the
// one-thread work: 2 × (one thread alone) / (one thread with a busy partner). On a virtual
// machine whose cores share their host core or its memory with others, that bound is well
// under 2, and it moves with the host's load; this measures it beside the two-thread figures.
#pragma once

#include <csignal>
#include <cstdlib>
#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

class BusyPartner {
public:
    // `make` runs in the child (so it owns its own device and threads) and returns the work to
    // repeat until the partner is stopped.
    explicit BusyPartner(const std::function<std::function<void()>()>& make) {
        child_ = fork();
        if (child_ == 0) {
            const std::function<void()> work = make();
            for (;;) work();
        }
    }
    ~BusyPartner() {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
    }
    bool running() const { return child_ > 0; }
    BusyPartner(const BusyPartner&) = delete;
    BusyPartner& operator=(const BusyPartner&) = delete;

private:
    pid_t child_ = -1;
};

}  // namespace bench

#include "DemoCore/process/Threads.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace clipmoor {
namespace {

std::atomic<void (*)()> preparation{nullptr};

}  // namespace

void setThreadPreparation(void (*prepare)()) {
    preparation.store(prepare);
}

void lowerThisThreadsPriority(int steps) {
    // On Linux the nice value belongs to each thread: PRIO_PROCESS with a thread id sets that thread's.
    const auto thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (errno != 0)
        return;
    (void)::setpriority(PRIO_PROCESS, thread, std::min(now + steps, 19));
}

void prepareThisThread() {
    if (auto prepare = preparation.load())
        prepare();
}

}  // namespace clipmoor

#include "DemoCore/process/Threads.h"

#include <atomic>

namespace clipmoor {
namespace {

std::atomic<void (*)()> preparation{nullptr};

}  // namespace

void setThreadPreparation(void (*prepare)()) {
    preparation.store(prepare);
}

void prepareThisThread() {
    if (auto prepare = preparation.load())
        prepare();
}

}  // namespace clipmoor

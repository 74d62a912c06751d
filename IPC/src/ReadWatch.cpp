#include "ReadWatch.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "DemoCore/process/Threads.h"

namespace clipmoor {
namespace {

constexpr std::uint64_t wakeKey = 0;
constexpr int tickMs = 1;
// How long the thread goes on ticking once no socket waits for its tick.
constexpr std::uint64_t quietTicksBeforeSleep = 100;

FileDescriptor checked(int fd, const char* what) {
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), what);
    return FileDescriptor(fd);
}

}  // namespace

ReadWatch::ReadWatch(Ready ready)
    : ready_(std::move(ready)),
      poll_(checked(::epoll_create1(EPOLL_CLOEXEC), "epoll_create1")),
      wake_(checked(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "eventfd")) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = wakeKey;
    if (::epoll_ctl(poll_.get(), EPOLL_CTL_ADD, wake_.get(), &event) != 0)
        throw std::system_error(errno, std::generic_category(), "epoll_ctl");
    thread_ = startThread([this] {
        ::pthread_setname_np(::pthread_self(), "ipc.watch");
        run();
    });
}

ReadWatch::~ReadWatch() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    const std::uint64_t one = 1;
    // An eventfd write of 8 bytes only fails when the counter would overflow.
    static_cast<void>(::write(wake_.get(), &one, sizeof one));
    thread_.join();
}

void ReadWatch::watch(std::uint64_t key, int descriptor) {
    std::lock_guard guard(lock_);
    watched_[key] = Watched{descriptor, tick_, false};
    quietTicks_ = 0;
    if (!ticking_) {
        ticking_ = true;
        const std::uint64_t one = 1;
        static_cast<void>(::write(wake_.get(), &one, sizeof one));
    }
}

bool ReadWatch::unwatch(std::uint64_t key) {
    std::lock_guard guard(lock_);
    auto found = watched_.find(key);
    if (found == watched_.end())
        return false;
    if (found->second.underEpoll)
        ::epoll_ctl(poll_.get(), EPOLL_CTL_DEL, found->second.descriptor, nullptr);
    watched_.erase(found);
    return true;
}

bool ReadWatch::armLongRunning() {
    bool waiting = false;
    for (auto& [key, watched] : watched_) {
        if (watched.underEpoll)
            continue;
        if (tick_ - watched.sinceTick < 2) {
            waiting = true;
            continue;
        }
        epoll_event event{};
        // One readiness per watch: the socket is read elsewhere once it fires.
        event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
        event.data.u64 = key;
        // Until it can be watched (tried again each tick), a socket is read by its own thread
        // once the request ends.
        watched.underEpoll = ::epoll_ctl(poll_.get(), EPOLL_CTL_ADD, watched.descriptor, &event) == 0;
        waiting = waiting || !watched.underEpoll;
    }
    return waiting;
}

void ReadWatch::run() {
    epoll_event events[64];
    int timeout = -1;
    for (;;) {
        const int count = ::epoll_wait(poll_.get(), events, 64, timeout);
        if (count < 0 && errno != EINTR)
            return;
        std::lock_guard guard(lock_);
        if (stopping_)
            return;
        for (int i = 0; i < count; ++i) {
            const std::uint64_t key = events[i].data.u64;
            if (key == wakeKey) {
                std::uint64_t value;
                static_cast<void>(::read(wake_.get(), &value, sizeof value));
                continue;
            }
            // A key unwatched since epoll_wait returned is no longer ours to hand on.
            auto found = watched_.find(key);
            if (found == watched_.end() || !found->second.underEpoll)
                continue;
            ::epoll_ctl(poll_.get(), EPOLL_CTL_DEL, found->second.descriptor, nullptr);
            watched_.erase(found);
            ready_(key);
        }
        ++tick_;
        // Ticks go on while a socket waits for its tick, and for a while after the last watch
        // began; a long call alone, already under epoll, needs none.
        if (!armLongRunning() && ++quietTicks_ > quietTicksBeforeSleep)
            ticking_ = false;
        timeout = ticking_ ? tickMs : -1;
    }
}

}  // namespace clipmoor

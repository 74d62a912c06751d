#include "ReadWatch.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace clipmoor {
namespace {

constexpr std::uint64_t wakeKey = 0;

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
    thread_ = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "ipc.watch");
        run();
    });
}

ReadWatch::~ReadWatch() {
    const std::uint64_t one = 1;
    // An eventfd write of 8 bytes only fails when the counter would overflow.
    static_cast<void>(::write(wake_.get(), &one, sizeof one));
    thread_.join();
}

bool ReadWatch::watch(std::uint64_t key, int descriptor) {
    std::lock_guard guard(lock_);
    epoll_event event{};
    // One readiness per watch: the socket is read elsewhere once it fires.
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    event.data.u64 = key;
    if (::epoll_ctl(poll_.get(), EPOLL_CTL_ADD, descriptor, &event) != 0)
        return false;
    watched_[key] = descriptor;
    return true;
}

bool ReadWatch::unwatch(std::uint64_t key) {
    std::lock_guard guard(lock_);
    auto found = watched_.find(key);
    if (found == watched_.end())
        return false;
    ::epoll_ctl(poll_.get(), EPOLL_CTL_DEL, found->second, nullptr);
    watched_.erase(found);
    return true;
}

void ReadWatch::run() {
    epoll_event events[64];
    for (;;) {
        const int count = ::epoll_wait(poll_.get(), events, 64, -1);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        std::lock_guard guard(lock_);
        for (int i = 0; i < count; ++i) {
            const std::uint64_t key = events[i].data.u64;
            if (key == wakeKey)
                return;
            // A key unwatched since epoll_wait returned is no longer ours to hand on.
            auto found = watched_.find(key);
            if (found == watched_.end())
                continue;
            ::epoll_ctl(poll_.get(), EPOLL_CTL_DEL, found->second, nullptr);
            watched_.erase(found);
            ready_(key);
        }
    }
}

}  // namespace clipmoor

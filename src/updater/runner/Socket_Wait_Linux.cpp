/*
 * Sleeps on one epoll set that holds the sockets and an eventfd; the kernel returns each one's tag
 * with its event. A wake-up makes the eventfd readable, which ends the wait without adding to
 * Ready.
 */
#include "updater/runner/Socket_Wait.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// The wake-up's tag: no socket's (theirs are tagged from 1 << 32 up).
constexpr std::uint64_t Wake_Tag = ~std::uint64_t{0};
constexpr int Events_Per_Wait = 64;

}  // namespace

TSocket_Wait::TSocket_Wait() {
  Wake_Fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  Epoll_Fd = ::epoll_create1(EPOLL_CLOEXEC);
  if (Wake_Fd >= 0)
    Watch(Wake_Fd, Wake_Tag);
}

TSocket_Wait::~TSocket_Wait() {
  if (Epoll_Fd >= 0)
    ::close(Epoll_Fd);
  if (Wake_Fd >= 0)
    ::close(Wake_Fd);
}

void TSocket_Wait::Watch(TSocket_Handle Socket, std::uint64_t Tag) {
  epoll_event Event{};
  // Level-triggered, so a socket left with unread datagrams is reported again by the next wait.
  Event.events = EPOLLIN;
  Event.data.u64 = Tag;
  ::epoll_ctl(Epoll_Fd, EPOLL_CTL_ADD, Socket, &Event);
}

void TSocket_Wait::Wait(int Ms, std::vector<std::uint64_t> &Ready) {
  Ready.clear();
  epoll_event Events[Events_Per_Wait];
  const int Count = ::epoll_wait(Epoll_Fd, Events, Events_Per_Wait, Ms);
  // Count is -1 on a signal or failure, which leaves Ready empty.
  for (int E = 0; E < Count; ++E) {
    const std::uint64_t Tag = Events[E].data.u64;
    if (Tag == Wake_Tag) {
      // One read zeroes the counter: three wake-ups before a wait end only that one, not the next.
      std::uint64_t Wakes = 0;
      [[maybe_unused]] const ssize_t Read = ::read(Wake_Fd, &Wakes, sizeof Wakes);
    } else {
      Ready.push_back(Tag);
    }
  }
}

void TSocket_Wait::Wake() noexcept {
  if (Wake_Fd >= 0) {
    const std::uint64_t One = 1;
    [[maybe_unused]] const ssize_t Written = ::write(Wake_Fd, &One, sizeof One);
  }
}

/*
 * Checks Win32 style events, waits, thread message queues, timers and named mutexes. Where order
 * between threads matters, a test does not sleep for a guessed time: it polls with WaitUntil, for
 * instance until the other thread is seen asleep in its wait, and only then acts. The mutex test
 * forks, since what it checks is how a name is shared between processes and what happens when the
 * owner dies.
 */
#include <gtest/gtest.h>

#include "platform/sync.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "tests/support/Timing.h"

using nvtest::Scaled;
using nvtest::ThreadSleeps;
using nvtest::WaitUntil;

namespace {

// For upper limits only; waits that are expected to time out keep their short plain length.
DWORD ScaledMs(int ms) { return static_cast<DWORD>(Scaled(ms).count()); }

}  // namespace

TEST(Events, AutoResetWakesExactlyOneWaiterPerSet) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  std::atomic<pid_t> tids[3]{};
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&, i] {
      tids[i] = gettid();
      EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
      ++woken;
    });
  }
  // A tid is 0 until its thread has run. All three must be asleep first, or a set could be taken
  // by a thread that had not yet begun to wait.
  ASSERT_TRUE(WaitUntil([&] {
    return std::all_of(std::begin(tids), std::end(tids),
                       [](const std::atomic<pid_t>& t) { return t != 0 && ThreadSleeps(t); });
  }));
  for (int round = 1; round <= 3; ++round) {
    ASSERT_TRUE(SetEvent(event));
    ASSERT_TRUE(WaitUntil([&] { return woken >= round; }));
    EXPECT_EQ(woken, round) << "one SetEvent woke more than one waiter";
  }
  for (auto& t : waiters) t.join();
  // Taken by the last waiter: nothing is left set. A set that woke two
  // waiters, however late the second, leaves the last set standing here.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  SetEvent(event);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(event));
}

TEST(Events, ManualResetWaitsAndTimeouts) {
  HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(manual, 60), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));

  // Set from another thread while this one waits.
  const pid_t me = gettid();
  // Holds back until the main thread sleeps, so the set reaches a wait in progress and not one
  // that starts later.
  std::thread setter([&] {
    EXPECT_TRUE(WaitUntil([&] { return ThreadSleeps(me); }));
    SetEvent(manual);
  });
  EXPECT_EQ(WaitForSingleObject(manual, ScaledMs(10000)), WAIT_OBJECT_0);
  setter.join();
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays set
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  // Only `automatic` is set at this point. The failed wait for all must leave it set, so the wait
  // for any then finds index 1 and takes it, and the next one finds nothing.
  HANDLE both[] = {manual, automatic};
  // Waiting for all takes nothing unless it can take everything.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(manual);
  SetEvent(automatic);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);

  // `manual` is still set and comes first, yet one bad handle fails the whole wait.
  HANDLE bad[] = {manual, INVALID_HANDLE_VALUE};
  EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(manual);
  CloseHandle(automatic);
}

TEST(Messages, TimerTicksAndQuitFromAnotherThreadEndTheLoop) {
  // Static because the timer callback is a plain function pointer and cannot capture; the count is
  // reset below for repeated runs.
  static std::atomic<int> procCalls{0};
  static std::atomic<std::uintptr_t> procId{0};
  procCalls = 0;
  std::promise<DWORD> threadId;
  std::atomic<int> ticks{0};
  std::atomic<bool> controlDone{false};
  bool killedTicked = false;
  std::vector<UINT> after;
  WPARAM quitCode = 0;
  std::thread loop([&] {
    threadId.set_value(GetCurrentThreadId());
    std::uintptr_t timer = SetTimer(nullptr, 0, 10, nullptr);
    procId = SetTimer(nullptr, 0, 10, [](HWND, UINT message, std::uintptr_t id, DWORD) {
      if (message == WM_TIMER && id == procId) ++procCalls;
    });
    EXPECT_NE(timer, 0u);
    EXPECT_NE(timer, procId.load());
    // Started when the others are killed, with their period: once it has
    // ticked twice, a killed timer that still ran would have ticked too.
    std::uintptr_t control = 0;
    int controlTicks = 0;
    MSG msg{};
    BOOL got;
    // GetMessageA gives 0 for WM_QUIT, which ends the loop with that message in `msg`, and -1 for
    // an error. The quit itself therefore never reaches `after`.
    while ((got = GetMessageA(&msg, nullptr, 0, 0)) != 0) {
      ASSERT_NE(got, -1);
      DispatchMessageA(&msg);
      // Before `control` exists only ticks of `timer` are counted, up to the third; those of the
      // callback timer fall through. Afterwards a tick from any timer but `control` means a killed
      // one still runs.
      if (msg.message != WM_TIMER) {
        after.push_back(msg.message);
      } else if (control != 0 && msg.wParam == control) {
        if (++controlTicks == 2) {
          EXPECT_TRUE(KillTimer(nullptr, control));
          controlDone = true;
        }
      } else if (control != 0) {
        killedTicked = true;
      } else if (msg.wParam == timer && ++ticks == 3) {
        EXPECT_TRUE(KillTimer(nullptr, timer));
        EXPECT_TRUE(KillTimer(nullptr, procId));
        EXPECT_FALSE(KillTimer(nullptr, timer));
        control = SetTimer(nullptr, 0, 10, nullptr);
        EXPECT_NE(control, 0u);
      }
    }
    quitCode = msg.wParam;
  });
  DWORD id = threadId.get_future().get();
  ASSERT_TRUE(WaitUntil([&] { return controlDone.load(); }));
  // Sent only once the timer checks are over, since the quit ends the loop.
  EXPECT_TRUE(PostThreadMessageA(id, WM_USER + 1, 0, 0));
  EXPECT_TRUE(PostThreadMessageA(id, WM_QUIT, 5, 0));
  loop.join();
  EXPECT_FALSE(killedTicked) << "a killed timer still ticked";
  EXPECT_GE(procCalls, 1);
  EXPECT_EQ(after, std::vector<UINT>{WM_USER + 1});
  EXPECT_EQ(quitCode, 5u);
  // The ended thread's queue is gone.
  EXPECT_FALSE(PostThreadMessageA(id, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(Messages, PostedMessagesComeBeforeTheQuit) {
  DWORD me = GetCurrentThreadId();
  EXPECT_NE(me, 0u);
  EXPECT_EQ(GetCurrentThreadId(), me);
  DWORD other = 0;
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, me);

  ASSERT_TRUE(PostThreadMessageA(me, WM_USER, 1, 2));
  PostQuitMessage(3);
  MSG msg{};
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_EQ(msg.lParam, 2);
  EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(NamedMutex, SecondProcessIsToldItExistsAndDeathReleasesIt) {
  const char* name = "NolvexTest.exe";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t first = fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    HANDLE mine = CreateMutexA(nullptr, TRUE, name);
    // GetLastError tells a new mutex from an existing one even on success, so it is read before
    // any other call.
    char answer = mine != nullptr && GetLastError() == ERROR_SUCCESS ? 'o' : 'x';
    if (write(ready[1], &answer, 1) != 1) _exit(2);
    for (;;) pause();
  }
  // Without this the read below would block for good if the child died before writing.
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  EXPECT_EQ(answer, 'o');

  // The request for ownership has no effect on a mutex that exists: the handle is valid, but the
  // wait times out and the release is refused.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(WaitForSingleObject(mutex, 30), WAIT_TIMEOUT);
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

  // SIGKILL lets the child run no cleanup, so the release must come from the process ending. The
  // next wait then gives WAIT_OBJECT_0, not the WAIT_ABANDONED of Windows.
  kill(first, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  // The holder died: a waiting handle gets the mutex.
  EXPECT_EQ(WaitForSingleObject(mutex, ScaledMs(10000)), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // its owner takes it again
  // Ownership is counted: two successful waits need two releases, and a third has nothing to give
  // back.
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  CloseHandle(mutex);

  // With the earlier handle closed and its other holder dead, the name is free and this call
  // creates the mutex afresh.
  HANDLE owner = CreateMutexA(nullptr, TRUE, name);
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  pid_t second = fork();
  ASSERT_GE(second, 0);
  if (second == 0) {
    HANDLE theirs = CreateMutexA(nullptr, TRUE, name);
    _exit(theirs != nullptr && GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 1);
  }
  ASSERT_EQ(waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  CloseHandle(owner);

  EXPECT_EQ(CreateMutexA(nullptr, TRUE, "../escape"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

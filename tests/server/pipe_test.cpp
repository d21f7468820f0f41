/*
 * Exercises CPipe, a byte queue between a writer and a reader, first from one thread for its
 * states and block reuse, then with a second thread for calls that wait. Read takes its room
 * through a pointer and hands back through it the number of bytes delivered; its last argument
 * chooses between waiting and returning at once. A write of length 0 marks the end of the data,
 * which a reader sees as result 0 once the buffered bytes are gone. Tests of a blocked call first
 * poll IsReaderWaiting or IsWriterWaiting, so that the wake-up itself is what they observe.
 */
#include "server/Pipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Collects what is buffered without waiting. It stops both on a closed or ended pipe and on an
// open but empty one, so a caller cannot tell these apart. The room must be above 0, or it returns
// nothing even with data present.
std::string Drain(CPipe& pipe, std::uint32_t room = 100000) {
  std::string out;
  std::vector<char> buffer(room);
  for (;;) {
    // Read overwrites n with the count delivered, so the full room has to be set again before each
    // call.
    std::uint32_t n = room;
    if (!pipe.Read(buffer.data(), &n, 0)) break;
    if (n == 0) break;
    out.append(buffer.data(), n);
  }
  return out;
}

// Each expectation relies on the state left by the ones before it: closed, open, ended, drained,
// closed again. The steps cannot be reordered.
TEST(Pipe, OpenCloseAndEndFollowTheirStates) {
  CPipe pipe;
  char buffer[16];
  std::uint32_t n = sizeof buffer;
  EXPECT_EQ(pipe.Read(buffer, &n, 0), 0) << "closed";
  EXPECT_EQ(n, sizeof buffer) << "length untouched when closed";
  EXPECT_EQ(pipe.Write("x", 1, 0), 0);
  EXPECT_EQ(pipe.Close(0), 0);
  EXPECT_EQ(pipe.Open(), 1);
  EXPECT_EQ(pipe.Open(), 0);

  n = sizeof buffer;
  EXPECT_EQ(pipe.Read(buffer, &n, 0), 1) << "open and empty, not blocking";
  EXPECT_EQ(n, 0u);

  EXPECT_EQ(pipe.Write("abc", 3, 0), 1);
  n = 0;
  EXPECT_EQ(pipe.Read(buffer, &n, 0), 1) << "room 0 leaves the data";
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(pipe.Read(nullptr, &n, 1), 1) << "room 0 with a null buffer never wraps";
  EXPECT_EQ(n, 0u);

  EXPECT_EQ(pipe.Write(nullptr, 0, 0), 1) << "length 0 ends the data";
  EXPECT_TRUE(pipe.IsEndOfData());
  EXPECT_EQ(pipe.Write("d", 1, 0), 0) << "nothing after the end";
  EXPECT_EQ(pipe.Write(nullptr, 0, 0), 0);

  n = 2;
  ASSERT_EQ(pipe.Read(buffer, &n, 1), 1);
  EXPECT_EQ(std::string(buffer, n), "ab");
  n = sizeof buffer;
  ASSERT_EQ(pipe.Read(buffer, &n, 1), 1) << "buffered bytes come before the end";
  EXPECT_EQ(std::string(buffer, n), "c");
  n = sizeof buffer;
  EXPECT_EQ(pipe.Read(buffer, &n, 0), 0);
  EXPECT_EQ(pipe.Read(buffer, &n, 1), 0);

  EXPECT_EQ(pipe.Close(1), 1);
  EXPECT_EQ(pipe.Close(1), 0);
}

TEST(Pipe, BlocksFillAndAreReused) {
  CPipe pipe;
  pipe.Open();
  std::string block(8188, 'a');
  ASSERT_EQ(pipe.Write(block.data(), 8188, 0), 1);
  EXPECT_EQ(pipe.AllocatedBlocks(), 1) << "8188 bytes fill exactly one block";
  ASSERT_EQ(pipe.Write("b", 1, 0), 1);
  EXPECT_EQ(pipe.AllocatedBlocks(), 2);

  std::vector<char> buffer(8188);
  std::uint32_t n = 8188;
  ASSERT_EQ(pipe.Read(buffer.data(), &n, 0), 1);
  EXPECT_EQ(n, 8188u);
  EXPECT_EQ(Drain(pipe), "b");

  // Close and Open discard what is left and reuse the blocks of the last job.
  pipe.Write(block.data(), 8188, 0);
  // Leaves 8188 + 100 = 8288 unread bytes spread over two blocks, so the Drain after reopening
  // would show them if Open kept old data.
  pipe.Write(block.data(), 100, 0);
  pipe.Close(1);
  pipe.Open();
  EXPECT_EQ(Drain(pipe), "");
  pipe.Write(block.data(), 8188, 0);
  pipe.Write(block.data(), 8188, 0);
  EXPECT_EQ(pipe.AllocatedBlocks(), 2) << "a second job of the same size allocates nothing";
  EXPECT_EQ(Drain(pipe).size(), 2u * 8188);
}

TEST(Pipe, CloseWakesABlockedReaderAndWriter) {
  CPipe pipe;
  pipe.Open();
  std::atomic<int> result{-1};
  std::thread reader([&] {
    char buffer[8];
    std::uint32_t n = sizeof buffer;
    result = pipe.Read(buffer, &n, 1);
  });
  while (!pipe.IsReaderWaiting()) std::this_thread::yield();
  // Closing before the reader waits would give result 0 from the closed state, without any
  // wake-up.
  pipe.Close(1);
  reader.join();
  EXPECT_EQ(result.load(), 0);

  pipe.Open();
  pipe.SetLimit(8188);
  std::string big(3 * 8188, 'x');
  ASSERT_EQ(pipe.Write(big.data(), static_cast<std::uint32_t>(big.size()), 0), 1) << "room at the start takes all";
  // The last argument 0 does not keep Write from waiting: the pipe holds 24564 bytes against a
  // limit of 8188, so even one more byte is held.
  std::thread writer([&] { result = pipe.Write(big.data(), 1, 0); });
  while (!pipe.IsWriterWaiting()) std::this_thread::yield();
  pipe.Close(1);
  writer.join();
  EXPECT_EQ(result.load(), 0) << "a writer held by the limit gives up when the pipe closes";
}

// A job's input whose reader writes the output: once that reader waits for the
// output to be read, a writer of the full input is told so (kHeld, nothing
// taken) instead of waiting for a reader that cannot come. Both orders: the
// input's writer waiting first, and the output's writer waiting first.
TEST(Pipe, AWriterHeldByAFullPipeDownstreamIsToldInsteadOfWaiting) {
  for (bool inputWriterFirst : {true, false}) {
    SCOPED_TRACE(inputWriterFirst ? "input writer waits first" : "output writer waits first");
    CPipe input, output;
    CPipe::Chain(&input, &output);
    input.SetLimit(8188);
    output.SetLimit(8188);
    input.Open();
    output.Open();
    const std::string block(8188, 'b');
    // Both pipes are filled exactly to their limit, so the next byte on either side has to wait or
    // be turned down.
    ASSERT_EQ(input.Write(block.data(), 8188, 0), 1);
    ASSERT_EQ(output.Write(block.data(), 8188, 0), 1);

    std::atomic<int> clientWrite{2}, workerWrite{2};
    std::thread client, worker;
    auto startClient = [&] { client = std::thread([&] { clientWrite = input.Write("c", 1, 0); }); };
    auto startWorker = [&] { worker = std::thread([&] { workerWrite = output.Write("w", 1, 0); }); };
    if (inputWriterFirst) {
      startClient();
      while (!input.IsWriterWaiting()) std::this_thread::yield();
      startWorker();
    } else {
      startWorker();
      while (!output.IsWriterWaiting()) std::this_thread::yield();
      startClient();
    }
    // Nothing has read either pipe yet, so this join returns only if the client's write was turned
    // down; a client that kept waiting would hang the test here.
    client.join();
    EXPECT_EQ(clientWrite.load(), CPipe::kHeld);
    EXPECT_EQ(Drain(input).size(), 8188u) << "the held write took nothing";

    // Reading the output lets the worker on; the input takes writes again.
    char room[8188];
    std::uint32_t n = sizeof room;
    EXPECT_EQ(output.Read(room, &n, 0), 1);
    EXPECT_EQ(n, 8188u);
    worker.join();
    EXPECT_EQ(workerWrite.load(), 1);
    EXPECT_EQ(input.Write("c", 1, 0), 1);
    EXPECT_EQ(Drain(output), "w");
  }
}

TEST(Pipe, WaitEmptyReturnsOnceTheReaderHasDrained) {
  CPipe pipe;
  pipe.Open();
  std::atomic<bool> returned{false};
  std::thread writer([&] {
    // The last argument 1 makes Write return only after the reader has taken the bytes.
    pipe.Write("hello", 5, 1);
    returned = true;
  });
  while (!returned && Drain(pipe, 2).empty()) std::this_thread::yield();
  Drain(pipe);
  writer.join();
  EXPECT_TRUE(returned.load());
}

TEST(Pipe, WriterAndReaderThreadsMoveManyMebibytesIntact) {
#if defined(__SANITIZE_ADDRESS__)
  const std::size_t total = 16u << 20;
#else
  const std::size_t total = 100u << 20;
#endif
  CPipe pipe;
  pipe.Open();
  pipe.SetLimit(1u << 20);
  std::thread writer([&] {
    std::mt19937 random(7);
    std::vector<char> chunk(20000);
    std::size_t sent = 0;
    while (sent < total) {
      std::size_t n = std::min<std::size_t>(1 + random() % chunk.size(), total - sent);
      // The byte depends on its position in the whole stream, so a lost, repeated or swapped
      // stretch shows up when the reader computes the same formula from its own count.
      for (std::size_t i = 0; i < n; ++i) chunk[i] = static_cast<char>((sent + i) * 2654435761u >> 13);
      ASSERT_EQ(pipe.Write(chunk.data(), static_cast<std::uint32_t>(n), 0), 1);
      sent += n;
    }
    // Without the end mark the reader's waiting Read would never return 0 and its loop would not
    // finish.
    pipe.Write(nullptr, 0, 0);
  });
  std::mt19937 random(11);
  std::vector<char> buffer(30000);
  std::size_t got = 0;
  bool intact = true;
  for (;;) {
    std::uint32_t n = 1 + random() % buffer.size();
    if (!pipe.Read(buffer.data(), &n, 1)) break;
    for (std::uint32_t i = 0; i < n; ++i)
      intact &= buffer[i] == static_cast<char>((got + i) * 2654435761u >> 13);
    got += n;
  }
  writer.join();
  EXPECT_EQ(got, total);
  EXPECT_TRUE(intact);
  // A write begun under the limit is taken whole, so the backlog may pass 1 MiB by one chunk of up
  // to 20000 bytes. That gives 1048576 / 8188 = 128 blocks, plus 4 for the excess and partly used
  // blocks.
  EXPECT_LE(pipe.AllocatedBlocks(), static_cast<int>((1u << 20) / 8188 + 4)) << "the backlog stayed bounded";
}

}  // namespace

TEST(Pipe, LastBytesWrittenJustBeforeTheEndAreNeverLost) {
  // The writer's last bytes and its end mark race the reader's check for data;
  // the reader must see the bytes before it sees the end.
  for (int round = 0; round < 300; ++round) {
    CPipe pipe;
    pipe.Open();
    std::thread writer([&] {
      pipe.Write("ab", 2, 0);
      pipe.Write(nullptr, 0, 0);
    });
    std::string got;
    char buffer[16];
    for (;;) {
      std::uint32_t n = sizeof buffer;
      // Unlike Drain, this loop goes on when n is 0, because the writer may not have started yet;
      // it polls until the end is seen.
      if (!pipe.Read(buffer, &n, 0)) break;
      got.append(buffer, n);
    }
    writer.join();
    ASSERT_EQ(got, "ab") << "round " << round;
  }
}

TEST(Pipe, AWatcherWakesWhenEitherPipeMoves) {
  // The client's wait on a busy engine: it ends when output comes, the output
  // ends or closes, or the engine starts to wait for input, whichever pipe
  // it happens in; with nothing happening it ends only with its time.
  struct Case {
    const char* what;
    std::function<void(CPipe& input, CPipe& output)> change;
  };
  const Case cases[] = {
      {"output written", [](CPipe&, CPipe& output) { output.Write("x", 1, 0); }},
      {"output ended", [](CPipe&, CPipe& output) { output.Write(nullptr, 0, 0); }},
      {"output closed", [](CPipe&, CPipe& output) { output.Close(0); }},
      {"engine waits for input",
       [](CPipe& input, CPipe&) {
         char byte;
         std::uint32_t n = 1;
         input.Read(&byte, &n, 1);
       }},
  };
  constexpr std::uint32_t kForever = 24u * 3600 * 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the pipes that are given its address, so it is destroyed after them.
    CPipe::Watcher watcher;
    CPipe input;
    CPipe output;
    input.SetWatcher(&watcher);
    output.SetWatcher(&watcher);
    input.Open();
    output.Open();
    // The closed output has no data and no waiting reader, so that case relies on IsEndOfData
    // being true for a closed pipe as well.
    auto moved = [&] { return input.IsReaderWaiting() || output.HasData() || output.IsEndOfData(); };
    EXPECT_FALSE(watcher.WaitFor(1, moved)) << "nothing moved";
    std::thread engine([&] { c.change(input, output); });
    EXPECT_TRUE(watcher.WaitFor(kForever, moved));
    // Frees an engine that waits for input.
    input.Close(0);
    engine.join();
  }
}

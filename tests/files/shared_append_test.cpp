// Files shared by runs of every prefix: whole appends under the file's lock,
// removal under it, and locks on files this process cannot write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "files/file.hpp"
#include "files/file_locks.hpp"
#include "support/error.hpp"
#include "test_util.hpp"

namespace vask {
namespace {

namespace fs = std::filesystem;

class shared_dir : public ::testing::Test {
 protected:
  // the made-files record is the process's: each test starts and ends clean
  void SetUp() override { forget_made_files(); }
  void TearDown() override { forget_made_files(); }
  test::scratch_cwd scratch_{"vask-shared"};
};

// Several writers at once, over a file each round makes anew, each block far
// above a pipe or stdio buffer: every block lands whole, none cut into by
// another, and the header comes once. One write() to a regular file is not
// interleaved on Linux even unlocked: what the lock keeps here is the header,
// written by whoever finds the file empty, so every round starts the writers
// together on a missing file.
TEST_F(shared_dir, ConcurrentAppendsStayWhole) {
  constexpr int kWriters = 6, kRounds = 20, kBlocks = 3;
  constexpr size_t kBlockBytes = 70000;
  const std::string header = "header\n";
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove("shared.sql");
    forget_made_files();
    std::atomic<int> ready{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
      writers.emplace_back([w, &ready, &header] {
        const std::string block = std::string(kBlockBytes - 1, static_cast<char>('a' + w)) + "\n";
        ++ready;
        while (ready.load() < kWriters) std::this_thread::yield();
        for (int k = 0; k < kBlocks; ++k) append_whole("shared.sql", block, header);
      });
    for (auto& t : writers) t.join();
    const std::string all = test::read_file("shared.sql");
    ASSERT_EQ(all.rfind(header, 0), 0u);
    ASSERT_EQ(all.size(), header.size() + kWriters * kBlocks * kBlockBytes) << "the header came more than once";
    std::vector<int> seen(kWriters, 0);
    for (size_t at = header.size(); at < all.size(); at += kBlockBytes) {
      const char c = all[at];
      ASSERT_TRUE(c >= 'a' && c < 'a' + kWriters) << "at " << at;
      EXPECT_EQ(all.find_first_not_of(c, at), at + kBlockBytes - 1) << "a block cut at " << at;
      ++seen[c - 'a'];
    }
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(seen[w], kBlocks) << "writer " << w;
  }
}

// A link under the shared name is never written through: a symbolic one and
// a hard one are both replaced by a file of its own, the other name intact.
TEST_F(shared_dir, AppendReplacesLinksInsteadOfWritingThrough) {
  { std::ofstream("keep.sql") << "mine\n"; }
  fs::create_hard_link("keep.sql", "hard.sql");
  fs::create_symlink("keep.sql", "soft.sql");
  fs::create_symlink("nowhere/x.sql", "dangling.sql");
  for (const char* name : {"hard.sql", "soft.sql", "dangling.sql"}) {
    append_whole(name, "rows\n", "head\n");
    EXPECT_EQ(test::read_file(name), "head\nrows\n") << name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name))) << name;
  }
  EXPECT_EQ(test::read_file("keep.sql"), "mine\n");
  EXPECT_EQ(fs::hard_link_count("keep.sql"), 1u);
  EXPECT_FALSE(fs::exists("nowhere"));
}

// The inode of a file, 0 when there is none.
ino_t inode_of(const char* name) {
  struct stat st {};
  return ::stat(name, &st) == 0 ? st.st_ino : 0;
}

// f on a thread of its own, which says when f has returned.
struct background {
  explicit background(std::function<void()> f) : thread([this, f] { f(); done = true; }) {}
  void join() { thread.join(); }
  std::atomic<bool> done{false};  // first: the thread sets it
  std::thread thread;
};

// Whether a lock request on the file of that inode is blocked in the kernel
// (a "->" line of /proc/locks): looked for until one shows, or until the
// thread that would make it has returned without waiting.
bool lock_request_waits(ino_t inode, const background& requester) {
  const std::string on = ":" + std::to_string(inode) + " ";
  while (!requester.done) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
      if (line.find("->") != std::string::npos && line.find(on) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A removal waits for the writer holding the file, and for the writer of
// the file under the name once the one it waited on went; a writer that
// opened the file before a removal adds to a new file under the name, never
// to the one removed: nothing later is lost.
TEST_F(shared_dir, RemovalWaitsForTheWriterAndLosesNoLaterText) {
  append_whole("s.sql", "first\n");
  {
    const int held = open("s.sql", O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);  // as a writer in the middle of its text
    background remover([] { remove_shared_file("s.sql"); });
    const bool waited = lock_request_waits(inode_of("s.sql"), remover);
    const bool kept = fs::exists("s.sql");
    close(held);
    remover.join();
    EXPECT_TRUE(waited && kept) << "removed under a writer";
    EXPECT_FALSE(fs::exists("s.sql"));
  }
  append_whole("s.sql", "first\n");
  const ino_t first = inode_of("s.sql");
  const int held = open("s.sql", O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);  // as a removal holds it
  background writer([] { append_whole("s.sql", "second\n"); });
  const bool waited = lock_request_waits(first, writer);
  ASSERT_EQ(unlink("s.sql"), 0);
  close(held);
  writer.join();
  EXPECT_TRUE(waited) << "the writer never waited on the file being removed";
  ASSERT_TRUE(fs::exists("s.sql")) << "the later text went into the removed file";
  EXPECT_EQ(test::read_file("s.sql"), "second\n");

  // a removal that waited on a file removed meanwhile waits again for the
  // writer of the file now under the name, rather than remove it under them
  const ino_t old_file = inode_of("s.sql");
  const int old_held = open("s.sql", O_RDONLY);
  ASSERT_EQ(flock(old_held, LOCK_EX), 0);
  background remover([] { remove_shared_file("s.sql"); });
  const bool waited_old = lock_request_waits(old_file, remover);
  EXPECT_EQ(unlink("s.sql"), 0);
  append_whole("s.sql", "third\n");
  const int new_held = open("s.sql", O_RDONLY);
  EXPECT_EQ(flock(new_held, LOCK_EX), 0);  // its writer, in the middle of its text
  close(old_held);
  const bool waited_new = lock_request_waits(inode_of("s.sql"), remover);
  const bool kept = fs::exists("s.sql");
  close(new_held);
  remover.join();
  EXPECT_TRUE(waited_old) << "the removal never waited on the first file";
  EXPECT_TRUE(waited_new && kept) << "the file now under the name was removed under its writer";
}

// A write cut short (here by the file-size limit, as by a full disk) leaves
// the file as it was: no half statement for the next run to add after.
TEST_F(shared_dir, CutWriteLeavesNoHalfText) {
  append_whole("s.sql", "whole;\n");
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    int status = 0;
    const std::string message = test::fatal_message([] { append_whole("s.sql", std::string(10000, 'x')); }, &status);
    _exit(status == 1 && message.find("could not be written completely") != std::string::npos ? 0 : 2);
  }
  int ws = 0;
  ASSERT_EQ(waitpid(pid, &ws, 0), pid);
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << "the cut write was not reported";
  EXPECT_EQ(test::read_file("s.sql"), "whole;\n");
}

// A FIFO or folder under a shared name is no file to add to: refused by name,
// never opened for writing (a FIFO would wait for a reader without end).
TEST_F(shared_dir, AppendRefusesWhatIsNoFile) {
  ASSERT_EQ(mkfifo("pipe.sql", 0644), 0);
  fs::create_directory("dir.sql");
  for (const char* name : {"pipe.sql", "dir.sql"}) {
    EXPECT_NE(test::fatal_message([name] { append_whole(name, "x\n"); }).find("is not a regular file"),
              std::string::npos)
        << name;
  }
  EXPECT_TRUE(fs::is_fifo("pipe.sql"));
  EXPECT_TRUE(fs::is_empty("dir.sql"));
}

// A file each run makes anew under a shared name, by many writers at once:
// none fails on a file the other is making, the name always holds one whole
// version, and no temporary file stays.
TEST_F(shared_dir, ConcurrentReplacementsNeverFail) {
  constexpr int kWriters = 8, kRounds = 100;
  std::atomic<int> failed{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([w, &failed] {
      const std::string text = std::string(5000, static_cast<char>('a' + w)) + "\n";
      for (int k = 0; k < kRounds; ++k) {
        try {
          replace_shared_file("list.txt", text);
        } catch (const fatal_error&) {
          ++failed;
        }
      }
    });
  for (auto& t : writers) t.join();
  EXPECT_EQ(failed.load(), 0);
  const std::string all = test::read_file("list.txt");
  ASSERT_EQ(all.size(), 5001u);
  EXPECT_EQ(all.find_first_not_of(all[0]), 5000u);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

// Shared holders overlap, the file goes with the last of them, and an
// exclusive taker waits for them rather than stopping.
TEST_F(shared_dir, SharedLockHoldersOverlapAndTheLastRemovesIt) {
  const int a = acquire_lock_file("l", lock_kind::shared);
  const int b = acquire_lock_file("l", lock_kind::shared);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  release_lock_file("l", a);
  EXPECT_TRUE(fs::exists("l")) << "removed under the other holder";
  release_lock_file("l", b);
  EXPECT_FALSE(fs::exists("l"));
  // a clean-up of another process, done after the taker's first try: let
  // go as the taker opens the file for its second
  int other = open("l", O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(flock(other, LOCK_SH), 0);
  int tries = 0;
  observe_opens([&](const std::string& name, int) {
    if (name == "l" && ++tries == 2) {
      close(other);
      other = -1;
    }
  });
  const int c = acquire_lock_file("l");
  observe_opens({});
  if (other >= 0) close(other);
  EXPECT_GE(tries, 2) << "the taker never tried again";
  ASSERT_GE(c, 0);
  EXPECT_EQ(acquire_lock_file("l", lock_kind::shared), -1);  // an exclusive holder: no wait
  release_lock_file("l", c);
  EXPECT_FALSE(fs::exists("l"));
}

// This process already holding a lock is told apart from another holder.
TEST_F(shared_dir, HeldLockIsKnownToItsHolder) {
  EXPECT_FALSE(holds_lock_file("l"));
  const int fd = acquire_lock_file("l");
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(holds_lock_file("l"));
  release_lock_file("l", fd);
  EXPECT_FALSE(holds_lock_file("l"));
  { std::ofstream("l"); }  // another run's empty lock file, not held by us
  EXPECT_FALSE(holds_lock_file("l"));
}

}  // namespace
}  // namespace vask

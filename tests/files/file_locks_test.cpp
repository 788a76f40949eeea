#include "files/file_locks.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "files/file.hpp"
#include "test_util.hpp"

namespace vask {

namespace {
namespace fs = std::filesystem;

constexpr const char* kProtectedRegular = "/proc/sys/fs/protected_regular";
constexpr uid_t kOtherUser = 65534;  // nobody

// The opens open_or_create makes while the object lives: each name with the
// flags it was opened with.
class recorded_opens {
 public:
  recorded_opens() {
    observe_opens([this](const std::string& name, int flags) { opens_.emplace_back(name, flags); });
  }
  ~recorded_opens() { observe_opens(nullptr); }
  recorded_opens(const recorded_opens&) = delete;
  recorded_opens& operator=(const recorded_opens&) = delete;
  // The flags of each open of the name, in order.
  std::vector<int> of(const std::string& name) const {
    std::vector<int> flags;
    for (const auto& [opened, f] : opens_)
      if (opened == name) flags.push_back(f);
    return flags;
  }

 private:
  std::vector<std::pair<std::string, int>> opens_;
};

// fs.protected_regular as the machine has it (read, never written): 0 when
// it cannot be read.
int protected_regular() {
  std::ifstream in(kProtectedRegular);
  int value = 0;
  return in >> value ? value : 0;
}

// A sticky folder anyone may write, as /tmp is, removed at the end.
class sticky_folder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the files must belong to another user (chown)";
    std::string pattern = (fs::temp_directory_path() / "vask-sticky-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ASSERT_EQ(::chmod(dir_.c_str(), 01777), 0);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  // An empty or written file of another user's in the folder.
  std::string others_file(const std::string& name, const std::string& text = {}) const {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << text;
    EXPECT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_EQ(::chmod(path.c_str(), 0666), 0);
    return path;
  }
  std::string dir_;
};
}  // namespace

// The system refuses an O_CREAT open of another user's file in a sticky
// shared folder under fs.protected_regular, root included: a lock or shared
// file that is there (another user's stale lock, a shared file another
// user's run began) is opened without O_CREAT, and only a missing one is
// made, with O_CREAT|O_EXCL. Held through the flags each open passes, so it
// holds on any machine, whatever its setting.
TEST(open_or_create, AnExistingLockOrSharedFileOpensWithoutCreate) {
  const test::scratch_cwd dir("vask-opens");
  std::ofstream("vask-lock").flush();
  std::ofstream("vask-shared.sql") << "first;\n";
  forget_made_files();
  const recorded_opens opens;
  int fd = -1;
  EXPECT_EQ(test::fatal_message([&] { fd = acquire_lock_file("vask-lock"); }), "<no fatal>");
  EXPECT_GE(fd, 0);
  EXPECT_TRUE(holds_lock_file("vask-lock"));
  release_lock_file("vask-lock", fd);
  EXPECT_EQ(test::fatal_message([&] { append_whole("vask-shared.sql", "second;\n"); }), "<no fatal>");
  EXPECT_EQ(test::read_file("vask-shared.sql"), "first;\nsecond;\n");
  for (const char* name : {"vask-lock", "vask-shared.sql"}) {
    SCOPED_TRACE(name);
    const std::vector<int> flags = opens.of(name);
    EXPECT_FALSE(flags.empty()) << "not opened through open_or_create";
    for (const int f : flags) EXPECT_EQ(f & O_CREAT, 0) << "an existing file opened with O_CREAT";
  }
  // a missing lock or shared file is made anew, never taken over half-way
  fd = acquire_lock_file("mine-lock");
  EXPECT_GE(fd, 0);
  release_lock_file("mine-lock", fd);
  append_whole("mine.sql", "first;\n");
  for (const char* name : {"mine-lock", "mine.sql"}) {
    SCOPED_TRACE(name);
    const std::vector<int> flags = opens.of(name);
    ASSERT_FALSE(flags.empty());
    EXPECT_EQ(flags.back() & (O_CREAT | O_EXCL), O_CREAT | O_EXCL) << "a missing file not made exclusively";
  }
  EXPECT_FALSE(fs::exists("mine-lock"));
  forget_made_files();
}

// The same on a machine that has the setting (read, never changed: it is the
// whole machine's): another user's files in a sticky folder open, and the
// run goes on.
TEST_F(sticky_folder, AnotherUsersFilesOpenUnderProtectedRegular) {
  if (protected_regular() < 1) GTEST_SKIP() << kProtectedRegular << " is 0 on this machine";
  const std::string lock = others_file("vask-lock");
  const std::string shared = others_file("vask-shared.sql", "first;\n");
  forget_made_files();
  int fd = -1;
  EXPECT_EQ(test::fatal_message([&] { fd = acquire_lock_file(lock); }), "<no fatal>");
  EXPECT_GE(fd, 0);
  EXPECT_TRUE(holds_lock_file(lock));
  release_lock_file(lock, fd);
  EXPECT_EQ(test::fatal_message([&] { append_whole(shared, "second;\n"); }), "<no fatal>");
  EXPECT_EQ(test::read_file(shared), "first;\nsecond;\n");
  // a missing lock is made, taken and removed as ever
  const std::string mine = dir_ + "/mine-lock";
  fd = acquire_lock_file(mine);
  EXPECT_GE(fd, 0);
  EXPECT_TRUE(fs::exists(mine));
  release_lock_file(mine, fd);
  EXPECT_FALSE(fs::exists(mine));
  forget_made_files();
}

}  // namespace vask

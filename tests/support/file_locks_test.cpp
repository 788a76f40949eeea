#include "support/file_locks.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/file.hpp"
#include "test_util.hpp"

namespace vask {

namespace {
namespace fs = std::filesystem;

constexpr const char* kProtectedRegular = "/proc/sys/fs/protected_regular";
constexpr uid_t kOtherUser = 65534;  // nobody

// Sets fs.protected_regular for the scope, as a stock Debian host has it,
// and puts the old value back at the end (the setting is the whole host's:
// the scope is kept short).
class protected_regular_setting {
 public:
  explicit protected_regular_setting(const std::string& value) {
    std::ifstream in(kProtectedRegular);
    if (!(in >> saved_)) return;
    in_force_ = saved_ == value || (set_ = write(value));
  }
  ~protected_regular_setting() {
    if (set_) write(saved_);
  }
  protected_regular_setting(const protected_regular_setting&) = delete;
  protected_regular_setting& operator=(const protected_regular_setting&) = delete;
  bool in_force() const { return in_force_; }

 private:
  static bool write(const std::string& value) {
    std::ofstream out(kProtectedRegular);
    out << value << '\n';
    out.close();
    return !out.fail();
  }
  std::string saved_;
  bool set_ = false;
  bool in_force_ = false;
};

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

// Under fs.protected_regular = 2 the system refuses an O_CREAT open of
// another user's file in a sticky shared folder, root included: another
// user's stale lock, and a shared file another user's run began, are
// opened as they are, never with O_CREAT, and the run goes on.
TEST_F(sticky_folder, AnotherUsersFilesOpenUnderProtectedRegular) {
  const std::string lock = others_file("vask-lock");
  const std::string shared = others_file("vask-shared.sql", "first;\n");
  forget_made_files();
  const protected_regular_setting setting("2");
  if (!setting.in_force()) GTEST_SKIP() << "cannot set " << kProtectedRegular << " to 2 for the test";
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

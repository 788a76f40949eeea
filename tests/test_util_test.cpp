// The tests' own helpers where a test relies on what they promise.
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iterator>
#include <string>

namespace vask {
namespace {
namespace fs = std::filesystem;

class scratch_folder : public ::testing::Test {
 protected:
  test::scratch_cwd scratch_{"vask-test-util"};
  const std::string& dir_ = scratch_.path();
};

// A temporary goes to TMPDIR (the C library's tmpfile() reads none), to
// /tmp without one, and has no name there: the folder stays empty while it
// is open. Each case runs in a child process, whose environment alone
// changes; the child sends back where the file is and what it read.
TEST_F(scratch_folder, TemporaryFilesFollowTmpdir) {
  const struct {
    const char* tmpdir;  // nullptr: unset
    std::string folder;
  } cases[] = {{dir_.c_str(), dir_}, {nullptr, "/tmp"}, {"", "/tmp"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpdir == nullptr ? "unset" : c.tmpdir);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(report[0]);
      std::string said;
      try {
        if (c.tmpdir != nullptr) ::setenv("TMPDIR", c.tmpdir, 1);
        else ::unsetenv("TMPDIR");
        FILE* fp = test::open_tmpfile();
        char link[4096] = {};
        const std::string fd = "/proc/self/fd/" + std::to_string(fileno(fp));
        if (::readlink(fd.c_str(), link, sizeof link - 1) < 0) said = "no link";
        std::fputs("text\n", fp);
        said += std::string(link) + "\n" + test::read_stream(fp) +
                std::to_string(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
        std::fclose(fp);
      } catch (const std::exception& e) {
        said = e.what();
      }
      const bool sent = ::write(report[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
      ::_exit(sent ? 0 : 1);
    }
    ::close(report[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    ::close(report[0]);
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
    const std::string link = said.substr(0, said.find('\n'));
    EXPECT_EQ(link.rfind(c.folder + "/", 0), 0u) << said;
    EXPECT_EQ(link.find('/', c.folder.size() + 1), std::string::npos) << said;
    EXPECT_TRUE(link.ends_with(" (deleted)")) << said;
    EXPECT_EQ(said.substr(said.find('\n') + 1), "text\n0") << said;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 0);
}

}  // namespace
}  // namespace vask

#include "files/idle_input.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "files/file.hpp"
#include "files/line_reader.hpp"
#include "support/error.hpp"
#include "test_util.hpp"

namespace vask {
namespace {

class idle_input_dir : public ::testing::Test {
 protected:
  test::scratch_cwd scratch_{"vask-idle"};
};

// The lines a reader takes from the input, and the message it ended with
// ("" when it ended well).
std::string read_all(idle_input& in, const std::string& name, std::string& lines) {
  try {
    line_reader reader(in.get(), name);
    for (std::string line; reader.next(line);) lines += line + "\n";
    in.close();
  } catch (const fatal_error& e) {
    return e.what();
  }
  return "";
}

// A FIFO nobody opens for writing, and one whose writer stops without
// closing: each read waits its bound, then the read ends with the message.
TEST_F(idle_input_dir, a_silent_fifo_ends_the_read_after_the_wait) {
  ASSERT_EQ(mkfifo("nobody", 0600), 0);
  idle_input in("nobody", 200);
  std::string lines;
  EXPECT_EQ(read_all(in, "nobody", lines), "[e] nobody: nothing to read for 0.2 s -- not read further\n");
  EXPECT_EQ(lines, "");

  ASSERT_EQ(mkfifo("stalled", 0600), 0);
  idle_input stalled("stalled", 200);
  const int writer = ::open("stalled", O_WRONLY | O_NONBLOCK);  // the reader is there: no wait
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "load x\n", 7), 7);
  lines.clear();
  EXPECT_EQ(read_all(stalled, "stalled", lines), "[e] stalled: nothing to read for 0.2 s -- not read further\n");
  EXPECT_EQ(lines, "load x\n");
  ::close(writer);
}

// A writer that closes is read to its end, however late it comes within the
// wait; a regular file reads as a file.
TEST_F(idle_input_dir, a_fifo_whose_writer_closes_is_read_to_its_end) {
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  idle_input in("pipe", 5000);
  const int writer = ::open("pipe", O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "a\nb", 3), 3);
  ::close(writer);
  std::string lines;
  EXPECT_EQ(read_all(in, "pipe", lines), "");
  EXPECT_EQ(lines, "a\nb\n");

  std::ofstream("file.pml") << "c\n";
  idle_input file("file.pml", 200);
  lines.clear();
  EXPECT_EQ(read_all(file, "file.pml", lines), "");
  EXPECT_EQ(lines, "c\n");
}

}  // namespace
}  // namespace vask

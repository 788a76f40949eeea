#include "files/line_reader.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "test_util.hpp"

namespace vask {

namespace {
// The text in a pipe whose writer has finished (the text fits its buffer).
FILE* piped(const std::string& text) {
  int fds[2];
  if (::pipe(fds) != 0) return nullptr;
  const bool written = ::write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fds[1]);
  if (!written) {
    ::close(fds[0]);
    return nullptr;
  }
  return ::fdopen(fds[0], "r");
}
FILE* regular(const std::string& text) {
  FILE* fp = test::open_tmpfile();
  std::fwrite(text.data(), 1, text.size(), fp);
  std::rewind(fp);
  return fp;
}

std::string repeat(const std::string& line, int n) {
  std::string text;
  for (int k = 0; k < n; ++k) text += line;
  return text;
}
}  // namespace

// A pipe or device is read up to its bound, every byte counted, line ends
// too; a regular file is read whole whatever the bound.
TEST(line_reader, StreamsOfUnknownSizeStopAtTheirBound) {
  struct row {
    const char* name;
    bool pipe;
    std::string text;
    unsigned long long bound;
    long lines;  // read, when no fatal
    const char* said;
  };
  const row rows[] = {
      {"pipe at its bound", true, repeat("abcd\n", 10), 50, 10, nullptr},
      {"pipe past its bound", true, repeat("abcd\n", 10), 49, 0, "49"},
      {"CR LF counts both", true, repeat("ab\r\n", 10), 39, 0, "39"},
      {"CR LF at its bound", true, repeat("ab\r\n", 10), 40, 10, nullptr},
      {"last line without an end", true, repeat("abcd\n", 2) + "xyz", 12, 0, "12"},
      {"regular file, no bound", false, repeat("abcd\n", 10), 10, 10, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    FILE* fp = r.pipe ? piped(r.text) : regular(r.text);
    ASSERT_NE(fp, nullptr);
    long lines = 0;
    const std::string said = test::fatal_message([&] {
      line_reader in(fp, "p", 0, r.bound);
      std::string line;
      while (in.next(line)) ++lines;
    });
    std::fclose(fp);
    if (r.said == nullptr) {
      EXPECT_EQ(said, "<no fatal>");
      EXPECT_EQ(lines, r.lines);
    } else {
      EXPECT_EQ(said, "[e] p: more than " + std::string(r.said) +
                          " bytes from a pipe or device -- not read further\n");
    }
  }
}

// The bound users get, which no option changes: a pipe is read to 1 GiB and
// no further, the message naming the figure. Through the readers' defaults
// as the program builds them: a line reader of a structure (no cap on its
// lines) and the bound of the whole-text readers. (A real pipe of 1 GiB
// takes the line reader some 20 s, too long for the suite: the line
// reader's figure is read back.)
TEST(line_reader, APipeStopsAtOneGibibyteByDefault) {
  constexpr unsigned long long kGiB = 1ULL << 30;
  FILE* fp = piped("x\n");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(line_reader(fp, "p", 0).stream_bytes(), kGiB);
  EXPECT_EQ(test::fatal_message([&] {
              stream_bound bound(fp, "p");
              bound.add(kGiB);
              bound.add(1);
            }),
            "[e] p: more than 1073741824 bytes from a pipe or device -- not read further\n");
  std::fclose(fp);
}

TEST(get_line, LineEndsOfAllKinds) {
  FILE* fp = test::open_tmpfile();
  std::fputs("a\r\nb\rc\n\nlast", fp);
  std::rewind(fp);
  std::string line;
  std::vector<std::string> got;
  while (get_line(fp, line)) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "", "last"}));
  std::fclose(fp);

  fp = test::open_tmpfile();
  std::fputs("1\n2\n", fp);
  std::rewind(fp);
  test::log_capture log;
  EXPECT_EQ(test::fatal_message([&] { skip_num_lines(fp, 5); }), "\t3 < 5 required lines to skip\n");
  std::fclose(fp);
}

}  // namespace vask

// Line readers: one line at a time with a bound on its length, and the
// readers of whole text, list and parameter files built on them.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vask {

// The longest line any reader takes, and the most lines of a list or
// parameter file (pair lists, parameter rows, frame and site lists): real
// files stay far below both.
inline constexpr size_t MAX_LINE_BYTES = 1 << 20;
inline constexpr long MAX_TEXT_LINES = 1000000;
// The most bytes read from a pipe or a device (standard input included when
// it is one), whose size is not known beforehand: /dev/urandom would
// otherwise be read for ever. A regular file is read whole, whatever its
// size.
inline constexpr unsigned long long MAX_STREAM_BYTES = 1ULL << 30;

// True when the stream is not a regular file (a pipe, a FIFO, a device).
bool unsized_stream(FILE* fp);
// The bytes read from a stream of unknown size: past the bound (0: none)
// the run ends with "[e] NAME: more than BOUND bytes from a pipe or device
// -- not read further". A regular file is never bounded.
class stream_bound {
 public:
  stream_bound(FILE* fp, const std::string& name, unsigned long long bound = MAX_STREAM_BYTES)
      : name_(name), bound_(unsized_stream(fp) ? bound : 0) {}
  void add(size_t bytes) {
    read_ += bytes;
    if (bound_ > 0 && read_ > bound_) fail();
  }
  unsigned long long bound() const { return bound_; }  // 0: none

 private:
  [[noreturn]] void fail() const;
  std::string name_;
  unsigned long long bound_, read_ = 0;
};

// One line: false at the end of input with nothing read. A line ends at LF,
// CR or CR LF; the end mark is not stored. A line longer than MAX_LINE_BYTES
// ends the run ("[e] ... longer than ..."), so a file without line ends
// (/dev/zero, an endless stream) neither uses up memory nor reads forever:
// no record of ours is that long.
bool get_line(FILE* fp, std::string& line);
// The next line with text once its comment is cut (nullify_line_comment).
bool next_real_line(FILE* fp, std::string& line);

// A named file read line by line with its bounds: a line longer than
// MAX_LINE_BYTES, or more than max_lines lines (0: no limit), end the run with
// "[e] NAME, line N: ..."; from a pipe or device, more than stream_bytes
// bytes as stream_bound says. The stream stays the caller's.
class line_reader {
 public:
  line_reader(FILE* fp, std::string name, long max_lines = MAX_TEXT_LINES,
              unsigned long long stream_bytes = MAX_STREAM_BYTES)
      : fp_(fp), name_(std::move(name)), max_lines_(max_lines), bound_(fp, name_, stream_bytes) {}
  bool next(std::string& line);  // as get_line
  long number() const { return number_; }  // of the line last read, from 1
  unsigned long long stream_bytes() const { return bound_.bound(); }  // 0: no bound

 private:
  FILE* fp_;
  std::string name_;
  long max_lines_;
  long number_ = 0;
  stream_bound bound_;
};
void skip_num_lines(FILE* fp, long n);  // fatal when fewer lines remain
// Ends the run with line_reader's message for line number `line` of name.
[[noreturn]] void fatal_long_line(const std::string& name, long line);

std::string get_filestr(const std::string& name);        // lines joined, each ending "\n"
std::string get_clean_filestr(const std::string& name);  // comments and blank lines dropped
// The lines of a list or parameter file, 0-based, read with a line_reader:
// at most max_lines of them (0: no limit), each at most MAX_LINE_BYTES long.
std::vector<std::string> get_filelines(const std::string& name, long max_lines = MAX_TEXT_LINES);
void check_filelines(const std::string& name);           // lists the lines in the run log
// The coordinate files named by a list file (first word of each line), in
// order, at [1..]: the names only, nothing logged or written (the run keeps
// them with keep_coord_lists once they are claimed).
std::vector<std::string> read_coord_list(const std::string& list_file);

}  // namespace vask

// Line readers: see line_reader.hpp.
#include "files/line_reader.hpp"

#include <sys/stat.h>

#include "files/file.hpp"
#include "support/error.hpp"
#include "support/log.hpp"
#include "support/string.hpp"

namespace vask {

// Every line is stored with a '\n' end, whatever ended it in the file ("\r", "\r\n" or nothing at
// the end), and the bound is charged that same size plus one.
std::string get_filestr(const std::string& name) {
  scoped_file in(open_file(name, "r"));
  stream_bound bound(in.get(), name);
  std::string s, line;
  while (get_line(in.get(), line)) {
    bound.add(line.size() + 1);
    s += line;
    s += '\n';
  }
  in.close();
  return s;
}

// Lines are trimmed and joined by single spaces, and the trailing space is trimmed off at the end:
// lines " a " and "b" give "a b".
std::string get_clean_filestr(const std::string& name) {
  scoped_file in(open_file(name, "r"));
  stream_bound bound(in.get(), name);
  std::string s, line;
  while (get_line(in.get(), line)) {
    bound.add(line.size() + 1);
    if (is_doc_string(line)) continue;
    nullify_line_comment(line);  // fatal on a line it cannot tokenize
    s += trim(line);
    s += ' ';
  }
  in.close();
  return rtrim(s);
}

std::vector<std::string> get_filelines(const std::string& name, long max_lines) {
  scoped_file in(open_file(name, "r"));
  line_reader reader(in.get(), name, max_lines);
  std::vector<std::string> lines;
  std::string line;
  while (reader.next(line)) lines.push_back(line);
  in.close();
  return lines;
}

void check_filelines(const std::string& name) {
  std::vector<std::string> lines = get_filelines(name);
  runlog_msg("\nA total of %d lines:\n", static_cast<int>(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) runlog_msg("%d..\t%s\n", static_cast<int>(i), lines[i].c_str());
}

std::vector<std::string> read_coord_list(const std::string& list_file) {
  scoped_file in(open_file(list_file, "r"));
  line_reader reader(in.get(), list_file);
  std::vector<std::string> names(1);  // 1-based
  std::string line;
  while (reader.next(line)) {
    if (is_doc_string(line)) continue;
    std::string word = trim_word(line);  // a name is the line's first word, kept whole
    // Only words that valid_coordinate_file accepts are kept; any other line is dropped without a
    // message.
    if (valid_coordinate_file(word)) names.push_back(word);
  }
  in.close();
  return names;
}

namespace {
// One line, at most MAX_LINE_BYTES of it: false at the end of input with
// nothing read. A longer line sets `cut` and its rest is left unread. used:
// the bytes taken from the stream, the end mark included.
bool read_bounded_line(FILE* fp, std::string& line, bool& cut, size_t& used) {
  line.clear();
  cut = false;
  used = 0;
  if (fp == nullptr) return false;
  // getc returns an int so that EOF stays apart from a 0xFF byte.
  int c;
  bool any = false;
  while ((c = std::getc(fp)) != EOF) {
    any = true;
    ++used;
    if (c == '\n') break;
    // A lone '\r' also ends a line. A '\n' right after it is taken with it, so "\r\n" is one end
    // worth two used bytes. Any other byte is pushed back to start the next line.
    if (c == '\r') {
      int next = std::getc(fp);
      if (next == '\n') ++used;
      else if (next != EOF) std::ungetc(next, fp);
      break;
    }
    // The test comes before the append, so a line of exactly MAX_LINE_BYTES fits; the byte past it
    // is consumed and counted in used but not stored.
    if (line.size() == MAX_LINE_BYTES) {
      cut = true;
      break;
    }
    line += static_cast<char>(c);
  }
  // An empty line ("\n") still returns true; only end of input with nothing read returns false.
  return any;
}
}  // namespace

bool get_line(FILE* fp, std::string& line) {
  bool cut = false;
  size_t used = 0;
  const bool any = read_bounded_line(fp, line, cut, used);
  if (cut) fatal("[e] a line longer than %zu bytes -- not a file this program reads\n", MAX_LINE_BYTES);
  return any;
}

bool next_real_line(FILE* fp, std::string& line) {
  while (get_line(fp, line)) {
    nullify_line_comment(line);
    if (!is_space_string(line)) return true;
  }
  line.clear();
  return false;
}

bool line_reader::next(std::string& line) {
  bool cut = false;
  size_t used = 0;
  if (!read_bounded_line(fp_, line, cut, used)) return false;
  // number_ is raised only once a line is read, so errors name the line's 1-based number; with
  // max_lines_ 3, the fourth line ends the run.
  ++number_;
  if (cut) fatal_long_line(name_, number_);
  bound_.add(used);
  if (max_lines_ > 0 && number_ > max_lines_)
    fatal("[e] %s, line %ld: more than %ld lines -- not read further\n", name_.c_str(), number_, max_lines_);
  return true;
}

bool unsized_stream(FILE* fp) {
  struct stat st {};
  return fp != nullptr && ::fstat(fileno(fp), &st) == 0 && !S_ISREG(st.st_mode);
}

void stream_bound::fail() const {
  fatal("[e] %s: more than %llu bytes from a pipe or device -- not read further\n", name_.c_str(), bound_);
}

void fatal_long_line(const std::string& name, long line) {
  fatal("[e] %s, line %ld: longer than %zu bytes -- not read further\n", name.c_str(), line, MAX_LINE_BYTES);
}

void skip_num_lines(FILE* fp, long n) {
  // An n below 1 skips nothing. Input that runs out before n lines are skipped ends the run
  // through logit_fatal.
  if (fp == nullptr || n < 1) return;
  std::string line;
  for (long i = 0; i < n; ++i)
    if (!get_line(fp, line)) logit_fatal(sformat("\t%ld < %ld required lines to skip\n", i + 1, n).c_str());
}

}  // namespace vask

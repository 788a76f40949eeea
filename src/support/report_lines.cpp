// Report lines: see report_lines.hpp.
#include "support/report_lines.hpp"

#include <cstdio>
#include <string>

#include "support/error.hpp"
#include "support/string.hpp"

namespace vask {

// A failed write leaves the stream's error flag set, as every other line of
// a report does: the file layer's close says the report is not whole, in
// the one message of every output ("[e] an output file could not be
// written completely: ...", or standard output's own).
void print_separator(FILE* fp, char ch, long n) {
  if (fp == nullptr) return;
  std::fputs((std::string(static_cast<size_t>(n > 0 ? n : 0), ch) + '\n').c_str(), fp);
}

void print_leadline_sepchar(FILE* fp, char ch, long n) {
  if (fp == nullptr) return;
  std::fputc('\n', fp);
  print_separator(fp, ch, n);
}

void print_noun(FILE* fp, long n, const char* fmt, const char* noun, const char* plural) {
  if (fp == nullptr) return;
  VASK_ASSERT(noun != nullptr);
  std::string word = n == 1 ? noun : plural != nullptr ? plural : std::string(noun) + "s";
  std::fputs(format_runtime(fmt, n, word.c_str()).c_str(), fp);
}

}  // namespace vask

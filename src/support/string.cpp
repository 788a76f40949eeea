// Strings: see string.hpp.
#include "support/string.hpp"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "support/config_tokenizer.hpp"
#include "support/error.hpp"
#include "support/log.hpp"
#include "support/number.hpp"

namespace vask {

namespace {
// ASCII-only case mapping, the same in every locale; bytes outside the 26 letters pass through
// unchanged.
char upper_char(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_alnum_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Index of the first non-blank character, or s.size() when s is empty or all blanks.
size_t first_nonblank(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && is_blank_char(s[i])) ++i;
  return i;
}
}  // namespace

// The six characters isspace accepts in the C locale.
bool is_blank_char(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// ---------------------------------------------------------------- predicates

bool is_doc_string(std::string_view s) {
  // A blank line counts here, unlike in is_comment_string, which needs a '#' to be present.
  size_t i = first_nonblank(s);
  return i == s.size() || s[i] == '#';
}

bool is_comment_string(std::string_view s) {
  size_t i = first_nonblank(s);
  return i < s.size() && s[i] == '#';
}

bool is_space_string(std::string_view s) { return first_nonblank(s) == s.size(); }

// Null and "" both count as empty.
bool is_empty_str(const char* s) { return s == nullptr || *s == '\0'; }

bool is_equal_str(std::string_view a, std::string_view b) { return a == b; }

bool is_equal_icase_str(std::string_view a, std::string_view b) { return icase_strcmp(a, b) == 0; }

bool is_str_with_only_valid_chars(std::string_view s, std::string_view valid) {
  return s.find_first_not_of(valid) == std::string_view::npos;
}

bool str_pmatch(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }

// The size check keeps a prefix longer than s from matching; icase_strncmp then compares only
// prefix.size() characters.
bool icase_str_pmatch(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && icase_strncmp(s, prefix, prefix.size()) == 0;
}

bool begin_with_char(std::string_view s, char c) { return !s.empty() && s.front() == c; }
bool end_with_char(std::string_view s, char c) { return !s.empty() && s.back() == c; }

// ---------------------------------------------------------------- trimming

std::string_view ltrim(std::string_view s) { return s.substr(first_nonblank(s)); }

// Resizes in place and returns s, so calls can be chained, as trim does.
std::string& rtrim(std::string& s) {
  size_t n = s.size();
  while (n > 0 && is_blank_char(s[n - 1])) --n;
  s.resize(n);
  return s;
}

// After rtrim an all-blank string is empty and erase(0, 0) leaves it so.
std::string& trim(std::string& s) {
  rtrim(s);
  s.erase(0, first_nonblank(s));
  return s;
}

std::string trimmed(std::string_view s) {
  std::string t(s);
  return trim(t);
}

// src itself is trimmed in place as well, not only dst.
void copy_trimed_string(std::string& dst, std::string& src) { dst = trim(src); }

// Only the first word is returned: "  ab cd" gives "ab"; an empty or all-blank input gives "" and
// a verbose log line.
std::string trim_word(std::string_view s) {
  std::string_view rest = ltrim(s);
  size_t n = 0;
  while (n < rest.size() && !is_blank_char(rest[n])) ++n;
  if (n == 0)
    logit_verbosef("[i] empty or white-space string: '%.*s'\n", static_cast<int>(s.size()), s.data());
  return std::string(rest.substr(0, n));
}

namespace {
// An all-blank s is left as it is; otherwise only its first word is kept, cut to width and padded
// with blanks: "  GA x" right-justified to 4 gives "  GA". A negative width gives "".
void justify(std::string& s, int width, bool right) {
  if (is_space_string(s)) return;
  std::string word = trim_word(s);
  if (static_cast<int>(word.size()) > width) word.resize(static_cast<size_t>(std::max(width, 0)));
  std::string pad(static_cast<size_t>(std::max(width, 0)) - word.size(), ' ');
  s = right ? pad + word : word + pad;
}
}  // namespace

void rjustify(std::string& s, int width) { justify(s, width, true); }
void ljustify(std::string& s, int width) { justify(s, width, false); }

// ---------------------------------------------------------------- case and character edits

size_t up_case(std::string& s) {
  for (char& c : s) c = upper_char(c);
  return s.size();
}

size_t down_case(std::string& s) {
  for (char& c : s) c = lower_char(c);
  return s.size();
}

std::string upper_copy(std::string_view s) {
  std::string t(s);
  up_case(t);
  return t;
}

std::string lower_copy(std::string_view s) {
  std::string t(s);
  down_case(t);
  return t;
}

void convert_char_in_str(std::string& s, char from, char to) { std::replace(s.begin(), s.end(), from, to); }

// Every character found in set becomes to; an empty set changes nothing.
void convert_cs0_in_str(std::string& s, std::string_view set, char to) {
  for (char& c : s)
    if (set.find(c) != std::string_view::npos) c = to;
}

// Removes every occurrence of c, so s gets shorter.
void squeeze_char_in_str(std::string& s, char c) { std::erase(s, c); }

// Keeps letters, digits and sep; each run of other characters becomes one sep, but only once
// something has been kept, so leading junk is dropped: "..A B!" with '_' gives "A_B_".
void keep_only_alnum(std::string& s, char sep) {
  std::string out;
  bool in_run = false;
  for (char c : s) {
    if (is_alnum_char(c) || c == sep) {
      if (in_run && !out.empty()) out += sep;
      in_run = false;
      out += c;
    } else {
      in_run = true;
    }
  }
  if (in_run && !out.empty()) out += sep;
  s = out;
}

// Every character outside A..Z, lower-case letters included, becomes c.
void keep_only_upper_letter(std::string& s, char c) {
  for (char& ch : s)
    if (!(ch >= 'A' && ch <= 'Z')) ch = c;
}

void reverse_str(std::string& s) { std::reverse(s.begin(), s.end()); }

void append_endchar(std::string& s, char c) { s += c; }

void nul_end_newline(std::string& s) {
  if (!s.empty() && s.back() == '\n') s.pop_back();
}

// Cuts at the last comma and drops what follows it too: "a,b,c" gives "a,b"; with no comma s is
// unchanged.
void remove_ending_comma(std::string& s) {
  size_t k = s.rfind(',');
  if (k != std::string::npos) s.resize(k);
}

// A leading blank leaves only the second character (" C" gives "C"); otherwise the second letter
// is lower-cased ("FE" gives "Fe"); shorter than 2 is left alone.
void capitalize_element_symbol(std::string& sym) {
  if (sym.size() < 2) return;
  if (sym[0] == ' ') {
    sym = std::string(1, sym[1]);
  } else {
    sym[1] = lower_char(sym[1]);
  }
}

// '(', '[' and '{' get their closing partner; any other character closes itself, as a quote does.
void get_matched_delimiter(char c, char& open, char& close) {
  open = c;
  close = c == '(' ? ')' : c == '[' ? ']' : c == '{' ? '}' : c;
}

// Shifts each byte up by 48 and decrypt shifts it back; char arithmetic wraps, so decrypt after
// encrypt returns the same bytes.
void encrypt(std::string& s) {
  for (char& c : s) c = static_cast<char>(c + 48);
}

void decrypt(std::string& s) {
  for (char& c : s) c = static_cast<char>(c - 48);
}

std::string duplicate_str(std::string_view s) { return std::string(s); }

// ---------------------------------------------------------------- comparison and search

int icase_strcmp(std::string_view a, std::string_view b) {
  // The longer length is compared, so "ab" and "abc" differ, the shorter sorting first because its
  // end counts as NUL.
  return icase_strncmp(a, b, std::max(a.size(), b.size()));
}

// Letters are compared upper-cased, so "a" sorts before "_" ('A' is 65, '_' is 95); two NULs at
// the same place end the comparison as equal.
int icase_strncmp(std::string_view a, std::string_view b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // the end of a text compares as NUL, as C strings do
    int ca = i < a.size() ? static_cast<unsigned char>(upper_char(a[i])) : 0;
    int cb = i < b.size() ? static_cast<unsigned char>(upper_char(b[i])) : 0;
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

// Both sides lower-cased; npos when not found, 0 for an empty sub.
size_t icase_strstr(std::string_view s, std::string_view sub) {
  return lower_copy(s).find(lower_copy(sub));
}

size_t icase_strchr(std::string_view s, char c) {
  char lc = lower_char(c);
  for (size_t i = 0; i < s.size(); ++i)
    if (lower_char(s[i]) == lc) return i;
  return std::string_view::npos;
}

// list is 1-based: entries 1..n are searched and 0 means no match, so list must hold at least n +
// 1 strings.
long find_str_match(std::string_view s, const std::vector<std::string>& list, long n) {
  for (long i = 1; i <= n; ++i)
    if (list[static_cast<size_t>(i)] == s) return i;
  return 0;
}

long find_icase_str_match(std::string_view s, const std::vector<std::string>& list, long n) {
  for (long i = 1; i <= n; ++i)
    if (icase_strcmp(list[static_cast<size_t>(i)], s) == 0) return i;
  return 0;
}

long has_str_match(std::string_view s, const std::vector<std::string>& list, long lo, long hi) {
  // lo of 0 is refused since 0 is the no-match result; hi must be a valid index of list.
  VASK_ASSERT(lo != 0);
  for (long i = lo; i <= hi; ++i)
    if (list[static_cast<size_t>(i)] == s) return i;
  return 0;
}

// Counts every equal entry in lo..hi; lo may be 0 here since a count has no no-match value.
long find_num_of_str_match(std::string_view s, const std::vector<std::string>& list, long lo,
                           long hi) {
  long n = 0;
  for (long i = lo; i <= hi; ++i)
    if (list[static_cast<size_t>(i)] == s) ++n;
  return n;
}

// ---------------------------------------------------------------- splitting

long split_str_by_strtok(std::string_view s, std::vector<std::string>& items, long max,
                         std::string_view delimiters) {
  // items[0] is an empty placeholder so fields are 1-based; runs of delimiters count as one, so
  // "a,,b" with "," gives 2 fields; fields after max are dropped.
  items.assign(1, std::string());
  size_t i = 0;
  while (static_cast<long>(items.size()) - 1 < max) {
    i = s.find_first_not_of(delimiters, i);
    if (i == std::string_view::npos) break;
    size_t j = s.find_first_of(delimiters, i);
    if (j == std::string_view::npos) j = s.size();
    items.push_back(trimmed(s.substr(i, j - i)));
    i = j;
  }
  return static_cast<long>(items.size()) - 1;
}

// Each sep ends a field, so empty fields are kept: "a,,b" gives "a", "", "b"; a trailing sep adds
// an empty last field; after max fields the rest of s is dropped, and empty s or max < 1 gives 0.
long split_str_by_sep_char(std::string_view s, std::vector<std::string>& items, long max, char sep) {
  items.assign(1, std::string());
  if (s.empty() || max < 1) return 0;
  size_t i = 0;
  for (;;) {
    size_t j = s.find(sep, i);
    if (j == std::string_view::npos) {
      items.push_back(trimmed(s.substr(i)));
      break;
    }
    items.push_back(trimmed(s.substr(i, j - i)));
    if (static_cast<long>(items.size()) - 1 >= max) break;
    i = j + 1;
  }
  return static_cast<long>(items.size()) - 1;
}

// ---------------------------------------------------------------- fixed-column fields

std::string extract_substr0(std::string_view s, long n) {
  // A string one character short of n is still taken whole: with n = 80, a 79-character line is
  // returned as it is, a 78-character one gives "".
  if (n < 1 || static_cast<long>(s.size()) < n - 1) return {};
  return std::string(s.substr(0, static_cast<size_t>(n)));
}

// Columns i..j counted from base b: with b = 1, i = 13 and j = 16 give s[12..15]; empty when j <
// i, s is shorter than j, or i < b.
std::string extract_substr_from_str(std::string_view s, long i, long j, long b) {
  const long len = j - i + 1;
  const long from = i - b;
  if (len < 1 || static_cast<long>(s.size()) < j || from < 0) return {};
  return std::string(s.substr(static_cast<size_t>(from), static_cast<size_t>(len)));
}

// out keeps its value when the field is empty, so callers preset the default in it.
void extract_substr0_from_str(std::string_view s, long i, long j, long b, std::string& out) {
  std::string f = extract_substr_from_str(s, i, j, b);
  if (!f.empty()) out = f;
}

// dft is returned when the field's conversion is not a valid number, a blank or short field among
// them.
double extract_double_from_str(std::string_view s, long i, long j, long b, double dft) {
  double x = cvt2double(extract_substr_from_str(s, i, j, b));
  return valid_dNumber(x) ? x : dft;
}

long extract_long_from_str(std::string_view s, long i, long j, long b, double dft) {
  long x = cvt2long(extract_substr_from_str(s, i, j, b));
  return valid_lNumber(x) ? x : static_cast<long>(dft);
}

// ---------------------------------------------------------------- replacing

std::string replace_substring(std::string_view s, std::string_view old, std::string_view now) {
  // An empty old would match at every position without moving on; matches are replaced left to
  // right without overlap, so "aaa" with "aa" to "x" gives "xa".
  VASK_ASSERT(!old.empty());
  std::string out;
  size_t i = 0;
  for (size_t k; (k = s.find(old, i)) != std::string_view::npos; i = k + old.size()) {
    out.append(s.substr(i, k - i));
    out.append(now);
  }
  out.append(s.substr(i));
  return out;
}

void replace_substring_inplace(std::string& s, std::string_view old, std::string_view now) {
  s = replace_substring(s, old, now);
}

// ---------------------------------------------------------------- appending formatted values

void concatenate_str0(std::string& dst, const char* value, const char* fmt) {
  dst += format_runtime(fmt, value);
}

void concatenate_str_par(std::string& dst, const char* value, const char* fmt, const char* dft) {
  if (!is_empty_str(value))
    concatenate_str0(dst, value, fmt);
  else
    dst += dft;
}

void concatenate_dval_par(std::string& dst, const char* fmt, const char* dft, double x) {
  if (valid_dNumber(x))
    dst += format_runtime(fmt, x);
  else
    dst += dft;
}

// LONG_MAX marks an unset long, written as dft.
void concatenate_lval_par(std::string& dst, long n, const char* fmt, const char* dft) {
  if (n != LONG_MAX)
    dst += format_runtime(fmt, n);
  else
    dst += dft;
}

// ---------------------------------------------------------------- comments and lines

void nullify_line_comment(std::string& s) {
  // Lines without '#' skip tokenizing; otherwise the line is cut at the first primitive token
  // starting with '#', so a '#' inside a quoted string token is kept; a parse error ends the run.
  if (s.find('#') == std::string::npos) return;
  constexpr long MAX_TOKENS = 512;
  std::vector<json_token> tokens = allocate_tokens_array(MAX_TOKENS);
  jsmn_parser p;
  jsmn_init(p);
  int r = jsmn_parse(p, s, tokens);
  if (r == JSMN_ERROR_NOMEM || r == JSMN_ERROR_INVAL) fatal("error in parsing string: '%s'\n", s.c_str());
  for (long i = 0; i < p.toknext; ++i) {
    const json_token& t = tokens[static_cast<size_t>(i)];
    if (t.type == JSMN_PRIMITIVE && t.start >= 0 && s[static_cast<size_t>(t.start)] == '#') {
      s.resize(static_cast<size_t>(t.start));
      return;
    }
  }
}

// A word starting with '[', '{' or ':' counts as two: "a [b] c" gives 4.
long get_number_of_space_separated_items(std::string_view s) {
  long n = 0;
  size_t i = 0;
  for (;;) {
    while (i < s.size() && is_blank_char(s[i])) ++i;
    if (i >= s.size()) break;
    n += (s[i] == '[' || s[i] == '{' || s[i] == ':') ? 2 : 1;
    while (i < s.size() && !is_blank_char(s[i])) ++i;
  }
  return n;
}

long count_char(std::string_view s, char c) { return static_cast<long>(std::count(s.begin(), s.end(), c)); }

// Length is kept: each control character and DEL becomes one '?'.
std::string printable_text(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

// ---------------------------------------------------------------- output lines

void total_counts(const char* noun, long n) {
  if (RUNLOG == nullptr || n == 0) return;
  runlog_msg("    total number of %s: %ld\n", noun, n);
}

void print_spaces(FILE* fp, int n) {
  if (fp == nullptr) return;
  // At least one blank is printed before the newline, also when n is 0 or negative.
  std::fprintf(fp, "%*s\n", std::max(n, 1), "");
}

// The width %ld prints, sign included: -120 gives 4.
int number_size(long n) { return std::snprintf(nullptr, 0, "%ld", n); }

std::string sformat(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  return s;
}

// The one place a format that is not a literal reaches the formatter: the
// callers pass formats taken from settings.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
#endif
// Does what sformat does; it is kept apart so the non-literal format warning is silenced here
// alone.
std::string format_runtime(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  return s;
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

std::string fixed_text(double v, int width, int decimals) {
  char buf[40];
  // rounded_text writes the digits so they end at the buffer's end and returns their count; 0
  // sends the value to printf's %f instead.
  const long len = rounded_text(v, decimals, buf + sizeof buf);
  if (len == 0) return sformat("%*.*f", width, decimals, v);
  // Shorter text is padded with blanks on the left to width, never cut: width 8 and "3.14" give "
  // 3.14".
  std::string s(width > len ? static_cast<size_t>(width - len) : 0, ' ');
  return s.append(buf + sizeof buf - len, static_cast<size_t>(len));
}

}  // namespace vask

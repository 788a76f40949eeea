// Names and texts for generated scripts: see script_quote.hpp.
//
// PyMOL reads a script as UTF-8 and splits each line at ';' (not inside
// quotes or brackets), then each command's arguments at ','; a '(' or '['
// met before the first ',' or ';' makes it read the argument as a bracketed
// expression, quotes or not, and a line ending in '\' goes on with the next.
// load takes a quoted name back as a Python string literal (a '\' before one
// of \'"abfnrtvxNuU or an octal digit is an escape; before anything else it
// stands), fetches a name holding "://" as a URL, and puts the value of an
// environment variable in place of "$NAME" or "${NAME}" (an unset one stays
// as it is); png, save and run take their name as it stands, backslashes and
// all, but for blanks at the line's end; load takes a file's format from its
// extension unless told one. Jmol reads a script as UTF-8 and "..." with only
// "\u" as an escape (a '\' before another character keeps both, so "\"" does
// not close the name), turns a carriage return into a line break, reads "a|b"
// as a member of an archive and "FORMAT::name" as a format, fetches names
// starting with '=', '$', ':', '*', '?' or '@' from the net or a dialog and
// names starting with "http:", "https:", "sftp:", "ftp:", "file:" or "cache:"
// (case as written) as URLs, and reads a script as binary when a byte below 9
// or above 127 stands among its first 16.
#include "files/script_quote.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "files/file.hpp"
#include "files/file_claims.hpp"
#include "support/error.hpp"
#include "support/string.hpp"

namespace vask {

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }
bool is_ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// A relative name that a reader could take for a prefix of its own
// (PyMOL's "~", Jmol's "=", "$", ":", "*", "?" or "@", and the URL schemes
// Jmol sees at a name's start) is made a plain path. The slashes after a ':'
// are written as one, the same file: PyMOL reads a name holding "://" as a URL.
std::string as_plain_path(const std::string& name) {
  std::string path;
  for (const char c : name)
    if (c != '/' || !path.ends_with(":/")) path += c;
  if (path.empty()) return path;
  for (const std::string_view scheme : {"http:", "https:", "sftp:", "ftp:", "file:", "cache:"})
    if (path.starts_with(scheme)) return "./" + path;
  const auto c = static_cast<unsigned char>(path.front());
  if (is_ascii_alnum(c) || c == '_' || c == '.' || c == '/' || c >= 0x80) return path;
  return "./" + path;
}

// Whether the text is UTF-8 as Python decodes it (no overlong form, no
// surrogate, nothing past U+10FFFF).
bool is_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t more = 0;
    unsigned lo = 0x80, hi = 0xbf;  // the first continuation byte's range
    if (c >= 0xc2 && c <= 0xdf) {
      more = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
      more = 2;
      if (c == 0xe0) lo = 0xa0;
      if (c == 0xed) hi = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      more = 3;
      if (c == 0xf0) lo = 0x90;
      if (c == 0xf4) hi = 0x8f;
    } else if (c >= 0x80) {
      return false;
    }
    if (more >= text.size() - i) return false;
    for (size_t k = 1; k <= more; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if (b < (k == 1 ? lo : 0x80u) || b > (k == 1 ? hi : 0xbfu)) return false;
    }
    i += more + 1;
  }
  return true;
}

// PyMOL's "$NAME" or "${NAME}" whose variable is set where this run is: its
// value would take the place of the text.
bool names_a_set_variable(std::string_view name) {
  for (size_t p = name.find('$'); p != std::string_view::npos; p = name.find('$', p + 1)) {
    std::string_view rest = name.substr(p + 1), var;
    if (!rest.empty() && rest.front() == '{') {
      const size_t close = rest.find('}');
      if (close == std::string_view::npos) continue;
      var = rest.substr(1, close - 1);
    } else {
      size_t n = 0;
      while (n < rest.size() && (is_ascii_alnum(static_cast<unsigned char>(rest[n])) || rest[n] == '_')) ++n;
      var = rest.substr(0, n);
    }
    if (!var.empty() && std::getenv(std::string(var).c_str()) != nullptr) return true;
  }
  return false;
}

// Whether PyMOL's argument reader takes the name back whole: a '(' or '['
// before the first ',' or ';' makes the argument a bracketed expression,
// which must close each bracket with its own partner and hold no ',' or ';'
// outside them (a stray closing bracket does no harm).
bool pymol_brackets_hold(std::string_view name) {
  const size_t open = name.find_first_of("(["), split = name.find_first_of(",;");
  if (open == std::string_view::npos || (split != std::string_view::npos && split < open)) return true;
  std::string stack;
  for (const char c : name) {
    if (c == '(' || c == '[') stack += c;
    if ((c == ',' || c == ';') && stack.empty()) return false;
    if ((c == ')' || c == ']') && !stack.empty()) {
      if ((stack.back() == '(') != (c == ')')) return false;
      stack.pop_back();
    }
  }
  return stack.empty();
}

// The bytes among the first kJmolSniff of a script that make Jmol read it as binary.
constexpr size_t kJmolSniff = 16;

const char* pymol_fault(std::string_view name, script_reader r) {
  for (size_t k = 0; k < name.size(); ++k) {
    const auto c = static_cast<unsigned char>(name[k]);
    if (c == '\n' || c == '\r') return "a line break";
    // png, save and run take the rest of the line as it stands (run a tab
    // or a double quote too)
    const bool run = r == script_reader::pymol_run;
    if (r != script_reader::pymol_load && is_control(c) && !(run && c == '\t'))
      return "a control character (such as a line break)";
    if (c == '"' && !run) return "a double quote";
    // a '\' ending the name ends the unquoted line (which then goes on with
    // the next) or escapes load's closing quote; within load's quotes one
    // before an escape's letter reads as another character
    if (c == '\\' && k + 1 == name.size()) return "a backslash at its end";
    if (c == '\\' && r == script_reader::pymol_load &&
        std::string_view("\\'\"abfnrtvxNuU01234567").find(name[k + 1]) != std::string_view::npos)
      return "a backslash before another, a quote, one of abfnrtvxNuU or a digit 0-7";
    if (r == script_reader::pymol_bare && (c == ',' || c == ';' || c == '=')) return "a ',', ';' or '='";
    if (r == script_reader::pymol_run && (c == ',' || c == ';')) return "a ',' or ';'";
  }
  if (!is_utf8(name)) return "bytes that are not UTF-8";
  if (names_a_set_variable(name)) return "a '$' before the name of a variable set here";
  if (!pymol_brackets_hold(name)) return "a '(' or '[' without its partner";
  return nullptr;
}

const char* jmol_fault(std::string_view name, size_t offset) {
  for (size_t k = 0; k < name.size(); ++k) {
    const auto c = static_cast<unsigned char>(name[k]);
    if (c == '\r') return "a carriage return";
    // Jmol's string ends at a quote after an even run of backslashes (none
    // among them); "\uXXXX" is read as a character, other backslashes stand
    if (c == '"') {
      size_t run = 0;
      while (run < k && name[k - run - 1] == '\\') ++run;
      if (run % 2 == 0) return "a double quote";
    }
    if (c == '\\' && (k + 1 == name.size() || name[k + 1] == 'u')) return "a backslash before 'u' or at its end";
    if (c == '|') return "a '|'";
    // the name stands offset bytes into the script
    if (offset + k < kJmolSniff && (c < 0x09 || c >= 0x80)) return "a byte below 9 or above 127 among its first 16";
  }
  if (name.find("::") != std::string_view::npos) return "a '::'";
  if (!is_utf8(name)) return "bytes that are not UTF-8";
  return nullptr;
}

void refuse_faulty(const std::string& name, script_reader r, size_t offset) {
  if (const char* why = script_name_fault(name, r, offset))
    fatal("[e] '%s' cannot be named in a %s script: it holds %s\n", printable_text(name).c_str(),
          script_reader_program(r), why);
}

// Where a name stands matters to Jmol's sniff alone: PyMOL's names are
// noted wherever they stand.
size_t noted_offset(script_reader r, size_t offset) { return r == script_reader::jmol_load ? offset : 0; }

std::string checked(const std::string& name, script_reader r, size_t offset = 0) {
  if (!script_name_noted(name, r, noted_offset(r, offset)))
    fatal("[e] internal error: '%s' is named in a %s script without having been checked\n",
          printable_text(name).c_str(), script_reader_program(r));
  refuse_faulty(name, r, offset);
  return as_plain_path(name);
}

std::string double_quoted(const std::string& text) {
  std::string out(1, '"');
  out += text;
  out += '"';
  return out;
}

std::string comment_text(std::string_view text, bool pymol) {
  std::string out(text);
  for (char& c : out) {
    if (is_control(static_cast<unsigned char>(c)) && c != '\t') c = '?';
    if (pymol && c == ';') c = ',';
    if (pymol && c == '\\') c = '/';
  }
  return out;
}

}  // namespace

const char* script_name_fault(const std::string& name, script_reader r, size_t offset) {
  if (name.empty()) return "nothing";
  const std::string written = as_plain_path(name);
  if (r == script_reader::pymol_bare && (name.front() == ' ' || name.back() == ' ')) return "a leading or trailing blank";
  // run drops blanks and tabs at the line's end
  if (r == script_reader::pymol_run && (name.back() == ' ' || name.back() == '\t')) return "a blank or tab at its end";
  return r == script_reader::jmol_load ? jmol_fault(written, offset) : pymol_fault(written, r);
}

const char* script_reader_program(script_reader r) { return r == script_reader::jmol_load ? "Jmol" : "PyMOL"; }

void check_script_name(const std::string& name, script_reader r, size_t offset) {
  refuse_faulty(name, r, offset);
  note_checked_script_name(name, r, noted_offset(r, offset));
}

namespace {
// Whether a script's reader, run after this run, would not get what this run
// reads: standard input, a pipe or a device is read once, by this run, and a
// name of this run's own descriptors (/dev/stdin, /dev/fd/N, /proc/self/...)
// names the reader's own.
bool read_by_this_run_only(const std::string& name) {
  if (read_once_input(name)) return true;
  std::error_code ec;
  const std::string path = std::filesystem::absolute(name, ec).lexically_normal().string();
  if (path == "/dev/stdin" || path == "/dev/fd" || path.starts_with("/dev/fd/")) return true;
  for (const std::string& own : {std::string("self"), std::string("thread-self"), std::to_string(getpid())})
    if (path == "/proc/" + own || path.starts_with("/proc/" + own + "/")) return true;
  return false;
}
}  // namespace

void check_script_names(const std::vector<script_load>& loads) {
  for (const script_load& load : loads) {
    const bool loaded = load.reader == script_reader::pymol_load || load.reader == script_reader::jmol_load;
    if (loaded && read_by_this_run_only(load.name))
      fatal("[e] '%s' cannot be loaded by a %s script: standard input, a pipe or a device is read once, by "
            "this run\n",
            printable_text(load.name).c_str(), script_reader_program(load.reader));
    check_script_name(load.name, load.reader, load.offset);
  }
}

std::string pymol_quoted(const std::string& name) { return double_quoted(checked(name, script_reader::pymol_load)); }

std::string pymol_structure_load(const std::string& name, structure_format format, std::string_view object) {
  std::string line = "load " + pymol_quoted(name);
  if (!object.empty()) line.append(", ").append(object);
  return line + (format == structure_format::cif ? ", format=cif" : ", format=pdb");
}

std::string jmol_quoted(const std::string& name, size_t offset) {
  return double_quoted(checked(name, script_reader::jmol_load, offset));
}

std::string pymol_bare_name(const std::string& name) { return checked(name, script_reader::pymol_bare); }

std::string pymol_run_path(const std::string& name) { return checked(name, script_reader::pymol_run); }

bool is_plain_selection_word(std::string_view word) {
  if (word.empty()) return false;
  for (const char ch : word) {
    const auto c = static_cast<unsigned char>(ch);
    if (!is_ascii_alnum(c) && c != '_' && c != '-' && c != '.') return false;
  }
  return true;
}

bool is_pymol_color(std::string_view text) {
  if (is_plain_selection_word(text)) return true;
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  static constexpr std::string_view kRgb = "0123456789.+-eE, ";
  return text.substr(1, text.size() - 2).find_first_not_of(kRgb) == std::string_view::npos;
}

bool is_selection_expression(std::string_view text) {
  static constexpr std::string_view kAlso = " \t+-.,:*'()/";
  for (const char ch : text)
    if (!is_ascii_alnum(static_cast<unsigned char>(ch)) && kAlso.find(ch) == std::string_view::npos) return false;
  return true;
}

std::string shell_comment_text(std::string_view text) { return comment_text(text, false); }

std::string pymol_comment_text(std::string_view text) { return comment_text(text, true); }


std::string shell_quoted(const std::string& word) {
  static constexpr std::string_view kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-+=./,:@%";
  if (!word.empty() && word.find_first_not_of(kPlain) == std::string::npos) return word;
  std::string out = "'";
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string shell_command_line(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) {
    if (!line.empty()) line += ' ';
    line += shell_quoted(a);
  }
  return line;
}

}  // namespace vask

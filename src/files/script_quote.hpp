// Names and texts written into generated scripts, each in the form its
// reader takes back unchanged: PyMOL and Jmol scripts, sh scripts, comments.
// A name a reader cannot take back as it is ends the run with "[e] ...",
// before it could become a command there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vask {

// The readers of names in generated scripts.
enum class script_reader {
  pymol_load,  // PyMOL's load "NAME"
  pymol_bare,  // PyMOL's png NAME and save NAME
  pymol_run,   // PyMOL's run NAME
  jmol_load,   // Jmol's load "NAME", within a script's first line or two
};
// Why the name cannot stand in a script of the reader, or nullptr when it
// can; offset is the number of the script's bytes before the name's first
// byte (its opening quote counted), which only Jmol's sniff of a script's
// first bytes reads. What breaks a load (tried with PyMOL 2.5 and Jmol
// 14.32): for PyMOL a double quote, a line break, a backslash at the name's
// end or before another backslash, a quote, one of abfnrtvxNuU or a digit 0-7
// (a Python escape), bytes that are not UTF-8, "$NAME" or "${NAME}" of a
// variable set in this run's environment, and a '(' or '[' before the first
// ',' or ';' without its own partner or with a ',' or ';' outside the
// brackets; for Jmol a double quote (but one after an odd run of
// backslashes, which Jmol keeps as it stands), a carriage return, a backslash
// before 'u' or at the name's end, '|', "::", bytes that are not UTF-8, and a
// byte below 9 or above 127 among the script's first 16. png, save and run
// refuse a backslash only at the name's end, and also every control character
// (but run a tab), and ',' and ';' (png and save a double quote, '=' and a
// leading or trailing blank too; run a blank or tab at the name's end).
const char* script_name_fault(const std::string& name, script_reader r, std::size_t offset = 0);
// "PyMOL" or "Jmol".
const char* script_reader_program(script_reader r);
// Ends the run with "[e] 'NAME' cannot be named in a PyMOL script: it holds
// ..." when the name cannot stand in a script of the reader at that offset:
// the claim step checks every name a generated script will load so, before
// the first write, and the file layer notes it (note_checked_script_name).
void check_script_name(const std::string& name, script_reader r, std::size_t offset = 0);

// A name a generated script will load, the program that reads it and the
// bytes of the script before it: the plans of the writers list theirs, the
// claim step checks them all, and the writers quote the names of the same
// plans.
struct script_load {
  std::string name;
  script_reader reader = script_reader::pymol_load;
  std::size_t offset = 0;
};
// Each as check_script_name says; a loaded name that is standard input, a
// pipe, a device or one of this run's own descriptors (/dev/stdin, /dev/fd/N)
// ends the run with "[e] 'NAME' cannot be loaded by a PyMOL script: ...":
// the script, run later, could not read it again.
void check_script_names(const std::vector<script_load>& loads);

// A file name between double quotes, as PyMOL's load reads it, refused as
// script_name_fault says. A relative name starting with a character PyMOL or
// Jmol would read as a prefix ('~', '=', '$', ...) or with a URL scheme Jmol
// reads ("http:", "https:", "sftp:", "ftp:", "file:", "cache:") gets "./" in
// front; a run of '/' after a ':' is written as one, since PyMOL reads a name
// holding "://" as a URL. Once the claims are sealed (seal_claims), a name the
// claim step did not check for the reader ends the run with "[e] internal
// error: 'NAME' is named in a PyMOL script without having been checked"
// (Jmol's at the same offset), here and in the three below.
std::string pymol_quoted(const std::string& name);
// The format a structure file was read in. PyMOL's load goes by the name's
// extension alone unless told: "x.pdbx" or "x.txt" would load no atom, a PDB
// file named "xyz" a few atoms read as XYZ.
enum class structure_format { pdb, cif };
// The line that loads a structure file into PyMOL as this run read it:
// load "NAME"[, OBJECT], format=pdb|cif (the name quoted as pymol_quoted
// says; no object lets PyMOL name it after the file).
std::string pymol_structure_load(const std::string& name, structure_format format, std::string_view object = {});
// The same for Jmol's load, offset bytes into the script.
std::string jmol_quoted(const std::string& name, std::size_t offset = 0);
// A file name as PyMOL's png and save take it: unquoted.
std::string pymol_bare_name(const std::string& name);
// A file name as PyMOL's run takes it: unquoted too (run keeps quotes as part
// of the name) and cut at ',' (its second argument) or ';' (the next command).
std::string pymol_run_path(const std::string& name);

// A chain id or residue name written into a PyMOL or Jmol selection as it
// stands: true when made of letters, digits, '_', '-' and '.' only.
bool is_plain_selection_word(std::string_view word);

// A colour written into a PyMOL script as it stands: a name or 0x-number
// (a plain word as above) or an RGB list "[r, g, b]" of numbers.
bool is_pymol_color(std::string_view text);

// Text that may follow "select NAME" in a PyMOL script: letters, digits,
// blanks and "+-.,:*'()/" only (the '/' of the slash notation our own
// stacking files use).
bool is_selection_expression(std::string_view text);

// Comment text: every control character (a line break among them) as '?';
// for PyMOL and Jmol, which split a line at ';' even inside a comment and join
// a line ending in '\' with the next, also ';' as ',' and '\' as '/'.
std::string shell_comment_text(std::string_view text);
std::string pymol_comment_text(std::string_view text);

// The word as sh reads it back unchanged: as it is when made only of
// characters sh leaves alone, else in single quotes (a ' inside as '\'').
std::string shell_quoted(const std::string& word);
// The words quoted and joined by blanks: one line a shell script can run.
std::string shell_command_line(const std::vector<std::string>& args);

}  // namespace vask

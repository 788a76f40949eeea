// The mutate sub-command: bases replaced in place, each new base put in the
// reference frame of the base it replaces; nucleotides chosen by mutation
// entries with optional context conditions.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "files/own_names.hpp"

namespace vask {

struct struct_mol;
struct atom;

// The settings of one mutate run, filled by the option parser only.
struct mutate_settings {
  std::string input;              // -i
  std::string output = "stdout";  // -o
  std::string conditions;         // global condition words
  std::string folder;             // template folder, no trailing slash
  bool enumerate = false;
  bool base_only = true;
  std::string entries;            // entries given on the command line
  std::string list_file;          // file of entries
  std::string valid_file = own_rewritten_fixed_name("valid-mutations.dat");
};

// The base templates a run may read, by template file name ("frame___C.pdb"):
// the path found in the working folder, else in the template folder.
using base_templates = std::map<std::string, std::string>;

// The entries of the list file, read once: each line without its comment,
// trimmed, blank lines dropped.
std::vector<std::string> read_mutation_list(const std::string& list_file);

// Whether the run applies entries (neither --enum, nor blank entries, nor
// a list without any): it then writes the valid-mutation list.
bool applies_entries(const mutate_settings& s, const std::vector<std::string>& listed);

// The entries of the run: the command line's, else the list's.
std::vector<std::string> mutation_entries(const mutate_settings& s, const std::vector<std::string>& listed);

// Looks up, once and before anything is opened, every template the entries
// can ask for: the named targets' and, for a standard or "self" target, the
// standard bases'. A template is a regular file: a FIFO, a device or a
// folder under the name is passed over, never opened to wait on.
base_templates find_base_templates(const mutate_settings& s, const std::vector<std::string>& entries);

// The files the run writes besides its output, named once before the
// claims (listed: the list file's entries as read_mutation_list kept them):
// the claim step claims them and the writers take them from here. "" for a
// file the run does not write.
struct mutate_files {
  std::string pairs;     // the pairs' ensemble, with the auxiliary files on
  std::string specials;  // the loop search's special cases, with a raised verbosity
  // the valid-mutation list (--valid, else "valid-mutations.dat") of a run
  // that applies entries: made anew, and removed again when it stays empty
  // (no entry accepted), so an earlier run's list goes either way
  std::string valid;
  std::vector<std::string> names() const;  // the files under the prefix: pairs, specials
};
mutate_files plan_mutate_files(const mutate_settings& s, const std::vector<std::string>& listed);

// Does the work of one run (options read and checked; listed: the list
// file's entries as read_mutation_list kept them; templates: as found by
// find_base_templates; files: the plan the claims were made from). Returns
// normally; the caller ends the run with status 0.
void run_mutate(const mutate_settings& s, const std::vector<std::string>& listed, const base_templates& templates,
                const mutate_files& files);
// The same, with the list read, the templates found and the files planned here.
void run_mutate(const mutate_settings& s);

[[noreturn]] void module_mutate_help_exit(int status = 0);

// The twelve condition switches.
struct mutation_config {
  bool same = false, first = false, stem = false, wc = false, wobble = false, loop = false;
  bool hairpin = false, iloop = false, junction = false, g4 = false, kturn = false, ss = false;
};
// Sets the switches whose words the text holds; never clears one.
void derive_mutation_config(const std::string& text, mutation_config& flags);

// Target of a nucleotide.
enum class target_kind { none, abasic, self, standard, user };
struct mutation_target {
  target_kind kind = target_kind::none;
  std::string name;      // target residue name, 3 characters
  std::string std_name;  // standard parent ("__C") for a standard target
  std::string entry;     // the entry text
};

// One parsed entry.
struct mutation_entry {
  bool negate = false, skip = false;
  mutation_config conditions;
  long model = -1;                 // -1: any
  std::string segid, chain;        // empty: any; chain "_" is stored as " "
  bool chain_set = false;
  std::string name;                // 3 characters; empty: any
  std::vector<std::pair<long, long>> numbers;  // inclusive ranges; empty: any
  std::string numbers_text;        // the value as written
  char icode = 0;                  // 0: any
  std::string to;                  // "", ".", "self" or a residue name
};
// Parses the fields of one entry (short forms applied); false with the
// warning for a field that cannot be used.
bool parse_mutation_entry(const std::string& text, mutation_entry& e);

// The entries of the command-line text: "DNA2RNA" and "RNA2DNA" expanded,
// items separated by '|' or ';'.
// quiet: no warning for entries past the limit (the look-up of templates
// before the run's logs open reads them too).
std::vector<std::string> split_command_line_entries(const std::string& text, bool quiet = false);

// True for an atom of the base proper: neither backbone nor sugar, and a
// name without '\'' or 'P'.
bool is_frame_base_atom(const atom& a);

// The atoms (slot 0 unused) of a built-in standard base file such as
// "frame___A.pdb", in the standard base frame, element symbols standardised.
std::vector<atom> builtin_base_template(const std::string& file);

// Residue k written with the base of tmpl (standard-frame atoms): its own
// backbone and sugar atoms, then the template's base atoms moved by k's base
// frame, all named name; serials go on from serial.
void mutate_bases_only(FILE* fp, const struct_mol& mol, long k, const std::vector<atom>& tmpl,
                       const std::string& name, long& serial);

}  // namespace vask

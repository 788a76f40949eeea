// The program's own names at work (files/own_names.hpp holds their table):
// the clean-up before a run, --cleanup, the claim step and its locks, and
// the listing of the auxiliary files after a run.
#pragma once

#include <array>
#include <initializer_list>
#include <optional>
#include <set>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "driver/belqo-vask.hpp"
#include "files/own_names.hpp"
#include "pairing/splay.hpp"

namespace vask {

struct struct_mol;

// A listed file's row of the table: the report's listing gives rows by number.
inline constexpr size_t kListedFiles = [] {
  size_t n = 0;
  for (const own_name& row : own_names_table) n += row.listed ? 1 : 0;
  return n;
}();
static_assert(own_names_table[kListedFiles - 1].listed && !own_names_table[kListedFiles].listed);

// The names of the table's rows that the clean-up of each run (each_run), or
// --cleanup beside it (cleanup), removes: the listed files with their mmCIF
// twins, the other prefixed names, or with fixed the names every prefix
// shares. The program log this run writes is never among them; nor are the
// names only their writer removes, which its plan holds.
std::vector<std::string> removed_names(removed_by when, bool fixed);

// Removes the names of each run's clean-up (removed_names) that the claim
// step found it can remove (claim_auxiliary_removals); when the clean-up
// setting is 0 nothing. The files still there after it (kept, or left where
// the run cannot remove them) are noted, so the listing of this run leaves
// them out while they stay untouched. The fixed names, shared by every
// prefix, are removed under the fixed-names lock, and left alone while
// another run holds it.
void delete_common_files();
// --cleanup: the files above and those of --cleanup alone (removed_names),
// each where it can be removed, the others left as they are. Fixed names
// another run holds are left, with "[w] ...".
void clean_up_all_files();

// Refuses (fatal, before anything is opened for writing) a run that would
// write over what it reads or mix two outputs in one file: the report, the
// run log or the program log naming the input file or the list file, or each
// other; an input, list or report with the name of an auxiliary file of the
// prefix; a prefix with a directory part (auxiliary files stay in the
// working directory). Names are compared as files, so "./x" matches "x".
// The listed structures of a list run (run.listed) are inputs too, and the
// files the common options name (claim_option_files).
void check_file_clashes(const run_descriptor& run);
// What a list's -o names when it cannot start the names of its reports: a
// stream ("-", "stdout"), or a device, FIFO, socket or descriptor (a name in
// /dev or /proc, or whose folder leads there): "a stream", "a stream or a
// device"; nullptr for the start of ordinary file names. Such an -o is
// refused before the first structure (check_file_clashes).
const char* list_output_not_a_start(const std::string& output);
// The plane-contact debug files a run planned, and whether it writes them
// (else it only removes them, leaving what it cannot remove).
struct debug_files_plan {
  std::vector<std::string> names;
  bool written = false;
};
// Those of a sub-command's settings as they stand at its claim step: an
// ensemble writes no auxiliary file.
debug_files_plan debug_files_of_settings();
// Claims the files every command's common options name: the lists,
// scripts and frames they read as inputs, the logs and lists they write as
// outputs, and the plane-contact debug files as the run planned them. Part
// of every run's claim step, before any log is opened.
void claim_option_files(const debug_files_plan& debug);
// The data files a run may read ("elements.dat", "atomlist.dat",
// "baselist.dat", the standard frames and blocks), claimed as inputs where
// the look-up finds them: the working folder's, else the installed ones.
// Nothing for a stand-alone run, which reads the built-in tables only.
void claim_data_files();
// Refuses (fatal, before any analysis) the reports of a list run when their
// folder does not exist or is not writable, naming the folder: a run would
// otherwise fail only when it comes to write, its work lost. Every output
// named whole has its folder checked as it is claimed. Called by
// check_file_clashes.
void check_output_folders(const run_descriptor& run);

// The pair list under its default name ("<prefix>-pairs.txt") named by the
// user's --pair-list-out too, as a file ("./vask-pairs.txt" as well): it is
// then the user's output alone, claimed with the common options and written
// in place, never claimed, made anew or removed as the program's own.
bool users_pair_list(const std::string& name);
// The pair list a run's finder writes as its own (own_pair_list_file), none
// where it is the user's (users_pair_list): what the plans claim.
std::string run_own_pair_list();

// The names of the table a run of the main command may write or remove
// in the working folder (claimed_by_main), the listed files' mmCIF twins
// with them; the locks are claimed at the end of the claim step.
std::vector<std::string> auxiliary_names();
// Of them, those this run writes with its final settings (run.writes, and
// the one-shot task planned): the analysis' files where the auxiliary files
// are on (those an option asks for only with it), a task's frame and views;
// none for --cleanup. Checked as made anew (claim_auxiliary_names).
std::vector<std::string> written_auxiliary_names(const run_descriptor& run);
// Those it removes as an earlier run's leftovers: the names of the clean-up
// before each run (and of --cleanup beside them); none under --cleanup=no or
// in a one-shot task, which ends before the clean-up. Each is removed where
// it can be and left otherwise (claim_auxiliary_removals).
std::vector<std::string> leftover_auxiliary_names(const run_descriptor& run);
// The steps' data file a run of the main command writes (splay_data_file),
// where its analysis finds the steps: none in a one-shot task or without
// the analysis.
splay_data_plan main_splay_data(const run_descriptor& run);
// Whether the run writes its report to -o: not a clean-up, nor a task that
// writes elsewhere (--pair-list-out writes the list in its place).
bool writes_report(const run_descriptor& run);

// Two runs with one prefix in one folder would remove and overwrite each
// other's files: a run holds an exclusive lock on "<prefix>-lock" while it
// lives, and a second run stops with "[e] another run is using prefix ...".
// The lock file is removed when the run ends. In a folder the run cannot
// write no lock is taken: it can change nothing there.
std::string prefix_lock_name();
class folder_lock {
 public:
  folder_lock(std::string name, const std::string& busy);  // busy: the message when held
  ~folder_lock();
  folder_lock(const folder_lock&) = delete;
  folder_lock& operator=(const folder_lock&) = delete;

 private:
  std::string name_;
  int fd_ = -1;
};
class prefix_lock : public folder_lock {
 public:
  prefix_lock();
};

// The names a run writes without its prefix (composite's "conn.pdb", triz's
// "triads.pdb", "vask-rebuildPars.txt", ...) are shared by every prefix: a
// run that writes them also holds kFixedNamesLock (no prefix lock has that
// name), and a second such run stops with "[e] another run is using the
// fixed file names of this folder ...", whatever its prefix. A run's
// clean-up holds it shared while it removes those names (and leaves them
// while another run holds it); a run taking it waits that moment out.
class fixed_names_lock : public folder_lock {
 public:
  fixed_names_lock();
};

// The names one run reads and writes, gathered in full before any is
// claimed: its inputs (those named inside other files or found by a look-up
// too), the outputs the user named and the program's own names, fixed and
// temporary ones included.
class run_claims {
 public:
  run_claims& input(const char* what, const std::string& name);
  run_claims& inputs(const char* what, const std::vector<std::string>& names);  // names[1..]
  run_claims& output(const char* what, const std::string& name);                // the user's
  run_claims& own(const char* what, const std::string& name);                   // the program's
  // the program's, removed (a clean-up): what cannot be removed is left, and
  // claimed_own_removals(what) gives the rest
  run_claims& removed(const char* what, const std::string& name);
  // The program's, added to whole by runs in turn: one there is added to in
  // place, so only making one needs the folder written.
  run_claims& gathered(const char* what, const std::string& name);
  // The program's own when the name is its fixed default, else the user's.
  run_claims& output_or_own(const char* what, const std::string& name, const std::string& fixed);
  // The files the run's pair finder and step finder leave to it, where its
  // settings have them (pair_list_file, splay_data_file): its pair list under
  // the default name (--pair-list-out is claimed with the common options,
  // and one naming that file makes it the user's: run_own_pair_list),
  // and the steps' data, made anew or added to. pairs, steps: whether the run
  // finds pairs, steps.
  run_claims& finder_files(bool pairs, bool steps);
  // The plane-contact debug files as the run planned them from its final
  // settings: its writer's plan, in place of one made from the settings at
  // the claim step.
  run_claims& debug_files(const std::vector<std::string>& names, bool written);
  // Claims them all (an output naming an input or another output is refused
  // before anything opens): the inputs, the user's outputs, the files of
  // the common options (claim_option_files), then the program's own names;
  // with the locks' names it ends the claim step (end_claim_step): the file
  // layer then opens nothing that was not claimed for it.
  void claim() const;

 private:
  enum class kind { input, output, own, removed, gathered };
  struct entry {
    kind k;
    const char* what;
    std::string name;
  };
  std::vector<entry> entries_;
  std::optional<debug_files_plan> debug_files_;
};

// The start of a sub-command's run once its options are read and the files
// that name other files are read: every name of the run claimed, then its
// locks taken (the prefix's, and with fixed_names the folder's of the shared
// names), and only then the book-keeping, which opens the logs: a refused
// run leaves a log another run shares as it was.
struct run_file {
  const char* what;
  const std::string& name;
};
// Whether the run writes names every prefix shares, and so holds their lock.
enum class fixed_names_use { none, written };
class subcommand_run {
 public:
  subcommand_run(int argc, char* argv[], const run_claims& claims, fixed_names_use fixed_names);
  subcommand_run(int argc, char* argv[], std::initializer_list<run_file> inputs,
                 std::initializer_list<run_file> outputs, fixed_names_use fixed_names);

 private:
  static bool claim(const run_claims& claims);
  bool claimed_;  // first: the claims come before the locks
  prefix_lock prefix_;
  std::optional<fixed_names_lock> fixed_;
};
// The claim step of a run without locks (fiber): claims, then book-keeping.
void start_unlocked_run(int argc, char* argv[], const run_claims& claims);
// The book-keeping of a run whose claims and locks are done: opens the logs.
void open_run_logs(int argc, char* argv[]);

// The end of a run's claim step: the names of the locks (the prefix's and
// the folder's of the shared names: the rows claimed_by_every) claimed last
// as the program's own, so that an input or an output of the run under a
// lock's name is refused; then the claims sealed (seal_claims), and the
// settings (seal_settings).
void end_claim_step();

// List mode: the refusal of a report file that is a listed file (a later
// turn would read it), once the listed files are claimed.
void check_list_report_name(const std::string& report);

// Table rows (0-based) of the auxiliary files this run wrote (made by
// create_file, or changed since delete_common_files), in table order; empty
// files are removed and not listed. names[k] is the name found for rows[k]
// (the ".cif" form when that is the one present).
long collect_auxfiles(std::vector<long>& rows, std::vector<std::string>& names);

}  // namespace vask

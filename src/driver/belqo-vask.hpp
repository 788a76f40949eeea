// Program entry, sub-command dispatch, the option loop and the run loops, and
// the small routines the sub-command drivers share with it.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "motifs/g4plex.hpp"
#include "schematics/one_shot_tasks.hpp"
#include "secondary/loop.hpp"
#include "support/deque.hpp"
#include "support/settings.hpp"

namespace vask {

// The whole program behind main(): runs vask_main, catches every early end,
// writes its message to the run log, runs the exit handler and returns the
// exit status.
int run_main(int argc, char* argv[]);

// The program proper; ends early by throwing fatal_error.
int vask_main(int argc, char* argv[]);

// The run's shape, settled once from the final settings before the claim
// step: the plan and the dispatch both read it, so that what the run does and
// what it claimed are one decision.
enum class run_shape {
  cleanup,   // --cleanup alone: removes, reads no structure
  list,      // --ilist: each listed file analysed, with its own report or all in one
  ensemble,  // --nmr on a file of models: each analysed in turn, or its pairs (--pair-list-out)
  task,      // one structure and a one-shot task option: the task's product alone
  analysis,  // one structure analysed
};

// What a run of the main command writes and removes, settled once from its
// final settings before its claim step (settle_run_writes): the claim step's
// plans read this record alone, and the writers, which read the settings,
// find them as the plans did.
struct run_writes {
  run_shape shape = run_shape::analysis;
  long cleanup = -1;       // -1 the clean-up before the analysis, 0 none (--cleanup=no), 1 the clean-up alone
  bool list = false;       // a list run, which numbers its files in "PDB-lists.txt"
  bool aux_files = false;  // the auxiliary files: none in a list, an ensemble, with --auxfile=no or the clean-up alone
  bool analysis = false;   // past the pairs (not --pair-only, not the clean-up alone): the debug, SQL and splay files
  bool debug = false;      // --debug: the plane-contact debug files, with the analysis
  // a list's pair list (pair_list_file) holds every structure's pairs, each
  // wrapped as -o=one: wraps its report, not the last structure's alone
  bool pair_list_gathered = false;
};

// The run descriptor of the main program, filled only by the command line
// (the one-shot task's plan by the claim step, from it).
struct run_descriptor {
  std::string input;            // -i=; empty in list mode
  std::string output = "stdout";  // -o=
  bool output_named = false;      // -o given: a list's reports are then named after it
  std::string list;             // --ilist=
  std::vector<std::string> listed;  // the list's structures at [1..], read before the claims
  double tertiary = 0.0;        // tertiary-contact cutoff of --ter (0: off)
  run_writes writes;            // settled before the claim step
  one_shot_plan task;           // a single structure's one-shot task, planned in the claim step
  // the analysis' scripts of a single structure, planned in the claim step;
  // a list's or an ensemble's writes none
  junction_scripts_plan junction_scripts;
  g4_select_plan g4_select;
  // Start of the structure's report: the run's start, or in a JSON ensemble
  // the end of the previous model's (its time used is its own).
  long start_clock = Gvars.start_clock;
  std::string start_timestamp = Gvars.start_timestamp;
};

// The structure-processing step after the option checks and fix-ups: runs
// the per-structure pipeline over one file, a list of files or an ensemble.
// Returns the exit status.
int run_structures(const run_descriptor& run);

// Sub-command dispatch: the driver for argv[1], or nullptr. Only a first
// argument without '=' and without a leading dash can name a sub-command.
using subcommand_driver = void (*)(int argc, char* argv[]);
subcommand_driver find_subcommand(const char* word);

// Input/output option readers: 1 when the argument was one and its value is stored.
int check_input_output(const char* arg, std::string& in, std::string& out);
int check_input(const char* arg, std::string& in);
int check_output(const char* arg, std::string& out);
int check_inplist(const char* arg, std::string& list);

// Empty name: "missing required option: <hint>" and the usage exit; a name
// that is no existing file: fatal.
void check_required_file(const std::string& name, const char* hint);
bool specified_file_not_exist(const std::string& name);

// "unrecognized option: <arg>", then the usage exit without its bell (status 1).
[[noreturn]] void display_unrecognized_option(const char* arg);

// The usage exit: a bell on the run log, then the help of the active
// sub-command, or the main program's help hint and citation line; status 1.
[[noreturn]] void say_good_bye();
[[noreturn]] void good_bye_after_bell();  // the same without the bell
void with_sound();  // a bell on the run log

// The settings that follow from others and from the environment (the H-bond
// cutoff's variable, cross-option limits, no auxiliary file in an
// ensemble), settled once after the options, with the model mode
// (settle_model_mode) and before the claim step, which plans from them: the
// settings are sealed at its end (seal_settings).
void settle_settings();
// The model mode of an --nmr run, settled before the claim step so that the
// plan follows it: --nmr gives way to --get-hbond, and the input's models are
// scanned (check_nmr: an input without models, or read once, is read as one
// structure). required is the name the run cannot do without (the input, a
// list); input the structure to scan, or "" (a list). Nothing is done where
// the run cleans up or required cannot be read (the run ends at its check
// after the claim step). A scan that fails is returned, to be thrown once
// the logs are open.
std::exception_ptr settle_model_mode(const std::string& required, const std::string& input);
// The logs are opened. argc > i means arguments were left unread: a usage
// error.
void book_keeping(int argc, int i, const char* arg);

void check_nmr_with_get_hbond();
void check_json_extension(const std::string& out);

// Switch readers.
bool true_option(const char* s);   // "on|1|yes|true", whole value, any case
bool false_option(const char* s);  // "off|0|no|false"
long set_switch_default_true(const char* arg);   // bare: 1; off word: 0; else 1
// A pure on/off switch: bare or an on word 1, an off word 0; any other value
// is taken as on with "[w] ..." saying so.
long switch_value(const char* arg);
long set_switch_default_false(const char* arg);  // bare: 0; on word: 1... else 1
long set_long_019(const char* arg);              // off: 0; bare: 1; 0/1 as given; else 9

void add_one_lval(Seq<long>& seq, long x);  // appends x

struct atom;

bool mmcif_input();
bool mmcif_output();
bool with_ebi_idstr();    // unit-id id-string styles (5, 6)
bool with_pymol_idstr();  // PyMOL id-string styles (7, 8)

}  // namespace vask

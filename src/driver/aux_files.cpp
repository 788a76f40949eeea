// The auxiliary-file table: clean-up and collection: see aux_files.hpp.
#include "driver/aux_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "driver/belqo-vask.hpp"
#include "driver/sqlite_output.hpp"
#include "files/config_file.hpp"
#include "files/file.hpp"
#include "files/file_claims.hpp"
#include "files/file_locks.hpp"
#include "motifs/stacking_ensemble.hpp"
#include "pairing/frame.hpp"
#include "pairing/pair.hpp"
#include "pairing/plane.hpp"
#include "pairing/splay.hpp"
#include "schematics/block_schematic.hpp"
#include "schematics/block_template.hpp"
#include "support/error.hpp"
#include "support/log.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"

namespace vask {

namespace {
// Under --cleanup=no: the auxiliary files an earlier run left, as found when
// this run started. The listing leaves them out while they are untouched.
struct kept_file {
  dev_t dev;
  ino_t ino;
  long long mtime_ns;
  off_t size;
  bool operator==(const kept_file&) const = default;
};
std::map<std::string, kept_file>& kept_files() {
  static std::map<std::string, kept_file> files;
  return files;
}
bool file_state(const std::string& name, kept_file& out) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out = {st.st_dev, st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, st.st_size};
  return true;
}
// A file of the listing: made by this run, or changed since it started.
bool written_by_this_run(const std::string& name) {
  if (made_by_this_run(name)) return regular_file_here(name);
  kept_file now{};
  if (!file_state(name, now)) return false;
  auto it = kept_files().find(name);
  return it == kept_files().end() || !(it->second == now);
}
}  // namespace

namespace {
// The names every prefix shares are removed only under the folder's lock of
// them: a run holding it (composite, the PyMOL runs) is making them now.
// False, with nothing removed, while another run holds it.
bool remove_fixed_names(const std::vector<std::string>& names) {
  const bool any = std::any_of(names.begin(), names.end(), [](const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
  });
  if (!any) return true;  // nothing to remove: no lock file made either
  struct held {
    int fd = LOCK_OF_PARENT;  // held by this run already: nothing to let go
    ~held() { release_lock_file(kFixedNamesLock, fd); }
  } lock;
  if (!holds_lock_file(kFixedNamesLock)) {
    check_not_input(kFixedNamesLock, "lock and then remove");
    // shared: runs starting meanwhile that make those names wait it out
    lock.fd = acquire_lock_file(kFixedNamesLock, lock_kind::shared);
    if (lock.fd == -1) return false;
  }
  // the SQL script and the G-A check file are added to by runs of any
  // prefix without that lock: each is removed under its own
  for (const std::string& name : names) remove_shared_file(name);
  return true;
}

// delete_common_files: false when the fixed names were left to another run.
// A file runs add to whole, one after another: one there is added to in
// place (it must be writable), so only making one needs the folder written.
void claim_gathered_output(const char* what, const std::string& name) {
  claim_own_output(what, name, folder_use::add);
}

constexpr const char* kSplayDataWhat = "steps' data file";

// The step finder's data file as the run plans it: added to by runs of
// every prefix, or made anew by each structure.
void claim_splay_data(const splay_data_plan& splay) {
  if (splay.name.empty()) return;
  if (splay.appended)
    claim_gathered_output("shared file", splay.name);
  else
    claim_own_output(kSplayDataWhat, splay.name);
}

// Of the names, those the run removes: those its claim step found it can
// remove (claim_auxiliary_removals); the others are left where they are.
std::vector<std::string> removable(std::vector<std::string> names) {
  const std::vector<std::string> found = claimed_own_removals(kAuxiliaryRemovals);
  const std::set<std::string> can(found.begin(), found.end());
  std::erase_if(names, [&](const std::string& name) { return can.count(name) == 0; });
  return names;
}

// The auxiliary files still there once the clean-up is done (an earlier
// run's, kept by --cleanup=no or left where the run cannot remove them):
// the listing leaves them out while they are untouched.
void note_kept_files() {
  for (const auto& name : auxiliary_names())
    if (kept_file k{}; file_state(name, k)) kept_files()[name] = k;
}

bool delete_common_files_here() {
  kept_files().clear();
  // a folder this run cannot write: nothing of it can be removed, and no file
  // of the run can be made there to mix with what is found
  if (Gvars.cleanup == 0 || (Gvars.cleanup < 0 && !folder_writable("."))) {
    note_kept_files();
    return true;
  }
  // a pair list of an earlier run given as this run's input is kept
  for (const std::string& name : removable(removed_names(removed_by::each_run, false)))
    if (claimed_input(name).empty()) remove_file(name);
  const bool removed = remove_fixed_names(removable(removed_names(removed_by::each_run, true)));
  note_kept_files();
  return removed;
}

// A row's name in this run, and a listed coordinate ensemble's mmCIF twin.
void add_row_names(const own_name& row, std::vector<std::string>& names) {
  names.push_back(own_file_name(row));
  if (!row.listed) return;
  if (std::string twin = cif_twin(names.back()); !twin.empty()) names.push_back(twin);
}
}  // namespace

std::vector<std::string> removed_names(removed_by when, bool fixed) {
  std::vector<std::string> names;
  for (const own_name& row : own_names_table) {
    if (!removed_in(row.removal, when) || row.prefixed == fixed) continue;
    // the program log this run writes under its default name is this run's:
    // kept, and a clean-up that writes it is not refused over it
    if (row.name == std::string_view(kProgLogSuffix.c_str()) && same_file(own_file_name(row), Gvars.prglog_name)) continue;
    add_row_names(row, names);
  }
  return names;
}

// the silent clean-up before a run leaves another run's files alone
void delete_common_files() { delete_common_files_here(); }

void clean_up_all_files() {
  bool removed = delete_common_files_here();
  removed = remove_fixed_names(removable(removed_names(removed_by::cleanup, true))) && removed;
  if (!removed)
    runlog_msg("[w] another run is using the fixed file names of this folder, which every --prefix "
               "shares: they are left in place\n");
  for (const std::string& name : removable(removed_names(removed_by::cleanup, false))) remove_file(name);
  // the lock files are not among them: each is removed when its lock is let
  // go, and removing it under the lock would let a second run lock a new one
}

namespace {
// Whether the folder, its links resolved, lies in the system's folders of
// devices and processes (/dev/fd leads to /proc).
bool in_device_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, ec);
  const std::string s = (ec ? folder.lexically_normal() : resolved).string();
  for (const std::string top : {"/dev", "/proc"})
    if (s == top || s.starts_with(top + "/")) return true;
  return false;
}
}  // namespace

const char* list_output_not_a_start(const std::string& output) {
  if (is_pseudo_file(output)) return "a stream";
  // "out/" is the folder "out" and no name in it yet
  std::error_code ec;
  const std::filesystem::path whole = std::filesystem::absolute(output, ec);
  struct stat st {};
  const bool special = ::stat(output.c_str(), &st) == 0 &&
                       (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
  if (special || (!ec && in_device_folders(whole.parent_path()))) return "a stream or a device";
  return nullptr;
}

void check_file_clashes(const run_descriptor& run) {
  if (Gvars.prefix.find('/') != std::string::npos)
    fatal("[e] --prefix takes a plain name without a directory: '%s'\n", Gvars.prefix.c_str());
  // found now rather than by the first auxiliary file, after the analysis
  constexpr size_t kNameMax = 255;  // bytes in one file name
  size_t longest = 0;
  for (const own_name& row : own_names_table)
    if (row.prefixed) longest = std::max(longest, std::strlen(row.name));
  if (name_prefix().size() + longest > kNameMax)
    fatal("[e] --prefix is too long: at most %zu bytes make file names (%zu given)\n",
          kNameMax - longest - 1, Gvars.prefix.size());
  // claimed for the whole run: no file of it may then overwrite or remove an
  // input; a clean-up reads no structure, and a list's structure that cannot
  // be read is reported in its place
  if (Gvars.cleanup > 0)
    claim_guarded_input("input file", run.input);
  else
    claim_input("input file", run.input);
  claim_input("list file", run.list);
  for (size_t k = 1; k < run.listed.size(); ++k) claim_guarded_input("listed file", run.listed[k]);
  const bool one_file = !run.list.empty() && with_prefix_nc(run.output, "one:");
  if (one_file) check_list_report_name(run.output.substr(4));
  // a list's -o starts the name of each structure's report, which a stream
  // or a device has none of: "-1bna.out" is no report on standard output,
  // and "/dev/null1bna.out" a file in /dev
  if (!run.list.empty() && !one_file && run.output_named && writes_report(run))
    if (const char* what = list_output_not_a_start(run.output))
      fatal("[e] -o=%s names %s, not the start of the report files of a list: -o=one:%s writes "
            "every report there\n", run.output.c_str(), what, run.output.c_str());
  check_output_folders(run);
  // a list run's output starts its reports' names: a folder there takes them;
  // a clean-up and a task that writes elsewhere (--pair-list-out) write no report
  if (!run.list.empty() && !one_file)
    claim_output_prefix("output file", run.output);
  else if (writes_report(run))
    claim_output("output file", one_file ? run.output.substr(4) : run.output);
  const run_writes& w = run.writes;
  // under --pair-only the analysis ends before the contacts of planes
  claim_option_files({plane_contact_debug_files(w.debug && w.analysis, Gvars.output_format), w.aux_files});
  // the files runs of every prefix add to, when this run adds to them
  const auto claim_shared = [](const std::string& name) { claim_gathered_output("shared file", name); };
  if (w.analysis && adds_to_sqlite_file()) claim_shared(SQLITE_FILE);
  if (w.analysis && adds_to_ga_check_file()) claim_shared(GA_CHECK_FILE);
  claim_splay_data(main_splay_data(run));
  // last: a name of the user's that is one of them is refused as such. What
  // the run makes anew must be the run's to replace; an earlier run's
  // leftover it only removes is removed where it can be and left otherwise;
  // a name it neither writes nor removes is not looked at
  claim_auxiliary_names(written_auxiliary_names(run), true);
  claim_auxiliary_removals(leftover_auxiliary_names(run));
  // a list numbers its files there, made anew; no other run but --cleanup touches it
  if (w.list) claim_auxiliary_names({own_fixed_name("PDB-lists.txt")}, true);
}

void claim_data_files() {
  // a stand-alone run reads the built-in tables only
  if (Gvars.stand_alone) return;
  struct data_folder {
    const char* subdir;
    std::vector<std::string> files;
  };
  const data_folder folders[] = {{"config", {"elements.dat", "atomlist.dat", "baselist.dat"}},
                                 {"data/standard_frames", standard_frame_files()},
                                 {"data/standard_frames", base_block_files()}};
  // the look-up takes a regular "./NAME" before the installed file of that name
  const bool installed = !data_home().empty();
  for (const data_folder& folder : folders)
    for (const std::string& file : folder.files)
      if (installed || regular_file_to_read(file)) claim_data_file(folder.subdir, file);
}

debug_files_plan debug_files_of_settings() {
  return {plane_contact_debug_files(Gvars.test != 0, Gvars.output_format), Gvars.auxfiles && Gvars.model_mode != 2};
}

void claim_option_files(const debug_files_plan& debug) {
  struct named {
    const char* what;
    const std::string& name;
  };
  const named inputs[] = {{"nucleotide-list input", Gvars.nts_list_inp}, {"G4 list", Gvars.g4_list}};
  const named outputs[] = {{"pair-list output", Gvars.pair_list_out},
                           {"nucleotide-list output", Gvars.nts_list_out}};
  for (const auto& in : inputs) claim_required_input(in.what, in.name);
  // a missing command file is left out of the script with a warning
  claim_input("PyMOL command file", Gvars.pml_file);
  claim_reread_input("pair-list input", Gvars.pair_list_inp);  // an earlier run's pair list is read back
  for (const std::string& name : Gvars.block_config) claim_input("block configuration file", name);
  for (const std::string& name : Gvars.view_files) claim_input("view frame file", name);
  claim_data_files();
  // the run log stays on standard error (by default) when that is closed
  claim_log("run log", Gvars.runlog_name);
  for (const auto& out : outputs) claim_output(out.what, out.name);
  // under its default name the program log is the program's own, made anew
  claim_output_or_own("program log", Gvars.prglog_name, prefixed_name(kProgLogSuffix));
  // the frame file is the user's report of a fit or view, written where it
  // is named as -o is (a stream, /dev/null, a link the user made)
  claim_output("transformation-matrix file", Gvars.trx_file);
  // made anew by the program under the name given
  claim_own_output("cartoon image", Gvars.cartoon_image);
  if (!Gvars.token_listing.empty()) claim_own_output("token listing", kTokenListingFile);
  // any run that reads a structure removes them, with the debug setting
  claim_plane_contact_debug_files(debug.names, debug.written);
}


void check_output_folders(const run_descriptor& run) {
  // the outputs named whole are checked as they are claimed; a list run's
  // reports are made from the output's start and each structure's name
  if (!run.list.empty() && !with_prefix_nc(run.output, "one:") && !is_pseudo_file(run.output))
    check_output_folder("reports", run.output + "<name>", folder_use::write);
}

bool users_pair_list(const std::string& name) {
  return !Gvars.pair_list_out.empty() && name == default_pairs_list_name() && same_file(name, Gvars.pair_list_out);
}

std::string run_own_pair_list() {
  std::string own = own_pair_list_file();
  return users_pair_list(own) ? std::string() : own;
}

std::vector<std::string> auxiliary_names() {
  std::vector<std::string> aux;
  for (const own_name& row : own_names_table)
    if ((row.claimed_by & claimed_by_main) != 0) add_row_names(row, aux);
  return aux;
}

namespace {
// The analysis' names an option asks for, each with the test its writer
// makes of the final settings (pairs.pdb under --pair-only too).
struct option_row {
  own_suffix_name suffix;
  bool (*written)(const run_writes& w);
};
bool analysis_aux(const run_writes& w) { return w.analysis && w.aux_files; }
const option_row kOptionRows[] = {
    {"pairs.pdb", [](const run_writes& w) { return w.aux_files && (w.analysis || pairs_alone_write_ensemble()); }},
    {"helicalAxes.pdb", [](const run_writes& w) { return analysis_aux(w) && Gvars.helical_axis != 0; }},
    {"Gtetrads.pdb", [](const run_writes& w) { return analysis_aux(w) && Gvars.g4[4]; }},
    {"G4helices.pdb", [](const run_writes& w) { return analysis_aux(w) && Gvars.g4[1]; }},
    {"G4stems.pdb", [](const run_writes& w) { return analysis_aux(w) && Gvars.g4[2]; }},
    {"G4stackings.pdb", [](const run_writes& w) { return analysis_aux(w) && Gvars.g4[11]; }},
    {"G4lists.txt", [](const run_writes& w) { return analysis_aux(w) && Gvars.g4[10]; }},
    {"G4curves.inp", [](const run_writes& w) { return analysis_aux(w) && (Gvars.g4[5] || Gvars.g4[6]); }},
    {"G4select.pml", [](const run_writes& w) { return analysis_aux(w) && Gvars.g4[12]; }},
    {"simplifiedJcts.pdb", [](const run_writes& w) { return analysis_aux(w) && Gvars.simple_jct != 0; }},
    {"pairNetworks.pdb", [](const run_writes& w) { return analysis_aux(w) && Gvars.pair_network != 0; }},
    // --more=2 turns --experimental on in settle_settings
    {"cyclicTetrads.pdb", [](const run_writes& w) { return analysis_aux(w) && Gvars.experimental != 0; }},
    {"multipletSegments.pdb", [](const run_writes& w) { return analysis_aux(w) && Gvars.stack_ens != 0; }},
    {"stackingMultiplets.pdb", [](const run_writes& w) { return analysis_aux(w) && Gvars.stack_ens != 0; }},
    {"stackingPairsPerHelix.pdb",
     [](const run_writes& w) { return analysis_aux(w) && Gvars.stack_ens == STACK_ENS_HELICES; }},
    {"kissingLoops.pdb", [](const run_writes& w) { return analysis_aux(w) && verbose2(); }},
    {"zippers.pdb", [](const run_writes& w) { return analysis_aux(w) && verbose2(); }},
    {"Uturns.pdb", [](const run_writes& w) { return analysis_aux(w) && Gvars.uturn != 0; }},
    {"UAloops.pdb", [](const run_writes& w) { return analysis_aux(w) && Gvars.ua_loop != 0; }},
    {"waterBridges.pdb", [](const run_writes& w) { return analysis_aux(w) && Gvars.waters != 0; }},
    {"waterClusters.pdb",
     [](const run_writes& w) { return analysis_aux(w) && Gvars.waters != 0 && Gvars.experimental != 0; }},
    {"metals.pdb", [](const run_writes& w) { return analysis_aux(w) && Gvars.metals != 0; }},
    {"phosphates.pdb", [](const run_writes& w) { return analysis_aux(w) && Gvars.phosphate != 0 && verbose1(); }},
    // the loop finder adds each special case to it whenever it logs them
    {"specials.pdb", [](const run_writes& w) { return w.analysis && verbose2(); }},
    // beside the text report's summary of features alone
    {"summary.csv",
     [](const run_writes& w) {
       return analysis_aux(w) && !Gvars.json && Gvars.summary != 0 && ((Gvars.summary & 2) != 0 || verbose2());
     }},
    {"pymol.pml", [](const run_writes& w) { return analysis_aux(w) && verbose2(); }},
    {"jmol.scr", [](const run_writes& w) { return analysis_aux(w) && verbose2(); }},
    // the pair list under its default name, whatever the auxiliary files:
    // the analysis finds pairs (the pairs alone are listed in the report)
    {"pairs.txt", [](const run_writes& w) { return w.analysis && !run_own_pair_list().empty(); }},
    // written before one structure's analysis alone: a list's or an ensemble's makes none
    {"nts.txt",
     [](const run_writes& w) {
       return w.shape == run_shape::analysis && Gvars.nts_list != 0 && Gvars.nts_list_out.empty();
     }},
};
bool option_row_written(const own_name& row, const run_writes& w) {
  for (const option_row& o : kOptionRows)
    if (std::string_view(o.suffix.c_str()) == row.name) return o.written(w);
  return true;  // a row without its test: taken as written, so checked as made anew
}
}  // namespace

std::vector<std::string> written_auxiliary_names(const run_descriptor& run) {
  std::vector<std::string> names;
  const run_writes& w = run.writes;
  if (w.cleanup > 0) return names;
  const bool task = run.task.task != nullptr;
  for (const own_name& row : own_names_table) {
    if ((row.claimed_by & claimed_by_main) == 0) continue;
    bool written = false;
    switch (row.writer) {
      case own_writer::analysis: written = !task && w.analysis && w.aux_files; break;
      case own_writer::analysis_option: written = !task && option_row_written(row, w); break;
      default: break;  // a task's own names are in its plan
    }
    if (!written) continue;
    // an ensemble in the output's format, the drawings PyMOL reads in PDB:
    // the other name is an earlier run's leftover
    const std::string twin = row.listed && mmcif_output() ? cif_twin(own_file_name(row)) : std::string();
    names.push_back(twin.empty() || pdb_in_either_format(row.name) ? own_file_name(row) : twin);
  }
  // the frame file under its default name, the views beside it, a block
  // schematic's G4 trace, its pair list unless the user's output names it
  for (const std::string& name : run.task.own_names)
    if (!users_pair_list(name)) names.push_back(name);
  return names;
}

std::vector<std::string> leftover_auxiliary_names(const run_descriptor& run) {
  // a one-shot task ends before the clean-up; --cleanup=no keeps every name
  std::vector<std::string> names;
  if (run.writes.cleanup == 0 || (run.task.task != nullptr && run.writes.cleanup < 0)) return names;
  for (const bool fixed : {false, true}) {
    for (std::string& name : removed_names(removed_by::each_run, fixed)) names.push_back(std::move(name));
    if (run.writes.cleanup > 0)
      for (std::string& name : removed_names(removed_by::cleanup, fixed)) names.push_back(std::move(name));
  }
  // a pair list the user names under its default name is the user's output
  std::erase_if(names, [](const std::string& name) { return users_pair_list(name); });
  return names;
}

splay_data_plan main_splay_data(const run_descriptor& run) {
  // the analysis finds the steps; a one-shot task finds none
  if (!run.writes.analysis || run.task.task != nullptr) return {};
  return splay_data_file();
}

bool writes_report(const run_descriptor& run) {
  return run.writes.cleanup <= 0 && (run.task.task == nullptr || !run.task.output.empty());
}

std::string prefix_lock_name() { return prefixed_name(kPrefixLockSuffix); }

folder_lock::folder_lock(std::string name, const std::string& busy) : name_(std::move(name)) {
  // the lock file is removed at the end: an input under its name would go with it
  check_not_input(name_, "lock and then remove");
  fd_ = acquire_lock_file(name_);
  if (fd_ == -1) fatal("%s", busy.c_str());
}

folder_lock::~folder_lock() { release_lock_file(name_, fd_); }  // leaves no lock file behind

prefix_lock::prefix_lock()
    : folder_lock(prefix_lock_name(), sformat("[e] another run is using prefix '%s' in this folder: wait for it, "
                                              "or choose another --prefix\n", Gvars.prefix.c_str())) {}

fixed_names_lock::fixed_names_lock()
    : folder_lock(kFixedNamesLock, "[e] another run is using the fixed file names of this folder, which every "
                                   "--prefix shares: wait for it, or run in another folder\n") {}

run_claims& run_claims::input(const char* what, const std::string& name) {
  entries_.push_back({kind::input, what, name});
  return *this;
}

run_claims& run_claims::inputs(const char* what, const std::vector<std::string>& names) {
  for (size_t k = 1; k < names.size(); ++k) input(what, names[k]);
  return *this;
}

run_claims& run_claims::output(const char* what, const std::string& name) {
  entries_.push_back({kind::output, what, name});
  return *this;
}

run_claims& run_claims::own(const char* what, const std::string& name) {
  entries_.push_back({kind::own, what, name});
  return *this;
}

run_claims& run_claims::removed(const char* what, const std::string& name) {
  entries_.push_back({kind::removed, what, name});
  return *this;
}

run_claims& run_claims::gathered(const char* what, const std::string& name) {
  entries_.push_back({kind::gathered, what, name});
  return *this;
}

run_claims& run_claims::output_or_own(const char* what, const std::string& name, const std::string& fixed) {
  return name == fixed ? own(what, name) : output(what, name);
}

run_claims& run_claims::finder_files(bool pairs, bool steps) {
  if (pairs && !run_own_pair_list().empty()) own("pair list", run_own_pair_list());
  const splay_data_plan splay = splay_data_file();
  if (steps && !splay.name.empty()) {
    if (splay.appended)
      gathered("shared file", splay.name);
    else
      own(kSplayDataWhat, splay.name);
  }
  return *this;
}

run_claims& run_claims::debug_files(const std::vector<std::string>& names, bool written) {
  debug_files_ = debug_files_plan{names, written};
  return *this;
}

void run_claims::claim() const {
  // one name planned for two files of the run: the later would overwrite the
  // earlier without a word (names spelt apart, or of two kinds, the claims
  // themselves refuse as one file)
  std::set<std::pair<std::string_view, std::string_view>> planned;
  for (const entry& e : entries_)
    if (e.k != kind::input && !e.name.empty() && !is_pseudo_file(e.name) && !planned.emplace(e.what, e.name).second)
      fatal("[e] the %s '%s' is planned twice: two files of this run would share its name\n", e.what, e.name.c_str());
  for (const entry& e : entries_)
    if (e.k == kind::input) claim_input(e.what, e.name);
  for (const entry& e : entries_)
    if (e.k == kind::output) claim_output(e.what, e.name);
  claim_option_files(debug_files_ ? *debug_files_ : debug_files_of_settings());
  // names only removed (a clean-up) are leftovers: one the run cannot remove
  // (another user's file in a sticky folder, a FIFO) is left, as the main
  // command's clean-up leaves it; the remover takes the rest back by what
  std::map<std::string_view, std::vector<std::string>> removals;
  for (const entry& e : entries_) {
    if (e.k == kind::own) claim_own_output(e.what, e.name);
    if (e.k == kind::gathered) claim_gathered_output(e.what, e.name);
    if (e.k == kind::removed) removals[e.what].push_back(e.name);
  }
  // (each description is a whole C string: its view's data ends where it does)
  for (const auto& [what, names] : removals) claim_own_set(what.data(), names, false);
  end_claim_step();
}

void end_claim_step() {
  // last: an input or an output of the run under a lock's name is refused
  // as such, not written into the lock and removed with it; the folder's
  // lock too where this run does not take it, since another run's may
  for (const own_name& row : own_names_table) {
    if ((row.claimed_by & claimed_by_every) == 0) continue;
    const std::string lock = own_file_name(row);
    check_not_input(lock, "lock and then remove");  // refused as the lock itself refuses it
    claim_own_output("lock file", lock, folder_use::exist);  // no lock is taken where the run cannot write
  }
  seal_claims();
  seal_settings();  // the plan was made from them: the writers find them so
}

bool subcommand_run::claim(const run_claims& claims) {
  claims.claim();
  return true;
}

subcommand_run::subcommand_run(int argc, char* argv[], const run_claims& claims, fixed_names_use fixed_names)
    : claimed_(claim(claims)) {
  if (fixed_names == fixed_names_use::written) fixed_.emplace();
  open_run_logs(argc, argv);
}

namespace {
run_claims claims_of(std::initializer_list<run_file> inputs, std::initializer_list<run_file> outputs) {
  run_claims c;
  for (const run_file& f : inputs) c.input(f.what, f.name);
  for (const run_file& f : outputs) c.output(f.what, f.name);
  return c;
}
}  // namespace

subcommand_run::subcommand_run(int argc, char* argv[], std::initializer_list<run_file> inputs,
                               std::initializer_list<run_file> outputs, fixed_names_use fixed_names)
    : subcommand_run(argc, argv, claims_of(inputs, outputs), fixed_names) {}

void start_unlocked_run(int argc, char* argv[], const run_claims& claims) {
  claims.claim();
  open_run_logs(argc, argv);
}

void open_run_logs(int argc, char* argv[]) { book_keeping(argc, argc, argc > 1 ? argv[argc - 1] : nullptr); }

void check_list_report_name(const std::string& report) {
  if (claimed_input(report) == "listed file")
    fatal("[e] the report file '%s' is one of the listed input files: refusing to overwrite it\n",
          report.c_str());
}

long collect_auxfiles(std::vector<long>& rows, std::vector<std::string>& names) {
  rows.clear();
  names.clear();
  // only files of this run: an earlier run's files, kept by --cleanup=no, are
  // not ours, nor a user's output named like one (its row not planned)
  auto ours = [](const std::string& name) { return own_file_planned(name) && written_by_this_run(name); };
  for (size_t i = 0; i < kListedFiles; ++i) {
    std::string name = own_file_name(own_names_table[i]);
    if (!ours(name)) {
      name = cif_twin(name);
      if (name.empty() || !ours(name)) continue;
    }
    if (file_size(name) == 0) {
      remove_file(name);
      continue;
    }
    rows.push_back(static_cast<long>(i));
    names.push_back(name);
  }
  return static_cast<long>(rows.size());
}

}  // namespace vask

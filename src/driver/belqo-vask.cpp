// Program entry, sub-command dispatch, the option loop and the run loops.
#include "driver/belqo-vask.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "driver/aux_files.hpp"
#include "driver/ensemble_reader.hpp"
#include "driver/listed_files.hpp"
#include "driver/fiber_command.hpp"
#include "driver/model_commands.hpp"
#include "driver/option.hpp"
#include "driver/report.hpp"
#include "driver/search_command.hpp"
#include "driver/triz_command.hpp"
#include "driver/project_command.hpp"
#include "files/run_start.hpp"
#include "modeling/analyze.hpp"
#include "driver/composite_command.hpp"
#include "modeling/composite.hpp"
#include "modeling/fiber.hpp"
#include "modeling/mutation.hpp"
#include "modeling/rebuild.hpp"
#include "motifs/g4plex.hpp"
#include "pairing/prepare.hpp"
#include "driver/task_command.hpp"
#include "schematics/one_shot_tasks.hpp"
#include "schematics/hbond_output.hpp"
#include "pairing/pair.hpp"
#include "secondary/loop.hpp"
#include "structure/atom.hpp"
#include "structure/mmcif.hpp"
#include "structure/pdb_output.hpp"
#include "structure/struct_mol.hpp"
#include "files/config_file.hpp"
#include "support/deque.hpp"
#include "support/error.hpp"
#include "files/file.hpp"
#include "files/file_claims.hpp"
#include "support/json_writer.hpp"
#include "files/line_reader.hpp"
#include "support/log.hpp"
#include "support/number.hpp"
#include "support/option_value.hpp"
#include "support/pattern_matcher.hpp"
#include "files/script_quote.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"
#include "support/vector3.hpp"

namespace vask {

namespace {

// Sub-command words, tested in this order against the first argument.
struct subcommand {
  const char* pattern;
  subcommand_driver driver;
};
constexpr subcommand kSubcommands[] = {
    {"^(triz|prot)", perform_triz_and_exit},
    {"^(analy|belqo|ormo)", analyze_per_belqo_and_exit},
    {"^(rebuild|recons)", rebuild_customized_models_and_exit},
    {"^mutat", perform_mutations_and_exit},
    {"^fib(er|re)", generate_fiber_models_and_exit},
    {"^(search|query)", perform_search_and_exit},
    {"^(task|misc|util)", run_utilities_and_exit},
    {"^project", run_project_and_exit},
    {"^(compo|comb|temp|model)", generate_composite_and_exit},
};

[[noreturn]] void usage_hint_and_exit(const char* module) {
  runlog_msg("\ntype: '%s%s -h (or --help)' for further help\n", Gvars.program_name.c_str(),
             module);
  fatal("      '%s --citation' for preferred citation(s)\n", Gvars.program_name.c_str());
}

// Settings that depend on each other, once every option has been read.
void fix_block_settings() {
  auto& bf = mutable_gvars().block_file;
  const auto& c = Gvars.cartoon;
  if (opts_with_switch_set(bf) || c[CTN_BLOCK_FILE] || cartoon_opts_with_switch_set(c))
    for (size_t k = 0; k < bf.size(); ++k) bf[k] = static_cast<char>(bf[k] | Gvars.block_color_items[k]);
  if (Gvars.ga_pair != 0) mutable_gvars().summary = 6;
  if (c[CTN_BEST_VIEW] || c[CTN_NA_ONLY]) bf[BLK_FACE] = bf[BLK_EDGE] = bf[BLK_EDGE_COLOR] = 1;
  if ((bf[BLK_PAIR] || bf[BLK_CANONICAL] || bf[BLK_GTETRAD]) && !with_block_face_or_edge())
    bf[BLK_FACE] = 1;
  // the block colours and depth only dress a block product asked for
  // otherwise: alone they ask for none (and the report runs)
  if (c[CTN_BLOCK_FILE] && !opts_with_switch_set(bf)) bf[BLK_FACE] = 1;
  if (opts_with_switch_set(bf) && !bf[BLK_EDGE] && !r3d_items()) bf[BLK_FACE] = 1;
  if (!with_block_face_or_edge() && (bf[BLK_EQUAL] || bf[BLK_SLIM])) bf[BLK_FACE] = 1;
  // a cartoon script always loads its block file: faces at least
  if (cartoon_opts_with_switch_set(c) && !opts_with_switch_set(bf)) bf[BLK_FACE] = 1;
  if ((r3d_global_frame() || Gvars.r3d_frame != 0) && !r3d_ref_frame()) bf[BLK_FRAME_WHOLE] = 1;
  if (r3d_ref_frame()) {
    if (bf[BLK_FRAME_WHOLE])
      bf[BLK_FRAME_XY] = bf[BLK_FRAME_ORIGIN] = 1;
    else if (bf[BLK_FRAME_XY])
      bf[BLK_FRAME_ORIGIN] = 1;
  }
}

}  // namespace

subcommand_driver find_subcommand(const char* word) {
  if (word == nullptr || word[0] == '-' || std::string_view(word).find('=') != std::string::npos)
    return nullptr;
  for (const auto& s : kSubcommands)
    if (zor_ncmatch(word, s.pattern)) return s.driver;
  return nullptr;
}

bool true_option(const char* s) { return zor_ncmatch(s, "^(on|1|yes|true)$"); }
bool false_option(const char* s) { return zor_ncmatch(s, "^(off|0|no|false)$"); }

long set_switch_default_true(const char* arg) {
  if (std::string_view(arg).find('=') == std::string_view::npos) return 1;
  return false_option(get_strvalue(arg, false).c_str()) ? 0 : 1;
}

long switch_value(const char* arg) {
  if (std::string_view(arg).find('=') == std::string_view::npos) return 1;
  const std::string v = get_strvalue(arg, false);
  if (false_option(v.c_str())) return 0;
  if (!true_option(v.c_str()))
    runlog_msg("[w] option '%s': '%s' is neither on (on, 1, yes, true) nor off (off, 0, no, false): taken as on\n",
               printable_text(arg).c_str(), printable_text(v).c_str());
  return 1;
}

long set_switch_default_false(const char* arg) {
  if (std::string_view(arg).find('=') == std::string_view::npos) return 0;
  return true_option(get_strvalue(arg, false).c_str()) ? 1 : 0;
}

long set_long_019(const char* arg) {
  if (set_switch_default_true(arg) == 0) return 0;
  if (with_optional_endEqual(arg)) return 1;
  long v = cvt2long(get_strvalue(arg, false));
  return v < 2 ? v : 9;
}

void add_one_lval(Seq<long>& seq, long x) { Seq_addhi(seq, x); }

bool mmcif_input() { return Gvars.input_format == 2; }
bool mmcif_output() { return Gvars.output_format == 2; }
bool with_ebi_idstr() { return Gvars.idstr == 5 || Gvars.idstr == 6; }
bool with_pymol_idstr() { return Gvars.idstr == 7 || Gvars.idstr == 8; }

int check_input(const char* arg, std::string& in) {
  if (zor_ncmatch(arg, "^-?-?i=") ||
      (zor_ncmatch(arg, "^-?-?input.*=") && !zor_ncmatch(arg, "i(nput)?[-_]?list="))) {
    in = get_strvalue(arg, true);
    return 1;
  }
  return 0;
}

int check_output(const char* arg, std::string& out) {
  if (zor_ncmatch(arg, "^--?o=?$")) {
    out = "stdout";
    return 1;
  }
  if (zor_ncmatch(arg, "^-?-?o=") || zor_ncmatch(arg, "^-?-?output.*=")) {
    out = get_strvalue(arg, true);
    return 1;
  }
  return 0;
}

int check_input_output(const char* arg, std::string& in, std::string& out) {
  return check_input(arg, in) || check_output(arg, out);
}

int check_inplist(const char* arg, std::string& list) {
  if (zor_ncmatch(arg, "^-?-?i(nput)?[-_]?list=")) {
    list = get_strvalue(arg, true);
    return 1;
  }
  return 0;
}

bool specified_file_not_exist(const std::string& name) {
  return !name.empty() && !exist_file(name);
}

void check_required_file(const std::string& name, const char* hint) {
  if (name.empty()) {
    runlog_msg("missing required option: %s\n", hint);
    say_good_bye();
  }
  check_input_exists(name);
  check_input_readable(name);  // there but closed to the run: the system's reason
}

void with_sound() {
  // the bell goes to the run log: standard output carries only the report
  runlog_msg("\a");
}

void say_good_bye() {
  with_sound();
  good_bye_after_bell();
}

void good_bye_after_bell() {
  const subcommand_flags& c = Gvars.subcommand;
  if (c.analyze) module_analyze_help_exit(1);
  if (c.rebuild) module_rebuild_help_exit(1);
  if (c.mutate) module_mutate_help_exit(1);
  if (c.fiber) module_fiber_help_exit(1);
  if (c.triz) usage_hint_and_exit(" triz");
  if (c.search) module_search_help_exit(1);
  if (c.task) module_tasks_help_exit(1);
  if (c.composite) module_composite_help_exit(1);
  usage_hint_and_exit("");
}

void display_unrecognized_option(const char* arg) {
  runlog_msg("unrecognized option: <%s>\n", arg);
  good_bye_after_bell();
}

void check_nmr_with_get_hbond() {
  if (Gvars.model_mode == 2 && opts_with_switch_set(Gvars.get_hbond)) {
    runlog_msg("[i] ignore the --nmr option when --get-hbond is specified\n");
    runlog_msg("    try --nmr with --json to extract H-bonding information\n");
    mutable_gvars().model_mode = 1;
  }
}

namespace {
// A report to a stream or a device (/dev/stdout, /dev/null) has no name a
// reader goes by: no extension is asked of it.
bool to_stream_or_device(const std::string& out) {
  struct stat st {};
  return is_pseudo_file(out) || descriptor_of(out) >= 0 ||
         (::stat(out.c_str(), &st) == 0 && S_ISCHR(st.st_mode));
}
}  // namespace

void check_json_extension(const std::string& out) {
  if (Gvars.json != 0 && !to_stream_or_device(out) && !zor_ncmatch(out, "\\.json$"))
    runlog_msg("[i] JSON output should end with the .json extension\n");
}

namespace {
// The H-bond cutoff of the environment, when no option set one.
const char* hbond_cutoff_variable() {
  const char* env = std::getenv("VASK_HBOND_CUTOFF");
  return env != nullptr && !Gvars.hbond_dist_given ? env : nullptr;
}
}  // namespace

void settle_settings() {
  // The variable is read like the option (whole value, same range); an
  // explicit option on the command line wins over it.
  if (const char* env = hbond_cutoff_variable()) {
    const std::string word = std::string("VASK_HBOND_CUTOFF=") + env;
    const double v = cvt2double(env);
    if (!valid_dNumber(v) || v < 2.6 || v > 6.0)
      fatal("[e] invalid setting of %s: expect a number in [2.6, 6.0]\n", word.c_str());
    mutable_gvars().hbond_dist = v;
  }
  // The good H-bond distance and the network vdist are ceilings of their own
  // kind: never above the H-bond cutoff and the pair vertical distance.
  if (Gvars.hbond_good > Gvars.hbond_dist) mutable_gvars().hbond_good = Gvars.hbond_dist;
  if (Gvars.torsion_file || Gvars.pair_only) mutable_gvars().parts = 1;
  if (Gvars.network_vdist > Gvars.pair_vd) mutable_gvars().network_vdist = Gvars.pair_vd;
  if (Gvars.model_mode == 2) mutable_gvars().auxfiles = 0;  // an ensemble writes none
  if (VERBOSITY > 1) mutable_gvars().experimental = 1;
}

std::exception_ptr settle_model_mode(const std::string& required, const std::string& input) {
  // a run that cleans up reads no structure; one without its input ends at
  // its check, after the claim step, as before
  if (Gvars.cleanup > 0 || Gvars.model_mode != 2 || required.empty() || read_access_error(required) != 0)
    return {};
  check_nmr_with_get_hbond();
  if (input.empty()) return {};
  try {
    check_nmr(input, mutable_gvars());
  } catch (const fatal_error&) {
    return std::current_exception();
  }
  return {};
}

void book_keeping(int argc, int i, const char* arg) {
  if (argc > i) {
    runlog_msg("options must be set in -var[=val] format [%s]\n", arg != nullptr ? arg : "");
    say_good_bye();
  }
  open_log_streams();
  if (hbond_cutoff_variable() != nullptr) runlog_msg("[i] H-bond cutoff set to: %.2f\n", Gvars.hbond_dist);
  if (!Gvars.token_listing.empty()) write_token_listing(Gvars.token_listing);  // claimed with the option files
}

namespace {

// The report of one structure of a list or an ensemble: the pipeline, or the
// reading error in its place.
void report_structure(const run_descriptor& run, bool read_ok, const std::string& message,
                      struct_mol& mol, FILE* fp) {
  if (read_ok)
    do_vask_per_structure(run, mol, fp);
  else
    write_read_failure(fp, run.input, message);
}

void end_json_line(FILE* fp) {
  if (Gvars.json) json_raw_text(fp, "\n");
}

// The report of each listed file, at [1..]: <output><base name>.<extension>;
// a base name met before gets the file's list position.
std::vector<std::string> list_report_names(const run_descriptor& run) {
  std::string ext = get_file_extension(run.output);
  if (is_pseudo_file(run.output) || ext.empty()) ext = Gvars.json ? "json" : "out";
  std::vector<std::string> reports(1);
  std::set<std::string> used;
  for (size_t k = 1; k < run.listed.size(); ++k) {
    const std::string base = basename_del_ext(run.listed[k]);
    std::string name = sformat("%s%s.%s", run.output.c_str(), base.c_str(), ext.c_str());
    if (!used.insert(name).second) {
      name = sformat("%s%s_%zu.%s", run.output.c_str(), base.c_str(), k, ext.c_str());
      used.insert(name);
    }
    reports.push_back(name);
  }
  return reports;
}

// The claims of a list run's reports, before anything is opened: a report
// that is a listed file (by any path or link) or another file of the run is
// refused before the first structure.
void claim_list_reports(const run_descriptor& run) {
  if (run.list.empty() || with_prefix_nc(run.output, "one:")) return;
  for (const std::string& report : list_report_names(run)) {
    if (report.empty()) continue;  // [0]
    check_list_report_name(report);
    claim_output("report file", report);
  }
}

// The files the one-shot task of a single structure makes by itself (its
// block file, images, best view, pieces), named after the structure: claimed
// with the rest before anything opens (none under --cleanup, which ends
// before the task). The auxiliary names among them the task writes are
// claimed already as the program's own. Each is claimed under its use, so
// that one name planned for two of them is refused, as it is when the plan's
// scripts only name it.
void claim_task_names(const run_descriptor& run) {
  if (run.writes.cleanup > 0) return;
  check_planned_files(run.task.files);
  const std::vector<std::string> aux = written_auxiliary_names(run);
  const std::set<std::string> claimed(aux.begin(), aux.end());
  for (const planned_file& file : run.task.files) {
    if (!file.made) continue;
    if (claimed.count(file.name) == 0)
      claim_own_output(file.what.c_str(), file.name);
    else
      check_made_anew(file.what.c_str(), file.name);
  }
}

// The shape from the final settings and the scanned models: a clean-up reads
// no structure, a list's files are analysed whatever else is asked, and an
// ensemble's models each in turn; only one structure runs a one-shot task.
run_shape settle_run_shape(const run_descriptor& run) {
  if (Gvars.cleanup > 0) return run_shape::cleanup;
  if (!run.list.empty()) return run_shape::list;
  if (nmr_ensemble()) return run_shape::ensemble;
  return one_shot_task_chosen() ? run_shape::task : run_shape::analysis;
}

// What the run writes, from its settings, settled before: a list and an
// ensemble write no auxiliary file (an ensemble none even when its file
// holds one model, as settle_settings has it). A list's analyses write
// their pair list into one file, each structure's after the one before.
run_writes settle_run_writes(const run_descriptor& run) {
  const bool list = !run.list.empty();
  run_writes w;
  w.shape = settle_run_shape(run);
  w.cleanup = Gvars.cleanup;
  w.list = list && Gvars.cleanup <= 0;
  w.aux_files = Gvars.auxfiles != 0 && Gvars.cleanup <= 0;
  w.analysis = Gvars.pair_only == 0 && Gvars.cleanup <= 0;
  w.debug = Gvars.test != 0;
  w.pair_list_gathered = w.shape == run_shape::list && w.analysis && !pair_list_file().empty();
  return w;
}

// An ensemble's models are each analysed into one report, or each give the
// product of a task an ensemble takes model by model (the pairs) into its
// file; a list's structures each into a report, their pair list gathered
// (pair_list_gathered). Any other product of one structure (a one-shot
// task's, the nucleotide list) has no model to be made of, and made of each
// in turn it would keep the last one's alone: the run leaves it out, and
// says so rather than dropping it without a word. --get-hbond has the
// ensemble give way already (settle_model_mode).
void leave_out_single_products(run_descriptor& run) {
  const bool list = run.writes.shape == run_shape::list;
  if (!list && run.writes.shape != run_shape::ensemble) return;
  // a list gathers the pairs --pair-list-out asks for where its analyses write them there
  const bool taken = list ? run.writes.pair_list_gathered && same_file(pair_list_file(), Gvars.pair_list_out)
                          : true;
  const char* product = nullptr;
  if (run.task.task != nullptr && (run.task.each_model == nullptr || !taken))
    product = "a one-shot task";
  else if (!Gvars.nts_list_out.empty() || (Gvars.nts_list != 0 && Gvars.nts_list_inp.empty()))
    product = "the nucleotide list";
  // a task neither planned nor run (a list runs none): the report takes -o
  if (list || (run.task.task != nullptr && run.task.each_model == nullptr)) run.task = {};
  if (product != nullptr)
    runlog_msg("[w] %s analyses each %s of '%s' in turn, and %s makes its file of one structure: "
               "it is left out (run it without %s)\n",
               list ? "--ilist" : "--nmr", list ? "structure" : "model", list ? run.list.c_str() : run.input.c_str(),
               product, list ? "--ilist" : "--nmr");
}

// Whether the run analyses a single structure with its auxiliary files on:
// a one-shot task writes its own files alone.
bool single_analysis_with_aux_files(const run_descriptor& run) {
  return run.writes.aux_files && run.writes.shape == run_shape::analysis;
}

// The auxiliary files of one structure's analysis are made anew in the
// working folder: one the run cannot write stops it now, not after its
// report. A list, an ensemble, a one-shot task (its names are checked as
// claimed), the pairs alone or --auxfiles=no makes none there.
void check_auxiliary_folder(const run_descriptor& run) {
  if (!single_analysis_with_aux_files(run)) return;
  if (Gvars.pair_only && Gvars.pair_only != 9 && VERBOSITY < 1) return;
  check_output_folder("auxiliary file", ensemble_file_name("pairs.pdb"), folder_use::write);
}

// The analysis' scripts, planned once: where the final settings write them,
// which the pairs alone never do. Their writers take these plans.
void plan_analysis_scripts(run_descriptor& run) {
  const bool aux_files = single_analysis_with_aux_files(run) && run.writes.analysis;
  run.junction_scripts = plan_junction_scripts(aux_files, VERBOSITY);
  run.g4_select = plan_g4_select(run.input, aux_files, Gvars.g4);
}

// Every name a generated script of the run will load, checked for the program
// that reads the script before anything is written: the one-shot task's
// scripts, or the analysis' planned G4 selection and junction scripts.
void check_script_loads(const run_descriptor& run) {
  check_script_names(run.task.loads);
  check_script_names(junction_script_loads(run.junction_scripts));
  check_script_names(g4_select_loads(run.g4_select));
}

// Loop A: each listed file with its own report, or all in one file
// (-o=one:NAME): <model id="base"> blocks in text, a JSON array in JSON mode.
// A pair list the analyses write holds each structure's in such a block.
int run_file_list(const run_descriptor& run) {
  const std::vector<std::string>& files = run.listed;
  const long n = keep_coord_lists(run.list, files);
  delete_common_files();
  runlog_msg("\nProcessing %ld coordinate files in '%s'\n", n, run.list.c_str());
  const bool one_file = with_prefix_nc(run.output, "one:");
  const std::vector<std::string> reports = one_file ? std::vector<std::string>{} : list_report_names(run);
  std::optional<scoped_file> all_file;
  FILE* all = nullptr;
  if (one_file) {
    all = all_file.emplace(open_output(run.output.substr(4))).get();
    if (Gvars.json) json_raw_text(all, "[");  // one JSON array of the reports
  }
  std::optional<scoped_file> pairs_file;
  if (run.writes.pair_list_gathered) pairs_file.emplace(create_file(pair_list_file()));
  run_descriptor one = run;
  one.listed.clear();  // each structure's copy without the whole list
  bool failed = false;
  for (long k = 1; k <= n; ++k) {
    const std::string& file = files[static_cast<size_t>(k)];
    const std::string base = basename_del_ext(file);
    run_descriptor each = one;
    each.input = file;  // the report names the file it was made from
    if (one_file) {
      each.output = run.output.substr(4);
      runlog_msg("%ld (%ld): %s\n", k, n, file.c_str());
    } else {
      each.output = reports[static_cast<size_t>(k)];
      one.listed = {"", file};  // the name it would have had alone
      const std::string plain = list_report_names(one)[1];
      one.listed.clear();
      if (each.output != plain)
        runlog_msg("[w] '%s' already written in this run: '%s' goes to '%s'\n", plain.c_str(), file.c_str(),
                   each.output.c_str());
      runlog_msg("%ld (%ld): %s ---> %s\n", k, n, file.c_str(), each.output.c_str());
    }
    struct_mol mol;
    std::string message;
    const bool ok = read_structure([&] { read_pdb(file, mol); }, message);
    failed = failed || !ok;
    scoped_file own(one_file ? nullptr : open_output(each.output));
    FILE* fp = one_file ? all : own.get();
    if (one_file) {
      if (!Gvars.json)
        std::fprintf(fp, "<model id=\"%s\">\n", base.c_str());
      else if (k > 1)
        json_comma(fp);
    }
    // a structure without pairs has its block too: each is found by its name.
    // Begun before the analysis: the end of each analysis removes its empty files
    if (pairs_file) {
      std::fprintf(pairs_file->get(), "<model id=\"%s\">\n", base.c_str());
      std::fflush(pairs_file->get());
    }
    report_structure(each, ok, message, mol, fp);
    if (pairs_file) std::fprintf(pairs_file->get(), "%s</model>\n\n", mol.pair_list_text.c_str());
    tally_warnings(mol.warned);
    free_struct_mol(mol);
    if (one_file) {
      if (!Gvars.json) std::fprintf(fp, "</model>\n\n");
      std::fflush(fp);
    } else {
      end_json_line(fp);
      own.close();
    }
  }
  if (one_file) {
    if (Gvars.json) json_raw_text(all, "]\n");
    all_file->close();
  }
  if (pairs_file) pairs_file->close();
  return failed ? 1 : 0;
}

// Loop C: the selected models of an ensemble, one report each, in one output;
// with a task an ensemble takes model by model, each model's product in the
// task's file instead (no report, and no clean-up, as the task of one
// structure ends before it).
int run_ensemble(const run_descriptor& run) {
  const bool task = run.task.each_model != nullptr;
  if (!task) delete_common_files();
  const long n = num_selected_models();
  runlog_msg("\nProcessing ensemble '%s' [%ld models]\n", run.input.c_str(), n);
  ensemble_reader reader(run.input);
  scoped_file sf(open_output(task ? run.task.models_file : run.output));
  FILE* fp = sf.get();
  if (Gvars.json) json_nmr_start(fp, run.input, n);
  bool failed = false;
  run_descriptor each = run;  // each model's report starts where the previous one ended
  for (long k = 1; k <= n; ++k) {
    const long model = Gvars.model_list[static_cast<size_t>(k)];
    runlog_msg("\nmodel %ld [%ld of %ld]\n", model, k, n);
    struct_mol mol;
    std::string message;
    const bool ok = reader.read(model, mol, message);
    failed = failed || !ok;
    if (Gvars.json)
      json_per_model_start(fp, k, model);
    else if (fp != nullptr)
      std::fprintf(fp, "<model id=\"%ld\">\n", model);
    if (task && ok) {
      complete_preparation(mol);  // as the task of one structure has it
      run.task.each_model(mol, fp);
    } else {
      report_structure(each, ok, message, mol, fp);
    }
    if (Gvars.json)
      json_per_model_end(fp, k == n, each.start_clock, each.start_timestamp);
    else if (fp != nullptr)
      std::fprintf(fp, "</model>\n\n");
    if (fp != nullptr) std::fflush(fp);
    tally_warnings(mol.warned);
    free_struct_mol(mol);
  }
  if (Gvars.json) {
    json_nmr_end(fp);
    end_json_line(fp);
  }
  sf.close();
  return failed ? 1 : 0;
}

}  // namespace

int run_structures(const run_descriptor& run) {
  reset_periodic_table();  // the stand-alone setting chooses the element table's source
  if (run.writes.shape == run_shape::ensemble) return run_ensemble(run);
  if (run.writes.shape == run_shape::list) return run_file_list(run);
  runlog_msg("\nProcessing file '%s'\n", run.input.c_str());
  struct_mol mol;
  read_pdb(run.input, mol);
  tally_warnings(mol.warned);  // so far: a task below may end the run
  const warning_counts tallied = mol.warned;
  perform_single_task_exit(mol, run.task);  // ends the run when a task option is set
  delete_common_files();
  // after the clean-up, which would remove "<prefix>-nts.txt": the plan has
  // the program's own list, or the user's named one
  const std::string nts_list = Gvars.nts_list_out.empty() ? prefixed_name("nts.txt") : Gvars.nts_list_out;
  if (Gvars.nts_list_out.empty() ? own_file_planned(nts_list) : Gvars.nts_list != 0 && user_output_planned(nts_list)) {
    std::vector<long> nts = nts_in_chain_order(mol);
    write_nts_list(mol, static_cast<long>(nts.size()) - 1, nts, nts_list);
  }
  scoped_file sf(open_output(run.output));
  FILE* fp = sf.get();
  do_vask_per_structure(run, mol, fp);
  end_json_line(fp);
  tally_warnings(mol.warned, tallied);
  free_struct_mol(mol);
  sf.close();
  return 0;
}

int vask_main(int argc, char* argv[]) {
  start_run(argc > 0 ? argv[0] : "belqo-vask");
  mutable_gvars().help_mode = 1;
  say_good_bye_handler = say_good_bye;

  if (argc > 1) {
    if (subcommand_driver driver = find_subcommand(argv[1])) driver(argc, argv);
  }

  run_descriptor run;
  for (int k = 1; k < argc; ++k) {
    const char* arg = argv[k];
    if (check_input(arg, run.input)) continue;
    if (check_output(arg, run.output)) {
      run.output_named = true;
      continue;
    }
    if (check_inplist(arg, run.list)) continue;
    if (check_common_options(arg)) continue;
    if (zor_ncmatch(arg, "^-?-?ter")) {
      run.tertiary = with_optional_endEqual(arg) ? 50.0 : get_dvalue(arg, 0.0, 300.0);
      continue;
    }
    display_unrecognized_option(arg);
  }
  // the list's structures are inputs too: read (not yet written anywhere) for the claims
  if (!run.list.empty() && read_access_error(run.list) == 0) run.listed = read_coord_list(run.list);
  // the settings final before the claim step, which plans from them; what
  // this logs waits for the logs, and a failed scan of the models ends the
  // run once they are open
  held_messages held;
  fix_block_settings();  // the block settings choose the one-shot task and its files
  const std::exception_ptr scan_error =
      settle_model_mode(run.list.empty() ? run.input : run.list, run.list.empty() ? run.input : std::string());
  settle_settings();
  if (!run.list.empty()) mutable_gvars().auxfiles = 0;  // a list writes none
  run.writes = settle_run_writes(run);  // the shape and what the claims plan
  const run_shape shape = run.writes.shape;
  mutable_gvars().subcommand.single_file = shape == run_shape::task || shape == run_shape::analysis;
  // the task decides what the run writes: its files, and the report or not;
  // an ensemble runs only a task it takes model by model (the rest are left
  // out), a list none (its planned name only says which is left out)
  if (shape == run_shape::task || shape == run_shape::ensemble || shape == run_shape::list)
    run.task = plan_one_shot_task(shape == run_shape::list ? run.list : run.input, run.output);
  leave_out_single_products(run);  // its word held for the logs
  held.stop();
  check_file_clashes(run);  // before any log or output is opened
  claim_list_reports(run);
  if (shape != run_shape::list) {
    claim_task_names(run);
    check_auxiliary_folder(run);
    plan_analysis_scripts(run);
  }
  check_script_loads(run);
  // PyMOL run on the cartoon block or the H-bond script writes its messages
  // to "msg", whatever the prefix; the steps' data made anew has a name
  // every prefix shares too
  const splay_data_plan splay = main_splay_data(run);
  const bool fixed_names =
      Gvars.cartoon[CTN_RUN_PYMOL] || hbond_pymol_runs() || (!splay.name.empty() && !splay.appended);
  end_claim_step();
  const prefix_lock lock;  // held to the end of the run, before anything is removed
  std::optional<fixed_names_lock> fixed;
  if (fixed_names) fixed.emplace();
  // the logs last: a run refused by a claim or a lock leaves a shared log as it was
  book_keeping(argc, argc, argc > 1 ? argv[argc - 1] : nullptr);
  held.release();
  if (scan_error) std::rethrow_exception(scan_error);

  if (Gvars.cleanup > 0) {
    clean_up_all_files();
    runlog_msg("done with cleaning up files.\n");
    end_run(0);
  }
  if (!run.list.empty()) {
    check_required_file(run.list, "must specify --ilist=List-of-files");  // its auxiliary files are off
  } else {
    check_required_file(run.input, "must specify -i=PDBFile/mmCIF");
  }

  if (cartoon_opts_with_switch_set(Gvars.cartoon) && !to_stream_or_device(run.output) &&
      !zor_ncmatch(run.output, "\\.pml$"))
    fatal("[e] PyMOL script must end with the .pml extension\n");

  check_json_extension(run.output);
  reset_periodic_table();  // element options in force
  return run_structures(run);
}

int run_main(int argc, char* argv[]) {
  // before anything is opened: a lock or log must never become a standard stream
  if (!open_standard_descriptors()) return 1;
  int status = 0;
  try {
    status = vask_main(argc, argv);
  } catch (const fatal_error& e) {
    if (RUNLOG != nullptr && e.what()[0] != '\0') {
      std::fputs(e.what(), RUNLOG);
      std::fflush(RUNLOG);
    }
    status = e.status;
  } catch (const std::bad_alloc&) {
    // a structure or a file too large for the memory at hand
    std::fputs("[e] out of memory: the input is too large for the memory available\n",
               RUNLOG != nullptr ? RUNLOG : stderr);
    status = 1;
  }
  // a report on standard output that did not get through is a failed run
  if (!stdout_written() && status == 0) status = 1;
  try {
    clean_globals();  // the exit handler runs on every end, normal or fatal
  } catch (const fatal_error& e) {
    // a log that could not be written: the message goes where it still can
    std::fputs(e.what(), stderr);
    status = 1;
  }
  return status;
}

}  // namespace vask

// Option front ends of the model sub-commands. Options are matched
// case-insensitively anywhere in the argument; several may share one
// argument ("--duplex-stem-curve").
#include "driver/model_commands.hpp"

#include <string>
#include <vector>

#include "driver/aux_files.hpp"
#include "driver/belqo-vask.hpp"
#include "driver/option.hpp"
#include "modeling/analyze.hpp"
#include "modeling/duplex_frames.hpp"
#include "modeling/mutation.hpp"
#include "modeling/rebuild.hpp"
#include "support/error.hpp"
#include "files/file.hpp"
#include "files/file_claims.hpp"
#include "support/option_value.hpp"
#include "support/pattern_matcher.hpp"
#include "files/process.hpp"
#include "support/log.hpp"
#include "support/string.hpp"
#include "support/settings.hpp"

namespace vask {

namespace {

constexpr const char* kInputFile = "inp(ut)?[-_]?(file)?";
// analyze's files an earlier run left under the names this run does not write
constexpr const char* kAnalyzeLeftovers = "auxiliary file of an earlier run";
constexpr const char* kOutputFile = "out(put)?[-_]?(file)?";

// The value of an option that names a file which must exist.
std::string existing_file_value(const char* arg) {
  std::string name = get_strvalue(arg, true);
  fail_nonexist_file(name);
  return name;
}

// The option's name: the argument up to '='. Mode keywords are looked for
// here only, so a file name in the value ("--frame=class.txt") cannot switch
// on another mode.
std::string option_key(const char* arg) {
  std::string a = arg;
  return a.substr(0, a.find('='));
}

}  // namespace

analyze_settings read_analyze_options(int argc, char* argv[]) {
  mutable_gvars().subcommand.analyze = 1;
  analyze_settings s;
  for (int k = 2; k < argc; ++k) {
    const char* arg = argv[k];
    if (asking_help(arg)) module_analyze_help_exit(0);
    if (check_input_output(arg, s.input, s.output)) continue;
    const std::string key = option_key(arg);
    if (zor_ncmatch(key, "s(ingle)?[-_]?s")) {
      s.single_strand = true;
      if (zor_ncmatch(key, kInputFile))
        s.ss_input = existing_file_value(arg);
      else if (zor_ncmatch(key, kOutputFile))
        s.ss_output = get_strvalue(arg, true);
      continue;
    }
    if (zor_ncmatch(key, "frame")) {
      s.frame_file = existing_file_value(arg);
      continue;
    }
    if (zor_ncmatch(key, "duplex|double|helix|ds")) {
      // the value is a file name for the pair-list options, else a word list
      const bool input = zor_ncmatch(key, kInputFile);
      const bool output = !input && zor_ncmatch(key, kOutputFile);
      const std::string words = input || output ? key : std::string(arg);
      s.duplex |= DUPLEX_ON;
      if (zor_ncmatch(words, "stem")) s.duplex |= DUPLEX_STEMS;
      if (zor_ncmatch(words, "curve")) s.duplex |= DUPLEX_CURVES;
      if (zor_ncmatch(words, "cehs")) s.duplex |= DUPLEX_CEHS;
      if (!input && !output && s.duplex == DUPLEX_ON && !with_optional_endEqual(arg) &&
          !true_option(get_strvalue(arg, false).c_str()))
        runlog_msg("[w] option '%s': no stem, curve or cehs in its value: helices with standard frames\n",
                   printable_text(arg).c_str());
      if (input)
        s.ds_input = existing_file_value(arg);
      else if (output)
        s.ds_output = get_strvalue(arg, true);
      continue;
    }
    if (zor_ncmatch(key, "re[-_]?(build|cons)")) {
      s.rebuild = true;
      continue;
    }
    if (check_common_options(arg)) continue;
    display_unrecognized_option(arg);
  }
  return s;
}

void analyze_per_belqo_and_exit(int argc, char* argv[]) {
  const analyze_settings s = read_analyze_options(argc, argv);
  settle_settings();
  // the parameter and frame files carry the prefix; the debug file of the
  // Curves+-like frames has a fixed name
  run_claims claims;
  claims.input("input file", s.input).input("single-strand input", s.ss_input);
  claims.input("pair-list input", s.ds_input).input("frame file", s.frame_file);
  claims.output("output file", s.output).output("single-strand output", s.ss_output);
  claims.output("pair-list output", s.ds_output);
  const analyze_plan plan = plan_analyze(s);
  for (const std::string& name : plan.own_files)
    claims.own(name == kCurvesDebugFile ? "fixed-name file" : "auxiliary file", name);
  // one the run cannot remove (another user's in a sticky folder) is left
  for (const std::string& name : plan.leftovers) claims.removed(kAnalyzeLeftovers, name);
  const subcommand_run guard(argc, argv, claims, plan.fixed_names ? fixed_names_use::written : fixed_names_use::none);
  if (plan.mode != analyze_mode::frames) check_required_file(s.input, "must specify -i=PDBFILE");
  // an earlier run's files go first: a structure that gives nothing for one
  // (no pairs) leaves none behind for a rebuild to take as its own
  for (const std::string& name : plan.own_files) remove_file(name);
  for (const std::string& name : claimed_own_removals(kAnalyzeLeftovers)) remove_file(name);
  run_analyze(s, plan);
  end_run(0);
}

rebuild_settings read_rebuild_options(int argc, char* argv[]) {
  mutable_gvars().subcommand.rebuild = 1;
  rebuild_settings s;
  s.program = own_executable_path(argc > 0 ? argv[0] : "belqo-vask");
  for (int k = 2; k < argc; ++k) {
    const char* arg = argv[k];
    if (asking_help(arg)) module_rebuild_help_exit(0);
    if (check_output(arg, s.output)) continue;
    if (zor_ncmatch(arg, "^-?-?p(ar)?(ameter)?s?[-_]?file")) {
      s.par_file = get_strvalue(arg, true);
      continue;
    }
    if (zor_ncmatch(arg, "^-?-?p(ar)?(ameter)?s?[-_]?type") && zor_ncmatch(arg, "=.*heli")) {
      s.helical = true;
      continue;
    }
    if (zor_ncmatch(arg, "^-?-?flip")) {
      s.flip = set_switch_default_true(arg);
      continue;
    }
    if (zor_ncmatch(arg, "^-?-?para")) {
      s.parallel = set_switch_default_true(arg);
      continue;
    }
    if (zor_ncmatch(arg, "^-?-?unit[-_]?(in)?[-_]?frame")) {
      s.layer_mode = true;
      continue;
    }
    if (zor_ncmatch(arg, "^-?-?frame[-_]?file")) {
      s.frame_file = get_strvalue(arg, true);
      continue;
    }
    if (zor_ncmatch(arg, "^-?-?prop")) {
      s.propeller = with_optional_endEqual(arg) ? -12.0 : get_dvalue(arg, -60.0, 60.0);
      continue;
    }
    if (zor_ncmatch(arg, "^-?-?G[-_]?(4|QUA|TET)[-_]?model")) {
      s.g4 = true;
      s.g4_model = with_optional_endEqual(arg) ? std::string() : get_strvalue(arg, false);
      continue;
    }
    if (zor_ncmatch(arg, "^-?-?b(ack)?b")) {
      s.backbone = derive_backbone_type(arg, 'N');
      continue;
    }
    if (zor_ncmatch(arg, "^-?-?conn")) {
      s.conn = with_optional_endEqual(arg) ? 4.5 : get_dvalue(arg, 1.0, 16.0);
      continue;
    }
    if (check_common_options(arg)) continue;
    display_unrecognized_option(arg);
  }
  return s;
}

void rebuild_customized_models_and_exit(int argc, char* argv[]) {
  const rebuild_settings s = read_rebuild_options(argc, argv);
  settle_settings();
  // the layer files the parameter file names are inputs too: the list read
  // once, before the claims
  const layer_list layers = rebuild_layer_list(s);
  run_claims claims;
  claims.input("parameter file", s.par_file).input("frame file", s.frame_file).inputs("layer file", layers.files);
  claims.output("output file", s.output);
  // the frames used and the connection pass's model carry the prefix; the
  // echo of the parameters has a fixed name; each claimed where it is written
  if (rebuild_writes_temp(s)) claims.own("temporary model", rebuild_temp_name());
  if (rebuild_echoes_pars(s)) claims.own("fixed-name file", kRebuildParsEcho);
  if (rebuild_writes_frame_list(s)) claims.own("frame list", rebuild_frames_name());
  const subcommand_run guard(argc, argv, claims, fixed_names_use::written);
  run_rebuild(s, layers);
  end_run(0);
}

mutate_settings read_mutate_options(int argc, char* argv[]) {
  mutable_gvars().subcommand.mutate = 1;
  mutate_settings s;
  for (int k = 2; k < argc; ++k) {
    const char* arg = argv[k];
    if (asking_help(arg)) module_mutate_help_exit(0);
    if (check_input_output(arg, s.input, s.output)) continue;
    if (zor_ncmatch(arg, "^-?-?(con|filter|when)")) {
      s.conditions.append(" ").append(get_strvalue(arg, false));
    } else if (zor_ncmatch(arg, "^-?-?folder")) {
      s.folder = get_strvalue(arg, true);
      delete_end_slash(s.folder);
    } else if (zor_ncmatch(arg, "^-?-?enum")) {
      s.enumerate = switch_value(arg) != 0;
    } else if (zor_ncmatch(arg, "^-?-?base[-_]?only")) {
      s.base_only = switch_value(arg) != 0;
    } else if (zor_ncmatch(arg, "^-?-?(whole|unit|all)")) {
      s.base_only = switch_value(arg) == 0;
    } else if (zor_ncmatch(arg, "^-?-?(muta|entr)")) {
      s.entries = get_strvalue(arg, false);
    } else if (zor_ncmatch(arg, "^-?-?list")) {
      s.list_file = get_strvalue(arg, true);
    } else if (zor_ncmatch(arg, "^-?-?valid")) {
      s.valid_file = get_strvalue(arg, true);
    } else if (!check_common_options(arg)) {
      display_unrecognized_option(arg);
    }
  }
  return s;
}

void perform_mutations_and_exit(int argc, char* argv[]) {
  const mutate_settings s = read_mutate_options(argc, argv);
  settle_settings();
  // the list read once, and the templates its entries ask for found, before
  // the claims: an output under a template's name would empty it unread
  std::vector<std::string> listed;
  if (!s.enumerate && s.entries.empty() && !s.list_file.empty() && read_access_error(s.list_file) == 0)
    listed = read_mutation_list(s.list_file);
  const base_templates templates = find_base_templates(s, mutation_entries(s, listed));
  run_claims claims;
  claims.input("input file", s.input).input("mutation list", s.list_file);
  for (const auto& found : templates) claims.input("base template", found.second);
  claims.output("output file", s.output);
  const mutate_files files = plan_mutate_files(s, listed);
  // the list of valid mutations has a fixed name unless named
  const std::string fixed_valid = mutate_settings().valid_file;
  if (!files.valid.empty()) claims.output_or_own("valid-mutation list", files.valid, fixed_valid);
  for (const std::string& name : files.names()) claims.own("auxiliary file", name);
  claims.finder_files(true, true);  // the input's pairs and steps mark the mutations' contexts
  // the steps' data made anew is a name every prefix shares too
  const splay_data_plan splay = splay_data_file();
  const bool fixed_names = files.valid == fixed_valid || (!splay.name.empty() && !splay.appended);
  const subcommand_run guard(argc, argv, claims, fixed_names ? fixed_names_use::written : fixed_names_use::none);
  check_required_file(s.input, "must specify -i=PDBFILE");
  if (!s.enumerate && s.entries.empty()) {
    // nothing to do is a usage error, not a success
    if (s.list_file.empty()) {
      std::fprintf(stderr, "Please specify an option: --enum, --entry, or --list\n");
      module_mutate_help_exit(1);
    }
    if (!exist_file(s.list_file)) {
      std::fprintf(stderr, "Mutations list file '%s' does not exist!\n", s.list_file.c_str());
      module_mutate_help_exit(1);
    }
  }
  run_mutate(s, listed, templates, files);
  end_run(0);
}

}  // namespace vask

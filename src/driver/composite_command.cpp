// The composite sub-command's option loop: each word is offered to the
// sub-command's own patterns in a fixed order, then to the common options.
#include "driver/composite_command.hpp"

#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "driver/aux_files.hpp"
#include "driver/belqo-vask.hpp"
#include "driver/option.hpp"
#include "files/file.hpp"
#include "files/process.hpp"
#include "modeling/composite.hpp"
#include "modeling/rebuild.hpp"
#include "support/error.hpp"
#include "support/log.hpp"
#include "support/option_value.hpp"
#include "support/pattern_matcher.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"

namespace vask {

namespace {

long long_with_default(const char* arg, long dft, long lo, long hi) {
  return with_optional_endEqual(arg) ? dft : get_lvalue(arg, lo, hi);
}

double double_with_default(const char* arg, double dft, double lo, double hi) {
  return with_optional_endEqual(arg) ? dft : get_dvalue(arg, lo, hi);
}

// 1 when the word was one of the sub-command's own options.
int composite_option(const char* arg, composite_settings& s) {
  if (check_output(arg, s.output)) return 1;
  if (zor_ncmatch(arg, "^-?-?(cmd|command)[-_]?file")) {
    s.script_file = get_strvalue(arg, true);
  } else if (zor_ncmatch(arg, "^-?-?rna")) {
    s.rna = switch_value(arg) != 0;
  } else if (zor_ncmatch(arg, "^-?-?a[-_]?(form|dna)")) {
    s.a_form = switch_value(arg) != 0;
  } else if (zor_ncmatch(arg, "^-?-?b(ack)?b")) {
    s.backbone = derive_backbone_type(arg, 'B');
  } else if (zor_ncmatch(arg, "^-?-?seq(uence)?[-_]?file")) {
    s.sequence_file = get_strvalue(arg, true);
  } else if (zor_ncmatch(arg, "^-?-?seq")) {
    s.sequence = get_strvalue(arg, false);
  } else if (zor_ncmatch(arg, "^-?-?rep")) {
    s.repeat = with_optional_endEqual(arg) ? 1 : static_cast<long>(get_dvalue(arg, 1, 999999));
  } else if (zor_ncmatch(arg, "^-?-?mut")) {
    s.mutate = switch_value(arg) != 0;
  } else if (zor_ncmatch(arg, "^-?-?circ(le|ular)[-_]dna")) {
    s.circular = long_with_default(arg, 100, 60, 2048);
  } else if (zor_ncmatch(arg, "^-?-?super[-_]?helix")) {
    const std::string value = get_strvalue(arg, false);
    s.super_helix = zor_ncmatch(value, "left|neg") ? -1 : zor_ncmatch(value, "right|pos") ? 1 : 0;
  } else if (zor_ncmatch(arg, "^-?-?pitch")) {
    s.pitch = double_with_default(arg, 1.0, 0.1, 32.0);
  } else if (zor_ncmatch(arg, "^-?-?circ(le|ular)[-_]turn")) {
    s.turns = long_with_default(arg, 10, 1, 1024);
  } else if (zor_ncmatch(arg, "^-?-?circ(le|ular)[-_]rise")) {
    s.rise = double_with_default(arg, 3.4, 2.0, 6.0);
  } else if (zor_ncmatch(arg, "^-?-?circ(le|ular)[-_]twist")) {
    s.twist = double_with_default(arg, 36.0, 12.0, 60.0);
  } else if (zor_ncmatch(arg, "^-?-?bind(ing)?s?[-_]?file")) {
    s.binding_file = get_strvalue(arg, true);
  } else if (zor_ncmatch(arg, "^-?-?(extend|expand|tail)")) {
    s.tail = get_strvalue(arg, false);
  } else if (zor_ncmatch(arg, "^-?-?bind")) {
    s.binding = get_strvalue(arg, false);
  } else if (zor_ncmatch(arg, "^-?-?cont")) {
    s.content = get_strvalue(arg, false);
  } else if (zor_ncmatch(arg, "^-?-?sepa")) {
    s.separate = switch_value(arg) != 0;
  } else {
    return 0;
  }
  return 1;
}

}  // namespace

composite_settings read_composite_options(int argc, char* argv[]) {
  mutable_gvars().subcommand.composite = 1;
  composite_settings s;
  s.program = own_executable_path(argc > 0 ? argv[0] : "belqo-vask");
  for (int i = 2; i < argc; ++i) {
    const char* arg = argv[i];
    if (asking_help(arg)) module_composite_help_exit(0);
    if (composite_option(arg, s)) continue;
    if (!check_common_options(arg)) display_unrecognized_option(arg);
  }
  return s;
}

namespace {
// The circle's parameters are read back from the output by the rebuild: a
// device or FIFO there would take them and give nothing back, so the run
// would fail after writing. A standard stream takes the parameters alone.
void refuse_unreadable_parameter_output(const std::string& output) {
  struct stat st {};
  if (::stat(output.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return;
  fatal("[e] the output file '%s' is not a regular file: --circular-dna reads its parameters back from it "
        "(-o=stdout writes the parameters alone)\n", output.c_str());
}
}  // namespace

void generate_composite_and_exit(int argc, char* argv[]) {
  composite_settings s = read_composite_options(argc, argv);
  settle_settings();
  // the children write PDB files, and so do the mutation and ensemble
  // steps that read them back
  const bool cif_asked = mmcif_output();
  if (cif_asked) mutable_gvars().output_format = 1;
  run_claims claims;
  claims.input("sequence file", s.sequence_file).input("binding-site file", s.binding_file);
  claims.output("output file", s.output);
  std::vector<std::string> entries;
  std::string model;
  if (s.circular > 0 && circular_model_built(s)) {
    claims.own("circular model", kCircularModel);
    refuse_unreadable_parameter_output(s.output);
    // what the rebuild from the parameters writes beside the model: the
    // child's names are this run's, checked before its first write
    rebuild_settings child;
    child.par_file = s.output;
    child.conn = 4.5;
    if (rebuild_writes_temp(child)) claims.own("temporary model", rebuild_temp_name());
    if (rebuild_echoes_pars(child)) claims.own("fixed-name file", kRebuildParsEcho);
    if (rebuild_writes_frame_list(child)) claims.own("frame list", rebuild_frames_name());
  } else if (s.circular == 0) {
    // the bind file read once: its templates are claimed, and its sites
    // built, from what was read (standard input or a pipe gives it once)
    entries = read_binding_entries(s);
    const std::vector<std::string> templates = binding_template_names(entries);
    check_templates_kept(s, templates);
    claims.inputs("template file", templates);
    const std::vector<std::string> files = assembly_files(s, templates);
    claims.output_or_own("command file", s.script_file, composite_settings().script_file);
    for (std::size_t k = 1; k < files.size(); ++k) claims.own("intermediate file", files[k]);
    claims.finder_files(true, false);  // each template's pairs
    model = sealed_model_file(s.output);
  }
  // two runs in one folder would read each other's intermediates, whatever their prefixes
  const subcommand_run guard(argc, argv, claims, fixed_names_use::written);
  if (cif_asked) runlog_msg("[i] ignore --format-output=mmcif; PDB files are generated\n");
  if (s.circular > 0) {
    build_circular_dna(s);
  } else {
    std::vector<binding_site> sites = read_binding_sites(s, entries);
    composite_plan plan = plan_binding_sites(s, std::move(sites));
    plan.model = model;
    build_composite(s, plan);
  }
  end_run(0);
}

}  // namespace vask

// The task sub-command: its option loop, the checks after it, and the file
// utilities (model extraction, merging, fitting, stacking diagrams).
#include "driver/task_command.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include "driver/aux_files.hpp"
#include "driver/belqo-vask.hpp"
#include "driver/option.hpp"
#include "driver/task_utilities.hpp"
#include "files/file.hpp"
#include "files/file_claims.hpp"
#include "files/frame_file.hpp"
#include "files/line_reader.hpp"
#include "files/own_names.hpp"
#include "files/planned_file.hpp"
#include "files/script_quote.hpp"
#include "modeling/duplex_frames.hpp"
#include "pairing/frame.hpp"
#include "schematics/alchemy.hpp"
#include "schematics/alignment.hpp"
#include "schematics/pymol_image.hpp"
#include "schematics/raster3d.hpp"
#include "structure/atom.hpp"
#include "structure/mmcif.hpp"
#include "structure/pdb_output.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/residue.hpp"
#include "structure/selection.hpp"
#include "structure/struct_mol.hpp"
#include "support/error.hpp"
#include "support/fitting.hpp"
#include "support/log.hpp"
#include "support/number.hpp"
#include "support/option_value.hpp"
#include "support/pattern_matcher.hpp"
#include "support/string.hpp"

namespace vask {

namespace {
// The cleaned copies of the two files an xyz fit reads.
constexpr const char* kXyzCopies[] = {own_fixed_name("xyzfile1.dat"), own_fixed_name("xyzfile2.dat")};
}  // namespace

namespace {

// "first" 1, "last" -1, otherwise a number (bare: 1).
long extract_a_number(const char* arg) {
  // A bare option gives 1. The words first/begin/start give 1 and last/end/final give -1, so
  // --frame-pair=last becomes -1. Any other value is read by get_lvalue with bounds 0 and 999999.
  if (with_optional_endEqual(arg)) return 1;
  const std::string v = get_strvalue(arg, false);
  if (zor_ncmatch(v, "first|begin|start")) return 1;
  if (zor_ncmatch(v, "last|end|final")) return -1;
  return get_lvalue(arg, 0, 999999);
}

// Two file names and how the merge joins them, as derive_two_files fills them.
struct two_files {
  std::string file1, file2;
  long mode = 0;  // -1 simple concatenation, 1 two models, 0 one model
};

// The first two words of a two-file value, separators as blanks, "" for a
// missing one: the names claimed before anything is checked or opened.
std::pair<std::string, std::string> two_file_words(const std::string& value, const char* separators) {
  // For example, "a.pdb,b.pdb" gives {"a.pdb", "b.pdb"} and "a.pdb" gives {"a.pdb", ""}. An empty
  // value gives two empty words, since a failed extraction leaves the string empty.
  std::string t = value;
  convert_cs0_in_str(t, separators, ' ');
  std::istringstream in(t);
  std::string a, b;
  in >> a >> b;
  return {a, b};
}

// "a b [mode]" with ',', ';' or '|' as blanks; both files must exist.
two_files derive_two_files(const std::string& value) {
  // "a.pdb;b.pdb|nmr" gives mode 1 and "a.pdb b.pdb simple" gives mode -1. A third word matching
  // neither, or no third word, leaves mode 0, and words after the third are ignored.
  std::string t = value;
  convert_cs0_in_str(t, ",;|", ' ');
  std::istringstream in(t);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  if (w.size() < 2) fatal("[e] must specify two input files: '%s'\n", value.c_str());
  two_files f{w[0], w[1], 0};
  // Pseudo files are rejected along with missing ones, so both names must be real files that can
  // be read.
  if (!exist_file(f.file1) || !exist_file(f.file2) || is_pseudo_file(f.file1) || is_pseudo_file(f.file2))
    fatal("[e] input file '%s' or '%s' does not exit\n", f.file1.c_str(), f.file2.c_str());
  if (w.size() >= 3) {
    if (zor_ncmatch(w[2], "simple|concat")) {
      f.mode = -1;
      runlog_msg("[i] simple concatenation of two files\n");
    } else if (zor_ncmatch(w[2], "nmr|ensem|model")) {
      f.mode = 1;
      runlog_msg("[i] put two files in a MODEL/ENDMDL ensemble\n");
    }
  }
  return f;
}

void stacking_diagram_words(const char* arg, switch_set& s) {
  // When set_switch_default_true turns the option off, no flag is set. Otherwise the words of its
  // value (none when bare) pick the flags.
  if (set_switch_default_true(arg) == 0) return;
  const std::string v = with_optional_endEqual(arg) ? std::string() : get_strvalue(arg, false);
  auto on = [&s](std::initializer_list<int> flags) {
    for (int f : flags) s[static_cast<size_t>(f)] = 1;
  };
  auto has = [&v](const char* p) { return zor_ncmatch(v, p); };
  // A plain "fill" turns on both fills. "fill2", "fill-up" or "fill-high" turn on FILL2 only, and
  // "fill1", "fill-down" or "fill-low" turn on FILL1 only. "fill-both" or "fill-all" turn on both
  // again.
  if (has("fill")) {
    if (has("fill[-_]?(2|up|high)")) on({STK_FILL2});
    if (has("fill[-_]?(1|down|low)")) on({STK_FILL1});
    if (has("fill[-_]?(both|all)") || !(has("fill[-_]?(2|up|high)") || has("fill[-_]?(1|down|low)")))
      on({STK_FILL1, STK_FILL2});
  }
  if (has("label")) on({STK_LABEL});
  if (has("h[-_]?bond")) on({STK_HBOND});
  if (has("block")) on({STK_BLOCK});
  if (has("slim")) on({STK_SLIM});
  if (has("G[-_]?(4|QUA|TET)")) on({STK_G4});
  if (has("ray|png")) on({STK_RAY});
  // Later stages imply the earlier ones. "convert" also rays, and "open" also rays and converts,
  // so "open" alone sets all three.
  if (has("convert|run")) on({STK_RAY, STK_CONVERT});
  if (has("open|display")) on({STK_RAY, STK_CONVERT, STK_OPEN});
  if (has("pse|session")) on({STK_SESSION});
  if (has("sphere|ball")) on({STK_BALL});
}

// 1 when the word was one of the sub-command's own options.
int task_option(const char* arg, task_settings& s) {
  // The branches are tried in order and the first matching pattern decides; for example, any word
  // beginning with --clash reaches the clash branch.
  auto M = [arg](const char* p) { return zor_ncmatch(arg, p); };
  // value() is empty for a bare option, otherwise it is the option's text as get_strvalue gives
  // it.
  auto value = [arg] { return with_optional_endEqual(arg) ? std::string() : get_strvalue(arg, true); };
  if (M("^-?-?model[-_]?num")) {
    s.model = with_optional_endEqual(arg) ? 1 : get_lvalue(arg, 1, 999999);
  } else if (M("^-?-?check[-_]?d")) {
    s.duplex_check = with_optional_endEqual(arg) ? 1 : get_lvalue(arg, -999999, 999999);
  } else if (M("^-?-?seg(ment)?[-_]?id")) {
    // The segment id is upper-cased and cut to four characters; a bare option gives "T001".
    s.segid = with_optional_endEqual(arg) ? "T001" : upper_copy(get_strvalue(arg, false)).substr(0, 4);
  } else if (M("^-?-?cont")) {
    const std::string v = value();
    // Words like none or empty clear the content. Otherwise derive_non_nt_parts reads the words
    // and all/every add the bits of 30. A result of 0 falls back to 2.
    if (zor_ncmatch(v, "nothing|none|null|empty")) {
      s.content = 0;
    } else {
      s.content = derive_non_nt_parts(v);
      if (zor_ncmatch(v, "all|every")) s.content |= 30;
      if (s.content == 0) s.content = 2;
    }
  } else if (M("^-?-?frame[-_]?pair")) {
    s.frame_pair = extract_a_number(arg);
  } else if (M("^-?-?(remove|delete)[-_]?pair")) {
    s.remove_pair = extract_a_number(arg);
  } else if (M("^-?-?frame[-_]?(nuc|nt|base)")) {
    s.frame_nt = extract_a_number(arg);
  } else if (M("^-?-?(remove|delete)[-_]?(nuc|nt|base)")) {
    s.remove_nt = extract_a_number(arg);
  } else if (M("^-?-?(join|connect)[-_]?d")) {
    s.join = with_optional_endEqual(arg) ? "XY" : get_strvalue(arg, false);
  } else if (M("^-?-?(seal|join|connect)[-_]?b")) {
    // The words std, stand or ref select 1; anything else, a bare option included, selects 2.
    s.seal = zor_ncmatch(value(), "stand|std|ref") ? 1 : 2;
  } else if (M("^-?-?clash(es)?[-_]?c?")) {
    // A bare --clash uses 2.0; a value is read with bounds 0.0 and 6.0.
    s.clash = with_optional_endEqual(arg) ? 2.0 : get_dvalue(arg, 0.0, 6.0);
  } else if (M("^-?-?(o2|hydroxyl)")) {
    // remove or delete gives -1; any other value or a bare option gives 1.
    s.o2 = zor_ncmatch(value(), "remove|delete") ? -1 : 1;
  } else if (M("^-?-?(reset|change)[-_]?chain")) {
    s.chain_resets = value();
  } else if (M("^-?-?stack(ing)?[-_]?(diagram|pymol)")) {
    stacking_diagram_words(arg, s.stack);
  } else if (M("^-?-?alc2(mol|mdl)")) {
    s.alc = value();
  } else if (M("^-?-?(merge|combine)[-_]?2?file")) {
    s.merge = value();
  } else if (M("^-?-?align[-_]?2?str")) {
    s.align = value();
  } else if (M("^-?-?ls[-_]?fit[-_]?2?file")) {
    s.fit = value();
  } else if (M("^-?-?ls[-_]?fit[-_]?atom")) {
    const std::string v = value();
    // Words containing elem or symb give 1, unless pdb or full also appear. Anything else gives 2.
    // lsfit_two_pdb_files compares elements for 1 and atom names for 2.
    s.fit_atom = zor_ncmatch(v, "(elem|symb)") ? (zor_ncmatch(v, "pdb|full") ? 2 : 1) : 2;
  } else if (M("^-?-?ls[-_]?fit[-_]?xyz")) {
    s.fit_xyz = switch_value(arg);
  } else if (M("^-?-?h[-_]?bond[-_]?(atom)?[-_]?(pair)?")) {
    s.hbond_pair = value();
  } else {
    // Returning 0 lets read_task_options try the common options next.
    return 0;
  }
  return 1;
}

// Six numbers of "XYZ1 XYZ2" (",;:()[]{}" as blanks); false when not six.
bool read_hbond_pair(const std::string& text, xyz& a, xyz& b) {
  // Separators and brackets become blanks, so "(1,2,3) [4,5,6]" gives a = (1,2,3) and b = (4,5,6).
  std::string t = text;
  convert_cs0_in_str(t, ",;:()[]{}", ' ');
  std::istringstream in(t);
  std::vector<double> v;
  for (std::string w; in >> w;) {
    const double d = cvt2double(w);
    // cvt2double marks a word it cannot read with DBL_MAX, and one such word fails the whole pair.
    if (d == DBL_MAX) return false;
    v.push_back(d);
  }
  // Exactly six numbers are needed; five or seven both fail.
  if (v.size() != 6) return false;
  // Index 0 of an xyz is not a coordinate and is set to 0; x, y and z sit at 1..3.
  a = {0, v[0], v[1], v[2]};
  b = {0, v[3], v[4], v[5]};
  return true;
}

// Whether any task that reads the -i structure was asked for. When an input is given,
// check_task_settings needs one of these or a file task.
bool with_input_task(const task_settings& s) {
  return s.model || s.duplex_check || s.frame_pair || s.remove_pair || s.frame_nt || s.remove_nt ||
         !s.join.empty() || s.seal || s.clash > 0 || s.o2 || !s.chain_resets.empty() ||
         opts_with_switch_set(s.stack);
}

// Tasks that read their own named files rather than -i.
bool with_file_task(const task_settings& s) {
  return !s.alc.empty() || !s.merge.empty() || !s.align.empty() || !s.fit.empty() || !s.hbond_pair.empty();
}

// Logs two twist conversions, for 34 and 36 degrees, then ends the run through fatal before any
// setting is checked or any task runs.
void play_ground() {
  runlog_msg("twist=%.2f ---> helical-twist=%.2f\n", 34.0, twist_to_helical_twist(34.0, 14.0, 0.0));
  runlog_msg("helical-twist=%.2f ---> twist=%.2f\n", 36.0, helical_twist_to_twist(36.0, 14.0, 0.0));
  fatal("\ndone with playing VASK\n");
}

void check_task_settings(task_settings& s) {
  if (!s.alc.empty()) check_required_file(s.alc, "must specify --alc2mol=ALC_FILE");
  if (!s.merge.empty()) {
    const two_files f = derive_two_files(s.merge);
    if (!exist_file(f.file1) || !exist_file(f.file2))
      fatal("\tmust specify TWO existing files [.alc, .r3d, .pdb] with --merge-files\n");
  }
  // A value made only of blanks and colons names no file.
  if (!s.align.empty() && s.align.find_first_not_of(" :") == std::string::npos)
    fatal("\tmust specify TWO existing two files [.pdb, .cif] with --align-files\n");
  if (!s.fit.empty()) {
    const two_files f = derive_two_files(s.fit);
    if (!exist_file(f.file1) || !exist_file(f.file2))
      fatal("\tmust specify TWO two files [.xyz, .pdb, .cif] with --align-files\n");
  }
  xyz a, b;
  // The atom pair is validated here, so the assertion in hbond_pair_task holds when it parses the
  // same text again.
  if (!s.hbond_pair.empty() && !read_hbond_pair(s.hbond_pair, a, b))
    fatal("[e] invalid input: --hbond-atom-pair='XYZ1 XYZ2'\n");
  if (!s.input.empty()) {
    if (!exist_file(s.input) || is_pseudo_file(s.input)) fatal("\tinput file -i=%s does not exist\n", s.input.c_str());
    // Content and the duplex check imply each other. Content alone turns the duplex check on, and
    // a duplex check alone takes content 2.
    if (s.content && !s.duplex_check) s.duplex_check = 1;
    if (s.duplex_check && !s.content) s.content = 2;
    // An input with no task to run is an error, and so is a run with neither an input nor a file
    // task.
    if (!with_input_task(s) && !with_file_task(s)) fatal("[e] missing valid options\n");
  } else if (!with_file_task(s)) {
    fatal("[e] missing valid options\n");
  }
}

void merge_task(const task_settings& s) {
  const two_files f = derive_two_files(s.merge);
  merge_two_files(f.file1, f.file2, f.mode, s.output);
}

void fit_task(const task_settings& s) {
  const two_files f = derive_two_files(s.fit);
  lsfit_two_pdb_files(s, f.file1, f.file2);
}

void hbond_pair_task(const task_settings& s) {
  xyz a, b;
  VASK_ASSERT(read_hbond_pair(s.hbond_pair, a, b));
  scoped_file sf(open_output(s.output));
  write_hbond_r3d_scene(a, b, sf.get());
  sf.close();
}

// Runs one task only: the first that is set, in this order. File tasks come before those on -i, so
// --merge-files together with --model-num only merges. The stacking diagram is tried last.
void run_task(const task_settings& s) {
  reset_periodic_table();
  if (!s.alc.empty()) return convert_alc2mol(s.alc, s.output);
  if (!s.merge.empty()) return merge_task(s);
  if (!s.align.empty()) return align_2strs_per_vorpin(s.align, s.output, s.alignment);
  if (!s.fit.empty()) return fit_task(s);
  if (!s.hbond_pair.empty()) return hbond_pair_task(s);
  // Every remaining task reads -i; without it nothing is done.
  if (s.input.empty()) return;
  if (s.model) return extract_model(s);
  if (s.duplex_check) return check_duplex_orientation(s);
  if (s.frame_pair) return reorient_by_frame_pair(s);
  if (s.remove_pair) return remove_one_pair(s);
  if (s.frame_nt || s.remove_nt) return reorient_by_nucleotide(s);
  if (!s.join.empty()) return join_duplex_per_chain(s);
  if (s.seal) return seal_backbone_per_helix(s);
  if (s.clash > 0) return check_clashes(s);
  if (s.o2) return handle_O2_prime_atoms(s);
  if (!s.chain_resets.empty()) return reset_chains_in_pdb(s);
  if (opts_with_switch_set(s.stack)) write_stacking_diagram(s);
}

}  // namespace

task_settings read_task_options(int argc, char* argv[]) {
  // Marks the task sub-command in the shared settings before any option is read.
  mutable_gvars().subcommand.task = 1;
  task_settings s;
  // argv[1] is skipped; the option words start at argv[2].
  for (int i = 2; i < argc; ++i) {
    const char* arg = argv[i];
    if (asking_help(arg)) module_tasks_help_exit(0);
    // Each word is tried as help, then -i/-o, then a task option, then a common option. Only a
    // word none of these accepts is reported.
    if (check_input_output(arg, s.input, s.output)) continue;
    if (task_option(arg, s)) continue;
    if (!check_common_options(arg)) display_unrecognized_option(arg);
  }
  return s;
}

void run_utilities_and_exit(int argc, char* argv[]) {
  task_settings s = read_task_options(argc, argv);
  // Settings are settled before the claims are built, because the claims read Gvars.trx_file.
  settle_settings();
  // some utilities write or run programs on files of fixed names
  // the two-file utilities read both files: each is an input of the run
  // (the merge reads both before it writes: its output may be one of them)
  auto [merge1, merge2] = two_file_words(s.merge, ",;|");
  // For example, merging a.pdb and b.pdb into -o=a.pdb claims a.pdb only as the output.
  for (std::string* m : {&merge1, &merge2})
    if (same_file(*m, s.output)) m->clear();
  const auto [fit1, fit2] = two_file_words(s.fit, ",;|");
  // The alignment's names are split at colons only, unlike the merge and fit values.
  const auto [align1, align2] = two_file_words(s.align, ":");
  run_claims claims;
  // Every name an option gave is claimed here, before any file is checked or opened.
  claims.input("input file", s.input).input("Alchemy file", s.alc).input("merged file", merge1);
  claims.input("merged file", merge2).input("fitted file", fit1).input("fitted file", fit2);
  claims.input("aligned structure", align1).input("aligned structure", align2).output("output file", s.output);
  // the cleaned copies of the xyz fit, and the frame of every fit
  if (!s.fit.empty()) {
    // The xyz fit writes both cleaned copies. Every fit writes the frame file, under its default
    // name unless a matrix file was named.
    if (s.fit_xyz)
      for (const char* copy : kXyzCopies) claims.own("fixed-name file", copy);
    // a matrix file named by the option is claimed with the common options
    if (Gvars.trx_file.empty()) claims.own("transformation-matrix file", frame_file0_name());
  }
  if (!s.align.empty()) {
    // The alignment plan is kept in the settings, so the task writes exactly the files claimed
    // here.
    s.alignment = plan_alignment_files(s.align);
    for (const std::string& name : s.alignment.names()) claims.own("fixed-name file", name);
  }
  // the stacking diagram's images, named after the input (claimed whenever
  // its words are given: the diagram is the last task to choose)
  if (opts_with_switch_set(s.stack)) {
    auto on = [&s](int f) { return s.stack[static_cast<size_t>(f)] != 0; };
    // The plan is built from the output name, the input's base name and the convert, session and
    // ray flags. It is kept in s.diagram for write_stacking_diagram.
    s.diagram = plan_pymol_run(s.output, structure_base_name(s.input), on(STK_CONVERT), on(STK_SESSION), on(STK_RAY));
    const std::vector<planned_file> files = pymol_run_files(s.diagram);
    check_planned_files(files);  // the script is one of them: PyMOL must not write over it
    for (const planned_file& file : files)
      if (file.made) claims.own("file the task makes", file.name);
    s.plugin = stacking_plugin_file();
    // Every file the script will load or run is checked by name here, before the guard is built.
    check_script_names(stacking_diagram_loads(s));
  }
  // The guard is built only after every claim. The playground, the setting checks and the task all
  // run after it.
  const subcommand_run guard(argc, argv, claims, fixed_names_use::written);
  if (Gvars.playground) play_ground();
  check_task_settings(s);
  run_task(s);
  end_run(0);
}

// Prints the usage summary to stderr and ends the run with the given status.
void module_tasks_help_exit(int status) {
  std::fprintf(stderr, "\nMiscellaneous utilities ...\n");
  std::fprintf(stderr,
               "  task -i=FILE --model-num=N -o=OUT          extract one model of an ensemble\n"
               "  task -i=FILE --check-duplex[=-1] --content=WORDS --segid=ID\n"
               "  task -i=FILE --frame-pair=N|last [--remove-pair]   --frame-nt=N [--remove-nt]\n"
               "  task -i=FILE --join-duplex=XY | --seal-backbone[=std] | --clash[=2.0]\n"
               "  task -i=FILE --o2[=remove] | --reset-chain=A:X | --stacking-diagram=WORDS\n"
               "  task --alc2mol=FILE | --merge-files='A B [simple|nmr]' | --ls-fit-files='A B'\n"
               "  task --align-str='A B [cutoff]' | --hbond-atom-pair='x1 y1 z1 x2 y2 z2'\n");
  end_run(status);
}

// ---------------------------------------------------------------------------
// File utilities

void extract_model(const task_settings& s) {
  if (!exist_file(s.input) || is_pseudo_file(s.input))
    fatal("[e] -i=%s: non-existing PDB ensemble file (MODEL/ENDMDL)!\n", s.input.c_str());
  // the model is collected before the output is opened: a model that is not
  // in the file leaves no output behind
  std::vector<std::string> lines;
  // inside becomes true at the MODEL line with the wanted number. any_model records whether the
  // file has any MODEL line at all.
  bool inside = false, any_model = false;
  for (const std::string& line : get_filelines(s.input, 0)) {  // a structure: as many lines as it has
    if (is_comment_string(line)) continue;
    if (!inside && line.starts_with("MODEL ")) {
      any_model = true;
      // The number is read from column 7 onward. A bare "MODEL " line gets LONG_MAX, which no
      // s.model within get_lvalue's bounds can equal.
      const long n = line.size() > 6 ? cvt2long(trimmed(line.substr(6))) : LONG_MAX;
      if (n == s.model) {
        inside = true;
        runlog_msg("[i] model selected #%ld\n", s.model);
      }
    }
    if (!inside) continue;
    lines.push_back(line);
    // Collection stops at the first line beginning with END, so the ENDMDL line is kept and later
    // models are not read.
    if (line.starts_with("END")) break;
  }
  // an mmCIF ensemble numbers its rows, not MODEL records: say so rather
  // than suggest the model is missing
  if (lines.empty() && !any_model)
    fatal("[e] model #%ld not found in file %s: it has no MODEL records (models are taken from PDB "
          "ensembles)\n",
          s.model, s.input.c_str());
  // The file has MODEL records, but none with this number.
  if (lines.empty()) fatal("[e] model #%ld not found in file %s\n", s.model, s.input.c_str());
  if (mmcif_output()) {
    // its records copied as they are would be PDB in a file asked as
    // mmCIF: the model's atoms, every one, read and written as one block
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    struct_mol mol;
    init_struct_mol(s.input, mol);
    mol.model_mode = 1;
    // The collected lines are read back from memory as a stream. text is declared before the
    // stream, so it outlives it, and the deleter closes the stream on every path.
    std::unique_ptr<FILE, int (*)(FILE*)> mem(fmemopen(text.data(), text.size(), "r"), std::fclose);
    if (mem == nullptr) fatal("[e] model #%ld of %s cannot be read again\n", s.model, s.input.c_str());
    read_pdb_model_fp(mem.get(), s.model, "*", chain_selection{}, mol);
    write_struct_mol(mol, s.output);
    return;
  }
  scoped_file sf(open_output(s.output));
  // PDB output copies the model's lines exactly as read, with comment lines left out.
  for (const std::string& line : lines) std::fprintf(sf.get(), "%s\n", line.c_str());
  sf.close();
}

void merge_two_files(const std::string& file1, const std::string& file2, long mode, const std::string& output) {
  // Extensions are compared lower-cased, so A.ALC counts as alc. Mixed or other extensions go to
  // combine_two_pdbfiles together with the mode.
  const std::string e1 = lower_copy(get_file_extension(file1)), e2 = lower_copy(get_file_extension(file2));
  if (e1 == "alc" && e2 == "alc") return combine_two_alcfiles(file1, file2, output);
  if (e1 == "r3d" && e2 == "r3d") {
    // both read before the output is opened, which may be one of them
    const std::vector<std::string> first = get_filelines(file1), second = get_filelines(file2);
    scoped_file sf(output_file(output));
    for (const std::string& line : first) std::fprintf(sf.get(), "%s\n", line.c_str());
    // All of the first file is written, then the second file from its 21st line on.
    for (size_t k = 20; k < second.size(); ++k) std::fprintf(sf.get(), "%s\n", second[k].c_str());
    sf.close();
    return;
  }
  combine_two_pdbfiles(file1, file2, output, mode);
}

namespace {

struct xyz_atom {
  std::string symbol;  // two characters, right-justified
  xyz p{};
};

// The atoms of a plain xyz file: an atom count, a title, then "symbol x y z"
// lines; a cleaned copy is written to clean_name.
std::vector<xyz_atom> clean_xyz_get_number(const std::string& file, const std::string& clean_name) {
  const std::vector<std::string> lines = get_filelines(file);
  // An empty file or an unreadable count gives LONG_MAX, which is fatal just like a negative
  // count.
  const long n = lines.empty() ? LONG_MAX : cvt2long(trimmed(lines[0]));
  if (n == LONG_MAX || n < 0) fatal("[e] '%s' not in proper .xyz format\n", file.c_str());
  std::vector<xyz_atom> atoms;
  scoped_file sf(output_file(clean_name));
  // The clean copy keeps the count and the title line as read; the title is empty when the file
  // has only one line.
  std::fprintf(sf.get(), "%ld\n%s\n", n, lines.size() > 1 ? lines[1].c_str() : "");
  for (size_t k = 2; k < lines.size(); ++k) {
    std::string line = lines[k];
    const size_t hash = line.find('#');
    // Text after # is dropped. A line that is blank afterwards is skipped without a warning.
    if (hash != std::string::npos) line.resize(hash);
    if (is_space_string(line)) continue;
    std::istringstream in(line);
    std::string sym, sx, sy, sz;
    in >> sym >> sx >> sy >> sz;
    std::string symbol = upper_copy(sym);
    // A one-letter symbol is padded on the left, so "c" becomes " C". This is the two-character
    // form that is_valid_element_symbol checks and the fit compares.
    if (symbol.size() == 1) symbol = " " + symbol;
    const double x = cvt2double(sx), y = cvt2double(sy), z = cvt2double(sz);
    // A line is logged and left out of both the atoms and the clean copy if its symbol is not a
    // two-character element or any coordinate is unreadable.
    if (symbol.size() != 2 || !is_valid_element_symbol(symbol) || x == DBL_MAX || y == DBL_MAX || z == DBL_MAX) {
      runlog_msg("\t[w] skip %s: '%s'\n", file.c_str(), lines[k].c_str());
      continue;
    }
    atoms.push_back({symbol, {0, x, y, z}});
    std::fprintf(sf.get(), "%2.2s %12.5f %12.5f %12.5f\n", symbol.c_str(), x, y, z);
  }
  sf.close();
  return atoms;
}

void fit_frame(const xyz& origin, const rotmat& rot, frame& f) { fillout_frame_from_oR(origin, rot, f); }

// A least-squares fit is defined by three atoms or more: fewer leave nothing
// fitted to write.
void check_fit_atoms(long n, const std::string& file1, const std::string& file2) {
  if (n < 3) fatal("[e] %s and %s: %ld atoms -- a fit needs at least 3\n", file1.c_str(), file2.c_str(), n);
}

void lsfit_xyz_files(const task_settings& s, const std::string& file1, const std::string& file2) {
  // Both files are cleaned first; their atoms are paired by position, not by name.
  const std::vector<xyz_atom> a = clean_xyz_get_number(file1, kXyzCopies[0]);
  const std::vector<xyz_atom> b = clean_xyz_get_number(file2, kXyzCopies[1]);
  if (a.size() != b.size())
    fatal("[e] %s (%ld) and %s (%ld) differ in no. of atoms\n", file1.c_str(), static_cast<long>(a.size()),
          file2.c_str(), static_cast<long>(b.size()));
  check_fit_atoms(static_cast<long>(a.size()), file1, file2);
  // p1 and p2 start with one unused element, so the coordinates are 1-based for ls_fitting, just
  // as fitted is read from index 1.
  std::vector<xyz> p1(1), p2(1), fitted;
  for (size_t k = 0; k < a.size(); ++k) {
    // With fit_atom nonzero, the k-th atoms must carry the same symbol; with 0, any symbols are
    // fitted.
    if (s.fit_atom != 0 && a[k].symbol != b[k].symbol)
      fatal("\t[e] %5ld: atom symbols not match: <%s> vs <%s>\n", static_cast<long>(k + 1), a[k].symbol.c_str(),
            b[k].symbol.c_str());
    p1.push_back(a[k].p);
    p2.push_back(b[k].p);
  }
  const long n = static_cast<long>(a.size());
  xyz origin{};
  rotmat rot{};
  const double rmsd = ls_fitting(p1, p2, n, &fitted, &origin, &rot);
  runlog_msg("rmsd: %g (%s vs %s)\n", rmsd, file1.c_str(), file2.c_str());
  // The output uses the clean copies' layout: the count, a title carrying the rmsd, then each
  // symbol with its fitted coordinates.
  scoped_file sf(open_output(s.output));
  std::fprintf(sf.get(), "%ld\n", n);
  std::fprintf(sf.get(), "ls-fitted xyz coordinates (rmsd=%g)\n", rmsd);
  for (long k = 1; k <= n; ++k)
    std::fprintf(sf.get(), "%2.2s %12.5f %12.5f %12.5f\n", a[static_cast<size_t>(k - 1)].symbol.c_str(),
                 fitted[k][1], fitted[k][2], fitted[k][3]);
  sf.close();
  frame f;
  // The fit's origin and rotation also go to the frame file claimed in run_utilities_and_exit.
  fit_frame(origin, rot, f);
  write_frame_file0(f);
}

}  // namespace

void lsfit_two_pdb_files(const task_settings& s, const std::string& file1, const std::string& file2) {
  // The ls-fit-xyz switch sends both files to the xyz fit instead.
  if (s.fit_xyz) return lsfit_xyz_files(s, file1, file2);
  struct_mol one, two;
  read_pdb_simple(file1, one);
  read_pdb_simple(file2, two);
  // Atoms are paired by their order in the files, so both must hold the same number.
  if (one.num_atoms != two.num_atoms)
    fatal("[e] %s (%ld) and %s (%ld) differ in no. of atoms\n", file1.c_str(), one.num_atoms, file2.c_str(),
          two.num_atoms);
  check_fit_atoms(one.num_atoms, file1, file2);
  for (long i = 1; i <= one.num_atoms; ++i) {
    const atom& a = one.atoms[i];
    const atom& b = two.atoms[i];
    // fit_atom 2 requires equal atom names and 1 requires equal elements; any other value checks
    // neither.
    if (s.fit_atom == 2 && a.name != b.name)
      fatal("\t[e] %5ld: atom names not match: <%s> vs. <%s>\n", i, a.name.c_str(), b.name.c_str());
    if (s.fit_atom == 1 && a.element != b.element)
      fatal("\t[e] %5ld: atom symbols not match: <%s> vs <%s>\n", i, a.element.c_str(), b.element.c_str());
  }
  std::vector<xyz> p1, p2, fitted;
  copy_pdb_xyz(one, p1);
  copy_pdb_xyz(two, p2);
  xyz origin{};
  rotmat rot{};
  const double rmsd = ls_fitting(p1, p2, one.num_atoms, &fitted, &origin, &rot);
  runlog_msg("rmsd: %g (%s vs %s)\n", rmsd, file1.c_str(), file2.c_str());
  // The first structure's coordinates are replaced by the fitted ones, and that structure is
  // written as the output.
  copy_xyz_pdb(fitted, one);
  write_struct_mol(one, s.output);
  frame f;
  fit_frame(origin, rot, f);
  write_frame_file0(f);
}

// The plug-in is looked up in the claim step: its name is checked with the
// script's other names.
std::string stacking_plugin_file() {
  // The current folder is searched first, then data/pymol under the data home. A plug-in found in
  // the current folder is made absolute, so the script reaches it from any folder. An empty result
  // means neither place holds it.
  constexpr const char* kPlugin = "vask_block.py";
  std::error_code ec;
  if (regular_file_to_read(kPlugin)) return std::filesystem::absolute(kPlugin, ec).string();
  std::string home = data_home();
  if (!home.empty()) {
    add_end_slash(home);
    const std::string path = home + "data/pymol/" + kPlugin;
    if (regular_file_to_read(path)) return path;
  }
  return "";
}

namespace {
// The plug-in the plan found, as PyMOL's run takes it (the folder's or data
// home's name reaches the script as it stands), else PyMOL's start-up folder.
std::string stacking_plugin_path(const task_settings& s) {
  if (!s.plugin.empty()) return pymol_run_path(s.plugin);
  runlog_msg("[w] the PyMOL plug-in vask_block.py is not in the data home (BELQO_VASK or the installed "
             "share/belqo-vask/data/pymol): the script runs ~/.pymol/startup/vask_block.py\n");
  return "~/.pymol/startup/vask_block.py";
}
}  // namespace

std::vector<script_load> stacking_diagram_loads(const task_settings& s) {
  // The input comes first, then the plan's own loads, then the plug-in when one was found.
  // run_utilities_and_exit checks all of these names with check_script_names.
  std::vector<script_load> loads = {{s.input, script_reader::pymol_load}};
  for (script_load& load : pymol_plan_loads(s.diagram)) loads.push_back(std::move(load));
  if (!s.plugin.empty()) loads.push_back({s.plugin, script_reader::pymol_run});
  return loads;
}

void write_stacking_diagram(const task_settings& s) {
  auto on = [&s](int f) { return s.stack[static_cast<size_t>(f)] != 0; };
  std::string layer1, layer2;
  const std::vector<std::string> lines = get_filelines(s.input, 0);
  // The selections come from the structure file, any line of it: only a
  // selection expression reaches the script, never a further command.
  auto take = [&s](const std::string& line, size_t number, const char* key, std::string& layer) {
    const size_t p = line.find(key);
    // Only the first occurrence of each key that passes the check is kept, and a rejected one
    // leaves later lines to try. The kept text runs from the key to the end of the line, so
    // "REMARK select layer1, chain A" yields "select layer1, chain A".
    if (!layer.empty() || p == std::string::npos) return;
    const std::string text = line.substr(p);
    if (is_selection_expression(text))
      layer = text;
    else
      runlog_msg("[w] line %zu of '%s': '%s' holds more than a selection -- ignored\n", number,
                 printable_text(s.input).c_str(), printable_text(text).c_str());
  };
  // The scan stops once both layers are found, and comment lines are skipped.
  for (size_t k = 0; k < lines.size() && (layer1.empty() || layer2.empty()); ++k) {
    if (is_comment_string(lines[k])) continue;
    take(lines[k], k + 1, "select layer1", layer1);
    take(lines[k], k + 1, "select layer2", layer2);
  }
  // One layer without the other is fatal. With neither, the diagram is drawn without layers.
  if (layer1.empty() != layer2.empty()) fatal("[e] must have both 'select layer1' and 'select layer2'\n");
  const bool layers = !layer1.empty();
  // the format the reader would take (the diagram reads only the lines): a
  // file taken as mmCIF without a usable atom loop is read as PDB records
  const bool cif = is_cif_file(s.input) && has_proper_mmcif_headers(s.input);
  const structure_format format = cif ? structure_format::cif : structure_format::pdb;
  // The load names the object whole_str, which the hide command written next refers to.
  const std::string load = pymol_structure_load(s.input, format, "whole_str");
  check_pymol_names(s.diagram);
  const std::string plugin = stacking_plugin_path(s);
  scoped_file sf(open_output(s.output));
  FILE* fp = sf.get();
  std::fprintf(fp, "reinitialize\n");
  std::fprintf(fp, "%s\n", load.c_str());
  std::fprintf(fp, "hide everything, whole_str\n\n");
  // The plug-in is run before any vask_block command below uses it.
  std::fprintf(fp, "run %s\n\n", plugin.c_str());
  std::fprintf(fp, "bg_color white\n\n");
  std::fprintf(fp, "set valence, 0\n");
  std::fprintf(fp, "set depth_cue, 0\n");
  std::fprintf(fp, "set ray_trace_fog, 0\n\n");
  std::fprintf(fp, "set ray_shadow, off\n");
  std::fprintf(fp, "set orthoscopic, 1\n\n");
  std::fprintf(fp, "set label_size, 12\n");
  std::fprintf(fp, "set label_outline_color, black\n");
  std::fprintf(fp, "set label_color, black\n");
  std::fprintf(fp, "set label_position, [0, 0, 2]\n\n");
  std::fprintf(fp, "select c1_prime, name C1'\n\n");
  std::fprintf(fp, "set antialias, 1\n");
  std::fprintf(fp, "set spec_power, 200\n\n");
  std::fprintf(fp, "set stick_radius, 0.04\n");
  std::fprintf(fp, "show sticks\n\n");
  std::fprintf(fp, "util.cbaw\n");
  std::fprintf(fp, "hide everything, solvent\n");
  std::fprintf(fp, "hide everything, hydrogens\n\n");
  std::fprintf(fp, "set sphere_quality, 4\n");
  std::fprintf(fp, "set stick_quality, 16\n\n");
  // The doubled % signs leave PyMOL the command label c1_prime, '%s.%s%s' % (chain, resn[-1],
  // resi). It labels each C1' atom with its chain, the last letter of the residue name and the
  // residue number.
  if (on(STK_LABEL)) std::fprintf(fp, "label c1_prime, '%%s.%%s%%s' %% (chain, resn[-1], resi)\n\n");
  if (on(STK_BALL)) std::fprintf(fp, "set sphere_scale, 0.06\nshow spheres, elem N+O\n\n");
  // With layers, layer1 gets transparent sticks and the trans block files, while layer2 gets
  // thicker sticks and the plain block files.
  if (layers) {
    std::fprintf(fp, "%s\n%s\n", layer1.c_str(), layer2.c_str());
    std::fprintf(fp, "set stick_transparency, 0.68, layer1\n");
    std::fprintf(fp, "set stick_radius, 0.10, layer2\n");
    if (on(STK_FILL1)) std::fprintf(fp, "vask_block layer1, block_file=fill-trans, name=fill1\n");
    if (on(STK_FILL2)) std::fprintf(fp, "vask_block layer2, block_file=fill, name=fill2\n");
    // Slim blocks take precedence over plain blocks, so the two are never both drawn.
    if (on(STK_SLIM)) {
      std::fprintf(fp, "vask_block layer1, block_file=slim-trans-both, name=blocks1\n");
      std::fprintf(fp, "vask_block layer2, block_file=slim-both, name=blocks2\n");
    } else if (on(STK_BLOCK)) {
      std::fprintf(fp, "vask_block layer1, block_file=trans-both, name=blocks1\n");
      std::fprintf(fp, "vask_block layer2, block_file=both, name=blocks2\n");
    }
    if (on(STK_G4)) {
      std::fprintf(fp, "vask_block layer1, block_file=g4-trans-both, name=G4_blocks1\n");
      std::fprintf(fp, "vask_block layer2, block_file=g4-both, name=G4_blocks2\n");
    }
    if (on(STK_HBOND)) {
      std::fprintf(fp, "vask_block layer1, block_file=hbond-trans, name=hbonds1\n");
      std::fprintf(fp, "vask_block layer2, block_file=hbond, name=hbonds2\n");
    }
  } else {
    // Without layers, a single fill covers the structure when either fill flag is on.
    if (on(STK_FILL1) || on(STK_FILL2)) std::fprintf(fp, "vask_block block_file=fill, name=fill\n");
    if (on(STK_SLIM))
      std::fprintf(fp, "vask_block block_file=slim-both, name=blocks\n");
    else if (on(STK_BLOCK))
      std::fprintf(fp, "vask_block block_file=both, name=blocks\n");
    if (on(STK_G4)) std::fprintf(fp, "vask_block block_file=g4-both, name=G4_blocks\n");
    if (on(STK_HBOND)) std::fprintf(fp, "vask_block block_file=hbond, name=hbonds\n");
  }
  std::fprintf(fp, "\n");
  // The plan's ray, PNG or session commands are appended before the script is closed. PyMOL then
  // runs the script, with the open flag passed on.
  pymol_pse_ray_png(fp, s.diagram);
  sf.close();
  run_pymol(s.diagram, false, on(STK_OPEN));
}

}  // namespace vask

// The project sub-command: options, the analysis id from its words, reader
// settings some analyses need, then the analysis.
#include "driver/project_command.hpp"

#include <cstdio>
#include <string>

#include "driver/aux_files.hpp"
#include "driver/belqo-vask.hpp"
#include "driver/option.hpp"
#include "files/file.hpp"
#include "interactions/project.hpp"
#include "structure/atom.hpp"
#include "support/error.hpp"
#include "support/log.hpp"
#include "support/option_value.hpp"
#include "support/pattern_matcher.hpp"
#include "support/settings.hpp"

namespace vask {

namespace {

// Bounds that the -value option is held to when it is parsed in read_project_options.
constexpr double kValueMin = -512.0, kValueMax = 1024.0;
// This pattern is shared by four entries, so the order of the table decides which G4 analysis is
// chosen.
constexpr const char* kG4Word = "G[-_]?(4|QUA|TET)";

// The id words, tested in this order; a G4 word picks stems, helices or
// pairs by a second word, else the tetrads.
struct project_word {
  long id;
  const char* word;
  const char* second;  // also required; null for none
  // The message written to the run log when this entry is chosen.
  const char* log;
};
// The first matching entry wins. For example, "g4-stem" matches kG4Word and "stem", so it yields
// PROJECT_G4_STEMS before the later "stem|pro|amino" entry is reached. A plain "g4" falls through
// the three paired entries to PROJECT_G4S.
constexpr project_word kWords[] = {
    {PROJECT_AYY, "ayy", nullptr, "\t-- check AYY interactions\n"},
    {PROJECT_C2_PRIME, "c2", nullptr, "\t-- check C2'-endo direction\n"},
    {PROJECT_BILOOPS, "(bi|di)[-_]?loop", nullptr, "\t-- check bi-loops\n"},
    {PROJECT_UA3, "ua3", nullptr, "\t-- check U interacting with 3 As\n"},
    {PROJECT_G4_STEMS, kG4Word, "stem", "\t-- extract parameters of G4 stems\n"},
    {PROJECT_G4_HELICES, kG4Word, "helix", "\t-- extract parameters of G4 helices, excluding stems\n"},
    {PROJECT_G4_PAIRS, kG4Word, "pair", "\t-- check G..G..G pairs but no G-tetrads\n"},
    {PROJECT_G4S, kG4Word, nullptr, "\t-- check G-tetrads\n"},
    {PROJECT_TLOOPS, "t[-_]?loop", nullptr, "\t-- check T-loops\n"},
    {PROJECT_TAT, "tat", nullptr, "\t-- check TAT hairpin loops\n"},
    {PROJECT_GU_PAIRS, "gu[-_]?pair", nullptr, "\t-- check G.U pairs\n"},
    {PROJECT_AA_PAIRS, "aa[-_]?pair", nullptr, "\t-- check A.A pairs\n"},
    {PROJECT_B_FACTOR, "sum[-_]?b[-_]?(factor)?", nullptr, "\t-- sum B-factor\n"},
    {PROJECT_GLU, "glu", nullptr, "\t-- check Glu-CpA interactions\n"},
    {PROJECT_ASP, "asp", nullptr, "\t-- check ASP-CpA interactions\n"},
    {PROJECT_GLN, "gln", nullptr, "\t-- check Gln-CpA interactions\n"},
    {PROJECT_ASN, "asn", nullptr, "\t-- check ASN-CpA interactions\n"},
    {PROJECT_STEM_CONTACTS, "stem|pro|amino", nullptr, "\t-- check Protein-Stem interactions\n"},
    {PROJECT_3TETRADS, "tetrad|ribo", nullptr, "\t-- check 3 stacked tetrads\n"},
};

// Reader settings of the analyses that need them, applied before any
// structure is read.
void set_reader_settings(const project_settings& s) {
  // The three tetrad analyses read with parts set to 1.
  if (s.id == PROJECT_G4S || s.id == PROJECT_G4_PAIRS || s.id == PROJECT_3TETRADS) mutable_gvars().parts = 1;
  if (s.id == PROJECT_STEM_CONTACTS) {
    // A value equal to DBL_MAX uses PROJECT_HBOND_CUTOFF as the H-bond distance; any other -value
    // is taken as the distance itself.
    mutable_gvars().hbond_dist = s.value == DBL_MAX ? PROJECT_HBOND_CUTOFF : s.value;
    // This keeps hbond_good no larger than hbond_dist. For example, a -value of 3.0 lowers a
    // larger hbond_good to 3.0.
    if (Gvars.hbond_good > Gvars.hbond_dist) mutable_gvars().hbond_good = Gvars.hbond_dist;
    mutable_gvars().hbond_angle = PROJECT_HBOND_ANGLE;
  }
}

}  // namespace

// Help prints one line to stderr and ends the run with status 0.
void module_project_help_exit() {
  std::fprintf(stderr, "\nPersonal project to play around ...\n");
  end_run(0);
}

long derive_project_id(const char* arg) {
  // When with_optional_endEqual is true for the argument, the value is empty and not read from it.
  const std::string value = with_optional_endEqual(arg) ? "" : get_strvalue(arg, false);
  for (const project_word& w : kWords) {
    if (!zor_ncmatch(value, w.word)) continue;
    // A second word, when given, must also match the same value.
    if (w.second != nullptr && !zor_ncmatch(value, w.second)) continue;
    runlog_msg("%s", w.log);
    return w.id;
  }
  // No entry matched, so the id is left as PROJECT_NONE.
  runlog_msg("\t-- option '%s' not set\n", arg);
  return PROJECT_NONE;
}

void run_project(const project_settings& s) {
  switch (s.id) {
    case PROJECT_AYY: do_AYY_motif(s); break;
    case PROJECT_C2_PRIME: do_c2_prime_direction(s); break;
    case PROJECT_BILOOPS: do_biloops(s); break;
    case PROJECT_UA3: do_UA3(s); break;
    case PROJECT_G4_STEMS: extract_G4stem_features(s); break;
    case PROJECT_G4_HELICES: extract_G4helix_xstem_features(s); break;
    case PROJECT_G4S: do_G4s(s); break;
    case PROJECT_G4_PAIRS: check_G4_pairs(s); break;
    case PROJECT_TLOOPS: do_Tloops(s); break;
    case PROJECT_TAT: do_TAT_hairpinLoop(s); break;
    case PROJECT_GU_PAIRS: do_GU_pairs(s); break;
    case PROJECT_AA_PAIRS: do_AA_pairs(s); break;
    case PROJECT_B_FACTOR: do_B_factor(s); break;
    case PROJECT_GLU:
    case PROJECT_ASP:
    case PROJECT_GLN:
    // These four ids share one routine, and contact_analysis_of supplies the per-id analysis.
    case PROJECT_ASN: do_DENQ_contacts(s, *contact_analysis_of(s.id)); break;
    case PROJECT_STEM_CONTACTS: check_complex_contacts(s); break;
    case PROJECT_3TETRADS: check_3tetrads(s); break;
    // This branch also catches PROJECT_NONE.
    default: runlog_msg("[i] no matched project\n");
  }
}

project_settings read_project_options(int argc, char* argv[]) {
  mutable_gvars().subcommand.project = 1;
  project_settings s;
  // The first two arguments are skipped. Each later argument is tried against the checks below in
  // order, and the first that accepts it ends its turn.
  for (int k = 2; k < argc; ++k) {
    const char* arg = argv[k];
    // Asking for help exits before any further option is read.
    if (asking_help(arg)) module_project_help_exit();
    if (check_input_output(arg, s.input, s.output)) continue;
    if (zor_ncmatch(arg, "^-?-?id[-_]?name")) {
      // A repeated id option overrides an earlier one.
      s.id = derive_project_id(arg);
      continue;
    }
    if (zor_ncmatch(arg, "^-?-?value")) {
      s.value = get_dvalue(arg, kValueMin, kValueMax);
      continue;
    }
    if (check_common_options(arg)) continue;
    // Anything not claimed above is reported as unrecognized.
    display_unrecognized_option(arg);
  }
  return s;
}

void run_project_and_exit(int argc, char* argv[]) {
  project_settings s = read_project_options(argc, argv);
  // The common settings are settled first so that set_reader_settings can override them.
  settle_settings();
  set_reader_settings(s);  // after the common ones, which it overrides
  // some projects add to files of fixed names, whole, run after run
  run_claims claims;
  claims.input("input file", s.input).output("output file", s.output);
  // Each fixed-name file the chosen project writes to is declared as gathered.
  for (const std::string& name : project_own_files(s.id)) claims.gathered("fixed-name file", name);
  claims.finder_files(true, true);  // its analyses find pairs, the C2'-direction ones steps
  // The guard is created with every claim made and lasts until end_run.
  const subcommand_run guard(argc, argv, claims, fixed_names_use::written);
  if (specified_file_not_exist(s.input)) fatal("specified input file %s not exist\n", s.input.c_str());
  // An input file is required only when an analysis id was given.
  if (s.id != PROJECT_NONE) check_required_file(s.input, "must specify -i=PDBFile/mmCIF");
  // The periodic table is reset before the analysis reads any structure.
  reset_periodic_table();
  run_project(s);
  end_run(0);
}

}  // namespace vask

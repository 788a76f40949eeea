// The analyze sub-command: frame mode (consecutive frames of a frame file),
// single-strand mode (consecutive nucleotides) and duplex mode (pairs of one
// double helix in standard, Curves+ or CEHS frames).
#include "modeling/analyze.hpp"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>

#include "files/file.hpp"
#include "files/file_claims.hpp"
#include "files/line_reader.hpp"
#include "files/own_names.hpp"
#include "modeling/duplex_frames.hpp"
#include "pairing/frame.hpp"
#include "pairing/prepare.hpp"
#include "pairing/splay.hpp"
#include "secondary/helix.hpp"
#include "structure/atom.hpp"
#include "structure/pdb_output.hpp"
#include "structure/residue.hpp"
#include "structure/struct_mol.hpp"
#include "support/bp_step_params.hpp"
#include "support/error.hpp"
#include "support/log.hpp"
#include "support/number.hpp"
#include "support/ref_frame.hpp"
#include "support/report_lines.hpp"
#include "support/settings.hpp"
#include "support/sort.hpp"
#include "support/string.hpp"
#include "support/vector3.hpp"

namespace vask {

namespace {

// The number of coordinate lines parse_frame_file accepts; one more is fatal.
constexpr long kMaxFrameLines = 8191;  // coordinate lines a frame file may hold
constexpr long kSeparatorWidth = 76;
// Letters accepted in frame names, in upper and lower case.
constexpr const char* kFrameBases = "ACGTUPacgtup";

constexpr const char* kStepHeader = "Shift     Slide      Rise      Tilt      Roll     Twist";
constexpr const char* kHeliHeader = "X-disp    Y-disp   h-Rise     Incl.       Tip   h-Twist";
constexpr const char* kBpHeader = "Shear    Stretch   Stagger    Buckle  Propeller  Opening";
// The file headers differ from the report headers only in spacing.
constexpr const char* kStepFileHeader =
    "Shift      Slide      Rise       Tilt       Roll       Twist";
constexpr const char* kHeliFileHeader =
    "X-disp     Y-disp     h-Rise      Incl.      Tip      h-Twist";
constexpr const char* kBpFileHeader =
    "Shear     Stretch    Stagger    Buckle   Propeller   Opening";

void separator(FILE* fp) { print_leadline_sepchar(fp, '*', kSeparatorWidth); }

// A frame file takes precedence over single-strand mode, which takes precedence over duplex mode.
// Within duplex mode, the Curves+ or CEHS bit picks the other-frames variant.
analyze_mode mode_of(const analyze_settings& s) {
  // a frame file of an earlier duplex run is read in frame mode
  if (!s.frame_file.empty()) return analyze_mode::frames;
  if (s.single_strand) return analyze_mode::single_strand;
  return (s.duplex & (DUPLEX_CURVES | DUPLEX_CEHS)) != 0 ? analyze_mode::duplex_other_frames : analyze_mode::duplex;
}

// The names under the prefix analyze writes in any of its modes, but for
// those of this run's plan and the run's own inputs and outputs.
std::vector<std::string> leftover_names(const analyze_settings& s, const std::vector<std::string>& planned) {
  // Candidates are the two prefixed list names plus every table name written by analyze. The
  // removals stop a file that this run plans, reads or writes from counting as a leftover.
  std::vector<std::string> names = {prefixed_name("pairs.txt"), prefixed_name("nts.txt")};
  for (const own_name& row : own_names_table)
    if (row.writer == own_writer::analyze) names.push_back(own_file_name(row));
  const std::string inputs[] = {s.input, s.ss_input, s.ds_input, s.frame_file};
  const std::string outputs[] = {s.output, s.ss_output, s.ds_output};
  std::erase_if(names, [&](const std::string& name) {
    // Inputs are compared with same_input_file and outputs with same_file.
    const auto read = [&](const std::string& in) { return same_input_file(in, name); };
    const auto written = [&](const std::string& out) { return same_file(name, out); };
    return std::find(planned.begin(), planned.end(), name) != planned.end() ||
           std::any_of(std::begin(inputs), std::end(inputs), read) ||
           std::any_of(std::begin(outputs), std::end(outputs), written);
  });
  return names;
}

}  // namespace

analyze_plan plan_analyze(const analyze_settings& s) {
  analyze_plan plan;
  plan.mode = mode_of(s);
  // own stores the prefixed name in a plan slot and records it among own_files. A slot left empty
  // means that file is not written; for example, step_pars stays empty without rebuild.
  auto own = [&plan](std::string& slot, own_suffix_name suffix) {
    slot = prefixed_name(suffix);
    plan.own_files.push_back(slot);
  };
  switch (plan.mode) {
    case analyze_mode::frames:
      own(plan.step_pars, "frameStepPars.txt");
      own(plan.heli_pars, "frameHeliPars.txt");
      break;
    case analyze_mode::single_strand:
      if (s.rebuild) {
        own(plan.step_pars, "ssStepPars.txt");
        own(plan.heli_pars, "ssHeliPars.txt");
      }
      own(plan.frames, "baseFrames.txt");
      // the nucleotide list goes under the prefix unless named
      if (s.ss_output.empty())
        own(plan.nts_list, "nts.txt");
      else
        plan.nts_list = s.ss_output;
      break;
    case analyze_mode::duplex:
      if (s.rebuild) {
        own(plan.step_pars, "dsStepPars.txt");
        own(plan.heli_pars, "dsHeliPars.txt");
      }
      own(plan.frames, "pairFrames.txt");
      // Standard duplex mode adds its rebuild and pair-frame files, then shares the pair-list
      // logic with the other-frames mode.
      [[fallthrough]];
    case analyze_mode::duplex_other_frames: {
      // the pair list goes under the prefix unless named, and a pair list
      // read goes there as well; one of an earlier run given back under its
      // own name is read, and neither copied nor written over
      const std::string prefixed_list = default_pairs_list_name();
      // given_back means the pair list being read is the prefixed list itself.
      const bool given_back = !s.ds_input.empty() && same_input_file(s.ds_input, prefixed_list);
      // The prefixed list is written when no output list is named, or when a list is read, unless
      // it is the one read. Examples: ds_output 'my.txt' alone gives only my.txt; ds_input
      // 'in.txt' with ds_output 'my.txt' gives both; the prefixed list given as ds_input with no
      // ds_output gives none.
      if ((s.ds_output.empty() || !s.ds_input.empty()) && !given_back) {
        plan.pair_lists.push_back(prefixed_list);
        plan.own_files.push_back(prefixed_list);
      }
      // A named output list goes into pair_lists but not into own_files.
      if (!s.ds_output.empty()) plan.pair_lists.push_back(s.ds_output);
      // Curves+ also claims its debug file and sets fixed_names.
      if ((s.duplex & DUPLEX_CURVES) != 0) {
        plan.own_files.emplace_back(kCurvesDebugFile);
        plan.fixed_names = true;
      }
      break;
    }
  }
  // Leftovers are computed after every own file is listed, so none of those files is among them.
  plan.leftovers = leftover_names(s, plan.own_files);
  return plan;
}

namespace {

// The NUL check is needed because strchr matches the string's terminator, so c == '\0' would
// otherwise pass.
bool frame_base_letter(char c) { return c != '\0' && std::strchr(kFrameBases, c) != nullptr; }

// A frame name: "A" (base) or "A-T" / "G+C" (pair).
bool valid_frame_name(const std::string& w) {
  // 'A' and 'G+C' pass; 'AT', 'A*T' and 'A-X' fail.
  if (w.size() == 1) return frame_base_letter(w[0]);
  if (w.size() == 3) return frame_base_letter(w[0]) && (w[1] == '+' || w[1] == '-') &&
                            frame_base_letter(w[2]);
  return false;
}

bool comment_line(const std::string& line) {
  // Blank lines, whitespace-only lines and lines whose first non-blank character is '#' all count
  // as comments.
  const std::size_t p = line.find_first_not_of(" \t\r\n");
  return p == std::string::npos || line[p] == '#';
}

// ---------------------------------------------------------------------------
// Frame mode

void analyze_frames(const analyze_settings& s, const analyze_plan& plan) {
  // n frames give steps 1..n-1 in both tables. The report goes to s.output, followed by the step
  // and helical files; each scope closes its file before the next one opens.
  long n = 0;
  const std::vector<frame> frames = parse_frame_file(s.frame_file, n);
  par_table steps, helis;
  consecutive_frame_pars(n, frames, steps, helis);

  {
    scoped_file sf(open_output(s.output));
    FILE* fp = sf.get();
    std::fprintf(fp, "num_frames=%ld\n", n);
    separator(fp);
    std::fprintf(fp, "step parameters\n");
    std::fprintf(fp, " frame   %s\n", kStepHeader);
    simply_output_pars(n, steps, fp);
    separator(fp);
    std::fprintf(fp, "helical parameters\n");
    std::fprintf(fp, " frame   %s\n", kHeliHeader);
    simply_output_pars(n, helis, fp);
    sf.close();
  }
  {
    scoped_file sf(create_file(plan.step_pars));
    std::fprintf(sf.get(), "# num_frames=%ld\n", n);
    std::fprintf(sf.get(), "   #       %s\n", kStepFileHeader);
    simply_write_pars(sf.get(), n, steps);
    sf.close();
  }
  scoped_file sf(create_file(plan.heli_pars));
  std::fprintf(sf.get(), "# num_frames=%ld\n", n);
  std::fprintf(sf.get(), "   #      %s\n", kHeliFileHeader);
  simply_write_pars(sf.get(), n, helis);
  sf.close();
}

// ---------------------------------------------------------------------------
// Single-strand mode

std::vector<long> read_nts_list(const std::string& file, const struct_mol& mol) {
  // Slot 0 is unused, so the count is the size minus 1.
  std::vector<long> nts(1);
  runlog_msg("Reading file %s\n", file.c_str());
  for (const std::string& line : get_filelines(file)) {
    if (comment_line(line)) continue;
    long k = 0;
    // A line counts when it starts with a residue number in 1..num_residues whose residue has a
    // base frame. '12 A' keeps 12, while 'nts=3' fails the scan and is logged as a count line.
    if (std::sscanf(line.c_str(), "%ld", &k) == 1 && k >= 1 && k <= mol.num_residues &&
        base_frame(k, mol) != nullptr) {
      nts.push_back(k);
      continue;
    }
    if (line.find("nts=") != std::string::npos)
      runlog_msg("[w] skip entry for no. of nucleotides: '%s'\n", printable_text(line).c_str());
    else
      runlog_msg("[w] ignore invalid entry: '%s'\n", printable_text(line).c_str());
  }
  return nts;
}

// The nucleotides with base frames in the structure's nucleotide order, but
// with each one linked to no other (a one-nucleotide fragment, which that
// order puts after every strand) back after the nucleotide before it in the
// file, so a strand with such a gap keeps its rows in place.
std::vector<long> single_strand_nts(const struct_mol& mol) {
  // Residues without linked neighbours are set aside as lone; the rest keep the structure's order.
  std::vector<long> linked, lone;
  for (long i = 1; i <= mol.num_framed_nts; ++i) {
    const long k = mol.framed_nts[i];
    (mol.residues[k].linked.count == 0 ? lone : linked).push_back(k);
  }
  // each lone one after the linked one just before it in the file (0: none)
  std::vector<long> by_index(linked);
  // Only the lookup copy is sorted; linked keeps its original order for output.
  std::sort(by_index.begin(), by_index.end());
  std::map<long, std::vector<long>> after;
  for (long u : lone) {
    // lower_bound finds the first linked index not below u, so the one before it is the closest
    // lower linked index. Example: linked 3,4,5,8,9 with lone 1 and 6 gives keys 0 and 5, and the
    // result 1,3,4,5,6,8,9.
    const auto it = std::lower_bound(by_index.begin(), by_index.end(), u);
    after[it == by_index.begin() ? 0 : *std::prev(it)].push_back(u);
  }
  std::vector<long> nts(1);
  auto place = [&](long key) {
    const auto it = after.find(key);
    if (it != after.end()) nts.insert(nts.end(), it->second.begin(), it->second.end());
  };
  // Lone nucleotides with no lower linked nucleotide come first.
  place(0);
  for (long x : linked) {
    nts.push_back(x);
    place(x);
  }
  return nts;
}

void analyze_single_strand(const analyze_settings& s, const analyze_plan& plan, const struct_mol& mol) {
  // nts is 1-based in both branches.
  std::vector<long> nts(1);
  if (s.ss_input.empty()) {
    nts = single_strand_nts(mol);
  } else {
    nts = read_nts_list(s.ss_input, mol);
  }
  const long n = static_cast<long>(nts.size()) - 1;
  // With no nucleotide nothing is written, not even the list.
  if (n == 0) {
    runlog_msg("[i] no valid nts in: '%s'\n", s.input.c_str());
    return;
  }
  write_nts_list(mol, n, nts, plan.nts_list);

  std::vector<frame> frames(n + 1);
  // The dereference relies on each listed nucleotide having a base frame, which read_nts_list
  // checks.
  for (long i = 1; i <= n; ++i) frames[i] = *base_frame(nts[i], mol);
  par_table steps, helis;
  consecutive_frame_pars(n, frames, steps, helis);

  // step_pars is empty unless the plan asked for rebuild files.
  if (!plan.step_pars.empty()) {
    scoped_file step_file(create_file(plan.step_pars));
    std::fprintf(step_file.get(), "# %ld (no. of nucleotides)\n", n);
    std::fprintf(step_file.get(), "#       %s\n", kStepFileHeader);
    write_single_rebuild_pars(mol, n, nts, steps, step_file.get());
    step_file.close();
    scoped_file heli_file(create_file(plan.heli_pars));
    std::fprintf(heli_file.get(), "# %ld (no. of nucleotides)\n", n);
    std::fprintf(heli_file.get(), "#      %s\n", kHeliFileHeader);
    write_single_rebuild_pars(mol, n, nts, helis, heli_file.get());
    heli_file.close();
  }
  scoped_file frames_file(create_file(plan.frames));
  list_base_frames(mol, n, nts, frames_file.get());
  frames_file.close();

  scoped_file sf(open_output(s.output));
  FILE* fp = sf.get();
  std::fprintf(fp, "num_nts=%ld\n", n);
  separator(fp);
  std::fprintf(fp, "local base-step parameters\n");
  std::fprintf(fp, "   base    %s\n", kStepHeader);
  output_single_pars(mol, n, nts, steps, fp);
  separator(fp);
  std::fprintf(fp, "local base-step helical parameters\n");
  std::fprintf(fp, "   base    %s\n", kHeliHeader);
  output_single_pars(mol, n, nts, helis, fp);
  sf.close();
}

// ---------------------------------------------------------------------------
// Duplex mode

// The pairs of all helices (or stems) of the structure, helix after helix,
// each in its own order.
std::vector<pair> derive_duplex_pairs(const analyze_settings& s, struct_mol& mol, long& n) {
  // Pairs are tidied only when some were found. helix_slots bundles references to these locals,
  // which find_stems or find_helices fills.
  long num_pairs = 0, num_helices = 0, num_stems = 0, num_isolated = 0, num_coaxial = 0, misassigned = 0;
  std::vector<pair> all = populate_base_pairs(mol, num_pairs);
  if (num_pairs > 0) tidyup_and_mark_pairs(num_pairs, all, mol);
  std::vector<helix> helices, stems;
  std::vector<pair> isolated;
  std::string notes;
  helix_slots slots{num_pairs, all, num_helices, helices, num_stems, stems,
                    num_isolated, isolated, num_coaxial, misassigned, notes};
  const bool use_stems = (s.duplex & DUPLEX_STEMS) != 0;
  if (use_stems)
    find_stems(mol, slots);
  else
    find_helices(mol, slots);
  // The result flattens the chosen helices into one 1-based list, with helix 1's pairs first; n
  // gets the total.
  const long count = use_stems ? num_stems : num_helices;
  const std::vector<helix>& list = use_stems ? stems : helices;
  std::vector<pair> pairs(1);
  for (long h = 1; h <= count; ++h)
    for (long k = 1; k <= list[h].num_pairs; ++k) pairs.push_back(list[h].pairs[k]);
  n = static_cast<long>(pairs.size()) - 1;
  return pairs;
}

// An empty title prints only the separator.
void section(FILE* fp, const char* title) {
  separator(fp);
  std::fprintf(fp, "%s", title);
}

// Row 0 stays unset, and row i takes pair i's parameters, standard or simple.
void bp_table(long n, const std::vector<pair>& pairs, bool simple, par_table& t) {
  t.assign(n + 1, unset_par_set());
  for (long i = 1; i <= n; ++i) t[i] = simple ? pairs[i].bp_simpleParams : pairs[i].bp_params;
}

// Both files combine the pair header with the step or helical header on one line.
void write_rebuild_files(const analyze_plan& plan, const struct_mol& mol, long n, const std::vector<pair>& pairs,
                         const par_table& steps, const par_table& helis) {
  scoped_file step_file(create_file(plan.step_pars));
  write_duplex_rebuild_pars(
      mol, n, pairs, steps,
      sformat("#bp      %s      %s\n", kBpFileHeader, kStepFileHeader).c_str(), step_file.get());
  step_file.close();
  scoped_file heli_file(create_file(plan.heli_pars));
  write_duplex_rebuild_pars(
      mol, n, pairs, helis,
      sformat("#bp      %s     %s\n", kBpFileHeader, kHeliFileHeader).c_str(), heli_file.get());
  heli_file.close();
}

const char* kSimpleNote =
    "The 'simple' parameters are intuitive for non-Watson-Crick base pairs\n"
    "and associated base-pair steps (where the above corresponding ORMO\n"
    "parameters often appear cryptic). Note that they are for structural\n"
    "*description* only, not to be fed into the VASK rebuild module.\n"
    "-------------------------------------------------------------------\n";

void analyze_duplex_standard(const analyze_settings& s, const analyze_plan& plan, const struct_mol& mol,
                             const helix& h) {
  const long n = h.num_pairs;
  const std::vector<pair>& pairs = h.pairs;
  par_table steps(n + 1, unset_par_set()), helis = steps, ssteps = steps, shelis = steps;
  // Row i holds the step from pair i to pair i+1, for i in 1..n-1. The size guard leaves later
  // rows unset when step_pars is shorter.
  for (long i = 1; i < n && i < static_cast<long>(h.step_pars.size()); ++i) {
    const helixPars& d = h.step_pars[static_cast<size_t>(i)];
    steps[i] = d.step_params;
    helis[i] = d.heli_params;
    ssteps[i] = d.simple_step_params;
    shelis[i] = d.simple_heli_params;
  }
  if (!plan.step_pars.empty()) write_rebuild_files(plan, mol, n, pairs, steps, helis);
  // Pair frames are written in every standard run; rebuild files only when planned.
  write_pair_frames(n, pairs, plan.frames);

  scoped_file sf(open_output(s.output));
  FILE* fp = sf.get();
  par_table bp;
  bp_table(n, pairs, false, bp);
  const std::string bp_head = sformat("     bp      %s", kBpHeader);
  const std::string step_head = sformat("     bp      %s ", kStepHeader);
  const std::string heli_head = sformat("     bp      %s ", kHeliHeader);
  section(fp, "");
  std::fprintf(fp, "num_pairs=%ld  # no. of base pairs\n", n);
  section(fp, "Local base-pair parameters\n");
  output_six_pars(mol, n, pairs, bp, bp_head.c_str(), fp);
  section(fp, "Local base-pair step parameters\n");
  output_six_pars(mol, n, pairs, steps, step_head.c_str(), fp);
  section(fp, "Local base-pair helical parameters\n");
  output_six_pars(mol, n, pairs, helis, heli_head.c_str(), fp);

  // The simple tables follow the note; bp is refilled with simple pair parameters and reused.
  section(fp, kSimpleNote);
  std::fprintf(fp, "Simple base-pair parameters based on RC8--YC6 vectors\n");
  bp_table(n, pairs, true, bp);
  output_six_pars(mol, n, pairs, bp, bp_head.c_str(), fp);
  section(fp, "Simple step parameters based on consecutive C1'-C1' vectors\n");
  output_six_pars(mol, n, pairs, ssteps, step_head.c_str(), fp);
  section(fp, "Simple helical parameters based on consecutive C1'-C1' vectors\n");
  output_six_pars(mol, n, pairs, shelis, heli_head.c_str(), fp);

  separator(fp);
  output_step_classes(mol, h, fp);
  separator(fp);
  output_groove_widths(mol, h, fp);
  section(fp, "Global linear helical axis defined by equivalent C1' and RN9/YN1 atom pairs\n");
  output_global_helix(h, fp);
  sf.close();
}

void analyze_duplex_other(const analyze_settings& s, const struct_mol& mol, long n,
                          std::vector<pair>& pairs) {
  // Curves+ is used when its bit is set, CEHS otherwise. Only the pair and step tables are
  // reported, with no helical, simple or groove sections.
  par_table steps;
  if (s.duplex & DUPLEX_CURVES)
    curves_plus_duplex(n, pairs, mol, steps);
  else
    cehs_duplex(n, pairs, mol, steps);
  scoped_file sf(open_output(s.output));
  FILE* fp = sf.get();
  par_table bp;
  bp_table(n, pairs, false, bp);
  section(fp, "");
  std::fprintf(fp, "num_pairs=%ld  # no. of base pairs\n", n);
  section(fp, "Local base-pair parameters\n");
  output_six_pars(mol, n, pairs, bp, sformat("     bp      %s", kBpHeader).c_str(), fp);
  section(fp, "Local base-pair step parameters\n");
  output_six_pars(mol, n, pairs, steps, sformat("     bp      %s ", kStepHeader).c_str(), fp);
  sf.close();
}

void analyze_duplex(const analyze_settings& s, const analyze_plan& plan, struct_mol& mol) {
  long n = 0;
  // the plan's pair lists take the pairs read: no copy made by the reading
  std::vector<pair> pairs =
      s.ds_input.empty() ? derive_duplex_pairs(s, mol, n) : read_pairs_list(s.ds_input, mol, n);
  // When no pair was derived or read, only a message is logged and no list or report is written.
  if (n == 0) {
    runlog_msg("no base-pairs specified\n");
    return;
  }
  // The helix is built before any pair list is written, and every list in the plan gets the same
  // pairs.
  const helix h = duplex_helix(mol, n, pairs);
  for (const std::string& list : plan.pair_lists) write_pairs_list(list, mol, n, pairs);
  if (plan.mode == analyze_mode::duplex_other_frames)
    analyze_duplex_other(s, mol, n, pairs);
  else
    analyze_duplex_standard(s, plan, mol, h);
}

}  // namespace

// A line of three numbers is a coordinate; a line with an integer and a valid frame name is a
// name; other lines are dropped silently. Each run of four coordinate lines forms one frame:
// origin, then the x, y and z axes. With 8 coordinate lines and 2 names, frame 2 takes its origin
// from coordinate 5.
std::vector<frame> parse_frame_file(const std::string& name, long& n) {
  std::vector<xyz> coords(1);
  std::vector<std::string> names(1);
  const std::vector<std::string> lines = get_filelines(name);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (comment_line(line)) continue;
    double x = 0, y = 0, z = 0;
    if (std::sscanf(line.c_str(), "%lf %lf %lf", &x, &y, &z) == 3) {
      const double read[] = {x, y, z};
      // Finiteness is checked before the limit, using 1-based line numbers.
      check_finite_values(read, name, static_cast<long>(i) + 1, line);
      // coords holds an unused slot 0, so this fires once 8191 coordinates are stored.
      if (static_cast<long>(coords.size()) > kMaxFrameLines)
        fatal("[e] %s, line %zu: more than %ld coordinate lines -- not read further\n", name.c_str(), i + 1,
              kMaxFrameLines);
      coords.push_back(xyz{0, x, y, z});
      continue;
    }
    long k = 0;
    char word[32] = "";
    if (std::sscanf(line.c_str(), "%ld %31s", &k, word) == 2 && valid_frame_name(word))
      names.push_back(word);
  }
  const long num = static_cast<long>(coords.size()) - 1;
  if (num == 0) fatal("'%s' contains invalid lines\n", name.c_str());
  // Partial frames are fatal, and so is a name count that differs from the frame count.
  if (num % 4 != 0)
    fatal("'%s' contains %ld valid lines, not a multiple of 4\n", name.c_str(), num);
  n = num / 4;
  const long num_names = static_cast<long>(names.size()) - 1;
  if (n != num_names)
    fatal("number of frames [%ld] and idstr [%ld] does not match\n", n, num_names);
  // Base names (one letter) and pair names (three letters) cannot be mixed; frame 1 sets the kind.
  for (long i = 2; i <= n; ++i)
    if (names[i].size() != names[1].size()) fatal("cannot mix base or pair frames\n");
  std::vector<frame> frames = allocate_frames_array(n);
  for (long i = 1; i <= n; ++i) {
    frame& f = frames[i];
    f.text = names[i];
    f.org = coords[4 * i - 3];
    f.x_axis = coords[4 * i - 2];
    f.y_axis = coords[4 * i - 1];
    f.z_axis = coords[4 * i];
  }
  runlog_msg("[i] reading in %ld frames from '%s'\n", n, name.c_str());
  return frames;
}

void consecutive_frame_pars(long n, const std::vector<frame>& frames, par_table& steps,
                            par_table& helis) {
  // Rows 0 and n stay unset, and fewer than two frames leave every row unset.
  steps.assign(n + 1, unset_par_set());
  helis.assign(n + 1, unset_par_set());
  for (long i = 1; i < n; ++i) {
    get_step_pars_by_frames0(frames[i], frames[i + 1], steps[i], nullptr);
    get_helical_pars_by_frames0(frames[i], frames[i + 1], helis[i], nullptr);
  }
}

helix duplex_helix(struct_mol& mol, long n, const std::vector<pair>& pairs) {
  // With two or more pairs, the list is offered as one helix and accepted only when exactly one
  // helix covering all n pairs comes back.
  if (n >= 2) {
    long count = 0;
    std::vector<helix> one = take_input_pairs_list_as_one_helix(mol, n, pairs, count);
    if (count == 1 && one[1].num_pairs == n) return std::move(one[1]);
  }
  // a nucleotide in two pairs, or a single pair: the steps as listed
  helix h;
  h.num_pairs = n;
  // Copies slots 0..n in the given order and computes each step from pair k to pair k+1, so the
  // steps follow the list as read.
  h.pairs.assign(pairs.begin(), pairs.begin() + n + 1);
  h.step_pars = allocate_helixPars_array(n);
  for (long k = 1; k < n; ++k) {
    calculate_helix_pars(h.pairs[k], h.pairs[k + 1], mol, h.step_pars[static_cast<size_t>(k)]);
    calculate_Zp_ABindex(h.pairs[k], h.pairs[k + 1], mol, h.step_pars[static_cast<size_t>(k)]);
  }
  return h;
}

void run_analyze(const analyze_settings& s, const analyze_plan& plan) {
  reset_periodic_table();
  // Frame mode reads no structure; the other modes load the input structure, analyze it and free
  // it.
  if (plan.mode == analyze_mode::frames) {
    analyze_frames(s, plan);
    return;
  }
  runlog_msg("\nProcessing file '%s'\n", s.input.c_str());
  struct_mol mol;
  init_struct_mol(s.input, mol);
  read_pdb(s.input, mol);
  analyze_structure(s, plan, mol);
  free_struct_mol(mol);
}

void analyze_structure(const analyze_settings& s, const analyze_plan& plan, struct_mol& mol) {
  // Anything but single-strand goes to the duplex path, so the caller must handle frame mode
  // first.
  if (plan.mode == analyze_mode::single_strand)
    analyze_single_strand(s, plan, mol);
  else
    analyze_duplex(s, plan, mol);
}

void module_analyze_help_exit(int status) {
  // Prints a pointer to the manual on stderr, then ends the run with status.
  std::fprintf(stderr, "\nCheck the User Manual on how to use the ANALYZE module.\n\n");
  end_run(status);
}

}  // namespace vask

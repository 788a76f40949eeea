// Stretched-duplex search: runs of consecutive stem steps whose Slide and
// Roll both exceed given minima (stretched, unwound duplex regions), one CSV
// row per run long enough.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "files/file.hpp"
#include "interactions/search.hpp"
#include "pairing/pair.hpp"
#include "pairing/prepare.hpp"
#include "secondary/helix.hpp"
#include "structure/struct_mol.hpp"
#include "support/arrays.hpp"
#include "support/error.hpp"
#include "support/log.hpp"
#include "support/option_value.hpp"
#include "support/string.hpp"

namespace vask {

namespace {

// Finds the stretched, unwound parts of each duplex stem. search_stretched_duplexes reads the
// structures one at a time and hands each to scan_stems. scan_stems flags every step whose Slide
// and Roll both exceed the thresholds, groups the flags into runs, and writes one CSV row for each
// flagged run of at least t.steps steps. parse_stretch_text builds the thresholds from the option
// text first, and refuses the text when neither Slide nor Roll is set.
constexpr double kUnsetMinimum = -256.0;
constexpr long kMaxStretchTokens = 3;

void both_logs(const std::string& text) {
  // Writes only when both logs are open; otherwise the text is dropped.
  if (RUNLOG != nullptr && PRGLOG != nullptr) output_to_2files(text.c_str(), RUNLOG, PRGLOG);
}

const char* res_id(long k, const struct_mol& mol) { return mol.residues[k].idstr.c_str(); }

void scan_stems(const stretch_thresholds& t, struct_mol& mol, FILE* csv) {
  long num_stems = 0;
  // find_duplexes sets num_stems, and the stems are read from slot 1 to num_stems.
  const std::vector<helix> stems = find_duplexes(mol, true, num_stems);
  for (long s = 1; s <= num_stems; ++s) {
    const helix& stem = stems[s];
    const long N = stem.num_pairs;
    both_logs(sformat("\tstem#%ld", s));
    // A stem with one pair has no step, but it is still logged above.
    if (N < 2) continue;
    const std::vector<par_set> steps = helix_step_pars(stem, mol);
    // Step j lies between pairs j and j+1, so only flags 1..N-1 are set; slots 0 and N stay 0.
    std::vector<long> flags(static_cast<size_t>(N) + 1, 0);
    for (long j = 1; j < N; ++j) {
      const double slide = steps[j][2], roll = steps[j][5];
      flags[j] = slide > t.slide && roll > t.roll ? 1 : 0;  // strict: equal does not qualify
      if (PRGLOG != nullptr)
        std::fprintf(PRGLOG, "\t%ld\tslide=%7.2f\troll=%7.2f -- %ld\n", j, slide, roll, flags[j]);
    }
    long nseg = 0;
    // Groups the N-1 step flags into runs of equal value: each run has its flag (key), its length
    // (count) and its first and last step.
    const std::vector<segidx> runs = get_segidx(N - 1, flags, nseg);
    for (long r = 1; r <= nseg; ++r) {
      const segidx& g = runs[r];
      if (PRGLOG != nullptr)
        std::fprintf(PRGLOG, "\t\t%ld  num=%3ld val=%3ld bidx=%3ld eidx=%3ld\n", r, g.count, g.key,
                     g.start, g.end);
      // Skips runs of unflagged steps and runs that are too short; with t.steps = 3, a run of two
      // flagged steps writes nothing.
      if (g.key != 1 || g.count < t.steps) continue;
      std::fprintf(csv, "%s,%ld,", mol.base_name.c_str(), s);
      // Steps start..end span pairs start..end+1; for example, steps 2..4 cover pairs 2 to 5.
      std::fprintf(csv, "%s,%s,", res_id(stem.strand1[g.start], mol), res_id(stem.strand1[g.end + 1], mol));
      // Strand 2 is indexed in reverse pair order, so pair p is strand2[N-p+1]; with N = 10 and
      // steps 2..4 these are strand2[6] and strand2[9].
      std::fprintf(csv, "%s,%s,", res_id(stem.strand2[N - g.end], mol),
                   res_id(stem.strand2[N - g.start + 1], mol));
      std::fprintf(csv, "%ld\n", g.count);
    }
  }
}

}  // namespace

stretch_thresholds parse_stretch_text(const std::string& text) {
  // Turns "slide=1.5;roll:10" into "SLIDE 1.5|ROLL 10": ',' and ';' separate settings, and ':' and
  // '=' split a name from its value.
  std::string work = upper_copy(text);
  for (char& c : work) {
    if (c == ',' || c == ';') c = '|';
    if (c == ':' || c == '=') c = ' ';
  }
  std::vector<std::string> tokens;
  // At most kMaxStretchTokens settings are read, into tokens[1..n].
  const long n = split_str_by_strtok(work, tokens, kMaxStretchTokens, "|");
  if (n == 0) fatal("no valid slide/roll can be derived from the --stretched option\n");
  stretch_thresholds t;
  for (long i = 1; i <= n; ++i) {
    // a name, then the number its next word begins with
    std::istringstream words(tokens[i]);
    std::string key, number;
    words >> key >> number;
    // The whole option is passed along for messages; a setting with no value word gives a warning
    // and changes nothing.
    const std::optional<double> read = number.empty() ? std::nullopt : option_number("--stretch=" + text, number);
    if (!read) {
      runlog_msg("[w] ignore %s: not in name=val format\n", tokens[i].c_str());
      continue;
    }
    const double value = *read;
    if (key == "SLIDE")
      t.slide = value;
    else if (key == "ROLL")
      t.roll = value;
    else if (key == "STEP")  // kept within a long: beyond any stem either way
      t.steps = static_cast<long>(std::clamp(value, -1e9, 1e9));
    else
      runlog_msg("[w] ignore %s=%g: non-slide/roll/step setting\n", key.c_str(), value);
  }
  // Giving only a step count is refused as well.
  if (t.slide == kUnsetMinimum && t.roll == kUnsetMinimum)
    fatal("no valid slide/roll can be derived from the --stretched option\n");
  runlog_msg("--stretch=%s\n", text.c_str());
  runlog_msg("    derived: slide=%g  roll=%g  step=%ld\n", t.slide, t.roll, t.steps);
  return t;
}

void search_stretched_duplexes(const search_settings& s, const stretch_thresholds& t, long n,
                               const std::vector<std::string>& names) {
  // The file is closed when csv leaves scope; the header follows the column order written by
  // scan_stems.
  scoped_file csv(output_file(s.csv));
  std::fprintf(csv.get(), "strid,stem,start1,end1,start2,end2,steps\n");
  for (long i = 1; i <= n; ++i) {
    const std::string& file = names[static_cast<size_t>(i)];
    both_logs(sformat("Checking %ld (out of %ld) --- %s", i, n, file.c_str()));
    struct_mol mol;
    read_pdb_without_waters_ions(file, mol);
    scan_stems(t, mol, csv.get());
    // Each structure is freed before the next one is read.
    free_struct_mol(mol);
  }
}

}  // namespace vask

// Single-stranded segments and kissing loops.
#include "secondary/ss_segment.hpp"

#include <algorithm>
#include <string>

#include "files/file.hpp"
#include "files/own_names.hpp"
#include "secondary/xref.hpp"
#include "structure/bond.hpp"
#include "structure/pdb_output.hpp"
#include "structure/residue.hpp"
#include "structure/struct_mol.hpp"
#include "support/arrays.hpp"
#include "support/error.hpp"
#include "support/json_writer.hpp"
#include "support/log.hpp"
#include "support/report_lines.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"

namespace vask {

namespace {

// Upper limit, checked by assertion, on the nucleotides written for one kissing-loop model.
constexpr long MAX_KISSING_NTS = 8191;  // nucleotides of one kissing-loop model

// Returns a reference into the residue's flag array, so callers can set the mark directly.
long& mark(long k, int slot, struct_mol& mol) { return mol.residues[k].flag[static_cast<size_t>(slot)]; }

// A stem_index below 1 is printed as an isolated pair. Example: -3, hairpins 1 and 4 gives
// "isolated-pair #-3 between hairpin loops #1 and #4".
std::string kissing_text(const kissing_loop& k) {
  return sformat("%s #%ld between hairpin loops #%ld and #%ld", k.stem_index < 1 ? "isolated-pair" : "stem",
                 k.stem_index, k.hairpin1, k.hairpin2);
}

}  // namespace

// Works in two passes. First every nucleotide gets a key that goes up by one whenever the thread
// moves to another model or chain. Then nucleotides in a stem, an isolated pair or a loop get key
// 0. get_segidx then reports segments with start, end, count and key, and those with key 0 are
// skipped.
void find_ssSegs(struct_mol& mol, ss_slots& out) {
  out.num_ss_segments = 0;
  out.ss_segments.clear();
  const long n = mol.num_nts;
  // With no nucleotides the count stays 0 and the list stays empty.
  if (n <= 0) return;
  std::vector<long> keys(static_cast<size_t>(n) + 1, 0);
  long key = 1;
  for (long i = 1; i <= n; ++i) {
    const long k = mol.nt_order[i];
    if (i > 1 && !with_same_model_chain(mol.nt_order[i - 1], k, mol)) ++key;
    keys[i] = key;
  }
  for (long i = 1; i <= n; ++i) {
    const long k = mol.nt_order[i];
    if (get_stem_idx(k, mol) != 0 || get_icpair_idx(k, mol) != 0 || mol.residues[k].flag[rf::in_loop] != 0)
      keys[i] = 0;
  }
  long nseg = 0;
  const std::vector<segidx> segs = get_segidx(n, keys, nseg);
  // Slot 0 is a placeholder, so segments are numbered from 1.
  std::vector<ss_segment> list(1);
  for (long s = 1; s <= nseg; ++s) {
    if (segs[s].key == 0) continue;
    ss_segment g;
    g.num_nts = segs[s].count;
    g.nts.assign(1, 0);
    for (long i = segs[s].start; i <= segs[s].end; ++i) {
      g.nts.push_back(mol.nt_order[i]);
      // The ss-non-loop mark set here is how later stages tell these nucleotides apart from loop
      // members.
      mark(mol.nt_order[i], rf::ss_non_loop, mol) = 1;
    }
    g.is_broken = count_nts_break(g.num_nts, g.nts, mol, 0);
    list.push_back(std::move(g));
  }
  // The list is swapped in only when at least one segment was found; otherwise out.ss_segments
  // stays cleared.
  out.num_ss_segments = static_cast<long>(list.size()) - 1;
  if (out.num_ss_segments > 0) out.ss_segments.swap(list);
  total_counts("non-loop single-stranded segments", out.num_ss_segments);
}

// Orders by stem index only; the stable sort later keeps hairpin order among loops that share a
// stem.
bool kissingLoop_compare(const kissing_loop& a, const kissing_loop& b) { return a.stem_index < b.stem_index; }

// Fewer than two hairpins cannot kiss. Each hairpin i is compared only with later hairpins j > i,
// so each pair of hairpins is seen once. Each distinct stem or isolated pair joining the two loops
// gives one record of {key, i, closing key of i, j, closing key of j}.
void find_kissing_loops(struct_mol& mol, long n, const std::vector<hairpin>& hairpins, ss_slots& out) {
  out.num_kissing_loops = 0;
  out.kissing_loops.clear();
  if (n < 2) return;
  std::vector<kissing_loop> found(1);
  // the hairpins holding each nucleotide inside their loop (positions 2 to
  // num_nts - 1): a partner is looked up there, not in every later hairpin
  std::vector<std::vector<long>> inner_in(static_cast<size_t>(mol.num_residues) + 1);
  for (long j = 1; j <= n; ++j)
    for (long m = 2; m < hairpins[j].num_nts; ++m) {
      std::vector<long>& at = inner_in[static_cast<size_t>(hairpins[j].nts[m])];
      // Hairpins are scanned in ascending j, so checking only the last entry is enough to keep
      // each hairpin once per nucleotide.
      if (at.empty() || at.back() != j) at.push_back(j);
    }
  for (long i = 1; i < n; ++i) {
    const hairpin& hi = hairpins[i];
    // A hairpin of two or fewer nucleotides has no inner loop positions.
    if (hi.num_nts <= 2) continue;
    std::vector<std::pair<long, long>> hits;  // (later hairpin, key), in the order of hi's nucleotides
    for (long m = 2; m < hi.num_nts; ++m) {
      const long x = hi.nts[m];
      // The partner comes from a stem first and from a canonical pair otherwise. Its key is the
      // stem index, or else the isolated-pair index.
      long partner = get_stem_nt(x, mol);
      if (partner == 0) partner = get_cpair_nt(x, mol);
      if (partner <= 0) continue;
      long key = get_stem_idx(partner, mol);
      if (key == 0) key = get_icpair_idx(partner, mol);
      if (key == 0) continue;
      for (long j : inner_in[static_cast<size_t>(partner)])
        if (j > i) hits.emplace_back(j, key);
    }
    // Sorting by j gathers all hits on one later hairpin together; the stable sort keeps them in
    // loop order, so keys[0] and keys[1] in the log are the first two found.
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t h = 0; h < hits.size();) {
      const long j = hits[h].first;
      std::vector<long> keys;
      for (; h < hits.size() && hits[h].first == j; ++h)
        if (std::find(keys.begin(), keys.end(), hits[h].second) == keys.end()) keys.push_back(hits[h].second);
      const hairpin& hj = hairpins[j];
      for (long key : keys) found.push_back({key, i, hi.key, j, hj.key});
      if (keys.size() > 1 && VERBOSITY >= 1)
        logitf("[i] -- kissing-loops in '%s', hairpin loops (#%ld/#%ld) have %ld interactions [#%ld, #%ld ...]\n",
               mol.base_name.c_str(), i, j, static_cast<long>(keys.size()), keys[0], keys[1]);
    }
  }
  const long nk = static_cast<long>(found.size()) - 1;
  if (nk == 0) return;
  total_counts("kissing loops", nk);
  // Marks every nucleotide of both hairpins, the closing positions included, not just the inner
  // loop.
  for (long k = 1; k <= nk; ++k)
    for (long h : {found[k].hairpin1, found[k].hairpin2})
      for (long m = 1; m <= hairpins[h].num_nts; ++m) mark(hairpins[h].nts[m], rf::kissing_loop, mol) = 1;
  // Sorting from begin()+1 leaves the placeholder in slot 0.
  std::stable_sort(found.begin() + 1, found.end(), kissingLoop_compare);
  out.num_kissing_loops = nk;
  out.kissing_loops.swap(found);
}

// Writes nothing when there are no segments or no stream. In text mode a "*" after the count flags
// a segment with a backbone break.
void output_ssSegs_info(const struct_mol& mol, const ss_slots& found, FILE* fp) {
  const long n = found.num_ss_segments;
  if (n == 0 || fp == nullptr) return;
  if (Gvars.json) {
    json_lNumber(fp, "num_ssSegments", n);
    json_begin_array(fp, "ssSegments");
    for (long k = 1; k <= n; ++k) {
      const ss_segment& g = found.ss_segments[k];
      json_bareObject_start_with_idx(fp, k);
      if (g.is_broken) json_boolean(fp, "is_broken", true);
      json_numNts_vec0(fp, g.num_nts, g.nts, mol);
      json_bareObject_end_check_idx(fp, k, n);
    }
    json_end_array(fp);
    return;
  }
  print_leadline_sepchar(fp, '*', SEPARATOR_WIDTH);
  print_noun(fp, n, "List of %ld non-loop single-stranded %s\n", "segment");
  for (long k = 1; k <= n; ++k) {
    const ss_segment& g = found.ss_segments[k];
    std::fprintf(fp, "%4ld nts=%ld%s %s\n", k, g.num_nts, g.is_broken ? "*" : "",
                 get_residues_abbr_full_ids(g.num_nts, g.nts, mol).c_str());
  }
}

// Writes one model per kissing loop. Each model holds the first hairpin's nucleotides, then the
// second's, with any nucleotide found in both logged and kept once. All are placed in the first
// hairpin's frame.
void write_kissing_loops_pdb(struct_mol& mol, const std::vector<hairpin>& hairpins, const ss_slots& found) {
  if (!ensemble_planned("kissingLoops.pdb")) return;
  scoped_file sf(open_ensemble_file("kissingLoops.pdb", mol));
  FILE* fp = sf.get();
  for (long k = 1; k <= found.num_kissing_loops; ++k) {
    const kissing_loop& K = found.kissing_loops[k];
    const hairpin& h1 = hairpins[K.hairpin1];
    const hairpin& h2 = hairpins[K.hairpin2];
    // The copy includes slot 0, so nts stays 1-based; count below therefore subtracts one.
    std::vector<long> nts(h1.nts.begin(), h1.nts.begin() + h1.num_nts + 1);
    for (long m = 1; m <= h2.num_nts; ++m) {
      const long x = h2.nts[m];
      if (std::find(nts.begin() + 1, nts.end(), x) != nts.end())
        logitf("[w]  %s in two hairpin loops!\n", mol.residues[x].idstr.c_str());
      else
        nts.push_back(x);
    }
    const long count = static_cast<long>(nts.size()) - 1;
    VASK_ASSERT(count <= MAX_KISSING_NTS);
    begin_ensemble_model(fp, k, {sformat("model=%ld  nts=%ld  %s", k, count, kissing_text(K).c_str())}, mol);
    write_residue_set_pdb_frame(count, nts, &h1.side_frame, 0, mol, fp);
    end_ensemble_model(fp);
  }
  close_ensemble_file(sf, mol);
}

void output_kissing_loops(struct_mol& mol, const std::vector<hairpin>& hairpins, const ss_slots& found, FILE* fp) {
  const long n = found.num_kissing_loops;
  if (n == 0 || fp == nullptr) return;
  // The ensemble file is written before the section, in JSON mode as well as text mode.
  write_kissing_loops_pdb(mol, hairpins, found);
  if (Gvars.json) {
    json_lNumber(fp, "num_kissingLoops", n);
    json_begin_array(fp, "kissingLoops");
    for (long k = 1; k <= n; ++k) {
      const kissing_loop& K = found.kissing_loops[k];
      json_bareObject_start_with_idx(fp, k);
      json_lNumber(fp, "stem_index", K.stem_index);
      // A negative stem_index means an isolated canonical pair, which JSON reports with an extra
      // flag.
      if (K.stem_index < 0) json_boolean(fp, "is_isoCanonPair", true);
      // The array is 1-based, with 0 as the unused first element, and holds the two hairpin
      // indices.
      json_lNumberArray0(fp, "hairpin_indices", 2, {0, K.hairpin1, K.hairpin2});
      json_bareObject_end_check_idx(fp, k, n);
    }
    json_end_array(fp);
    return;
  }
  print_leadline_sepchar(fp, '*', SEPARATOR_WIDTH);
  print_noun(fp, n, "List of %ld kissing loop %s\n", "interaction");
  for (long k = 1; k <= n; ++k) std::fprintf(fp, "%4ld %s\n", k, kissing_text(found.kissing_loops[k]).c_str());
}

}  // namespace vask

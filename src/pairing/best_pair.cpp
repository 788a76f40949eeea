// Base pairs: the best pair of each base by score, overlapping best pairs,
// and the G-tetrad revision. See pair.hpp.
#include "pairing/pair.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "files/file.hpp"
#include "pairing/area.hpp"
#include "pairing/frame.hpp"
#include "pairing/hbond.hpp"
#include "pairing/pair.hpp"
#include "pairing/pair_common.hpp"
#include "pairing/plane.hpp"
#include "pairing/torsion.hpp"
#include "structure/residue_info.hpp"
#include "structure/struct_mol.hpp"
#include "support/bp_step_params.hpp"
#include "support/error.hpp"
#include "support/fitting.hpp"
#include "support/log.hpp"
#include "support/ref_frame.hpp"
#include "support/rotation.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"
#include "support/vector3.hpp"

namespace vask {

using namespace pair_detail;

// Marks as best each pair whose two residues pick each other as their lowest-quality partner,
// lower being better, then repeats with the residues still unmatched. Pairs are indexed 1..n and
// residues 1..num_residues, and best is only set to 1 here, never cleared. Example: (1,2) q=1.0,
// (2,3) q=0.5 and (3,4) q=2.0 give partners 1→2, 2→3, 3→2 and 4→3, so only (2,3) is marked.
// Unmatched then drops from 4 to 2, all three pairs touch 2 or 3 and are set aside, and the next
// round finds nothing new and stops.
void mark_best_pairs_by_score(long n, std::vector<pair>& pairs, long num_residues) {
  // A short list (the pairs of one multiplet) is scored on its own residues,
  // ranked in order, rather than over every residue of the structure: the
  // best pairs come out the same, since residues without a pair never match.
  if (n > 0 && n < num_residues / 8) {
    std::vector<long> ids;
    for (long k = 1; k <= n; ++k) {
      ids.push_back(pairs[k].nt1);
      ids.push_back(pairs[k].nt2);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // The rank is the 1-based position in the sorted distinct ids, so ids 5, 40 and 12 map to 5→1,
    // 12→2 and 40→3.
    auto rank = [&ids](long r) { return static_cast<long>(std::lower_bound(ids.begin(), ids.end(), r) - ids.begin()) + 1; };
    // The copy includes slot 0 so indices line up. In the recursive call num_residues is at most
    // 2n, so n < num_residues/8 fails and the full matching runs instead of recursing again.
    std::vector<pair> local(pairs.begin(), pairs.begin() + n + 1);
    for (long k = 1; k <= n; ++k) {
      local[k].nt1 = rank(pairs[k].nt1);
      local[k].nt2 = rank(pairs[k].nt2);
    }
    mark_best_pairs_by_score(n, local, static_cast<long>(ids.size()));
    // Only best and quality come back; the residue numbers in pairs stay the original ones.
    for (long k = 1; k <= n; ++k) {
      pairs[k].best = local[k].best;
      pairs[k].quality = local[k].quality;
    }
    return;
  }
  // These hold, per residue, the lowest quality seen this round and the residue giving it; matched
  // persists across rounds.
  std::vector<double> lowest(static_cast<size_t>(num_residues + 1));
  std::vector<long> partner(static_cast<size_t>(num_residues + 1));
  std::vector<long> matched(static_cast<size_t>(num_residues + 1), 0);
  long previous = num_residues;
  for (;;) {
    std::fill(lowest.begin(), lowest.end(), DBL_MAX);
    std::fill(partner.begin(), partner.end(), 0);
    for (long k = 1; k <= n; ++k) {
      const pair& p = pairs[k];
      // A negative quality marks a pair set aside in an earlier round.
      if (p.quality < 0) continue;
      if (p.quality < lowest[p.nt1]) {
        lowest[p.nt1] = p.quality;
        partner[p.nt1] = p.nt2;
      }
      if (p.quality < lowest[p.nt2]) {
        lowest[p.nt2] = p.quality;
        partner[p.nt2] = p.nt1;
      }
    }
    for (long k = 1; k <= n; ++k) {
      pair& p = pairs[k];
      // The choice is mutual: each residue's lowest-quality partner is the other one.
      if (partner[p.nt1] == p.nt2 && partner[p.nt2] == p.nt1) {
        p.best = 1;
        matched[p.nt1] = matched[p.nt2] = 1;
      }
    }
    long unmatched = 0;
    for (long r = 1; r <= num_residues; ++r) unmatched += !matched[r];
    // Starting previous at num_residues makes a first round with no mutual pair stop at once.
    if (unmatched == previous || unmatched == 0) break;
    previous = unmatched;
    // Pairs touching a matched residue are sign-flipped, so the next round skips them and their
    // other residues can find new partners.
    for (long k = 1; k <= n; ++k)
      if (matched[pairs[k].nt1] || matched[pairs[k].nt2]) pairs[k].quality = -pairs[k].quality;
  }
  // Restores each quality to its magnitude, undoing the sign flips.
  for (long k = 1; k <= n; ++k) pairs[k].quality = std::fabs(pairs[k].quality);
}

namespace {

constexpr double OVERLAP_DIST = 1.2;  // Angstrom between pair-frame origins

// Pairs k < l (among those with keep[k]) whose frame origins lie within 1.2;
// found by a sweep along x so that large lists stay fast.
template <class F>
void for_each_overlap(long n, const std::vector<pair>& pairs, const std::vector<char>& keep, F&& f) {
  std::vector<long> order;
  for (long k = 1; k <= n; ++k)
    if (keep[static_cast<size_t>(k)]) order.push_back(k);
  // Only kept pairs are swept, ordered on the origin coordinate at index 1; stable_sort keeps ties
  // in index order.
  std::stable_sort(order.begin(), order.end(),
                   [&pairs](long a, long b) { return pairs[a].frame.org[1] < pairs[b].frame.org[1]; });
  std::vector<std::array<long, 2>> hits;
  for (size_t u = 0; u < order.size(); ++u)
    for (size_t v = u + 1; v < order.size(); ++v) {
      const xyz& a = pairs[order[u]].frame.org;
      const xyz& b = pairs[order[v]].frame.org;
      // Since order is sorted on that coordinate, once the gap along it exceeds the cutoff no
      // later pair can be within it.
      if (b[1] - a[1] > OVERLAP_DIST) break;
      if (dist_in_cutoff(a, b, OVERLAP_DIST)) hits.push_back({std::min(order[u], order[v]), std::max(order[u], order[v])});
    }
  // Sorting the (smaller, larger) index pairs makes f see overlaps in pair-index order, whatever
  // the coordinate order.
  std::sort(hits.begin(), hits.end());
  for (const auto& h : hits) f(h[0], h[1]);
}

}  // namespace

// Counts and logs each overlapping couple of best pairs, stores the count in mol.bp_overlaps and
// returns it.
long check_bestpair_overlaps(long n, const std::vector<pair>& pairs, struct_mol& mol) {
  std::vector<char> keep(static_cast<size_t>(n + 1), 0);
  for (long k = 1; k <= n; ++k) keep[static_cast<size_t>(k)] = pairs[k].best != 0;
  long count = 0;
  for_each_overlap(n, pairs, keep, [&](long k, long l) {
    ++count;
    prglog_msg("[w]  bp-overlaps #%ld:\n", count);
    prglog_msg("\t%s\n", get_pair_idstr_abbr(pairs[k], mol).c_str());
    prglog_msg("\t%s\n", get_pair_idstr_abbr(pairs[l], mol).c_str());
  });
  mol.bp_overlaps = count;
  return count;
}

// Returns the class string without its first character, or empty when it has one character or
// none; it is compared below against W+M and M+W.
std::string own_class_tail(const pair& p) { return p.VASK.size() > 1 ? p.VASK.substr(1) : std::string(); }

// Nonzero only for a pair flagged G4_pair whose first residue passes good_residue and whose
// partner is not in that residue's mismatched_g4, which check_for_best_pairs fills.
long is_G4pair(const pair& p, const struct_mol& mol) {
  return p.G4_pair && good_residue(p.nt1, mol) && !mol.residues[p.nt1].mismatched_g4.has(p.nt2);
}

// Checks whether G4 pair a–b closes a tetrad. a and b each need a second G4 partner, c and d, and
// c and d must list each other as paired and form a G4 pair. The output is cleared first, so it
// stays empty on failure; on success it holds a, b, c and d sorted.
long tetrad_like_G4pair(const pair& p, struct_mol& mol, connect* tetrad) {
  if (tetrad != nullptr) tetrad->clear();
  if (!is_G4pair(p, mol)) return 0;
  const long a = p.nt1, b = p.nt2;
  if (mol.residues[a].paired.count < 2 || mol.residues[b].paired.count < 2) return 0;
  pair tmp;
  // Finds the first residue in x's paired set, other than skip and only if it is a nucleotide,
  // that forms a G4 pair with x, or 0 if there is none; tmp is overwritten on each try.
  auto first_g4_partner = [&](long x, long skip) {
    const connect& set = mol.residues[x].paired;
    for (long k = 1; k <= set.count; ++k) {
      const long y = set[k];
      if (y == skip || !is_nt(y, mol)) continue;
      populate_one_base_pair(x, y, mol, tmp);
      if (is_G4pair(tmp, mol)) return y;
    }
    return 0L;
  };
  const long c = first_g4_partner(a, b);
  if (!c) return 0;
  const long d = first_g4_partner(b, a);
  if (!d || !mol.residues[c].paired.has(d) || !mol.residues[d].paired.has(c)) return 0;
  populate_one_base_pair(c, d, mol, tmp);
  if (!is_G4pair(tmp, mol)) return 0;
  if (tetrad != nullptr) {
    for (long g : {a, b, c, d}) add_one_item_to_connect_simple(g, *tetrad, "", mol.warned.connects);
    sort_one_connect(*tetrad);
  }
  return 1;
}

// Reorders tetrad[2..4] into a cycle g1→next→opposite→previous, where each step is W+M as seen
// from the earlier residue. tetrad[0] is the success flag: it is set to 0 at entry and to 1 only
// after both closing checks pass. On failure tetrad[1..4] is left as given.
long order_Gtetrad_wc2Major(std::array<long, 5>& tetrad, struct_mol& mol) {
  tetrad[0] = 0;
  const long g1 = tetrad[1];
  long next = 0, previous = 0;
  pair tmp;
  for (size_t k = 2; k <= 4; ++k) {
    const long g = tetrad[k];
    // The argument order matters, because the class tail is read as seen from g1.
    if (!residues_in_pair(g1, g, mol) || mol.residues[g1].mismatched_g4.has(g)) continue;
    populate_one_base_pair(g1, g, mol, tmp);
    if (!tmp.G4_pair) continue;
    const std::string tail = own_class_tail(tmp);
    if (tail == "W+M") next = g;  // a later match replaces an earlier one
    if (tail == "M+W") previous = g;
  }
  if (!next || !previous) return 0;
  long opposite = 0;
  for (size_t k = 2; k <= 4; ++k)
    if (tetrad[k] != next && tetrad[k] != previous) opposite = tetrad[k];
  if (!opposite) return 0;
  populate_one_base_pair(next, opposite, mol, tmp);
  if (own_class_tail(tmp) != "W+M") return 0;
  populate_one_base_pair(opposite, previous, mol, tmp);
  if (own_class_tail(tmp) != "W+M") return 0;
  tetrad[0] = 1;
  tetrad[2] = next;
  tetrad[3] = opposite;
  tetrad[4] = previous;
  return 1;
}

long order_Gtetrad(std::array<long, 5>& tetrad, struct_mol& mol) {
  const long ok = order_Gtetrad_wc2Major(tetrad, mol);
  // For a syn first guanine the cycle runs the other way, so the neighbours at 2 and 4 swap.
  if (ok && glyco_syn_G4(tetrad[1], mol)) std::swap(tetrad[2], tetrad[4]);
  return ok;
}

namespace {

// Describes one tetrad-forming G4 pair: its residues, mark set to 1 for the chosen orientation,
// source as its index in pairs, and processed once its group is settled.
struct g4_copy {
  long nt1 = 0, nt2 = 0;
  long mark = 0;
  long source = 0;
  bool processed = false;
};

bool in_g4_list(long r, const std::vector<g4_copy>& list) {
  for (const auto& g : list)
    if (g.nt1 == r || g.nt2 == r) return true;
  return false;
}

// Sums the outer overlap area between t and each residue s stacked on it that lies outside the G4
// list. The area is added once for each best pair holding s whose partner is also outside the
// list, and the sum is 0 when t has no stacked set.
double get_noG4_stack_areas(long t, const std::vector<g4_copy>& list, long n, const std::vector<pair>& pairs,
                            const struct_mol& mol) {
  const connect* stacked = stacked_set(t, mol);
  if (stacked == nullptr) return 0.0;
  double sum = 0.0;
  for (long k = 1; k <= stacked->count; ++k) {
    const long s = (*stacked)[k];
    if (in_g4_list(s, list)) continue;
    for (long m = 1; m <= n; ++m)
      if (pairs[m].best && pair_include_nt(pairs[m], s) && !in_g4_list(pair_other_nt(pairs[m], s), list))
        sum += outer_overlap_area(t, s, mol);
  }
  return sum;
}

// Tracts of consecutive guanines along the backbone: marks list pairs that
// continue one another, so that one orientation of a G-quadruplex is chosen.
void mark_g4_tracts(std::vector<g4_copy>& list, std::vector<long> S, const struct_mol& mol) {
  auto in_S = [&S](long r) { return std::find(S.begin(), S.end(), r) != S.end(); };
  // Each pass starts at the lowest remaining residue and walks up S while neighbouring entries are
  // linkage neighbours, marking one unmarked pair per step. Residues covered by marked pairs are
  // then dropped before the next pass.
  while (S.size() > 1) {
    std::sort(S.begin(), S.end());
    long marked = 0;
    long current = 0;
    auto mark_first = [&](long x, bool need_neighbour) {
      for (auto& g : list) {
        if (g.mark || (g.nt1 != x && g.nt2 != x)) continue;
        const long y = g.nt1 == x ? g.nt2 : g.nt1;
        if (!in_S(y)) continue;
        // After the first step, the partner must be a linkage neighbour of the previous step's
        // partner, so the marked pairs run alongside the tract.
        if (need_neighbour && (!current || !linkage_neighbours(current, y, mol))) continue;
        g.mark = 1;
        ++marked;
        return y;
      }
      return 0L;
    };
    current = mark_first(S[0], false);
    for (size_t u = 1; u < S.size(); ++u) {
      if (!linkage_neighbours(S[u - 1], S[u], mol)) break;
      const long y = mark_first(S[u], true);
      if (!y) break;
      current = y;
    }
    if (!marked) break;  // nothing more to mark: the tracts are done
    std::vector<long> rest;
    for (long r : S) {
      bool used = false;
      for (const auto& g : list)
        if (g.mark && (g.nt1 == r || g.nt2 == r)) used = true;
      if (!used) rest.push_back(r);
    }
    S.swap(rest);
  }
}

}  // namespace

// Revises best flags of G4 pairs that lie in tetrads. Without Gvars.g4[0], each such pair simply
// loses its best flag. Otherwise tetrads are ordered and one orientation is marked along guanine
// tracts. Residues are then grouped by pairing and stacking, and each group's marked pairs are
// made best, after the marks are flipped if the pair with most non-G4 stacking area was unmarked.
void reset_bestpair_for_G4pairs(long n, std::vector<pair>& pairs, struct_mol& mol) {
  if (!Gvars.g4[0]) {
    for (long k = 1; k <= n; ++k)
      if (is_G4pair(pairs[k], mol) && tetrad_like_G4pair(pairs[k], mol, nullptr)) pairs[k].best = 0;
    return;
  }
  std::vector<long> tetrad_pairs;
  for (long k = 1; k <= n; ++k)
    if (is_G4pair(pairs[k], mol) && tetrad_like_G4pair(pairs[k], mol, nullptr)) tetrad_pairs.push_back(k);
  const long m = static_cast<long>(tetrad_pairs.size());
  // Needs m as a multiple of 4 above 4, so 8 or more, and a backbone for the linkage checks;
  // otherwise best flags stay as scored.
  if (m < 5 || m % 4 != 0 || !mol.has_backbone) return;

  std::vector<g4_copy> list;
  std::vector<long> S;
  connect tetrad;
  for (long k : tetrad_pairs) {
    tetrad_like_G4pair(pairs[k], mol, &tetrad);
    // t[1..4] take the tetrad's sorted residues; order_Gtetrad rewrites t[0] as its flag.
    std::array<long, 5> t{1, tetrad[1], tetrad[2], tetrad[3], tetrad[4]};
    if (!order_Gtetrad(t, mol)) continue;
    list.push_back({pairs[k].nt1, pairs[k].nt2, 0, k, false});
    for (long r : {pairs[k].nt1, pairs[k].nt2})
      if (std::find(S.begin(), S.end(), r) == S.end()) S.push_back(r);
  }
  mark_g4_tracts(list, S, mol);

  // Each pass settles one group, built from the first unprocessed entry.
  for (;;) {
    size_t first = 0;
    while (first < list.size() && list[first].processed) ++first;
    if (first == list.size()) break;
    std::vector<long> R;
    for (const auto& g : list)
      if (!g.processed) {
        R.push_back(g.nt1);
        R.push_back(g.nt2);
      }
    auto in_R = [&R](long r) { return std::find(R.begin(), R.end(), r) != R.end(); };
    std::vector<long> G{list[first].nt1, list[first].nt2};
    // Grows G to closure under one relation, limited to residues of unprocessed entries; the index
    // loop also visits members added during the pass. Stacking runs after pairing, so residues
    // reached only through stacking are not expanded through pairing.
    auto grow = [&](auto members_of) {
      for (size_t u = 0; u < G.size(); ++u) {
        const connect* set = members_of(G[u]);
        if (set == nullptr) continue;
        for (long k = 1; k <= set->count; ++k) {
          const long r = (*set)[k];
          if (in_R(r) && std::find(G.begin(), G.end(), r) == G.end()) G.push_back(r);
        }
      }
    };
    grow([&mol](long r) -> const connect* { return &mol.residues[r].paired; });
    grow([&mol](long r) { return stacked_set(r, mol); });
    auto in_G = [&G](long r) { return std::find(G.begin(), G.end(), r) != G.end(); };

    long chosen = -1;
    // Only an area strictly above Gvars.stack_cutoff picks an entry; otherwise chosen stays -1 and
    // the marks are kept.
    double max_area = Gvars.stack_cutoff;
    for (size_t u = 0; u < list.size(); ++u) {
      if (!in_G(list[u].nt1) || !in_G(list[u].nt2)) continue;
      const double area = get_noG4_stack_areas(list[u].nt1, list, n, pairs, mol) +
                          get_noG4_stack_areas(list[u].nt2, list, n, pairs, mol);
      if (area > max_area) {
        max_area = area;
        chosen = static_cast<long>(u);
      }
    }
    // If the best-stacked pair is unmarked, every mark in the group is flipped, taking the other
    // orientation so that this pair becomes marked.
    if (chosen >= 0 && list[static_cast<size_t>(chosen)].mark == 0) {
      const g4_copy& c = list[static_cast<size_t>(chosen)];
      prglog_msg("[i] reverted: max-area=%-6.1f G4pair=#%ld: %s with %s\n", max_area, chosen + 1,
                 mol.residues[c.nt1].idstr.c_str(), mol.residues[c.nt2].idstr.c_str());
      for (auto& g : list)
        if (in_G(g.nt1) && in_G(g.nt2)) g.mark = !g.mark;
    }
    for (auto& g : list) {
      if (!in_G(g.nt1) || !in_G(g.nt2)) continue;
      // Marked pairs are forced best, and adjust_bestpair sees the whole list; unmarked ones keep
      // the flag they had.
      if (g.mark) {
        pairs[g.source].best = 1;
        adjust_bestpair(pairs[g.source], n, pairs);
      }
      g.processed = true;
    }
    // a first pair outside its own group cannot happen, but never loop forever
    list[first].processed = true;
  }
}

// Runs scoring, overlap checks, G4 duplicate removal and then the G-tetrad revision. The revision
// must follow the recorded mismatches, because tetrad detection uses is_G4pair.
void check_for_best_pairs(long n, std::vector<pair>& pairs, struct_mol& mol) {
  if (n == 0) return;
  mark_best_pairs_by_score(n, pairs, mol.num_residues);

  // For a multi-model ensemble, overlaps are counted among all pairs, not just best ones, and more
  // overlaps than pairs triggers the warning.
  if (mol.model_mode > 3 && mol.num_models >= 2) {
    std::vector<char> all(static_cast<size_t>(n + 1), 1);
    long count = 0;
    for_each_overlap(n, pairs, all, [&count](long, long) { ++count; });
    if (count > n) runlog_msg("\n[w] pair overlaps: an ensemble of %ld models (--symm?)\n", mol.num_models);
  }

  check_bestpair_overlaps(n, pairs, mol);

  for (long k = 1; k < n; ++k) {
    if (!is_G4pair(pairs[k], mol)) continue;
    for (long l = k + 1; l <= n; ++l) {
      // Two G4 pairs from the same first residue with the same class tail conflict.
      if (!is_G4pair(pairs[l], mol) || pairs[l].nt1 != pairs[k].nt1) continue;
      if (own_class_tail(pairs[l]) != own_class_tail(pairs[k])) continue;
      show_pair_info(k, pairs[k], mol, PRGLOG);
      show_pair_info(l, pairs[l], mol, PRGLOG);
      // The higher quality is the worse score, and on a tie pairs[k] loses. The loser's residues
      // go into each other's mismatched_g4, so is_G4pair rejects that pair from then on.
      pair& loser = pairs[l].quality > pairs[k].quality ? pairs[l] : pairs[k];
      loser.G4_pair = 0;
      loser.Saenger_num = 0;
      loser.Saenger = "--";
      add_one_item_to_connect_simple(loser.nt2, mol.residues[loser.nt1].mismatched_g4, "mismatched nts for G4 pair", mol.warned.connects);
      add_one_item_to_connect_simple(loser.nt1, mol.residues[loser.nt2].mismatched_g4, "mismatched nts for G4 pair", mol.warned.connects);
    }
  }

  reset_bestpair_for_G4pairs(n, pairs, mol);
}

}  // namespace vask

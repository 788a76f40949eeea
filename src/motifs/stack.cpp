// Base stacks: stacking networks cut into piles, and their report.
#include "motifs/stack.hpp"

#include <algorithm>
#include <string>

#include "files/file.hpp"
#include "files/own_names.hpp"
#include "motifs/network.hpp"
#include "pairing/frame.hpp"
#include "pairing/plane.hpp"
#include "secondary/xref.hpp"
#include "structure/mmcif.hpp"
#include "structure/pdb_output.hpp"
#include "structure/residue.hpp"
#include "structure/struct_mol.hpp"
#include "support/json_writer.hpp"
#include "support/log.hpp"
#include "support/ref_frame.hpp"
#include "support/report_lines.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"

namespace vask {

namespace {

constexpr long MAX_SIDE_PARTNERS = 16;  // stacked partners kept on each face of a base
constexpr double FORK_BONUS = 66.0;     // end score of a pile end with two partners on its face
constexpr long STACK_MIN = 2;           // members of a stacking network

// A nucleotide of a stem that is not one of the two of its first or last pair.
bool stem_internal(long k, const struct_mol& mol) {
  // A stem nucleotide counts as internal unless it is flagged as a stem end.
  return get_stem_idx(k, mol) != 0 && mol.residues[k].flag[rf::stem_end] == 0;
}

// A stacking plane contact that joins two residues into a stack.
bool stack_edge(const planeCnt& c, const struct_mol& mol) {
  // Without the STACK_STEM bit, two residues of a shared stem never stack. Two nucleotides stack
  // when the bit is set, or when neither is stem-internal. A nucleotide stacks with an amino acid
  // only through a side-chain plane, and only when the nucleotide is not stem-internal. Any other
  // pair, such as two amino acids, is rejected.
  const long a = c.res1, b = c.res2;
  if (!(Gvars.stacked_nts & STACK_STEM) && share_stem(a, b, mol)) return false;
  const bool nt_a = is_nt(a, mol), nt_b = is_nt(b, mol);
  if (nt_a && nt_b)
    return (Gvars.stacked_nts & STACK_STEM) || (!stem_internal(a, mol) && !stem_internal(b, mol));
  // a nucleotide and an aromatic (side-chain) plane, in either order
  if (nt_a && is_aa(b, mol))
    return !stem_internal(a, mol) && mol.planes[c.plane2].kind == PLANE_SIDECHAIN;
  if (nt_b && is_aa(a, mol))
    return !stem_internal(b, mol) && mol.planes[c.plane1].kind == PLANE_SIDECHAIN;
  return false;
}

// Null when the residue has no stacking plane or its plane has no frame.
const frame* plane_frame(long k, const struct_mol& mol) {
  const plane* p = get_nt_scp_plane(k, mol);
  return p == nullptr ? nullptr : frame_by_index(p->frame_index, mol);
}

bool has_nt(const std::vector<long>& list, const struct_mol& mol) {
  for (long r : list)
    if (is_nt(r, mol)) return true;
  return false;
}

// Partners on the two faces of one member, best overlap first.
struct side_lists {
  std::vector<std::pair<double, long>> up, down;  // (outer overlap area, residue)
};

// " [residue, area]" for each partner; used for the log only.
std::string side_text(const std::vector<std::pair<double, long>>& side) {
  std::string s;
  for (const auto& [area, r] : side) s += sformat(" [%ld, %.1f]", r, area);
  return s;
}

// A stacking contact between two members of a network: i < j, with the
// outer overlap and the face of each that the other lies on.
struct stack_link {
  // j_above_i: j lies on the +z side of i's frame; i_above_j: the reverse. Both are kept because
  // one base's side of the other need not match the reverse.
  long i = 0, j = 0;
  double area = 0;
  bool j_above_i = false, i_above_j = false;
};

// The stacking links among the members of a network (ascending), in member
// order; measured once, then read for each pile cut from the network.
std::vector<stack_link> network_links(const std::vector<long>& S, const struct_mol& mol) {
  // Every member pair is tested once, a before b. A pair gives a link only when its planes stack,
  // its overlap reaches stack_cutoff and both frames exist.
  std::vector<stack_link> links;
  for (size_t a = 0; a < S.size(); ++a)
    for (size_t b = a + 1; b < S.size(); ++b) {
      const long i = S[a], j = S[b];
      if (!residuePlanes_in_stack(i, j, mol)) continue;
      const double area = get_outer_overlap_area_byResNum(i, j, mol);
      if (area < Gvars.stack_cutoff) continue;
      const frame* fi = plane_frame(i, mol);
      const frame* fj = plane_frame(j, mol);
      if (fi == nullptr || fj == nullptr) continue;
      links.push_back({i, j, area, frame2_on_positiveZ_side(*fi, *fj) != 0,
                       frame2_on_positiveZ_side(*fj, *fi) != 0});
    }
  return links;
}

// Side lists of every member of S (ascending residue numbers) from the links
// whose two ends are still in S.
std::vector<side_lists> build_sides(const std::vector<long>& S, const std::vector<stack_link>& links,
                                    const struct_mol& mol) {
  // sides[a] belongs to S[a]. at() uses a binary search, so S must stay ascending; it returns -1
  // for a residue already cut out of S, and such links are skipped.
  const size_t n = S.size();
  std::vector<side_lists> sides(n);
  auto at = [&S](long r) {
    auto it = std::lower_bound(S.begin(), S.end(), r);
    return it != S.end() && *it == r ? static_cast<long>(it - S.begin()) : -1L;
  };
  auto add = [&](std::vector<std::pair<double, long>>& side, double area, long r) {
    // Beyond MAX_SIDE_PARTNERS a partner is logged and dropped before sorting, so the kept ones
    // are the first found in link order, not the largest.
    if (static_cast<long>(side.size()) >= MAX_SIDE_PARTNERS) {
      prglog_msg("[i] -- too many stacked partner [%ld]\n", static_cast<long>(side.size()) + 1);
      return;
    }
    side.emplace_back(area, r);
  };
  // Each link fills both ends, each on the face given by its own flag.
  for (const stack_link& l : links) {
    const long a = at(l.i), b = at(l.j);
    if (a < 0 || b < 0) continue;
    add(l.j_above_i ? sides[a].up : sides[a].down, l.area, l.j);
    add(l.i_above_j ? sides[b].up : sides[b].down, l.area, l.i);
  }
  // Descending overlap; a stable sort keeps link order among equal areas, so front() is the best
  // partner.
  auto by_area = [](const auto& x, const auto& y) { return x.first > y.first; };
  for (size_t a = 0; a < n; ++a) {
    std::stable_sort(sides[a].up.begin(), sides[a].up.end(), by_area);
    std::stable_sort(sides[a].down.begin(), sides[a].down.end(), by_area);
    if (PRGLOG != nullptr)
      prglog_msg(" \t%4ld %-*s +z[%ld]%s ||| -z[%ld]%s\n", static_cast<long>(a + 1), mol.idstr_width,
                 mol.residues[S[a]].idstr.c_str(), static_cast<long>(sides[a].up.size()),
                 side_text(sides[a].up).c_str(), static_cast<long>(sides[a].down.size()),
                 side_text(sides[a].down).c_str());
  }
  return sides;
}

bool any_in_chain(const std::vector<std::pair<double, long>>& side, const std::vector<long>& chain) {
  for (const auto& [area, r] : side)
    if (std::find(chain.begin(), chain.end(), r) != chain.end()) return true;
  return false;
}

// One walk through the pile S from its best end; empty when no member can start.
std::vector<long> walk_one_chain(const std::vector<long>& S, const std::vector<side_lists>& sides,
                                 const struct_mol& mol) {
  // An end is a member with partners on exactly one face. Its score is the best overlap on that
  // face, plus FORK_BONUS when that face has two or more partners. Example: an end with one
  // partner of 20 scores 20, and an end with partners of 15 and 10 scores 81 and wins. On a tie
  // the earlier member stays, because the test is a strict >.
  long start = -1;
  double best = 0;
  for (size_t a = 0; a < S.size(); ++a) {
    const auto& up = sides[a].up;
    const auto& down = sides[a].down;
    if (up.empty() == down.empty()) continue;  // both faces or none: not an end
    const auto& side = up.empty() ? down : up;
    const double score = side.front().first + (side.size() >= 2 ? FORK_BONUS : 0.0);
    if (start == -1 || score > best) {
      start = static_cast<long>(a);
      best = score;
    }
  }
  if (start == -1) return {};
  // Linear search; every partner comes from a link with both ends in S, so it is found.
  auto at = [&S](long r) { return static_cast<size_t>(std::find(S.begin(), S.end(), r) - S.begin()); };
  const auto& first = sides[start].up.empty() ? sides[start].down : sides[start].up;
  // The walk starts with the end and its best partner.
  std::vector<long> chain{S[start], first.front().second};
  for (;;) {
    // A member with partners on both faces gets the best partner of each face that has no partner
    // in the chain yet. Exactly one addition means the walk came in by one face and leaves by the
    // other, so it goes on. With 0 or 2 additions the chain is logged and the walk stops, keeping
    // whatever was appended.
    const side_lists& c = sides[at(chain.back())];
    if (!c.up.empty() && !c.down.empty()) {
      long added = 0;
      if (!any_in_chain(c.up, chain)) {
        chain.push_back(c.up.front().second);
        ++added;
      }
      if (!any_in_chain(c.down, chain)) {
        chain.push_back(c.down.front().second);
        ++added;
      }
      if (added == 1) continue;
      std::vector<long> nts(chain.begin(), chain.end());
      nts.insert(nts.begin(), 0);
      prglog_msg("[e] %ld -- stacks cannot continued\n", static_cast<long>(chain.size()));
      prglog_msg("\t[broken] %s\n",
                 get_residues_abbr_full_ids(static_cast<long>(chain.size()), nts, mol).c_str());
      break;
    }
    // A one-face member reached mid-walk usually faces back into the chain, so nothing is added,
    // and the walk ends there either way.
    const auto& side = c.up.empty() ? c.down : c.up;
    if (!side.empty() && !any_in_chain(side, chain)) chain.push_back(side.front().second);
    break;
  }
  // Reversed so the lower residue number comes first, giving one orientation for a pile however it
  // was walked.
  if (chain.front() > chain.back()) std::reverse(chain.begin(), chain.end());
  return chain;
}

// Cuts one network into chains appended to out.
void cut_network(std::vector<long> S, const struct_mol& mol, std::vector<std::vector<long>>& out) {
  // Chains are cut from S until S is empty or no member can start a walk. Each pass rebuilds the
  // side lists from the links whose ends remain in S, then removes the chain's members. With
  // STACK_REUSE, chain members with two or more partners on a face stay in S, so they can join
  // another pile.
  const long bits = Gvars.stacked_nts;
  // Overlaps are measured once per network; build_sides only filters these links for each pass.
  const std::vector<stack_link> links = network_links(S, mol);
  while (!S.empty()) {
    const std::vector<side_lists> sides = build_sides(S, links, mol);
    std::vector<long> chain = walk_one_chain(S, sides, mol);
    if (chain.empty()) break;
    std::vector<long> left;
    if (chain.size() < S.size()) {
      for (size_t a = 0; a < S.size(); ++a) {
        const bool in_chain = std::find(chain.begin(), chain.end(), S[a]) != chain.end();
        const bool fork = sides[a].up.size() >= 2 || sides[a].down.size() >= 2;
        if (!in_chain || ((bits & STACK_REUSE) && fork)) left.push_back(S[a]);
      }
      // When every member stayed (all chain members were forks), the chain members are removed
      // anyway so the loop makes progress.
      if (left.size() == S.size()) {
        prglog_msg("\tselected set is just a SUBSET -- forced removal\n");
        left.clear();
        for (long r : S)
          if (std::find(chain.begin(), chain.end(), r) == chain.end()) left.push_back(r);
      }
    }
    S = std::move(left);
    // A chain is discarded, though its members are already out of S, when it has no nucleotide;
    // with STACK_LONG, when it is shorter than 3; with STACK_BREAK, when residues_all_connected
    // holds for it.
    if (!has_nt(chain, mol)) continue;
    if ((bits & STACK_LONG) && chain.size() < 3) continue;
    if (bits & STACK_BREAK) {
      std::vector<long> list(chain.begin(), chain.end());
      list.insert(list.begin(), 0);
      if (residues_all_connected(static_cast<long>(chain.size()), list, mol)) continue;
    }
    out.push_back(std::move(chain));
  }
  if (!S.empty()) prglog_msg("[w] %ld leftover residues\n", static_cast<long>(S.size()));
}

}  // namespace

// Each network with members and at least one nucleotide is kept whole (STACK_RAW) or cut into
// chains, in network order. networks is then replaced by the k chains, 1-based, and k is returned.
long refine_stacks(struct_mol& mol, long n, std::vector<connect>& networks) {
  std::vector<std::vector<long>> chains;
  for (long i = 1; i <= n; ++i) {
    const connect& net = networks[i];
    if (net.count == 0) continue;
    std::vector<long> S(net.members.begin() + 1, net.members.begin() + net.count + 1);
    if (!has_nt(S, mol)) continue;
    if (Gvars.stacked_nts & STACK_RAW)
      chains.push_back(std::move(S));
    else
      cut_network(std::move(S), mol, chains);
  }
  const long k = static_cast<long>(chains.size());
  networks = allocate_connects_array(k);
  for (long s = 1; s <= k; ++s) {
    const auto& chain = chains[static_cast<size_t>(s - 1)];
    for (long r : chain) networks[s].append(r);
    // Only consecutive members become stack neighbours, in both directions: in A-B-C, B gets A and
    // C, while A and C get only B.
    for (size_t m = 0; m + 1 < chain.size(); ++m) {
      add_one_item_to_connect_simple(chain[m + 1], mol.residues[chain[m]].stack_neighbours,
                                     "fill_residue_stacks()", mol.warned.connects);
      add_one_item_to_connect_simple(chain[m], mol.residues[chain[m + 1]].stack_neighbours,
                                     "fill_residue_stacks()", mol.warned.connects);
    }
  }
  // The log lists only residues that have stack neighbours, numbered from 1.
  if (PRGLOG != nullptr) {
    print_leadline_sepchar(PRGLOG, '-', SEPARATOR_WIDTH);
    prglog_msg("List of stacked residues\n");
    long counter = 0;
    for (long r = 1; r <= mol.num_residues; ++r) {
      const connect& nb = mol.residues[r].stack_neighbours;
      if (nb.count == 0) continue;
      prglog_msg("%4ld %-16s res=%ld  %s\n", ++counter, mol.residues[r].idstr.c_str(), nb.count,
                 get_connect_abbr_full_ids(nb, mol).c_str());
    }
  }
  return k;
}

// Outputs are reset first, so an early return leaves zero stacks and an empty 1-based non-stacked
// list. Nothing is searched when stacked_nts is 0 or there are fewer than 2 residues.
void find_stacks(struct_mol& mol, long& count, std::vector<connect>& stacks, long& num_non_stacked,
                 std::vector<long>& non_stacked) {
  count = num_non_stacked = 0;
  stacks = allocate_connects_array(0);
  non_stacked.assign(1, 0);
  if (Gvars.stacked_nts == 0 || mol.num_residues < 2) return;
  // Cleared here because refine_stacks only appends neighbours.
  for (long r = 1; r <= mol.num_residues; ++r) mol.residues[r].stack_neighbours.clear();
  std::vector<connect> sets = allocate_connects_array(mol.num_residues);
  // Each accepted stacking contact enters the partner sets of both residues, so the per-residue
  // sets are symmetric before tidyup_connection_network groups them into networks.
  for (long k = 1; k <= mol.num_plane_contacts; ++k) {
    const planeCnt& c = mol.plane_contacts[k];
    if (!c.is_stack || !stack_edge(c, mol)) continue;
    add_one_item_to_connect_simple(c.res2, sets[c.res1], "convert_stacks2connects()", mol.warned.connects);
    add_one_item_to_connect_simple(c.res1, sets[c.res2], "convert_stacks2connects()", mol.warned.connects);
  }
  tidyup_connection_network(STACK_MIN, mol.num_residues, sets, mol.warned.network_cut);
  count = refine_stacks(mol, mol.num_residues, sets);
  stacks = std::move(sets);
  // Fewer members first, then member by member; equal stacks keep their order.
  sort_connects(count, stacks);
  // Nucleotides flagged as stacked, or having no plane, are not listed; with STACK_NO_STEM_NTS,
  // stem nucleotides are left out too.
  for (long k = 1; k <= mol.num_nts; ++k) {
    const long r = mol.nt_residue[k];
    const residue& res = mol.residues[r];
    if (res.stacked || res.planes[0] == -1) continue;
    if ((Gvars.stacked_nts & STACK_NO_STEM_NTS) && get_stem_idx(r, mol) != 0) continue;
    non_stacked.push_back(r);
  }
  num_non_stacked = static_cast<long>(non_stacked.size()) - 1;
}

// Nothing is written when fp is null. When JSON is on, it takes the place of the text sections.
void output_stacks_info(struct_mol& mol, long count, const std::vector<connect>& stacks,
                        long num_non_stacked, const std::vector<long>& non_stacked, FILE* fp) {
  if (fp == nullptr) return;
  if (count > 0 && ensemble_planned("stacks.pdb")) {
    scoped_file sf(create_file(ensemble_file_name("stacks.pdb")));
    FILE* out = sf.get();
    if (Gvars.output_format == 2) write_cif_header(out, mol.base_name);
    for (long k = 1; k <= count; ++k) {
      const connect& s = stacks[k];
      const frame* f = nullptr;  // the base frame of the stack's first nucleotide
      // The loop goes on past a nucleotide whose base frame is null, so the first nucleotide with
      // a frame is used; f stays null if none has one.
      for (long m = 1; m <= s.count && f == nullptr; ++m)
        if (is_nt(s[m], mol)) f = base_frame(s[m], mol);
      begin_ensemble_model(out, k, {sformat("nts=%ld %s", s.count, get_connect_abbr_full_ids(s, mol).c_str())}, mol);
      // Copies slot 0 too, keeping the list 1-based for the writer.
      std::vector<long> list(s.members.begin(), s.members.begin() + s.count + 1);
      write_residue_set_pdb_frame(s.count, list, f, 0, mol, out);
      end_ensemble_model(out);
    }
    mol.cif_model = 0;
    end_pdbfile(out);
    sf.close();
  }
  // The nonStack object is written only when some nucleotide is not stacked.
  if (Gvars.json) {
    json_array_of_nts_list(fp, "stacks", count, stacks, mol);
    if (num_non_stacked > 0) {
      json_begin_object(fp, "nonStack");
      json_numNts_vec0(fp, num_non_stacked, non_stacked, mol);
      json_end_object(fp);
    }
    return;
  }
  if (count > 0) {
    print_leadline_sepchar(fp, '*', SEPARATOR_WIDTH);
    print_noun(fp, count, "List of %ld base %s\n", "stack");
    std::fprintf(fp, "  Note: a stack is an ordered list of nucleotides assembled together via\n"
                     "        base-stacking interactions, regardless of backbone connectivity.\n"
                     "        Stacking interactions within a stem are *not* included.\n");
    for (long k = 1; k <= count; ++k)
      std::fprintf(fp, "%4ld nts=%ld %s\n", k, stacks[k].count,
                   get_connect_abbr_full_ids(stacks[k], mol).c_str());
  }
  // Printed even when there are no stacks.
  if (num_non_stacked > 0) {
    print_leadline_sepchar(fp, '*', SEPARATOR_WIDTH);
    std::fprintf(fp, "Nucleotides not involved in stacking interactions\n");
    std::fprintf(fp, "     nts=%ld %s\n", num_non_stacked,
                 get_residues_abbr_full_ids(num_non_stacked, non_stacked, mol).c_str());
  }
}

}  // namespace vask

// Waters that hydrate a residue, residues that coordinate a metal ion, the
// van der Waals contact test of two atoms, the metal summary with its
// "metals" coordinate file, and the residue membership tests. Declared in
// bond.hpp.
#include <algorithm>
#include <cmath>

#include "files/file.hpp"
#include "files/own_names.hpp"
#include "structure/atom.hpp"
#include "structure/bond.hpp"
#include "structure/mmcif.hpp"
#include "structure/pdb_output.hpp"
#include "structure/residue.hpp"
#include "structure/struct_mol.hpp"
#include "support/error.hpp"
#include "support/json_writer.hpp"
#include "support/ref_frame.hpp"
#include "support/report_lines.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"
#include "support/vector3.hpp"

namespace vask {

namespace {

// Applied in populate_metal, where the scaled sum competes with Gvars.metal_cutoff, and in
// ntbase_metal_in_covlkg, where it is the whole cutoff.
constexpr double METAL_COVALENT_FACTOR = 1.289;  // metal-ligand bond: covalent radius sum multiplier
// vdw_contact divides by this value, so a pair whose radius sum equals it gets an upper bound of
// exactly the cutoff when vdw_delta is zero.
constexpr double VDW_REFERENCE = 3.4;            // Angstrom: two carbons' vdW radius sum
constexpr double MIN_DIST2 = 0.36;               // (0.6 Angstrom)^2: closer atoms are an error

// Indexes the element table by the atom's atomic number, so that number must lie inside the table.
double covalent_radius(long i, const struct_mol& mol) {
  return element_table.covalent_radius[mol.atoms[i].atomic_number];
}

// Both flags are read: an atom counts only if it is in the carbon/N/O/S/halogen group and is not
// carbon. These are the ligand atoms tested against a metal.
bool n_o_s_or_halogen(const atom& a) { return a.c_n_o_s_or_halogen && !a.carbon; }

// Box test with c, then 0.36 <= d^2 <= c^2.
bool within_cutoff(long a, long b, const struct_mol& mol, double c) {
  const xyz& p = mol.atoms[a].xyz;
  const xyz& q = mol.atoms[b].xyz;
  // The box helper runs first, so distant pairs are dropped before the squared distance is formed.
  if (!dx_dy_dz_all_less(p, q, c)) return false;
  double d2 = dist_xyz_square(p, q);
  // Squares are compared, so no root is taken. With c = 2.5 the upper bound is 6.25: d2 = 4.0 (2.0
  // Angstrom) passes, while d2 = 0.25 (0.5 Angstrom) fails the lower bound.
  return d2 >= MIN_DIST2 && d2 <= c * c;
}

std::string metal_symbol(long atom_index, const struct_mol& mol) {
  std::string sym = element_table.symbol[mol.atoms[atom_index].atomic_number];
  capitalize_element_symbol(sym);
  return sym;
}

}  // namespace

bool vdw_contact(const xyz& p, const xyz& q, double vdw_p, double vdw_q) {
  // Both the outer cutoff and the scaling below read the global settings, so changing vdw_cutoff
  // moves every pair's bound.
  const double c = Gvars.vdw_cutoff;
  if (!dx_dy_dz_all_less(p, q, c)) return false;
  double d2 = dist_xyz_square(p, q);
  if (d2 < MIN_DIST2 || d2 > c * c) return false;
  double d = std::sqrt(d2);
  // The radius sum plus vdw_delta is rescaled by c over (3.4 + vdw_delta). Example with c = 4.5,
  // vdw_delta = 0 and radii 1.5 and 1.52: top = 3.02 * 4.5 / 3.4 ≈ 4.00, so a pair at 4.2 Angstrom
  // passes the cutoff test but is not a contact.
  double top = (vdw_p + vdw_q + Gvars.vdw_delta) * c / (VDW_REFERENCE + Gvars.vdw_delta);
  // A second floor of 1.0 Angstrom applies here, on top of the 0.6 Angstrom squared test.
  return d >= 1.0 && d <= top;
}

// Feeds the element vdW radii of the two atoms to vdw_contact; the bool result comes back as 1 or
// 0.
long atoms_ij_in_vdwCnt(long a, long b, const struct_mol& mol) {
  const atom& x = mol.atoms[a];
  const atom& y = mol.atoms[b];
  return vdw_contact(x.xyz, y.xyz, element_table.vdw_radius[x.atomic_number],
                     element_table.vdw_radius[y.atomic_number]);
}

void populate_hydration(struct_mol& mol) {
  // num_waters is recounted from zero on each call, over every residue is_water reports.
  mol.num_waters = 0;
  for (long k = 1; k <= mol.num_residues; ++k) mol.num_waters += is_water(k, mol) != 0;
  for (long i = 1; i <= mol.num_residues; ++i) {
    // Water residues are never the outer residue; each water is reached as a contact of a
    // non-water residue and gets its links from both additions below.
    if (is_water(i, mol)) continue;
    const connect& cs = mol.residues[i].contacts;
    for (long t = 1; t <= cs.count; ++t) {
      long w = cs[t];
      // A water must be both in the residue's contact set and in its hbonded set; a bare contact
      // does not hydrate.
      if (!is_water(w, mol) || !mol.residues[i].hbonded.has(w)) continue;
      // The link is recorded on both sides, so a water's own waters set lists the residues it
      // hydrates.
      add_one_item_to_connect_simple(w, mol.residues[i].waters, "populate_hydration()", mol.warned.connects);
      add_one_item_to_connect_simple(i, mol.residues[w].waters, "populate_hydration()", mol.warned.connects);
    }
    // Only the outer residue's set is sorted in this loop.
    sort_one_connect(mol.residues[i].waters);
  }
}

void populate_metal(struct_mol& mol) {
  // Slot 0 holds a placeholder, so the metal atoms occupy indices 1..num_metals.
  mol.metals.assign(1, 0);
  mol.metal_counts.fill(0);
  mol.metal_text.clear();
  // The is_metal flag is a counter, so it is reset for every residue before the atoms are counted
  // again.
  for (long k = 1; k <= mol.num_residues; ++k) mol.residues[k].flag[rf::is_metal] = 0;
  for (long i = 1; i <= mol.num_atoms; ++i)
    if (mol.atoms[i].metal) mol.metals.push_back(i);
  mol.num_metals = static_cast<long>(mol.metals.size()) - 1;
  // With no metals, counts, text and flags stay cleared, and no residue metals set is filled or
  // sorted.
  if (mol.num_metals == 0) return;
  for (long m = 1; m <= mol.num_metals; ++m) {
    const atom& a = mol.atoms[mol.metals[m]];
    // Atomic numbers outside 0..MAX_ATOMIC_NUMBER are left out of metal_counts, but the residue
    // flag below still counts them.
    if (a.atomic_number >= 0 && a.atomic_number <= MAX_ATOMIC_NUMBER) ++mol.metal_counts[a.atomic_number];
    // Counts metal atoms per residue, so a residue holding two metal atoms gets 2.
    ++mol.residues[a.residue].flag[rf::is_metal];
  }
  // Elements are listed in atomic-number order as SYMBOL=count joined by commas, for example
  // Mg=3,Zn=1.
  for (long z = 1; z <= element_table.count && z <= MAX_ATOMIC_NUMBER; ++z) {
    if (mol.metal_counts[z] == 0) continue;
    VASK_ASSERT(element_table.metal[z]);
    std::string sym = element_table.symbol[z];
    capitalize_element_symbol(sym);
    if (!mol.metal_text.empty()) mol.metal_text += ',';
    mol.metal_text += sformat("%s=%ld", sym.c_str(), mol.metal_counts[z]);
  }
  // Ligands are sought only among the metal residue's vdW-contact residues, so those contacts must
  // be computed before this call.
  VASK_ASSERT(mol.stage.vdw_contacts);
  for (long m = 1; m <= mol.num_metals; ++m) {
    const long ma = mol.metals[m];
    const long R = mol.atoms[ma].residue;
    const connect vdw = mol.residues[R].vdw_contacts;  // copy: R's sets change below
    for (long t = 1; t <= vdw.count; ++t) {
      const long j = vdw[t];
      const residue& rj = mol.residues[j];
      for (long a = rj.first_atom; a <= rj.last_atom; ++a) {
        if (!n_o_s_or_halogen(mol.atoms[a])) continue;
        // The cutoff is the larger of 1.289 times the covalent radius sum and the metal_cutoff
        // setting. Example: radii 0.71 and 1.45 give 2.16 * 1.289 ≈ 2.78, which wins over a
        // metal_cutoff of 2.5.
        double c = std::max(METAL_COVALENT_FACTOR * (covalent_radius(a, mol) + covalent_radius(ma, mol)),
                            Gvars.metal_cutoff);
        if (!within_cutoff(a, ma, mol, c)) continue;
        // The link goes on both residues, so the metal residue lists its ligands and each ligand
        // lists the metal residue.
        add_one_item_to_connect_simple(R, mol.residues[j].metals, "fillout_metals_per_residue()", mol.warned.connects);
        add_one_item_to_connect_simple(j, mol.residues[R].metals, "fillout_metals_per_residue()", mol.warned.connects);
        // One coordinating atom is enough to link the two residues; the rest of j's atoms are
        // skipped.
        break;
      }
    }
  }
  // Links were added in metal order, not residue order, so every residue's metals set is sorted at
  // the end.
  for (long k = 1; k <= mol.num_residues; ++k) sort_one_connect(mol.residues[k].metals);
}

// Returns 1 when some base atom of nt that is N, O, S or a halogen lies within 1.289 times the
// covalent radius sum of the metal atom; unlike populate_metal there is no metal_cutoff floor.
long ntbase_metal_in_covlkg(long nt, long metal_atom, const struct_mol& mol) {
  const residue& r = mol.residues[nt];
  for (long a = r.first_atom; a <= r.last_atom; ++a) {
    const atom& x = mol.atoms[a];
    // An atom flagged as metal is skipped whenever the given atom is also a metal.
    if (!x.base || !n_o_s_or_halogen(x) || (x.metal && mol.atoms[metal_atom].metal)) continue;
    double c = METAL_COVALENT_FACTOR * (covalent_radius(a, mol) + covalent_radius(metal_atom, mol));
    if (within_cutoff(a, metal_atom, mol, c)) return 1;
  }
  return 0;
}

long ntbases_share_metal(long i, long j, const struct_mol& mol) {
  constexpr double PLANE_DIST = 0.8;  // Angstrom: the metal lies in both base planes
  // Returns the index of the metal residue both bases share, or 0.
  if (mol.num_metals == 0 || !both_nts(i, j, mol)) return 0;
  const connect& mi = mol.residues[i].metals;
  const connect& mj = mol.residues[j].metals;
  if (mi.count == 0 || mj.count == 0) return 0;
  auto base_frame_of = [&](long k) -> const frame* {
    // The stored index is checked against mol.frames; an index below 1 or past the end yields no
    // frame, and the test returns 0.
    long f = mol.residues[k].frames[0];  // slot 0: the base frame
    return f >= 1 && f < static_cast<long>(mol.frames.size()) ? &mol.frames[f] : nullptr;
  };
  const frame* fi = base_frame_of(i);
  const frame* fj = base_frame_of(j);
  if (fi == nullptr || fj == nullptr) return 0;
  // in_plane measures the offset of p from the frame origin along the frame's z axis: a metal 0.5
  // Angstrom off the base plane passes, one at 1.0 Angstrom does not.
  auto in_plane = [&](const xyz& p, const frame& f) {
    xyz d;
    diff_xyz(f.org, p, d);
    return std::fabs(dot_xyz(d, f.z_axis)) <= PLANE_DIST;
  };
  // Walks i's metal residues in sorted order and keeps those j also lists; the first that passes
  // every test is returned.
  for (long t = 1; t <= mi.count; ++t) {
    const long m = mi[t];
    if (!mj.has(m)) continue;
    long atom_m = -1;
    // Only the first metal atom of residue m is tested.
    for (long a = mol.residues[m].first_atom; a <= mol.residues[m].last_atom && atom_m == -1; ++a)
      if (mol.atoms[a].metal) atom_m = a;
    if (atom_m == -1) continue;
    // Both bases need their own covalent-range ligand atom to that metal before the plane test
    // runs.
    if (!ntbase_metal_in_covlkg(i, atom_m, mol) || !ntbase_metal_in_covlkg(j, atom_m, mol)) continue;
    const xyz& p = mol.atoms[atom_m].xyz;
    if (in_plane(p, *fi) && in_plane(p, *fj)) return m;
  }
  return 0;
}

long ntbases_in_waterBridge(long i, long j, const struct_mol& mol) {
  // The residue-level bridge set is a cheap filter before the atom scan.
  if (!residues_in_waterBridge(i, j, mol)) return 0;
  if (!both_nts(i, j, mol)) return 0;
  const residue& ri = mol.residues[i];
  const residue& rj = mol.residues[j];
  // Requires a base atom of i whose water_bridged atoms include a base atom of j; a bridge through
  // a non-base atom on either side does not count.
  for (long a = ri.first_atom; a <= ri.last_atom; ++a) {
    if (!mol.atoms[a].base) continue;
    const connect& wb = mol.atoms[a].water_bridged;
    for (long t = 1; t <= wb.count; ++t)
      if (wb[t] >= rj.first_atom && wb[t] <= rj.last_atom && mol.atoms[wb[t]].base) return 1;
  }
  return 0;
}

// Each membership test reads only residue i's set, so it agrees with the reversed call only when
// the set was filled on both sides.
long residues_in_waterBridge(long i, long j, const struct_mol& mol) {
  return mol.residues[i].water_bridged.has(j);
}
long residues_in_hbond(long i, long j, const struct_mol& mol) { return mol.residues[i].hbonded.has(j); }
long residues_in_pair(long i, long j, const struct_mol& mol) { return mol.residues[i].paired.has(j); }
long residues_in_linkage(long i, long j, const struct_mol& mol) { return mol.residues[i].linked.has(j); }
long residues_in_contact(long i, long j, const struct_mol& mol) {
  return mol.residues[i].contacts.has(j);
}
long residues_in_vdwCnt(long i, long j, const struct_mol& mol) {
  return mol.residues[i].vdw_contacts.has(j);
}

// ---------------------------------------------------------------------------
// Writers

void write_waters_metals(long k, long res, const connect& set, struct_mol& mol, FILE* fp) {
  // The set must be non-empty; this is asserted even when fp is null.
  VASK_ASSERT(set.count > 0);
  if (fp == nullptr) return;
  // Writes one REMARK line with ordinal k, the residue id, the set size and the abbreviated ids,
  // then one residue record per member.
  std::fprintf(fp, "REMARK  #%ld %s with %ld: %s\n", k, mol.residues[res].idstr.c_str(), set.count,
               get_connect_abbr_ids(set, mol).c_str());
  for (long t = 1; t <= set.count; ++t) write_residue_record(fp, set[t], mol);
}

void print_waters(FILE* fp, struct_mol& mol) {
  if (fp == nullptr) return;
  // k counts only residues with a non-empty set, so the written ordinals run 1, 2, 3 without gaps.
  long k = 0;
  for (long i = 1; i <= mol.num_residues; ++i)
    if (mol.residues[i].waters.count > 0) write_waters_metals(++k, i, mol.residues[i].waters, mol, fp);
}

void print_metals(FILE* fp, struct_mol& mol) {
  if (fp == nullptr) return;
  long k = 0;
  for (long i = 1; i <= mol.num_residues; ++i)
    if (mol.residues[i].metals.count > 0) write_waters_metals(++k, i, mol.residues[i].metals, mol, fp);
}

void summarize_metal_coordinations(struct_mol& mol, long& count, std::vector<connect>& list,
                                   FILE* fp) {
  // With no metals or no file, count and list are left untouched.
  if (mol.num_metals == 0 || fp == nullptr) return;
  const long n = mol.num_metals;
  list = allocate_connects_array(n);
  count = n;
  for (long m = 1; m <= n; ++m) {
    // Each entry copies the metals set of the residue holding metal m and records the metal atom
    // as owner, so two metals in one residue get equal ligand lists.
    list[m] = mol.residues[mol.atoms[mol.metals[m]].residue].metals;
    list[m].set_owner(mol.metals[m]);
  }
  // With the metals setting off, the list is filled for the caller but nothing is written.
  if (!Gvars.metals) return;

  if (ensemble_planned("metals.pdb")) {
    const std::string name = ensemble_file_name("metals.pdb");
    scoped_file sf(create_file(name.c_str()));
    FILE* out = sf.get();
    // Output format 2 selects the mmCIF header.
    const bool cif = Gvars.output_format == 2;
    if (cif) write_cif_header(out, mol.base_name);
    // cif_model is saved before the models are written and restored after, so this file leaves it
    // as it found it.
    const long saved_model = mol.cif_model;
    for (long m = 1; m <= n; ++m) {
      const long R = mol.atoms[mol.metals[m]].residue;
      const residue& r = mol.residues[R];
      frame f;
      // The frame origin is the mean position of the metal residue's atoms; xyz is 1-based, so
      // index 0 stays zero, and num_atoms must be positive.
      f.org = {0, 0, 0, 0};
      for (long a = r.first_atom; a <= r.last_atom; ++a)
        for (int c = 1; c <= 3; ++c) f.org[c] += mol.atoms[a].xyz[c] / static_cast<double>(r.num_atoms);
      // The metal residue comes first, then its ligands; nres is taken before a 0 goes in front to
      // make the list 1-based. Example: two ligands give {R, L1, L2}, nres = 3, then {0, R, L1,
      // L2}.
      std::vector<long> residues(1, R);
      for (long t = 1; t <= list[m].count; ++t) residues.push_back(list[m][t]);
      const long nres = static_cast<long>(residues.size());
      residues.insert(residues.begin(), 0);
      begin_ensemble_model(out, m,
                           {sformat("model=%ld  %s %ld %s", m, mol.atoms[mol.metals[m]].idstr.c_str(),
                                    list[m].count, get_connect_abbr_ids(list[m], mol).c_str())}, mol);
      write_residue_set_pdb_simple(nres, residues, &f, mol, out);
      end_ensemble_model(out);
    }
    mol.cif_model = saved_model;
    end_pdbfile(out);
    sf.close();
  }

  // Without JSON the summary is a text table, one row per metal with its number, symbol, residue
  // id, ligand count and ligand ids.
  if (!Gvars.json) {
    print_leadline_sepchar(fp, '*', 76);
    std::fprintf(fp, "List of %ld metal%s\n", n, n == 1 ? "" : "s");
    for (long m = 1; m <= n; ++m) {
      const long R = mol.atoms[mol.metals[m]].residue;
      std::fprintf(fp, "%4ld %-2s %-*s", m, metal_symbol(mol.metals[m], mol).c_str(), mol.idstr_width,
                   mol.residues[R].idstr.c_str());
      std::fprintf(fp, "%2ld %s\n", list[m].count, get_connect_abbr_ids(list[m], mol).c_str());
    }
    return;
  }
  json_begin_array(fp, "metals");
  for (long m = 1; m <= n; ++m) {
    const long R = mol.atoms[mol.metals[m]].residue;
    json_bareObject_start_with_idx(fp, m);
    json_string(fp, "symbol", metal_symbol(mol.metals[m], mol));
    json_string(fp, "id", mol.residues[R].idstr);
    json_lNumber(fp, "num_ligands", list[m].count);
    json_begin_array(fp, "ligands");
    for (long t = 1; t <= list[m].count; ++t) {
      // The last ligand goes through json_just_string0 and the others through json_just_string; an
      // empty ligand list writes no element.
      if (t < list[m].count)
        json_just_string(fp, mol.residues[list[m][t]].idstr);
      else
        json_just_string0(fp, mol.residues[list[m][t]].idstr);
    }
    json_end_array0(fp);
    json_bareObject_end_check_idx(fp, m, n);
  }
  json_end_array(fp);
}

}  // namespace vask

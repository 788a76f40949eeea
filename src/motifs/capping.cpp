// Atom-base capping.
#include "motifs/capping.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "files/file.hpp"
#include "files/own_names.hpp"
#include "pairing/area.hpp"
#include "pairing/frame.hpp"
#include "pairing/plane.hpp"
#include "structure/mmcif.hpp"
#include "structure/pdb_output.hpp"
#include "structure/residue.hpp"
#include "support/error.hpp"
#include "support/json_writer.hpp"
#include "support/log.hpp"
#include "support/report_lines.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"
#include "support/vector3.hpp"

namespace vask {

namespace {

constexpr double MAX_HORIZONTAL_DIST = 2.6;  // Angstrom from the ring centre, across the normal
// For waters the ring offset is min(polygon_offset, 0.01), so the outline is widened by at most
// 0.01 Angstrom.
constexpr double WATER_OFFSET = 0.01;        // a water must sit well inside the ring
// ring_atom_taken requires an angle above the larger of this and Gvars.pair_angle.
constexpr double MIN_RING_ANGLE = 65.0;      // verbose: a ring atom over a base at a steep angle
// Type codes stored in a2base.type and used to index A2BASE_TYPE.
constexpr long A2BASE_BASE = 1, A2BASE_PHOSPHATE = 2, A2BASE_SUGAR = 3, A2BASE_WATER = 4,
               A2BASE_OTHER = 5;

long a2base_type(long a, const struct_mol& mol) {
  const atom& at = mol.atoms[a];
  if (at.base) return A2BASE_BASE;
  // Tested before sugar, so O3' and O5' count as phosphate. A name must be exactly four
  // characters, and the semicolons keep a match from spanning two names.
  if (at.name.size() == 4 && std::strstr(" OP2; OP1; O3'; O5'", at.name.c_str()) != nullptr)
    return A2BASE_PHOSPHATE;
  if (at.sugar) return A2BASE_SUGAR;
  if (at.water || is_water(at.residue, mol)) return A2BASE_WATER;
  return A2BASE_OTHER;
}

// Atom a lies over the base plane of nucleotide i: within the vertical
// window, near the ring centre and inside the widened ring outline.
bool atom_over_base(long a, long i, const frame& f, const plane& p, bool water,
                    const struct_mol& mol, double& vd) {
  const xyz& pos = mol.atoms[a].xyz;
  xyz d;
  diff_xyz(f.org, pos, d);
  vd = std::fabs(dot_xyz(d, f.z_axis));
  // The vertical distance, |d . z| along the base normal, must lie between Gvars.a2base_vd1 and
  // Gvars.a2base_vd.
  if (vd < Gvars.a2base_vd1 || vd > Gvars.a2base_vd) return false;
  if (horz_dist(pos, p.center, f.z_axis) > MAX_HORIZONTAL_DIST) return false;
  const double offset = water ? std::min(Gvars.polygon_offset, WATER_OFFSET) : Gvars.polygon_offset;
  // Last, the atom's projection must fall inside the base ring outline, widened by the offset.
  return atom_projected_in_plane_ring(a, i, mol, offset) != 0;
}

// A ring atom of another planar group is taken only in verbose mode, when
// its group stands steeply on the base.
bool ring_atom_taken(long a, const frame& fi, const struct_mol& mol) {
  const frame* fa = planar_atom_frame(a, mol);
  // An atom in no planar group is treated as ordinary and always passes this test.
  if (fa == nullptr) return true;  // no planar group: an ordinary atom
  if (!verbose1()) return false;
  return angle90_normalized_vectors(fa->z_axis, fi.z_axis) > std::max(MIN_RING_ANGLE, Gvars.pair_angle);
}

}  // namespace

// n + 1 records: slot 0 is unused and records are 1-based.
std::vector<a2base> allocate_a2bases_array(long n) {
  VASK_ASSERT(n >= 0);
  return std::vector<a2base>(static_cast<size_t>(n) + 1);
}

// Swapping with an empty vector releases the storage, which clear() would keep.
void free_a2bases(std::vector<a2base>& array) { std::vector<a2base>().swap(array); }

void find_a2base_capping(struct_mol& mol, long& count, std::vector<a2base>& list) {
  count = 0;
  list = allocate_a2bases_array(0);
  // With fewer than two residues nothing is searched and the list stays empty.
  if (mol.num_residues < 2) return;
  std::vector<long> partners;
  for (long i = 1; i <= mol.num_residues; ++i) {
    if (!is_nt(i, mol)) continue;
    const frame* fi = base_frame(i, mol);
    const plane* pi = get_nt_scp_plane(i, mol);
    // A base plane that has no atoms, or whose centre is still DBL_MAX, cannot be tested.
    if (fi == nullptr || pi == nullptr || pi->num_atoms == 0 || pi->center[1] == DBL_MAX) continue;
    // the residue itself and its contacts, in residue order: no scan of all residues
    partners.assign(1, i);
    const connect& near = mol.residues[i].contacts;
    for (long t = 1; t <= near.count; ++t)
      if (near[t] != i) partners.push_back(near[t]);
    std::sort(partners.begin(), partners.end());
    // Sorting and unique drop repeated contacts, so no residue is scanned twice for the same base.
    partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
    for (long j : partners) {
      const residue& rj = mol.residues[j];
      bool found = false;
      for (long a = rj.first_atom; a <= rj.last_atom; ++a) {
        const atom& at = mol.atoms[a];
        const bool ring = planar_atom_frame(a, mol) != nullptr;
        if (ring && !ring_atom_taken(a, *fi, mol)) continue;
        if (!ring) {
          // Non-ring hydrogens and carbons are never taken; waters only with Gvars.waters or
          // verbose mode.
          if (at.hydrogen || at.carbon) continue;
          const bool water = at.water || is_water(j, mol);
          if (water && !Gvars.waters && !verbose1()) continue;
        }
        const bool water = at.water || is_water(j, mol);
        double vd = 0;
        if (!atom_over_base(a, i, *fi, *pi, water, mol, vd)) continue;
        a2base rec;
        rec.atom = a;
        rec.residue = j;
        rec.nt = i;
        rec.type = a2base_type(a, mol);
        rec.vert_dist = vd;
        if (Gvars.sasa) rec.area = get_delta_atom2base_area(a, i, mol);
        list.push_back(rec);
        found = true;
      }
      if (found) {
        // Each residue keeps only the last partner found, since later j or i overwrite the flag.
        mol.residues[i].flag[rf::capping_partner] = j;
        mol.residues[j].flag[rf::capping_partner] = i;
      }
    }
  }
  count = static_cast<long>(list.size()) - 1;
  total_counts("atom-base capping interactions", count);
  // Marks each capping atom with its nucleotide and counts records per residue; a self-capping
  // residue gets both counts raised.
  for (long k = 1; k <= count; ++k) {
    const a2base& rec = list[k];
    mol.atoms[rec.atom].capping = rec.nt;
    VASK_ASSERT(mol.atoms[rec.atom].residue == rec.residue);
    ++mol.residues[rec.residue].flag[rf::cap_donor];
    ++mol.residues[rec.nt].flag[rf::cap_acceptor];
  }
}

void output_a2base_info_pdb(struct_mol& mol, long n, const std::vector<a2base>& list, FILE* fp) {
  if (fp == nullptr || n <= 0) return;
  if (ensemble_planned("atom2bases.pdb")) {
    const std::string name = ensemble_file_name("atom2bases.pdb");
    scoped_file sf(open_ensemble_file("atom2bases.pdb", mol));
    FILE* out = sf.get();
    for (long k = 1; k <= n; ++k) {
      const a2base& rec = list[k];
      const frame* f = base_frame(rec.nt, mol);
      VASK_ASSERT(f != nullptr);
      begin_ensemble_model(out, k, {name}, mol);
      const std::vector<long> set = {0, rec.residue, rec.nt};
      // A residue capping its own base is written once.
      write_residue_set_pdb_simple(rec.residue == rec.nt ? 1 : 2, set, f, mol, out);
      end_ensemble_model(out);
    }
    close_ensemble_file(sf, mol);
  }
  // JSON output returns early, so the text table is written only when JSON is off.
  if (Gvars.json) {
    json_lNumber(fp, "num_atom2bases", n);
    json_begin_array(fp, "atom2bases");
    for (long k = 1; k <= n; ++k) {
      const a2base& rec = list[k];
      json_bareObject_start_with_idx(fp, k);
      json_string(fp, "type", A2BASE_TYPE[rec.type]);
      json_string(fp, "atom", mol.atoms[rec.atom].idstr);
      json_string(fp, "nt", mol.residues[rec.nt].idstr);
      json_dNumber0(fp, "vert_dist", rec.vert_dist);
      json_bareObject_end_check_idx(fp, k, n);
    }
    json_end_array(fp);
    return;
  }
  print_leadline_sepchar(fp, '*', SEPARATOR_WIDTH);
  print_noun(fp, n, "List of %ld atom-base capping %s\n", "interaction");
  std::fprintf(fp, "    dv: vertical distance of the atom above the nucleotide base\n");
  std::fprintf(fp, "    -----------------------------------------------------------\n");
  std::fprintf(fp, "     type       atom                 nt             dv\n");
  for (long k = 1; k <= n; ++k) {
    const a2base& rec = list[k];
    std::fprintf(fp, "%4ld %-10s %-20s %-14s %.2f", k, A2BASE_TYPE[rec.type],
                 mol.atoms[rec.atom].idstr.c_str(), mol.residues[rec.nt].idstr.c_str(), rec.vert_dist);
    // The area appears only when it was set, which needs Gvars.sasa.
    if (rec.area != DBL_MAX) std::fprintf(fp, " dsa=%.1f", rec.area);
    std::fprintf(fp, "\n");
  }
}

}  // namespace vask

// Phosphate contacts.
#include "motifs/phosphate.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "files/file.hpp"
#include "files/own_names.hpp"
#include "pairing/frame.hpp"
#include "pairing/hbond.hpp"
#include "pairing/plane.hpp"
#include "structure/atom.hpp"
#include "structure/bond.hpp"
#include "structure/chain.hpp"
#include "structure/mmcif.hpp"
#include "structure/pdb_output.hpp"
#include "structure/residue.hpp"
#include "support/error.hpp"
#include "support/json_writer.hpp"
#include "support/log.hpp"
#include "support/report_lines.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"

namespace vask {

namespace {

// Used for the metal bond test below and also to size the metal search reach, so any metal that
// can pass that test lies within the reach.
constexpr double METAL_BOND_FACTOR = 1.289;  // covalent-radius sum multiplier of a metal bond

// The capped nucleotide's id (verbose: with its step distance).
std::string cap_text(long nt, long cap, const struct_mol& mol) {
  // The id of the capping residue; at verbosity 1 the step distance from nt follows a '#', for
  // example "#2" for a residue two steps away.
  std::string text = mol.residues[cap].idstr;
  if (verbose1()) text += sformat("#%ld", nts_i2j_dist(nt, cap, LONG_MAX, mol, nullptr));
  return text;
}

// Fills the record fields of one phosphate oxygen: its accepted partners, the residue that caps
// it, and the text of each. Every output is left as it was when the oxygen is absent, so callers
// pass the defaults of a fresh record.
void add_oxygen(long nt, long o, double cutoff2, const struct_mol& mol, connect& partners,
                long& cap, std::string& hbonds, std::string& caps) {
  // -1 marks an oxygen the nucleotide lacks.
  if (o == -1) return;
  get_PO4_hbonds(o, mol, partners, cutoff2);
  cap = mol.atoms[o].capping;
  if (partners.count > 0) hbonds = get_atom_hbondStr(o, partners, mol);
  if (cap > 0) caps = cap_text(nt, cap, mol);
}

// One OP object of a JSON record: the H-bond count and text when there are partners, then the cap.
// The writer ending in 0 is used for whatever is written last in the object, and last picks
// json_end_object0 when no OP object follows this one.
void json_oxygen(const char* key, const connect& partners, const std::string& hbonds, long cap,
                 const std::string& caps, bool last, FILE* fp) {
  json_begin_object(fp, key);
  if (partners.count > 0) {
    if (cap > 0)
      json_hbonds_num_str(fp, partners.count, hbonds);
    else
      json_hbonds_num_str0(fp, partners.count, hbonds);
  }
  if (cap > 0) json_string0(fp, "cap_atom", caps);
  if (last)
    json_end_object0(fp);
  else
    json_end_object(fp);
}

}  // namespace

// One slot more than n, so records are used 1-based from slot 1 and slot 0 stays a placeholder; n
// = 0 gives a single unused slot.
std::vector<PO4_contact> allocate_PO4s_array(long n) {
  VASK_ASSERT(n >= 0);
  return std::vector<PO4_contact>(static_cast<size_t>(n) + 1);
}

// Swapping with an empty vector releases the storage, which clear() would keep.
void free_PO4s(std::vector<PO4_contact>& array) { std::vector<PO4_contact>().swap(array); }

// partners is cleared first and then takes the atoms near o that pass every filter, in ascending
// atom order, followed by any bonded metals. The result is the same whichever search path is
// taken.
void get_PO4_hbonds(long o, const struct_mol& mol, connect& partners, double cutoff2) {
  partners.clear();
  const long nt = mol.atoms[o].residue;
  const long bridging = mol.nt_infos[nt].po4[4];  // the O3' bonded to this P
  std::vector<long> found;
  const double r = std::sqrt(cutoff2);
  // The grid is used only when atom_xyz holds one entry per atom plus slot 0 and the grid has been
  // built; otherwise every atom is scanned.
  if (static_cast<long>(mol.atom_xyz.size()) == mol.num_atoms + 1 && !mol.atom_grid.head.empty()) {
    for_each_within(mol.atom_grid, mol.atom_xyz, mol.atoms[o].xyz, r, [&](long a, double d2) {
      if (d2 <= cutoff2) found.push_back(a);
    });
  } else {  // no neighbour index (atoms moved): every atom
    for (long a = 1; a <= mol.num_atoms; ++a)
      if (dist_xyz_square(mol.atoms[a].xyz, mol.atoms[o].xyz) <= cutoff2) found.push_back(a);
  }
  // The grid yields atoms in cell order, so sorting makes the partner order (and the H-bond text
  // built from it) ascending by atom number on both paths.
  std::sort(found.begin(), found.end());
  for (long a : found) {
    const atom& at = mol.atoms[a];
    // Atoms of o's own nucleotide, the bridging O3' and water are never partners.
    if (at.residue == nt || a == bridging || at.water || is_water(at.residue, mol)) continue;
    if (at.status == 0 || !is_allowed_hbond_atom(a, mol) || get_hbond_type_per_atoms(o, a, mol) == 'x')
      continue;
    add_one_item_to_connect_simple(a, partners, "PO4 H-bonds", mol.warned.connects);
  }
  // A residue with no metals recorded needs no metal search, and the H-bond partners are final.
  if (mol.residues[nt].metals.count == 0) return;
  std::vector<long> metals;  // those within reach, in atom order as in mol.metals
  if (static_cast<long>(mol.atom_xyz.size()) == mol.num_atoms + 1 && !mol.atom_grid.head.empty()) {
    // no metal beyond the bond of the largest radii can bond: only the
    // metals near o are tested, not every metal of the structure
    const double largest = *std::max_element(element_table.covalent_radius.begin(), element_table.covalent_radius.end());
    // With, for example, radii 0.66 for o and 2.00 as the largest, the reach is 1.289 × 2.66 +
    // 0.01 ≈ 3.44 Angstrom.
    const double reach = METAL_BOND_FACTOR * (element_table.covalent_radius[mol.atoms[o].atomic_number] + largest) + 0.01;
    for_each_within(mol.atom_grid, mol.atom_xyz, mol.atoms[o].xyz, reach, [&](long a, double) {
      if (mol.atoms[a].metal) metals.push_back(a);
    });
    std::sort(metals.begin(), metals.end());
  } else {
    // Without the grid, metal slots 1..num_metals are all tested.
    metals.assign(mol.metals.begin() + 1, mol.metals.begin() + mol.num_metals + 1);
  }
  // A metal already accepted as an H-bond partner is not added a second time.
  for (long ma : metals)
    if (!partners.has(ma) && is_covalent_simple(o, ma, mol, METAL_BOND_FACTOR))
      add_one_item_to_connect_simple(ma, partners, "PO4 H-bonds", mol.warned.connects);
}

// "id[distance]" for each partner, comma-separated. At verbosity 1, partners in nucleotides also
// get "#step" after the id. There is no trailing comma, and no partners give "".
std::string get_atom_hbondStr(long o, const connect& partners, const struct_mol& mol) {
  std::string text;
  const long nt = mol.atoms[o].residue;
  for (long k = 1; k <= partners.count; ++k) {
    const long a = partners[k];
    const double d = dist_atoms(o, a, mol);
    const long res = mol.atoms[a].residue;
    if (verbose1() && is_nt(res, mol))
      text += sformat("%s#%ld[%.2f],", mol.atoms[a].idstr.c_str(), nts_i2j_dist(nt, res, LONG_MAX, mol, nullptr), d);
    else
      text += sformat("%s[%.2f],", mol.atoms[a].idstr.c_str(), d);
  }
  if (!text.empty()) text.pop_back();
  return text;
}

// Each present part starts with a space, so the text can follow an id directly. A record with no
// partners and no caps gives "".
std::string get_one_PO4_interaction_string(const PO4_contact& rec) {
  std::string s;
  if (rec.OP1_partners.count > 0)
    s += sformat(" OP1-hbonds[%ld]: \"%s\"", rec.OP1_partners.count, rec.OP1_hbonds.c_str());
  if (rec.OP1_cap > 0) s += sformat(" OP1-cap: \"%s\"", rec.OP1_cap_text.c_str());
  if (rec.OP2_partners.count > 0)
    s += sformat(" OP2-hbonds[%ld]: \"%s\"", rec.OP2_partners.count, rec.OP2_hbonds.c_str());
  if (rec.OP2_cap > 0) s += sformat(" OP2-cap: \"%s\"", rec.OP2_cap_text.c_str());
  return s;
}

// The list starts with only the unused slot 0, so each push_back lands at index 1, 2, …; records
// follow chain order. Residue flags are set for every kept record, even when the switch is off.
void find_PO4_contacts(struct_mol& mol, long& count, std::vector<PO4_contact>& list) {
  count = 0;
  list = allocate_PO4s_array(0);
  if (mol.num_nts == 0) return;
  // Squared once, so distances are compared as squares with no square root.
  const double cutoff2 = Gvars.hbond_good * Gvars.hbond_good;
  for (long nt : nts_in_chain_order(mol)) {
    if (nt <= 0 || !is_nt(nt, mol)) continue;
    const nt_info& info = mol.nt_infos[nt];
    if (info.OP1 == -1 && info.OP2 == -1) continue;
    PO4_contact rec;
    rec.nt = nt;
    rec.OP1 = info.OP1;
    rec.OP2 = info.OP2;
    add_oxygen(nt, rec.OP1, cutoff2, mol, rec.OP1_partners, rec.OP1_cap, rec.OP1_hbonds, rec.OP1_cap_text);
    add_oxygen(nt, rec.OP2, cutoff2, mol, rec.OP2_partners, rec.OP2_cap, rec.OP2_hbonds, rec.OP2_cap_text);
    // A nucleotide whose oxygens have neither partners nor a cap gets no record.
    if (rec.OP1_partners.count == 0 && rec.OP2_partners.count == 0 && rec.OP1_cap == 0 && rec.OP2_cap == 0)
      continue;
    list.push_back(std::move(rec));
  }
  count = static_cast<long>(list.size()) - 1;
  if (Gvars.phosphate) total_counts("phosphate interactions", count);
  for (long k = 1; k <= count; ++k) mol.residues[list[k].nt].flag[rf::phosphate] = 1;
}

// Nothing is written unless the phosphate switch is on, there are records and fp is open. When
// JSON is on, it takes the place of the text section.
void output_PO4_interactions(struct_mol& mol, long n, const std::vector<PO4_contact>& list, FILE* fp) {
  if (!Gvars.phosphate || n <= 0 || fp == nullptr) return;
  if (ensemble_planned("phosphates.pdb")) {
    scoped_file sf(open_ensemble_file("phosphates.pdb", mol));
    FILE* out = sf.get();
    for (long k = 1; k <= n; ++k) {
      const PO4_contact& rec = list[k];
      // A 1-based residue list: the nucleotide, then the residues of the OP1 partners, the OP1
      // cap, the OP2 partners and the OP2 cap. add drops 0 (no cap) and residues already listed.
      std::vector<long> set(1, 0);
      auto add = [&set](long r) {
        if (r > 0 && std::find(set.begin() + 1, set.end(), r) == set.end()) set.push_back(r);
      };
      add(rec.nt);
      for (long t = 1; t <= rec.OP1_partners.count; ++t) add(mol.atoms[rec.OP1_partners[t]].residue);
      add(rec.OP1_cap);
      for (long t = 1; t <= rec.OP2_partners.count; ++t) add(mol.atoms[rec.OP2_partners[t]].residue);
      add(rec.OP2_cap);
      // The frame may be missing; the rmsd remark then shows -1.00.
      const frame* f = residue_frame(rec.nt, FRAME_PHOSPHATE, mol);
      begin_ensemble_model(out, k, {}, mol);
      // REMARK lines are written for every output format except 2.
      if (Gvars.output_format != 2) {
        std::fprintf(out, "REMARK     %s    rmsd=%.2f\n", mol.residues[rec.nt].idstr.c_str(),
                     f != nullptr ? f->rmsd : -1.0);
        std::fprintf(out, "REMARK    %s\n", get_one_PO4_interaction_string(rec).c_str());
      }
      write_residue_set_pdb_simple(static_cast<long>(set.size()) - 1, set, f, mol, out);
      end_ensemble_model(out);
    }
    close_ensemble_file(sf, mol);
  }
  if (Gvars.json) {
    json_lNumber(fp, "num_phosContacts", n);
    json_begin_array(fp, "phosContacts");
    for (long k = 1; k <= n; ++k) {
      const PO4_contact& rec = list[k];
      json_bareObject_start_with_idx(fp, k);
      // a record is kept only with some partner or cap: "nt" is never last
      const bool op1 = rec.OP1_partners.count > 0 || rec.OP1_cap > 0;
      const bool op2 = rec.OP2_partners.count > 0 || rec.OP2_cap > 0;
      json_string(fp, "nt", mol.residues[rec.nt].idstr);
      // The OP1 object closes the record only when no OP2 object follows it.
      if (op1) json_oxygen("OP1", rec.OP1_partners, rec.OP1_hbonds, rec.OP1_cap, rec.OP1_cap_text, !op2, fp);
      if (op2) json_oxygen("OP2", rec.OP2_partners, rec.OP2_hbonds, rec.OP2_cap, rec.OP2_cap_text, true, fp);
      json_bareObject_end_check_idx(fp, k, n);
    }
    json_end_array(fp);
    return;
  }
  print_leadline_sepchar(fp, '*', SEPARATOR_WIDTH);
  print_noun(fp, n, "List of %ld phosphate %s\n", "interaction");
  // Record index, nucleotide id padded to the widest id, then the interaction text.
  for (long k = 1; k <= n; ++k)
    std::fprintf(fp, "%4ld %-*s %s\n", k, mol.idstr_width, mol.residues[list[k].nt].idstr.c_str(),
                 get_one_PO4_interaction_string(list[k]).c_str());
}

}  // namespace vask

// H-bond exports: JSON array, list file, Jmol and PyMOL scripts.
#include "schematics/hbond_output.hpp"

#include <string_view>

#include "files/file.hpp"
#include "files/script_quote.hpp"
#include "pairing/hbond.hpp"
#include "schematics/pymol_image.hpp"
#include "structure/atom.hpp"
#include "structure/residue.hpp"
#include "structure/struct_mol.hpp"
#include "support/error.hpp"
#include "support/json_writer.hpp"
#include "support/log.hpp"
#include "support/settings.hpp"

namespace vask {

namespace {

// True when the get-hbond switch at index flag is set.
bool hb(int flag) { return Gvars.get_hbond[static_cast<size_t>(flag)] != 0; }

// Switches of the get-hbond option read here (the listing ones are read by
// the H-bond filter).
enum : int {
  // These are indexes into Gvars.get_hbond; the lower indexes are read by collect_clean_hbonds.
  HB_JMOL = 6, HB_PYMOL = 7, HB_RAY = 8, HB_CONVERT = 9, HB_OPEN = 10, HB_SESSION = 11,
  HB_RES_LABEL = 12, HB_HB_LABEL = 13
};

// Maps the one-letter H-bond type to its JSON word; any other letter fails the assertion.
const char* donor_acceptor_word(char type) {
  switch (type) {
    case 'p': return "standard";
    case 'o': return "acceptable";
    case 'x': return "questionable";
    case '?': return "unknown";
    default: VASK_ASSERT(false && "unknown H-bond type");
  }
  return "";
}

// Status 1, 2, 4 and -1 have words; any other status gives an empty word.
const char* hbond_class_word(long status) {
  switch (status) {
    case 1: return "primary";
    case 2: return "secondary";
    case 4: return "recovered";
    case -1: return "unaccounted";
    default: return "";
  }
}

// Rank and word of a residue's class: nt, aa, water, ligand, misc.
int residue_rank(long k, const struct_mol& mol) {
  // The tests run in this order and the first match wins, so a metal ranks with ligands (3) and a
  // residue matching none is misc (4).
  if (is_nt(k, mol)) return 0;
  if (is_aa(k, mol)) return 1;
  if (is_water(k, mol)) return 2;
  if (is_ligand(k, mol) || is_metal(k, mol)) return 3;
  return 4;
}

std::string residue_pair_text(long r1, long r2, const struct_mol& mol) {
  static const char* const words[] = {"nt", "aa", "water", "ligand", "misc"};
  int a = residue_rank(r1, mol), b = residue_rank(r2, mol);
  // The pair is ordered by rank, so an amino acid bonded to a nucleotide reads "nt:aa" whichever
  // atom comes first.
  if (b < a) std::swap(a, b);
  return std::string(words[a]) + ":" + words[b];
}

std::vector<bond> listed_hbonds(const struct_mol& mol) {
  std::vector<bond> list;
  // The list is filtered by the get-hbond switches and used from index 1, so callers take its size
  // minus one as the count.
  collect_clean_hbonds(mol, list, Gvars.get_hbond);
  return list;
}

void write_json_array(const struct_mol& mol, FILE* fp, bool unit_ids) {
  // Entries of json_hbonds run 1..n, the same numbers given as each object's index.
  const long n = mol.num_json_hbonds;
  json_lNumber(fp, "num_hbonds", n);
  json_begin_array(fp, "hbonds");
  for (long k = 1; k <= n; ++k) {
    const bond& b = mol.json_hbonds[k];
    const atom& a1 = mol.atoms[b.atom1];
    const atom& a2 = mol.atoms[b.atom2];
    json_bareObject_start_with_idx(fp, k);
    json_lNumber(fp, "atom1_serNum", a1.serial);
    json_lNumber(fp, "atom2_serNum", a2.serial);
    json_string(fp, "donAcc_type", donor_acceptor_word(b.type));
    json_dNumber(fp, "distance", b.distance);
    json_string(fp, "atom1_id", a1.idstr);
    json_string(fp, "atom2_id", a2.idstr);
    // With unit ids, both residues go into one connect list written under the key "res".
    if (unit_ids) {
      connect pair;
      pair.append(a1.residue);
      pair.append(a2.residue);
      json_abbIds_cnts(fp, "res", pair, mol);
    }
    json_string(fp, "atom_pair", get_atom_pair(a1, a2));
    json_string0(fp, "residue_pair", residue_pair_text(a1.residue, a2.residue, mol));
    json_bareObject_end_check_idx(fp, k, n);
  }
  json_end_array(fp);
}

}  // namespace

void json_hbonds(const struct_mol& mol, FILE* fp, bool unit_ids) {
  // Nothing is written for a null stream or when no H-bonds were kept for JSON.
  if (fp == nullptr || mol.num_json_hbonds <= 0) return;
  write_json_array(mol, fp, unit_ids);
}

void write_hbonds_fp(const std::vector<atom>& atoms, long n, const std::vector<bond>& hbonds, FILE* fp) {
  if (fp == nullptr) return;
  for (long k = 1; k <= n; ++k) {
    const bond& b = hbonds[k];
    const atom& a1 = atoms[b.atom1];
    const atom& a2 = atoms[b.atom2];
    const std::string pair = get_atom_pair(a1, a2);
    // Verbose output adds the vertical distance and the class word of the bond's status.
    if (verbose1())
      std::fprintf(fp, "%5ld %5ld  #%-5ld %c %8.3f %8.3f %s %s %s %s\n", a1.serial, a2.serial, k, b.type,
                   b.distance, b.dvert, pair.c_str(), a1.idstr.c_str(), a2.idstr.c_str(),
                   hbond_class_word(b.status));
    else
      std::fprintf(fp, "%5ld %5ld  #%-5ld %c %8.3f %s %s %s\n", a1.serial, a2.serial, k, b.type, b.distance,
                   pair.c_str(), a1.idstr.c_str(), a2.idstr.c_str());
  }
}

void write_hbonds_file(const struct_mol& mol, const std::string& file) {
  // In JSON mode the file is a single object holding the hbonds array of json_hbonds and the
  // program version; no file is made when there are no H-bonds.
  if (Gvars.json) {
    if (mol.num_json_hbonds <= 0) return;
    scoped_file sf(output_file(file));
    std::fprintf(sf.get(), "{");
    write_json_array(mol, sf.get(), false);
    json_string0(sf.get(), "program", Gconsts.version);
    std::fprintf(sf.get(), "}\n");
    sf.close();
    return;
  }
  const std::vector<bond> list = listed_hbonds(mol);
  const long n = static_cast<long>(list.size()) - 1;
  // The count is logged even when it is zero; in that case the file is not created.
  runlog_msg("[i] -- %ld H-bonds identified\n", n);
  if (n <= 0) return;
  scoped_file sf(output_file(file));
  std::fprintf(sf.get(), "# H-bonds in '%s' identified by VASK\n", get_basename(mol.file_name).c_str());
  // The list file has a header line, then the count, then one line per bond numbered from 1.
  std::fprintf(sf.get(), "%ld\n", n);
  write_hbonds_fp(mol.atoms, n, list, sf.get());
  sf.close();
}

namespace {
// The Jmol script's first bytes, before the structure's name.
constexpr std::string_view kJmolHead = "zap\nload \"";
}  // namespace

script_load hbond_jmol_load(const std::string& input) {
  // The offset is the head's length, 10 characters, which is where the structure's name starts in
  // the script.
  return {input, script_reader::jmol_load, kJmolHead.size()};
}

void write_hbonds_jmol(const struct_mol& mol, const std::string& file) {
  const std::vector<bond> list = listed_hbonds(mol);
  const long n = static_cast<long>(list.size()) - 1;
  const script_load load = hbond_jmol_load(mol.file_name);
  const std::string structure = jmol_quoted(load.name, load.offset);
  scoped_file sf(output_file(file));
  FILE* fp = sf.get();
  // the head ends with the quote that opens the name
  std::fprintf(fp, "%.*s%s\n\n", static_cast<int>(kJmolHead.size() - 1), kJmolHead.data(), structure.c_str());
  std::fprintf(fp, "frank off\n");
  std::fprintf(fp, "wireframe 18\n");
  std::fprintf(fp, "cpk 0.11\n");
  std::fprintf(fp, "set labelfront\n\n");
  std::fprintf(fp, "select *.C1'\n");
  std::fprintf(fp, "cpk .18\n");
  std::fprintf(fp, "label %%c.%%n%%r\n");
  std::fprintf(fp, "set fontSize 12\n");
  std::fprintf(fp, "color label green\n\n");
  std::fprintf(fp, "set measurementUnits angstroms\n");
  // The H-bond label switch turns Jmol's distance labels on or off.
  std::fprintf(fp, "set measurementLabels %s\n", hb(HB_HB_LABEL) ? "on" : "off");
  std::fprintf(fp, "set showMeasurements true\n\n");
  std::fprintf(fp, "# %ld H-bonds\n", n);
  for (long k = 1; k <= n; ++k) {
    const atom& a1 = mol.atoms[list[k].atom1];
    const atom& a2 = mol.atoms[list[k].atom2];
    // Each bond is a measure between the two atom serials; the rest of the line gives its number,
    // its distance and the atom ids turned into comment text.
    std::fprintf(fp, "measure %5ld %5ld #%-5ld %8.3f %s\n", a1.serial, a2.serial, k, list[k].distance,
                 pymol_comment_text(a1.idstr + " " + a2.idstr).c_str());
  }
  sf.close();
}

// PyMOL runs only when both the PyMOL switch and the convert switch are set.
bool hbond_pymol_runs() { return hb(HB_PYMOL) && hb(HB_CONVERT); }

pymol_plan hbond_pymol_plan(const std::string& input, const std::string& script) {
  // The images take the input's base name, and the convert, session and ray switches set the run,
  // the session and the ray-traced image.
  return plan_pymol_run(script, structure_base_name(input), hb(HB_CONVERT), hb(HB_SESSION), hb(HB_RAY));
}

void write_hbonds_pymol(const struct_mol& mol, const pymol_plan& plan) {
  const std::vector<bond> list = listed_hbonds(mol);
  const long n = static_cast<long>(list.size()) - 1;
  const std::string load = pymol_structure_load(mol.file_name, mol.format, "whole_str");
  // Names are checked before the script file is opened.
  check_pymol_names(plan);
  scoped_file sf(output_file(plan.script));
  FILE* fp = sf.get();
  std::fprintf(fp, "reinitialize\n");
  std::fprintf(fp, "%s\n\n", load.c_str());
  std::fprintf(fp, "bg_color white\n\n");
  std::fprintf(fp, "set depth_cue, 0\n");
  std::fprintf(fp, "set ray_trace_fog, 0\n\n");
  std::fprintf(fp, "set label_size, 12\n");
  std::fprintf(fp, "set label_outline_color, black\n");
  std::fprintf(fp, "set label_color, black\n");
  std::fprintf(fp, "set label_position, [0, 0, 6]\n");
  std::fprintf(fp, "set label_distance_digits, 2\n\n");
  std::fprintf(fp, "select c1_prime, name C1'\n");
  // The doubled % signs give PyMOL "%s%s" % (resn[-1], resi): the last letter of the residue name
  // followed by its number.
  std::fprintf(fp, "label c1_prime, \"%%s%%s\" %% (resn[-1], resi)\n\n");
  std::fprintf(fp, "select cA, name CA\n");
  std::fprintf(fp, "label cA, \"%%s%%s\" %% (resn, resi)\n\n");
  std::fprintf(fp, "# for images: antialias=1 smooths jagged edges, 0 turns it off\n");
  std::fprintf(fp, "set antialias, 1\n");
  std::fprintf(fp, "set spec_power, 200\n\n");
  std::fprintf(fp, "# stick_radius -- adjust thickness of atomic bonds\n");
  std::fprintf(fp, "set stick_radius, 0.12\n");
  std::fprintf(fp, "set sphere_scale, 0.16\n");
  std::fprintf(fp, "show sticks\n");
  std::fprintf(fp, "show spheres\n\n");
  std::fprintf(fp, "# for H-bonds\n");
  std::fprintf(fp, "set dash_color, black\n");
  std::fprintf(fp, "set dash_width, 1.0\n");
  std::fprintf(fp, "set dash_gap, 0.16\n\n");
  std::fprintf(fp, "util.cbaw\n");
  std::fprintf(fp, "hide everything, solvent\n");
  std::fprintf(fp, "hide everything, hydrogens\n\n");
  std::fprintf(fp, "set sphere_quality, 4\n");
  std::fprintf(fp, "set stick_quality, 16\n\n");
  // Residue labels on C1' are hidden unless the residue-label switch is set; the CA labels stay.
  if (!hb(HB_RES_LABEL)) std::fprintf(fp, "hide labels, c1_prime\n");
  std::fprintf(fp, "# %ld H-bonds\n", n);
  for (long k = 1; k <= n; ++k) {
    const atom& a1 = mol.atoms[list[k].atom1];
    const atom& a2 = mol.atoms[list[k].atom2];
    std::fprintf(fp, "    #%-5ld %8.3f %s\n", k, list[k].distance,
                 pymol_comment_text(a1.idstr + " " + a2.idstr).c_str());
    // Distance objects are named h1 to hn, so "h*" below matches all of them.
    std::fprintf(fp, "distance h%ld, id %ld, id %ld\n", k, a1.serial, a2.serial);
  }
  // Without the H-bond label switch the distance labels are hidden and only the dashes remain.
  if (!hb(HB_HB_LABEL)) std::fprintf(fp, "hide labels, h*\n");
  std::fprintf(fp, "\n");
  pymol_pse_ray_png(fp, plan);
  sf.close();
  // PyMOL runs after the file is closed, so it reads the complete script.
  run_pymol(plan, false, hb(HB_OPEN));
}

}  // namespace vask

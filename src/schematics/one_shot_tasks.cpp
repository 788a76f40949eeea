// The one-shot tasks of the main command.
#include "schematics/one_shot_tasks.hpp"

#include <cctype>
#include <string>
#include <unordered_map>

#include "files/file.hpp"
#include "files/frame_file.hpp"
#include "files/own_names.hpp"
#include "pairing/area.hpp"
#include "pairing/frame.hpp"
#include "pairing/pair.hpp"
#include "pairing/plane.hpp"
#include "pairing/prepare.hpp"
#include "pairing/torsion.hpp"
#include "schematics/alchemy_schematic.hpp"
#include "schematics/block_schematic.hpp"
#include "schematics/cartoon_block.hpp"
#include "schematics/hbond_output.hpp"
#include "schematics/raster3d.hpp"
#include "schematics/residue_frame.hpp"
#include "schematics/task_selection.hpp"
#include "schematics/view_pmi.hpp"
#include "structure/atom.hpp"
#include "structure/chain.hpp"
#include "structure/mmcif.hpp"
#include "structure/pdb_output.hpp"
#include "structure/residue.hpp"
#include "structure/selection.hpp"
#include "structure/struct_mol.hpp"
#include "support/error.hpp"
#include "support/log.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"
#include "support/vector3.hpp"

namespace vask {

namespace {

enum class own_selection { none, chain, fragment, atom_name, record_kind };

// Selections: with --select words as well, both selections must agree.
void selection_task(struct_mol& mol, const std::string& output, own_selection kind) {
  // Every atom's status is reset before any selection adds to it, so the count checked at the end
  // comes only from the selections made here.
  set_all_atoms_bad_status(mol);
  const bool components = opts_with_switch_set(Gvars.select);
  if (components) select_components(mol);
  switch (kind) {
    case own_selection::chain: select_chains(mol.num_atoms, mol.atoms); break;
    case own_selection::fragment: select_fragments(mol); break;
    case own_selection::atom_name: extract_atoms(mol); break;
    case own_selection::record_kind:
      // The record-kind bits are 1 for ATOM records and 2 for HETATM records, so 3 keeps both; the
      // assertion rejects any value outside 1 to 3.
      VASK_ASSERT(Gvars.select_xyz >= 1 && Gvars.select_xyz <= 3);
      for (long i = 1; i <= mol.num_atoms; ++i) {
        atom& a = mol.atoms[i];
        // Example: with select_xyz 2, a HETATM atom tests bit 2 and gains 1, while an ATOM atom
        // tests bit 1, which is clear, and stays as it was.
        const bool wanted = a.hetatm ? (Gvars.select_xyz & 2) != 0 : (Gvars.select_xyz & 1) != 0;
        if (wanted) a.status += 1;
      }
      break;
    case own_selection::none: break;
  }
  // With both the --select components and an own selection, only atoms whose status reached 2 are
  // kept and the rest are cleared to 0. For example, a HETATM atom that record kind 1 skipped ends
  // below 2 and is dropped.
  if (components && kind != own_selection::none)
    for (long i = 1; i <= mol.num_atoms; ++i)
      if (mol.atoms[i].status < 2) mol.atoms[i].status = 0;
  // The global selections run after the task's own selections and before the structure is written,
  // so they see the combined statuses.
  handle_global_selections(mol);
  write_struct_mol(mol, output);
}

// Writes the number and insertion code to the residue and to each atom from first_atom to
// last_atom inclusive, so the residue and its atom records keep the same numbering.
void set_residue_number(long k, long number, char icode, struct_mol& mol) {
  residue& r = mol.residues[k];
  r.res_seq = number;
  r.icode = icode;
  for (long i = r.first_atom; i <= r.last_atom; ++i) {
    mol.atoms[i].res_seq = number;
    mol.atoms[i].icode = icode;
  }
}

// A short structure (n < 0, fewer than 27 nucleotides) keeps -n as every
// nucleotide's number and tells them apart by insertion codes A, B, ...;
// otherwise each chain is numbered from n.
void renumber_residues(struct_mol& mol, const std::string& output) {
  const long n = Gvars.renum_residue;
  // The limit 27 leaves at most 26 nucleotides, one for each letter 'A' to 'Z'. Example: n = -5
  // with three nucleotides numbers all of them 5, with codes A, B and C.
  if (n < 0 && mol.num_nts < 27) {
    for (long k = 1; k <= mol.num_nts; ++k)
      set_residue_number(mol.nt_residue[k], -n, static_cast<char>('A' + k - 1), mol);
  } else {
    // every residue of a chain, its waters and ions too, in residue order
    std::unordered_map<std::string, long> next;
    for (long k = 1; k <= mol.num_residues; ++k) {
      // try_emplace seeds a key's counter with n only the first time that key is seen, and the
      // post-increment hands out n, n+1, and so on. With n = 10, one key's residues become 10, 11,
      // 12, while the first residue of a new key starts again at 10.
      auto it = next.try_emplace(mol.residues[k].key, n).first;
      set_residue_number(k, it->second++, ' ', mol);
    }
  }
  // The residue task comes before the atom-renumbering task in the table and so wins over it; atom
  // renumbering is therefore done here too when asked.
  if (Gvars.renum_atom != 0) renumber_atom(mol);
  write_struct_mol(mol, output);
}

void write_bonds_file(const struct_mol& mol, const std::string& file) {
  scoped_file sf(output_file(file));
  FILE* fp = sf.get();
  std::fprintf(fp, "# covalent-bonds in '%s' identified by VASK\n", get_basename(mol.file_name).c_str());
  // The count comes before the bond lines. Each bond line holds the two serials, '#' with its
  // 1-based index, the distance to three decimals, the element pair and both atom ids.
  std::fprintf(fp, "%ld\n", mol.num_bonds);
  for (long k = 1; k <= mol.num_bonds; ++k) {
    const bond& b = mol.bonds[k];
    const atom& a1 = mol.atoms[b.atom1];
    const atom& a2 = mol.atoms[b.atom2];
    std::fprintf(fp, "%5ld %5ld #%-5ld %8.3f %s %s %s\n", a1.serial, a2.serial, k, b.distance,
                 get_atom_pair(a1, a2).c_str(), a1.idstr.c_str(), a2.idstr.c_str());
  }
  sf.close();
}

// One line of a residue's linked or contacting residues.
void write_residue_set_line(long k, const connect& set, const struct_mol& mol, FILE* fp) {
  for (long m = 1; m <= set.count; ++m) std::fprintf(fp, "%4ld ", set[m]);
  std::fprintf(fp, " # %ld [%ld] %s -- [", k, set.count, mol.residues[k].idstr.c_str());
  for (long m = 1; m <= set.count; ++m)
    std::fprintf(fp, "%s%s", m > 1 ? "+" : "", mol.residues[set[m]].idstr.c_str());
  std::fprintf(fp, "]\n");
}

void write_linkage_file(const struct_mol& mol, const std::string& file) {
  scoped_file sf(output_file(file));
  // A residue with no linked residues writes no line, so the file lists only residues that have
  // links.
  for (long k = 1; k <= mol.num_residues; ++k)
    if (mol.residues[k].linked.count > 0) write_residue_set_line(k, mol.residues[k].linked, mol, sf.get());
  sf.close();
}

void write_cx_file(const struct_mol& mol, const std::string& file) {
  scoped_file sf(output_file(file));
  for (long i = 1; i <= mol.num_atoms; ++i) {
    const atom& a = mol.atoms[i];
    // Atoms whose exposure is still DBL_MAX are skipped, so only atoms with a computed value get a
    // line.
    if (a.exposure == DBL_MAX) continue;
    std::fprintf(sf.get(), "%5ld %6.2f  %s\n", a.serial, a.exposure, a.idstr.c_str());
  }
  sf.close();
}

void write_top_view(struct_mol& mol, const std::string& output) {
  std::vector<long> nts = nts_in_chain_order(mol);
  // The list keeps an unused slot 0, as aas_in_chain_order builds it, so the count is its size
  // minus one.
  const long n = static_cast<long>(nts.size()) - 1;
  if (n < 1) {
    // With no nucleotides there is no set to take a frame from; the run is logged and ended here.
    runlog_msg("No nucleotides found in %s to set top view\n", mol.file_name.c_str());
    free_pdb_exit(mol);
  }
  frame f;
  get_nt_set_frame(mol, n, nts, f);
  write_mol_by_frame(&f, 0, mol, output);
}

// The rotation, position or matrix view: frame file, then the structure in that frame.
void write_view_frame(struct_mol& mol, frame f, const std::string& output) {
  // f is a copy, so moving its origin to the structure's centre leaves the global view frame
  // untouched. The frame file is written before the structure so that it holds the frame actually
  // used.
  if (f.residue == 1) ave_pdb_xyz(mol, f.org);  // rotation about the structure's centre
  write_frame_file0(f);
  write_mol_by_frame(&f, 0, mol, output);
}

void write_residue_numbers(const struct_mol& mol, const std::vector<long>& list, const char* what,
                           const std::string& file) {
  scoped_file sf(output_file(file));
  // list is 1-based with slot 0 unused. Line k gives k and the id of residue list[k], after a
  // header that holds the count.
  const long n = static_cast<long>(list.size()) - 1;
  std::fprintf(sf.get(), "%5ld  # number of %s in '%s'\n", n, what, mol.file_name.c_str());
  for (long k = 1; k <= n; ++k) std::fprintf(sf.get(), "%5ld  # %s\n", k, mol.residues[list[k]].idstr.c_str());
  sf.close();
}

std::vector<long> aas_in_chain_order(const struct_mol& mol) {
  // Slot 0 is a placeholder so that entries are 1-based, as other residue lists are.
  std::vector<long> out(1, 0);
  std::vector<char> seen(static_cast<size_t>(mol.num_residues) + 1, 0);
  // Amino acids are taken first in chain order. seen keeps a residue that several chains list from
  // being listed twice. Any amino acid that no chain holds is then appended in residue order.
  // Example: chains listing 4, 5 and then 5, 6, with residue 9 unlisted, give 4, 5, 6, 9.
  for (long c = 1; c <= mol.num_chains; ++c)
    for (long t = 1; t <= mol.chains[c].num_residues; ++t) {
      const long k = mol.chains[c].residues[t];
      if (is_aa(k, mol) && !seen[static_cast<size_t>(k)]) {
        seen[static_cast<size_t>(k)] = 1;
        out.push_back(k);
      }
    }
  for (long k = 1; k <= mol.num_residues; ++k)
    if (is_aa(k, mol) && !seen[static_cast<size_t>(k)]) out.push_back(k);
  return out;
}

void write_info_lists(const struct_mol& mol, const std::string& file) {
  scoped_file sf(output_file(file));
  FILE* fp = sf.get();
  // Each set bit adds one section, in the order atoms 1, residues 2, chains 4, frames 8. For
  // example, 5 writes the atom and chain lists only.
  const long bits = Gvars.info_list;
  if (bits & 1) {
    std::fprintf(fp, "\n# List of atoms\n");
    print_pdb_atoms(fp, mol);
  }
  if (bits & 2) {
    std::fprintf(fp, "\n# List of residues\n");
    print_pdb_residues(fp, mol, 1);
  }
  if (bits & 4) {
    std::fprintf(fp, "\n# List of chains\n");
    print_pdb_chains(fp, mol);
  }
  if (bits & 8) {
    std::fprintf(fp, "\n# List of frames\n");
    print_pdb_frames(fp, mol);
  }
  sf.close();
}

// Nucleotides and amino acids under their upper-case one-letter names, as ATOM records.
void write_simple_pdb(struct_mol& mol, const std::string& output) {
  // names as the program keeps them, not as read: the raw names are set to them
  for (long i = 1; i <= mol.num_atoms; ++i) {
    mol.atoms[i].raw_name = mol.atoms[i].name;
    mol.atoms[i].raw_res_name = mol.atoms[i].res_name;
  }
  for (long k = 1; k <= mol.num_residues; ++k) {
    if (!is_ntaa(k, mol)) continue;
    residue& r = mol.residues[k];
    // a modified nucleotide goes under its standard parent's letter
    const char code = is_nt(k, mol) && r.std_name.size() == 3 && r.std_name[0] == '_' ? r.std_name[2] : r.letter;
    // The name is two spaces and the upper-cased letter, a three-character field; for example,
    // letter 'a' gives "  A".
    const std::string name = std::string("  ") + static_cast<char>(std::toupper(static_cast<unsigned char>(code)));
    r.name = name;
    for (long i = r.first_atom; i <= r.last_atom; ++i) {
      mol.atoms[i].res_name = name;
      mol.atoms[i].raw_res_name = name;
      // hetatm is cleared so that each atom of a renamed residue is written as an ATOM record.
      mol.atoms[i].hetatm = 0;
    }
  }
  write_struct_mol(mol, output);
}

// [[noreturn]] marks this as the end of the run; perform_single_task_exit calls it last.
[[noreturn]] void done(struct_mol& mol) { free_pdb_exit(mol); }

}  // namespace

void write_contact_file(const struct_mol& mol, const std::string& file) {
  scoped_file sf(output_file(file));
  for (long k = 1; k <= mol.num_residues; ++k) {
    // Water is dropped on both sides: water residues get no line, and water contacts are filtered
    // out. A residue whose only contacts are water therefore writes nothing.
    if (is_water(k, mol)) continue;
    connect set;
    const connect& all = mol.residues[k].contacts;
    for (long m = 1; m <= all.count; ++m)
      if (!is_water(all[m], mol)) set.append(all[m]);
    if (set.count > 0) write_residue_set_line(k, set, mol, sf.get());
  }
  sf.close();
}

void check_op1_op2(struct_mol& mol, const std::string& file) {
  for (long k = 1; k <= mol.num_residues; ++k) {
    const long p = find_atom_in_residue(" P  ", k, mol);
    const long o1 = find_atom_in_residue(" OP1", k, mol);
    const long o2 = find_atom_in_residue(" OP2", k, mol);
    const long o5 = find_atom_in_residue(" O5'", k, mol);
    // find_atom_in_residue gives -1 for a missing atom. A residue is checked only when it has all
    // four atoms and P is covalently bonded to each of the three oxygens.
    if (p == -1 || o1 == -1 || o2 == -1 || o5 == -1) continue;
    if (!atoms_a_b_covalent_bond(p, o1, mol) || !atoms_a_b_covalent_bond(p, o2, mol) ||
        !atoms_a_b_covalent_bond(p, o5, mol))
      continue;
    const xyz& P = mol.atoms[p].xyz;
    const xyz& A = mol.atoms[o1].xyz;
    const xyz& B = mol.atoms[o2].xyz;
    const xyz& C = mol.atoms[o5].xyz;
    xyz a{}, b{}, c{};
    // xyz is indexed 1 to 3. a runs from OP2 to OP1, b from O5' to OP2, and c from the centroid of
    // the three oxygens to P.
    for (int d = 1; d <= 3; ++d) {
      a[d] = A[d] - B[d];
      b[d] = B[d] - C[d];
      c[d] = P[d] - (A[d] + B[d] + C[d]) / 3.0;
    }
    // The labels are swapped only when sign_control of these three vectors is negative; zero or
    // above leaves the names as read.
    if (sign_control(a, b, c) >= 0) continue;
    runlog_msg("\tOP1/OP2 labeling of %s does not conform to convention\n", mol.residues[k].idstr.c_str());
    // Both the kept and the raw names are swapped, while the coordinates stay, so either name set
    // written afterwards carries the relabelling.
    std::swap(mol.atoms[o1].name, mol.atoms[o2].name);
    std::swap(mol.atoms[o1].raw_name, mol.atoms[o2].raw_name);
  }
  // The structure is written whether or not any residue was relabelled.
  write_struct_mol(mol, file);
}

void list_frames(struct_mol& mol, const std::string& file) {
  scoped_file sf(output_file(file));
  FILE* fp = sf.get();
  const long bits = Gvars.frame_list;
  // Frame-list bit 1 lists base frames of the nucleotides in chain order, from the 1-based list.
  if (bits & 1) {
    const std::vector<long> nts = nts_in_chain_order(mol);
    list_base_frames(mol, static_cast<long>(nts.size()) - 1, nts, fp);
  }
  if ((bits & 2) && fp != nullptr) {
    long n = 0;
    // populate_base_pairs sets n. The pairs are tidied only when there are any, and each is
    // printed with its index, bp text, both residue ids and its frame.
    std::vector<pair> pairs = populate_base_pairs(mol, n);
    if (n > 0) tidyup_and_mark_pairs(n, pairs, mol);
    std::fprintf(fp, "# %ld pair frames\n", n);
    for (long k = 1; k <= n; ++k) {
      const pair& p = pairs[k];
      std::fprintf(fp, "%4ld %s %s %s\n", k, p.bp.c_str(), mol.residues[p.nt1].idstr.c_str(),
                   mol.residues[p.nt2].idstr.c_str());
      write_one_frame(fp, nullptr, p.frame);
    }
  }
  if (bits & 4) {
    // Bit 4 lists side-chain frames in the same 1-based chain order that the amino-acid info list
    // uses.
    const std::vector<long> aas = aas_in_chain_order(mol);
    list_sidechain_frames(mol, static_cast<long>(aas.size()) - 1, aas, fp);
  }
  sf.close();
}

// One task: whether its option is set and the task itself. A task that makes
// files by itself (beside the output) has their plan, made in the claim step
// from the input's name, and may be run on it (run_planned, in run's place).
struct one_shot_task {
  // A check on the global options; the first entry of the table whose check holds is the chosen
  // task.
  bool (*wanted)();
  // This may be null when run_planned is given. perform_single_task_exit calls run_planned when
  // present and run otherwise.
  void (*run)(struct_mol& mol, const std::string& output);
  // Called in the claim step after the own-file names are planned, so it can add to own_names or
  // replace files and loads.
  void (*plan)(const std::string& input, one_shot_plan& plan) = nullptr;
  void (*run_planned)(struct_mol& mol, const one_shot_plan& plan) = nullptr;
  bool writes_output = true;  // false: it writes a file of its own option in the output's place
  unsigned own_files = 0;     // the program's names it writes besides (own_file bits)
};

namespace {

using task_output = const std::string&;

// The auxiliary names a task writes beside its output.
enum own_file : unsigned {
  kFrameFile = 1u << 0,  // the frame it puts the structure in, unless --trx-file names it
  kViews = 1u << 1,      // the principal-axis views
  kG4Trace = 1u << 2,    // a block schematic's G4 backbone trace
  kPairsEnsemble = 1u << 3,  // the pairs found, as an ensemble, where they are written so
  kPairList = 1u << 4,       // the pair list of the pairs its schematic finds, under the default name
};

void plan_own_files(unsigned own, one_shot_plan& plan) {
  // Each bit adds names only under its condition, and names are appended, so repeated calls add to
  // the list. Example: kFrameFile | kViews with no --trx-file gives the prefixed rotmat.txt plus
  // the three view ensembles, four names.
  if ((own & kFrameFile) != 0 && Gvars.trx_file.empty()) plan.own_names.push_back(prefixed_name("rotmat.txt"));
  if ((own & kViews) != 0)
    for (const own_ensemble_name view : {own_ensemble_name("viewV.pdb"), own_ensemble_name("viewH.pdb"),
                                         own_ensemble_name("viewT.pdb")})
      plan.own_names.push_back(ensemble_file_name(view));
  if ((own & kG4Trace) != 0 && may_write_g4_trace()) plan.own_names.push_back(g4_trace_file_name());
  if ((own & kPairsEnsemble) != 0 && pairs_alone_write_ensemble())
    plan.own_names.push_back(ensemble_file_name("pairs.pdb"));
  if ((own & kPairList) != 0 && !own_pair_list_file().empty()) plan.own_names.push_back(own_pair_list_file());
}

// The task options in the order they are tested; the first one set wins.
const one_shot_task one_shot_tasks[] = {
    {[] { return !Gvars.list_chain.empty(); },
     [](struct_mol& mol, task_output out) { list_chains(Gvars.list_chain.c_str(), mol, out); }},
    {[] { return !Gvars.list_residue.empty(); },
     [](struct_mol& mol, task_output out) { list_residues(Gvars.list_residue.c_str(), mol, out.c_str()); }},
    {[] { return Gvars.order_residues != 0; }, [](struct_mol& mol, task_output out) { write_pdb_in_order(mol, out); }},
    {[] { return !Gvars.select_chain.empty(); },
     [](struct_mol& mol, task_output out) { selection_task(mol, out, own_selection::chain); }},
    {[] { return !Gvars.select_frag.empty(); },
     [](struct_mol& mol, task_output out) { selection_task(mol, out, own_selection::fragment); }},
    {[] { return !Gvars.select_atom.empty(); },
     [](struct_mol& mol, task_output out) { selection_task(mol, out, own_selection::atom_name); }},
    {[] { return Gvars.select_xyz != 0; },
     [](struct_mol& mol, task_output out) { selection_task(mol, out, own_selection::record_kind); }},
    {[] { return !primary_mol(); }, [](struct_mol& mol, task_output out) { write_selected_model(mol, out); }},
    {[] { return opts_with_switch_set(Gvars.select); },
     [](struct_mol& mol, task_output out) { selection_task(mol, out, own_selection::none); }},
    {[] { return Gvars.renum_residue != 0; }, [](struct_mol& mol, task_output out) { renumber_residues(mol, out); }},
    {[] { return Gvars.renum_atom != 0; },
     [](struct_mol& mol, task_output out) {
       renumber_atom(mol);
       // Atom renumbering alone, reached only when no earlier task's option is set, for example
       // residue renumbering.
       write_struct_mol(mol, out);
     }},
    {[] { return Gvars.get_stack != 0; }, [](struct_mol& mol, task_output out) { write_stacks_list(mol, out); }},
    {[] { return Gvars.peptide_base != 0; },
     [](struct_mol& mol, task_output out) { write_peptide_base_stack_pair(mol, out); }},
    {[] { return Gvars.bonds_file != 0; }, [](struct_mol& mol, task_output out) { write_bonds_file(mol, out); }},
    {[] { return opts_with_switch_set(Gvars.alc_mol); },
     nullptr,
     [](const std::string&, one_shot_plan& plan) {
       // Each Alchemy name joins plan.files, so the claim step knows it before the structure is
       // read; the same alc plan is then used for writing.
       plan.alc = plan_alc_files();
       for (const std::string& name : plan.alc->names()) plan.files.push_back({"file the task makes", name});
     },
     [](struct_mol& mol, const one_shot_plan& plan) { write_pdb2alc_file(mol, plan.output, *plan.alc); }, true,
     kPairList},
    {[] { return Gvars.linkage_file != 0; }, [](struct_mol& mol, task_output out) { write_linkage_file(mol, out); }},
    {[] { return Gvars.contacts_file != 0; }, [](struct_mol& mol, task_output out) { write_contact_file(mol, out); }},
    {[] { return Gvars.area_file != 0; },
     [](struct_mol& mol, task_output out) {
       // Areas must be computed on the structure before print_area can report them.
       get_area_per_pdb(mol);
       print_area(mol, out);
     }},
    {[] { return Gvars.cx_file != 0; }, [](struct_mol& mol, task_output out) { write_cx_file(mol, out); }},
    {[] { return Gvars.plane_file != 0; },
     [](struct_mol& mol, task_output out) { write_atom_in_plane(mol, out.c_str()); }},
    {[] { return Gvars.torsion_file != 0; },
     [](struct_mol& mol, task_output out) { print_nt_torsions(mol, out.c_str()); }},
    {[] { return Gvars.conn_file != 0; }, [](struct_mol& mol, task_output out) { write_pdb_connects(mol, out); }},
    {[] { return Gvars.topview_file != 0; }, [](struct_mol& mol, task_output out) { write_top_view(mol, out); }},
    {[] { return Gvars.get_hbond[6] != 0; }, [](struct_mol& mol, task_output out) { write_hbonds_jmol(mol, out); },
     [](const std::string& input, one_shot_plan& plan) { plan.loads = {hbond_jmol_load(input)}; }},
    {[] { return Gvars.get_hbond[7] != 0; }, nullptr,
     [](const std::string& input, one_shot_plan& plan) {
       // The PyMOL plan is named from the input, and the run's output serves as its script.
       plan.hbond_pymol = hbond_pymol_plan(input, plan.output);
       // Assignment replaces any files planned so far with the PyMOL run's files.
       plan.files = pymol_run_files(*plan.hbond_pymol);
       // The input itself is the script's first load, followed by each load of the image plan.
       plan.loads = {{input, script_reader::pymol_load}};
       for (script_load& load : pymol_plan_loads(*plan.hbond_pymol)) plan.loads.push_back(std::move(load));
     },
     [](struct_mol& mol, const one_shot_plan& plan) { write_hbonds_pymol(mol, *plan.hbond_pymol); }},
    {[] { return opts_with_switch_set(Gvars.get_hbond); },
     [](struct_mol& mol, task_output out) { write_hbonds_file(mol, out); }},
    {[] { return !Gvars.pair_list_out.empty(); },
     [](struct_mol& mol, task_output) { write_pair_file(mol, Gvars.pair_list_out); },
     [](const std::string&, one_shot_plan& plan) {
       // The pair-list task writes no output file (writes_output is false); an ensemble instead
       // passes each model to write_pairs_only into this file.
       plan.each_model = write_pairs_only;
       plan.models_file = Gvars.pair_list_out;
     },
     nullptr, false, kPairsEnsemble},
    {[] { return Gvars.frame_list != 0; }, [](struct_mol& mol, task_output out) { list_frames(mol, out); }},
    {[] { return cartoon_opts_with_switch_set(Gvars.cartoon); },
     nullptr,
     [](const std::string& input, one_shot_plan& plan) {
       // plan_own_files has already added the G4 trace and pair-list names, so a best view appends
       // the frame file and views after them.
       plan.cartoon = plan_cartoon_block(structure_base_name(input), plan.output);
       plan.files = cartoon_block_files(*plan.cartoon);
       plan.loads = cartoon_block_loads(*plan.cartoon, input);
       // its best view is the view task's, frame file and all
       if (!plan.cartoon->bestview.empty()) plan_own_files(kFrameFile | kViews, plan);
     },
     [](struct_mol& mol, const one_shot_plan& plan) { cartoon_block_task(mol, *plan.cartoon); }, true,
     kG4Trace | kPairList},
    {[] { return Gvars.frame_given != 0; }, [](struct_mol& mol, task_output out) { reset_coords_by_frame(mol, out); },
     nullptr, nullptr, true, kFrameFile},
    {[] { return Gvars.view != 0; }, [](struct_mol& mol, task_output out) { write_view_pmi_file(mol, out, Gvars.view); },
     nullptr, nullptr, true, kFrameFile | kViews},
    {[] { return Gvars.view_rot.rmsd > 0; },
     [](struct_mol& mol, task_output out) { write_view_frame(mol, Gvars.view_rot, out); }, nullptr, nullptr, true,
     kFrameFile},
    {[] { return Gvars.view_pos.rmsd > 0; },
     [](struct_mol& mol, task_output out) { write_view_frame(mol, Gvars.view_pos, out); }, nullptr, nullptr, true,
     kFrameFile},
    {[] { return Gvars.view_mat.rmsd > 0; },
     [](struct_mol& mol, task_output out) { write_view_frame(mol, Gvars.view_mat, out); }, nullptr, nullptr, true,
     kFrameFile},
    {[] { return Gvars.view_align.rmsd > 0; },
     [](struct_mol& mol, task_output out) {
       // The align frame is used as given, with no origin moved; its file is written before the
       // aligned structure.
       write_frame_file0(Gvars.view_align);
       write_mol_by_align(Gvars.view_align, mol, out);
     },
     nullptr, nullptr, true, kFrameFile},
    {[] { return Gvars.r3d_frame != 0; }, [](struct_mol& mol, task_output out) { write_r3d_frames(mol, out); },
     nullptr, nullptr, true, kPairList},
    {[] { return opts_with_switch_set(Gvars.block_file); },
     [](struct_mol& mol, task_output out) { write_block_file(mol, out); }, nullptr, nullptr, true,
     kG4Trace | kPairList},
    {[] { return Gvars.atom_hbond_prop != 0; },
     [](struct_mol& mol, task_output out) { write_hbond_property(mol, out.c_str()); }},
    {[] { return Gvars.check_op != 0; }, [](struct_mol& mol, task_output out) { check_op1_op2(mol, out); }},
    {[] { return Gvars.info_nt != 0; },
     [](struct_mol& mol, task_output out) {
       // The list is 1-based in chain order, so it lines up with the numbering in
       // write_residue_numbers.
       write_residue_numbers(mol, nts_in_chain_order(mol), "nucleotides", out);
     }},
    {[] { return Gvars.info_aa != 0; },
     [](struct_mol& mol, task_output out) {
       write_residue_numbers(mol, aas_in_chain_order(mol), "amino acids", out);
     }},
    {[] { return Gvars.info_list != 0; }, [](struct_mol& mol, task_output out) { write_info_lists(mol, out); }},
    {[] { return Gvars.simple_pdb != 0; }, [](struct_mol& mol, task_output out) { write_simple_pdb(mol, out); }},
};

// The table's order settles conflicts. For example, with both residue and atom renumbering set,
// the residue task wins and renumbers atoms itself; select_xyz also wins over a --select with no
// own selection.
const one_shot_task* task_to_run() {
  for (const one_shot_task& task : one_shot_tasks)
    if (task.wanted()) return &task;
  return nullptr;
}

}  // namespace

// Cheap to call: it only runs the wanted checks and plans nothing.
bool one_shot_task_chosen() { return task_to_run() != nullptr; }

one_shot_plan plan_one_shot_task(const std::string& input, const std::string& output) {
  one_shot_plan plan;
  plan.task = task_to_run();
  // A task that writes its own file keeps output empty, so no output name is claimed for it.
  if (plan.task == nullptr || plan.task->writes_output) plan.output = output;
  // Without a task, the bits are 0 and no own names are planned.
  plan_own_files(plan.task != nullptr ? plan.task->own_files : 0, plan);
  if (plan.task != nullptr && plan.task->plan != nullptr) plan.task->plan(input, plan);
  return plan;
}

// With no task in the plan this returns having done nothing; otherwise it never returns.
void perform_single_task_exit(struct_mol& mol, const one_shot_plan& plan) {
  if (const one_shot_task* task = plan.task) {
    // a run that writes the pairs alone prepared only what pairs read
    complete_preparation(mol);
    // A task with a plan hook is run on the plan; others get only the output name.
    if (task->run_planned != nullptr)
      task->run_planned(mol, plan);
    else
      task->run(mol, plan.output);
    write_found_pair_list(mol);  // of the pairs its schematic found, where planned
    // Ends the run after any found pair list is written, so nothing after a task's run can
    // continue the analysis.
    done(mol);
  }
}

}  // namespace vask

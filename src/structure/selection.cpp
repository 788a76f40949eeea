// Atom selections and the join of two coordinate files.
#include "structure/selection.hpp"

#include <algorithm>
#include <climits>
#include <vector>

#include "files/file.hpp"
#include "files/line_reader.hpp"
#include "structure/atom.hpp"
#include "structure/mmcif.hpp"
#include "structure/pdb_output.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/residue.hpp"
#include "structure/struct_mol.hpp"
#include "support/error.hpp"
#include "support/log.hpp"
#include "support/number.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"

namespace vask {

namespace {

// A blank chain is stored as " "; lo and hi default to the whole range of numbers.
struct fragment {
  std::string chain;  // as the residues hold it
  long lo = LONG_MIN, hi = LONG_MAX;
};

// "a", "a:", ":b", "a:b" or ":"; false for an unreadable number or a > b.
bool parse_range(const std::string& text, long& lo, long& hi) {
  // A LONG_MAX from cvt2long is taken as unreadable. "5:" gives 5..LONG_MAX, ":" gives every
  // number, "7" gives 7..7, and "7:3" fails.
  lo = LONG_MIN;
  hi = LONG_MAX;
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    lo = hi = cvt2long(text);
    return lo != LONG_MAX;
  }
  const std::string a = text.substr(0, colon), b = text.substr(colon + 1);
  if (!a.empty() && (lo = cvt2long(a)) == LONG_MAX) return false;
  if (!b.empty() && (hi = cvt2long(b)) == LONG_MAX) return false;
  return lo <= hi;
}

// A selection word in the 4-character form of atom names: "P" -> " P  ",
// "C1*" -> " C1'", "MG" (an element) -> "MG  ".
std::string atom_name_form(std::string w) {
  // In selection words '_' stands for a blank and '*' for a prime.
  std::replace(w.begin(), w.end(), '_', ' ');
  std::replace(w.begin(), w.end(), '*', '\'');
  switch (w.size()) {
    case 1: return " " + w + "  ";
    // A two-character element symbol is left-justified; any other two-character name starts in
    // column two.
    case 2: return is_valid_element_symbol(w) ? w + "  " : " " + w + " ";
    case 3: return " " + w;
    default: return w;
  }
}

// A REMARK naming the file, then its ATOM/HETATM lines up to the first END line.
std::vector<std::string> atom_lines(const std::string& file) {
  // The REMARK line comes first, so each file's part of a joined output is labelled.
  std::vector<std::string> out{"REMARK VASK -- from file " + file};
  for (const std::string& line : get_filelines(file)) {
    // "END" also matches "ENDMDL", so reading stops after the first model of a multi-model file.
    if (line.starts_with("END")) break;
    if (line.starts_with("ATOM  ") || line.starts_with("HETATM")) out.push_back(line);
  }
  return out;
}

}  // namespace

void select_fragments(struct_mol& mol) {
  std::string text = Gvars.select_frag;
  if (text.empty()) return;
  // ',', ';' and '/' all become '+', so "A 1:10,20 B 5" reads as chain A with 1:10 and 20 and
  // chain B with 5, three fragments in all.
  std::replace_if(text.begin(), text.end(), [](char c) { return c == ',' || c == ';' || c == '/'; }, '+');
  std::vector<std::string> w;
  const long n = split_str_by_strtok(text, w, 4096, " \t");
  // Words must come in chain/range pairs, which are read from index 1.
  if (n % 2 != 0) fatal("[e] -- chain id and residue number[s] must be in pair [%s]\n", Gvars.select_frag.c_str());
  std::vector<fragment> frags;
  for (long k = 1; k < n; k += 2) {
    const std::string& chain = w[static_cast<size_t>(k)];
    if (chain.size() > 4) {
      runlog_msg("[w] skip invalid chain: '%s' (> 4 chars)\n", chain.c_str());
      continue;
    }
    std::vector<std::string> parts;
    const long np = split_str_by_strtok(w[static_cast<size_t>(k + 1)], parts, 4096, "+");
    for (long p = 1; p <= np; ++p) {
      fragment f;
      // "_" selects the blank chain, matching the " " used for residues below.
      f.chain = chain == "_" ? " " : chain;
      if (!parse_range(parts[static_cast<size_t>(p)], f.lo, f.hi)) {
        runlog_msg("[w] skip <%s %s>: wrong residue numbers\n", chain.c_str(), parts[static_cast<size_t>(p)].c_str());
        continue;
      }
      frags.push_back(f);
    }
  }
  for (long r = 1; r <= mol.num_residues; ++r) {
    const residue& res = mol.residues[r];
    // Chain ids are compared trimmed, and a blank one is compared as " ".
    const std::string chain = trimmed(res.chain_id).empty() ? " " : trimmed(res.chain_id);
    for (const fragment& f : frags) {
      // The first matching fragment adds 1 to the status of each atom in the residue; the break
      // keeps overlapping fragments from adding more.
      if (f.chain != chain || res.res_seq < f.lo || res.res_seq > f.hi) continue;
      for (long a = res.first_atom; a <= res.last_atom; ++a) mol.atoms[a].status += 1;
      break;
    }
  }
}

void extract_atoms(struct_mol& mol) {
  if (Gvars.select_atom.empty()) return;
  std::vector<std::string> w;
  // Names are upper-cased and may be separated by blanks, tabs, commas, '+' or ';'.
  const long n = split_str_by_strtok(upper_copy(Gvars.select_atom), w, 4096, " \t,+;");
  if (n == 0) {
    runlog_msg("[i] no names specified\n");
    return;
  }
  std::vector<std::string> names;
  for (long k = 1; k <= n; ++k) {
    const std::string& word = w[static_cast<size_t>(k)];
    if (word.size() > 4) {
      runlog_msg("    [w] illegal atom name [%s] -- too long\n", word.c_str());
      continue;
    }
    names.push_back(atom_name_form(word));
  }
  runlog_msg("%ld atom names to select\n", static_cast<long>(names.size()));
  for (size_t k = 0; k < names.size(); ++k) runlog_msg("    %ld [%s]\n", static_cast<long>(k + 1), names[k].c_str());
  for (long a = 1; a <= mol.num_atoms; ++a) {
    // When every word was rejected as too long, no name is left and all atoms are deselected.
    // Otherwise matching atoms gain 1 in status and the rest keep theirs.
    if (names.empty())
      mol.atoms[a].status = 0;
    else if (std::find(names.begin(), names.end(), mol.atoms[a].name) != names.end())
      mol.atoms[a].status += 1;
  }
}

void handle_global_selections(struct_mol& mol) {
  for (long a = 1; a <= mol.num_atoms; ++a) {
    atom& at = mol.atoms[a];
    // Reversal runs first, so hydrogens and waters removed by the two deletions stay out even
    // under a reversed selection. Any nonzero status counts as selected.
    if (Gvars.reverse_select) at.status = at.status == 0 ? 1 : 0;
    if (Gvars.delete_h && at.hydrogen) at.status = 0;
    if (Gvars.delete_water && is_water(at.residue, mol)) at.status = 0;
  }
  if (Gvars.renum_atom != 0) renumber_atom(mol);
}

void combine_two_pdbfiles(const std::string& file1, const std::string& file2, const std::string& out,
                          long mode) {
  // both inputs are read in full before the output is opened: an output
  // naming an input must not empty it first
  if (mode == -1) {
    // Mode -1 copies lines without parsing atoms: each file's REMARK and ATOM/HETATM lines are
    // written, and no END is added.
    const std::vector<std::string> first = atom_lines(file1), second = atom_lines(file2);
    scoped_file sf(output_file(out));
    for (const auto* lines : {&first, &second})
      for (const std::string& line : *lines) std::fprintf(sf.get(), "%s\n", line.c_str());
    sf.close();
    return;
  }
  struct_mol one, two;
  read_pdb_simple(file1, one);
  read_pdb_simple(file2, two);
  scoped_file sf(output_file(out));
  FILE* fp = sf.get();
  long serial = 0;
  auto write_atoms = [&](struct_mol& mol) {
    for (long a = 1; a <= mol.num_atoms; ++a) {
      // Every atom takes the next serial, written or not, so the written serials can skip numbers.
      mol.atoms[a].serial = ++serial;
      if (mol.atoms[a].status != 0) write_atom_record(fp, mol.atoms[a], mol);
    }
  };
  if (Gvars.output_format == 2) {
    // one mmCIF block: its rows carry the model numbers, no MODEL lines
    write_cif_header(fp, one.base_name);
    // Mode 0 gives both files model 0. Any other mode makes them models 1 and 2, and the serials
    // restart for the second.
    one.cif_model = mode == 0 ? 0 : 1;
    two.cif_model = mode == 0 ? 0 : 2;
    write_atoms(one);
    if (mode != 0) serial = 0;
    write_atoms(two);
    sf.close();
    return;
  }
  // Mode 0 writes one run of atoms numbered across both files. Any other mode writes MODEL 1 and
  // MODEL 2 blocks, each numbered from 1.
  if (mode == 0) {
    write_atoms(one);
    write_atoms(two);
  } else {
    for (struct_mol* mol : {&one, &two}) {
      std::fprintf(fp, "%6s    %4ld\n", "MODEL ", mol == &one ? 1L : 2L);
      serial = 0;
      write_atoms(*mol);
      std::fprintf(fp, "ENDMDL\n");
    }
  }
  std::fprintf(fp, "END\n");
  sf.close();
}

}  // namespace vask

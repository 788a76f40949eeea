// The surroundings of modified nucleotides (5-methyl-C by default) and the
// nucleotide/amino-acid/nucleotide triads: an amino acid stacked on one base
// and paired with another.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "files/file.hpp"
#include "interactions/triz.hpp"
#include "pairing/frame.hpp"
#include "pairing/pair.hpp"
#include "pairing/plane.hpp"
#include "structure/bond.hpp"
#include "structure/pdb_output.hpp"
#include "structure/residue.hpp"
#include "structure/struct_mol.hpp"
#include "support/arrays.hpp"
#include "support/log.hpp"
#include "support/string.hpp"

namespace vask {

namespace {

// Upper bound on the tokens taken from a residue-name list; normalise_residue_names passes it as
// the limit to the splitter.
constexpr long MAX_NAME_TOKENS = 64;
// Only the first 511 characters of a residue-name list are split; anything after them is dropped
// before upper-casing.
constexpr size_t MAX_NAME_TEXT = 511;

// Returns a pointer into the residue's own id string, so it stays usable only while mol's residues
// are unchanged.
const char* id(long k, const struct_mol& mol) { return mol.residues[k].idstr.c_str(); }

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The set is a count-prefixed array: set[0] holds the number of members, which sit at 1..set[0].
// Returns true at the first amino acid found.
bool set_has_aa(const std::vector<long>& set, const struct_mol& mol) {
  for (long m = 1; m <= set[0]; ++m)
    if (is_aa(set[m], mol)) return true;
  return false;
}

// The helix holding nucleotide nt, 0 when none.
long helix_of(long nt, const std::vector<triz_helix>& helices) {
  // Helices and their pairs are both indexed from 1, with slot 0 unused. The first helix whose
  // either strand holds nt wins, so a nucleotide in two helices reports the lower index.
  for (size_t h = 1; h < helices.size(); ++h) {
    const triz_helix& x = helices[h];
    for (long k = 1; k <= x.num_pairs; ++k)
      if (x.strand1[k] == nt || x.strand2[k] == nt) return static_cast<long>(h);
  }
  return 0;
}

}  // namespace

// A '*' anywhere in the list accepts every name. Otherwise the trimmed name is searched as a
// substring of the whole list, so 'C' is found inside an entry such as '5MC'. An empty or blank
// name is accepted only through '*'.
bool qualifies_by_name(const std::string& list, const std::string& name) {
  if (list.find('*') != std::string::npos) return true;
  const std::string n = trimmed(name);
  return !n.empty() && list.find(n) != std::string::npos;
}

// Rewrites the list in place as upper-case names of at most three characters joined by ';'.
// Example: 'dc, 5mc|abcd' becomes 'DC;5MC', with 'ABCD' skipped and logged. An empty list is left
// as it is.
void normalise_residue_names(std::string& list) {
  if (list.empty()) return;
  std::string text = upper_copy(list.substr(0, MAX_NAME_TEXT));
  std::vector<std::string> tokens;
  // Tokens come back 1-based, at tokens[1..n].
  const long n = split_str_by_strtok(text, tokens, MAX_NAME_TOKENS, " \t|/;,.:");
  list.clear();
  for (long k = 1; k <= n; ++k) {
    if (tokens[k].size() > 3) {
      runlog_msg("[w] skipping ligand: '%s'\n", tokens[k].c_str());
      continue;
    }
    list += tokens[k] + ";";
  }
  // When every token was too long the list ends empty and only the warning remains; otherwise the
  // trailing ';' left by the loop is removed.
  if (list.empty())
    runlog_msg("[w] no valid ligands specified: option --ligand ignored\n");
  else
    list.pop_back();
}

// Compares whole ';'-separated fields rather than substrings. Example with 'DC;5MC': start 0 gives
// field 'DC' (end 2), start 3 gives '5MC' (find fails, so end is clamped to 6), then start 7 ends
// the loop.
bool has_ligand(const std::string& list, std::string_view token) {
  for (size_t start = 0; start <= list.size();) {
    const size_t end = std::min(list.find(';', start), list.size());
    if (std::string_view(list).substr(start, end - start) == token) return true;
    start = end + 1;
  }
  return false;
}

// Appends ' [sign]:s1/s2', where s1 and s2 hold the first- and second-nucleotide letters of the
// pairs at positions p-1, p and p+1 around nt. A hit on strand2 at k maps to p = n+1-k with sign
// '-': for n=5 and strand2[2]==nt, p=4 and the window is pairs 3..5. Missing neighbours at the
// helix ends, or nt absent from the helix, leave '.' in place.
void context_in_helix(long nt, const triz_helix& h, const struct_mol& mol, std::string& text) {
  std::string s1 = "...", s2 = "...";
  const long n = h.num_pairs;
  long p = 0;
  char sign = '+';
  // The p == 0 test stops the scan at the first strand hit.
  for (long k = 1; k <= n && p == 0; ++k) {
    if (h.strand1[k] == nt) {
      p = k;
    } else if (h.strand2[k] == nt) {
      p = n + 1 - k;
      sign = '-';
    }
  }
  if (p != 0) {
    auto put = [&](long pos, long q) {
      s1[pos] = mol.residues[h.pairs[q].nt1].letter;
      s2[pos] = mol.residues[h.pairs[q].nt2].letter;
    };
    put(1, p);
    if (p >= 2) put(0, p - 1);
    if (p < n) put(2, p + 1);
    // For an antiparallel helix the second row is reversed, so second letters C, T, G are written
    // 'GTC'.
    if (h.anti_parallel) std::reverse(s2.begin(), s2.end());
  }
  text += sformat(" [%c]:%s/%s", sign, s1.c_str(), s2.c_str());
}

// Builds the set around c: c itself first, then its pairing partners, then amino acids in contact
// within o.moiety and o.cutoff. Stacked amino acids also pull in the nucleotides they pair with.
// text gathers tags for the contacts, the Watson-Crick status and the duplex context.
void collect_5mC_contacts(const triz_options& o, long c, const std::vector<triz_helix>& helices,
                          const struct_mol& mol, std::vector<long>& set, std::string& text) {
  const residue& rc = mol.residues[c];
  // Resets set to an empty count-prefixed array before c is added as member 1.
  set.assign(1, 0);
  add_unique_lval_to_0array(c, set);
  text = sformat("%s:%s", mol.base_name.c_str(), id(c, mol));
  for (long m = 1; m <= rc.paired.count; ++m) add_unique_lval_to_0array(rc.paired[m], set);
  for (long m = 1; m <= rc.contacts.count; ++m) {
    const long a = rc.contacts[m];
    if (is_aa(a, mol) && ntaa_in_contact(c, a, mol, o.moiety, o.cutoff)) add_unique_lval_to_0array(a, set);
  }
  if (set[0] >= 2) {
    // The count is taken before the loop, so nucleotides appended inside it are not themselves
    // tested as stacking partners.
    const long members = set[0];
    for (long m = 2; m <= members; ++m) {
      const long a = set[m];
      if (!is_aa(a, mol) || !residuePlanes_in_stack(c, a, mol)) continue;
      runlog_msg("\t[i] stacking: %s -- %s\n", id(c, mol), id(a, mol));
      text += sformat(" stacking-with-%s", id(a, mol));
      const connect& ac = mol.residues[a].contacts;
      for (long q = 1; q <= ac.count; ++q)
        if (is_nt(ac[q], mol) && residuePlanes_in_pair(a, ac[q], mol)) add_unique_lval_to_0array(ac[q], set);
    }
  }
  // Hydrophobic contacts are tagged only when no stacking was found. The name test is a substring
  // search of the trimmed residue name within the listed names.
  if (!has(text, "stacking-with") && set[0] >= 2) {
    for (long m = 1; m <= set[0]; ++m) {
      const long a = set[m];
      if (!is_aa(a, mol) || !has("ILE, VAL, ALA, MET, LEU, PRO, GLY", trimmed(mol.residues[a].name).c_str()))
        continue;
      runlog_msg("\t[i] hydrophobic: %s -- %s\n", id(c, mol), id(a, mol));
      text += sformat(" hydrophobic-with-%s", id(a, mol));
    }
    // 'other-contacts' marks a set that holds an amino acid with neither stacking nor a
    // hydrophobic name.
    if (!has(text, "stacking-with") && !has(text, "hydrophobic-with") && set_has_aa(set, mol))
      text += " other-contacts";
  }
  text += rc.flag[rf::wc_partner] ? " is-WC-paired" : " not-WC-paired";
  if (const long h = helix_of(c, helices)) {
    text += " is-in-duplex";
    context_in_helix(c, helices[h], mol, text);
  } else {
    text += " not-in-duplex";
  }
  std::string line = sformat("%s [%2.2ld]: ", mol.base_name.c_str(), set[0]);
  for (long m = 1; m <= set[0]; ++m) line += sformat(" %8s", id(set[m], mol));
  runlog_msg("%s\n", line.c_str());
  // check_5mC_contacts drops every entry that gets this tag.
  if (!set_has_aa(set, mol)) text += " not-contacting-amino-acids";
}

// Element 0 is the PDB model file and element 1 the text summary, the order in which
// check_5mC_contacts uses them.
std::array<std::string, 2> methyl_c_files(const std::string& base_name) {
  return {base_name + "-5mC.pdb", base_name + "-5mC.txt"};
}

// modified holds n residue indices at 1..n. A residue is skipped when it lacks a base frame or a
// qualifying name, or when its set holds no amino acid. kept, sets and texts stay parallel, one
// entry per surviving residue.
void check_5mC_contacts(const triz_options& o, long n, const std::vector<long>& modified,
                        const std::vector<triz_helix>& helices, const std::array<std::string, 2>& files,
                        struct_mol& mol) {
  std::vector<std::vector<long>> sets;
  std::vector<long> kept;
  std::vector<std::string> texts;
  for (long k = 1; k <= n; ++k) {
    const long c = modified[k];
    if (base_frame(c, mol) == nullptr || !qualifies_by_name(o.residue_names, mol.residues[c].name)) continue;
    std::vector<long> set;
    std::string text;
    collect_5mC_contacts(o, c, helices, mol, set, text);
    if (!set_has_aa(set, mol)) continue;
    kept.push_back(c);
    sets.push_back(set);
    texts.push_back(text);
  }
  // Neither file is created when no residue survives.
  if (kept.empty()) return;
  scoped_file pdb_file(create_file(files[0]));
  FILE* pdb = pdb_file.get();
  scoped_file txt_file(create_file(files[1]));
  FILE* txt = txt_file.get();
  for (size_t k = 0; k < kept.size(); ++k) {
    const std::vector<long>& set = sets[k];
    // Each entry becomes one MODEL numbered from 1, with its text as a REMARK and its set's
    // coordinates in c's base frame. The text file gets the same text, one line per entry.
    std::fprintf(pdb, "%6s    %4ld\n", "MODEL ", static_cast<long>(k + 1));
    std::fprintf(pdb, "REMARK    %s [%ld] %s\n", mol.base_name.c_str(), set[0], texts[k].c_str());
    write_residue_set_pdb_frame(set[0], set, base_frame(kept[k], mol), 0, mol, pdb);
    std::fprintf(pdb, "ENDMDL\n");
    std::fprintf(txt, "%s\n", texts[k].c_str());
  }
  pdb_file.close();
  txt_file.close();
}

// ---------------------------------------------------------------------------
// Triads

void output_one_triad(long x, long a, long y, struct_mol& mol, triz_state& st) {
  // status is 'connected' when x and y are linked in either direction. The line reads, for
  // example, 'name C-ARG-G connected' followed by the three residue ids.
  const char* status = is_nts_connected_either_way(x, y, mol) ? "connected" : "---";
  const std::string kind = sformat("%c-%s-%c %s", mol.residues[x].letter,
                                   mol.residues[a].std_name.c_str(), mol.residues[y].letter, status);
  const std::string line = sformat("%s %s %s %s %s", mol.base_name.c_str(), kind.c_str(), id(x, mol),
                                   id(a, mol), id(y, mol));
  runlog_msg("%s\n", line.c_str());
  // The text file is opened for append and closed again for each triad, so the lines from all
  // calls accumulate in it.
  FILE* fp = append_triz_file(st.plan->file(kTriadsText));
  std::fprintf(fp, "%s\n", line.c_str());
  close_file(fp);
  append_triz_model(st.plan->file(kTriadsModels), line, {0, x, a, y}, base_frame(x, mol), mol, st);
}

// Finds amino acids whose plane stacks on x and, for each, every other nucleotide whose plane
// pairs with that amino acid. Each hit x-a-y is written at once, so one x can yield several
// triads.
void search_one_triad(long x, struct_mol& mol, triz_state& st) {
  const connect& xc = mol.residues[x].contacts;
  for (long m = 1; m <= xc.count; ++m) {
    const long a = xc[m];
    if (!is_aa(a, mol) || !residuePlanes_in_stack(x, a, mol)) continue;
    const connect& ac = mol.residues[a].contacts;
    for (long q = 1; q <= ac.count; ++q) {
      const long y = ac[q];
      if (y != x && is_nt(y, mol) && residuePlanes_in_pair(a, y, mol)) output_one_triad(x, a, y, mol, st);
    }
  }
}

void search_triads(const triz_options& o, const std::vector<triz_helix>& helices, struct_mol& mol,
                   triz_state& st) {
  // Runs only with o.triad set. Each Watson-Crick-geometry pair of every helix is tried from both
  // of its nucleotides, provided that nucleotide has a base frame and a qualifying name.
  if (!o.triad) return;
  for (size_t h = 1; h < helices.size(); ++h)
    for (long k = 1; k <= helices[h].num_pairs; ++k) {
      const pair& p = helices[h].pairs[k];
      if (!is_WC_geometry(p)) continue;
      for (long nt : {p.nt1, p.nt2})
        if (base_frame(nt, mol) != nullptr && qualifies_by_name(o.residue_names, mol.residues[nt].name))
          search_one_triad(nt, mol, st);
    }
}

}  // namespace vask

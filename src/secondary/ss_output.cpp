// Secondary-structure files and report.
#include "secondary/ss_output.hpp"

#include <cctype>
#include <cstring>

#include "files/file.hpp"
#include "files/own_names.hpp"
#include "pairing/nt_features.hpp"
#include "pairing/pair.hpp"
#include "secondary/xref.hpp"
#include "structure/chain.hpp"
#include "structure/residue.hpp"
#include "structure/struct_mol.hpp"
#include "support/json_writer.hpp"
#include "support/log.hpp"
#include "support/report_lines.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"

namespace vask {

namespace {

// Caps the structure name at 256 characters wherever a header or file line shows it; a shorter
// name passes through unchanged.
constexpr size_t kNameMax = 256;  // characters of the structure name shown in the files
constexpr const char* kDerived = "secondary structure derived by VASK";

std::string structure_name(const struct_mol& mol) { return mol.base_name.substr(0, kNameMax); }

// The title "default" means headers are built from the structure name and nucleotide count; any
// other title is written as it stands.
bool default_title() { return Gvars.str_title == "default"; }

// Isolated canonical pairs show in the dot-bracket.
bool icpairs_in_dbn() { return (Gvars.isolated & 1) != 0; }

// A nonzero index from get_icpair_idx means residue k is a member of an isolated canonical pair.
bool in_icpair(long k, const struct_mol& mol) { return get_icpair_idx(k, mol) != 0; }

// "*" when the dot-bracket may be unreliable.
const char* dbn_mark(const dbn_state& state) {
  // Either flag alone is enough to add the mark, so the header reads, say, ">mol nts=20*" when
  // only wrong_order is set.
  return state.wrong_order != 0 || state.many_conflicts != 0 ? "*" : "";
}

// Builds the whole-structure header; for a structure named "mol" with 20 nucleotides and no dbn
// problems it gives ">mol nts=20".
std::string whole_header(const struct_mol& mol, const dbn_state& state) {
  return sformat(">%s nts=%ld%s", structure_name(mol).c_str(), mol.num_nts, dbn_mark(state));
}

// Thread position of every nucleotide (residue-indexed, 0 for others).
std::vector<long> thread_positions(const struct_mol& mol) {
  // Has one slot per residue plus slot 0, so any residue index can be looked up. Non-nucleotides
  // keep 0. Example: nt_order[3] = 17 sets pos[17] = 3, which turns a residue-indexed partner into
  // the 1-based thread position the .ct and .bpseq files need.
  std::vector<long> pos(static_cast<size_t>(mol.num_residues) + 1, 0);
  for (long k = 1; k <= mol.num_nts; ++k) pos[mol.nt_order[k]] = k;
  return pos;
}

// " # name=..., pairedNt=..." and, when stems are not plain canonical pairs,
// the names of the pair.
std::string verbose_comment(long i, long partner, struct_mol& mol) {
  // Always names the nucleotide; an unpaired one (partner 0 or below) gets nothing more.
  std::string s = " # name=" + mol.residues[i].idstr;
  if (partner <= 0) return s;
  s += ", pairedNt=" + mol.residues[partner].idstr;
  // With stems set to 1 only the partner's name is added; otherwise the pair is rebuilt here to
  // read off its names.
  if (Gvars.stems == 1) return s;
  pair p;
  populate_one_base_pair(i, partner, mol, p);
  // Each pair name is added only when it lacks the placeholder form: "--" for name and Saenger,
  // '.' for LW and VASK.
  if (!p.name.empty() && p.name.find("--") == std::string::npos) s += ", pairName=" + p.name;
  if (!p.Saenger.empty() && p.Saenger.find("--") == std::string::npos) s += ", Saenger=" + p.Saenger;
  if (!p.LW.empty() && p.LW.find('.') == std::string::npos) s += ", LW=" + p.LW;
  if (!p.VASK.empty() && p.VASK.find('.') == std::string::npos) s += ", VASK=" + p.VASK;
  return s;
}

// Upper-cases lower-case a, c, g and t, and turns u, p and P into U; every other character,
// including separators, is kept. Example: "agPu&c" becomes "AGUU&C". The result is the same length
// as the input.
std::string bseq_upper(const std::string& seq) {
  std::string s = seq;
  for (char& c : s) {
    if (c == 'a' || c == 'c' || c == 'g' || c == 't')
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    else if (c == 'u' || c == 'p' || c == 'P')
      c = 'U';
  }
  return s;
}

bool chain_with_nts(const chain& c) { return c.num_chain_nts > 0; }

}  // namespace

// Walks nucleotides in thread order and reads the dot-bracket characters already set on the
// residues, so it must run after those characters exist. The result is residue-indexed, not
// thread-indexed.
std::vector<long> get_dbn_partners(const struct_mol& mol) {
  std::vector<long> partners(static_cast<size_t>(mol.num_residues) + 1, 0);
  for (long t = 1; t <= mol.num_nts; ++t) {
    const long k = mol.nt_order[t];
    if (mol.residues[k].dbn == '.') continue;
    // When isolated pairs are left out of the dot-bracket, their members stay at 0 so the files
    // agree with the dot-bracket text.
    if (!icpairs_in_dbn() && in_icpair(k, mol)) continue;
    partners[k] = get_stem_icpair_nt(k, mol);
  }
  return partners;
}

void populate_seqdbn_per_set(long n, const std::vector<long>& list, const struct_mol& mol, char separator,
                             std::string& sequence, std::string& dbn, std::string& types) {
  // The outputs are cleared first, so strings reused for another call hold only this set.
  sequence.clear();
  dbn.clear();
  types.clear();
  // All three strings get one character per nucleotide plus the same separators, so they stay
  // aligned character for character.
  for (long m = 1; m <= n; ++m) {
    const long k = list[m];
    const residue& r = mol.residues[k];
    sequence += r.letter;
    types += get_ntType(k, mol);
    // Uses the same isolated-pair rule as get_dbn_partners, so dbn and the partner list agree.
    dbn += !icpairs_in_dbn() && in_icpair(k, mol) ? '.' : r.dbn;
    // A separator goes between two neighbours whose backbone is not connected, never after the
    // last one. Example: five nucleotides with a break after the second and separator '&' give
    // "GC&AUG".
    if (m < n && separator != 0 && !is_nts_connected(k, list[m + 1], mol)) {
      sequence += separator;
      types += separator;
      dbn += separator;
    }
  }
}

// Reads mol.dbn_sequence and mol.dbn_text, so it must run after populate_seqdbn_per_set has filled
// them, as output_2ndstrs does.
void write_dbn(const struct_mol& mol, const dbn_state& state) {
  if (!prefixed_planned("2ndstrs.dbn")) return;
  scoped_file sf(create_file(prefixed_name("2ndstrs.dbn")));
  FILE* fp = sf.get();
  if (default_title()) {
    const std::string name = structure_name(mol);
    std::fprintf(fp, "%s [%s] -- %s\n", whole_header(mol, state).c_str(), name.c_str(), kDerived);
  } else {
    std::fprintf(fp, ">%s\n", Gvars.str_title.c_str());
  }
  std::fprintf(fp, "%s\n%s\n", mol.dbn_sequence.c_str(), mol.dbn_text.c_str());
  sf.close();
}

// Entry 0 is the header and entry k the row of the k-th nucleotide in thread order, so index k
// lines up with thread position k.
std::vector<std::string> get_ct_rows(const std::vector<long>& partners, const struct_mol& mol) {
  const long n = mol.num_nts;
  std::vector<std::string> rows;
  rows.reserve(static_cast<size_t>(n) + 1);
  if (default_title() || Gvars.str_title.empty())
    rows.push_back(sformat("%5ld", n));
  else
    rows.push_back(sformat("%5ld %s", n, Gvars.str_title.c_str()));
  const std::vector<long> pos = thread_positions(mol);
  for (long k = 1; k <= n; ++k) {
    const long i = mol.nt_order[k];
    long prev = 0, next = 0, last = k;
    // In simple mode prev and next are the plain neighbours k-1 and k+1 (0 at the ends) and the
    // last column is k itself; otherwise a backbone break sets prev or next to 0 and the last
    // column is the residue number.
    if (Gvars.ss_simple) {
      prev = k - 1;
      next = k < n ? k + 1 : 0;
    } else {
      if (k > 1 && is_nts_connected(mol.nt_order[k - 1], i, mol)) prev = k - 1;
      if (k < n && is_nts_connected(i, mol.nt_order[k + 1], mol)) next = k + 1;
      last = mol.residues[i].res_seq;
    }
    // The partner is written as its thread position, not its residue index, so columns 1 and 5 use
    // the same numbering.
    const long partner = partners[i] > 0 ? pos[partners[i]] : 0;
    rows.push_back(sformat("%5ld %c %5ld %5ld %5ld %5ld", k, mol.residues[i].letter, prev, next, partner, last));
  }
  return rows;
}

// Writes its own header, which in default-title mode carries "ENERGY = 0.0", so rows[0] from
// get_ct_rows is skipped and the loop starts at 1.
void write_ct(const std::vector<long>& partners, struct_mol& mol) {
  if (!prefixed_planned("2ndstrs.ct")) return;
  scoped_file sf(create_file(prefixed_name("2ndstrs.ct")));
  FILE* fp = sf.get();
  const long n = mol.num_nts;
  if (default_title())
    std::fprintf(fp, "%5ld ENERGY = 0.0 [%s] -- %s\n", n, structure_name(mol).c_str(), kDerived);
  else if (!Gvars.str_title.empty())
    std::fprintf(fp, "%5ld %s\n", n, Gvars.str_title.c_str());
  else
    std::fprintf(fp, "%5ld\n", n);
  const std::vector<std::string> rows = get_ct_rows(partners, mol);
  for (long k = 1; k <= n; ++k) {
    std::fprintf(fp, "%s", rows[static_cast<size_t>(k)].c_str());
    if (verbose1()) {
      const long i = mol.nt_order[k];
      std::fprintf(fp, "%s", verbose_comment(i, partners[i], mol).c_str());
    }
    std::fprintf(fp, "\n");
  }
  sf.close();
}

// In bp_seq mode both number columns are residue numbers and the name comment is always written.
// Otherwise they are thread positions and the comment appears only at verbosity 1.
void write_bpseq(const std::vector<long>& partners, struct_mol& mol) {
  if (!prefixed_planned("2ndstrs.bpseq")) return;
  scoped_file sf(create_file(prefixed_name("2ndstrs.bpseq")));
  FILE* fp = sf.get();
  const std::vector<long> pos = thread_positions(mol);
  for (long k = 1; k <= mol.num_nts; ++k) {
    const long i = mol.nt_order[k];
    const long p = partners[i];
    const residue& r = mol.residues[i];
    if (Gvars.bp_seq) {
      std::fprintf(fp, "%6ld %c %6ld # name=%s", r.res_seq, r.letter, p > 0 ? mol.residues[p].res_seq : 0,
                   r.idstr.c_str());
      if (p > 0) std::fprintf(fp, ", pairedNt=%s", mol.residues[p].idstr.c_str());
    } else {
      std::fprintf(fp, "%5ld %c %5ld", k, r.letter, p > 0 ? pos[p] : 0);
      if (verbose1()) std::fprintf(fp, "%s", verbose_comment(i, p, mol).c_str());
    }
    std::fprintf(fp, "\n");
  }
  sf.close();
}

// Unlike the .ct file, the JSON array keeps rows[0], the header, as its first element; every later
// element is preceded by a comma.
void json_ct(const std::vector<long>& partners, const struct_mol& mol, FILE* fp) {
  if (fp == nullptr) return;
  const std::vector<std::string> rows = get_ct_rows(partners, mol);
  json_begin_array(fp, "ct");
  for (size_t k = 0; k < rows.size(); ++k) {
    if (k > 0) json_comma(fp);
    json_just_string0(fp, rows[k]);
  }
  json_end_array(fp);
}

// num_chars counts separators too, so it can exceed num_nts. bseqUP appears only when the
// structure has modified nucleotides.
void json_per_dbn(FILE* fp, const char* key, long num_modified, long num_nts, const std::string& sequence,
                  const std::string& dbn, const std::string& types) {
  json_begin_object(fp, key);
  json_lNumber(fp, "num_nts", num_nts);
  json_lNumber(fp, "num_chars", static_cast<long>(dbn.size()));
  json_string(fp, "bseq", sequence);
  if (num_modified != 0) json_string(fp, "bseqUP", bseq_upper(sequence));
  json_string(fp, "sstr", dbn);
  json_string0(fp, "form", types);
  json_end_object0(fp);
}

// In JSON the "all_chains" object comes first, so each chain object that follows is preceded by a
// comma. Chains without nucleotides are skipped.
void output_dbn_info(const struct_mol& mol, const dbn_state& state, FILE* fp) {
  if (fp == nullptr) return;
  if (Gvars.json) {
    json_begin_object(fp, "dbn");
    json_per_dbn(fp, "all_chains", mol.num_modified, mol.num_nts, mol.dbn_sequence, mol.dbn_text,
                 mol.dbn_extra);
    for (long c = 1; c <= mol.num_chains; ++c) {
      const chain& ch = mol.chains[c];
      if (!chain_with_nts(ch)) continue;
      json_comma(fp);
      json_per_dbn(fp, derive_unique_chain_id(ch, mol).c_str(), mol.num_modified, ch.num_chain_nts,
                   ch.texts[CHAIN_SEQUENCE], ch.texts[CHAIN_DBN], ch.texts[CHAIN_TYPE]);
    }
    json_end_object(fp);
    return;
  }
  print_leadline_sepchar(fp, '*', SEPARATOR_WIDTH);
  std::fprintf(fp, "Secondary structures in dot-bracket notation (dbn) as a whole and per chain\n");
  std::fprintf(fp, "%s [whole]\n%s\n%s\n", whole_header(mol, state).c_str(), mol.dbn_sequence.c_str(),
               mol.dbn_text.c_str());
  if (Gvars.experimental) std::fprintf(fp, "%s\n", mol.dbn_extra.c_str());
  // Chain numbers count only chains that have nucleotides, so they stay consecutive when a chain
  // is skipped.
  long number = 0;
  for (long c = 1; c <= mol.num_chains; ++c) {
    const chain& ch = mol.chains[c];
    if (!chain_with_nts(ch)) continue;
    std::fprintf(fp, "%s\n%s\n%s\n", chain_header(ch, ++number, structure_name(mol), mol, true).c_str(),
                 ch.texts[CHAIN_SEQUENCE].c_str(), ch.texts[CHAIN_DBN].c_str());
    if (Gvars.experimental) std::fprintf(fp, "%s\n", ch.texts[CHAIN_TYPE].c_str());
  }
}

// Sends the same warning to the log and to the notes; the ".dbn" text it adds is what the later
// pseudoknot paragraph searches notes for.
void process_one_errmsg(const char* message, std::string& notes) {
  constexpr const char* kCareful = "be *careful* with .dbn";
  logitf("[w]  %s, %s\n", message, kCareful);
  notes += sformat("   o %s, %s\n", message, kCareful);
}

// The order matters here. The strings are filled first because write_dbn and output_dbn_info read
// them. The .bpseq and .ct files need only the partners. Warnings are added to notes before notes
// are printed.
void output_2ndstrs(struct_mol& mol, const ss_report_input& in, std::string& notes, FILE* fp) {
  if (fp == nullptr) return;
  const dbn_state& state = in.state;
  const std::vector<long> partners = get_dbn_partners(mol);
  // A dbn_break of 0 means no separators are inserted.
  const char separator = static_cast<char>(Gvars.dbn_break);
  populate_seqdbn_per_set(mol.num_nts, mol.nt_order, mol, separator, mol.dbn_sequence, mol.dbn_text,
                          mol.dbn_extra);
  for (long c = 1; c <= mol.num_chains; ++c) {
    chain& ch = mol.chains[c];
    if (!chain_with_nts(ch)) continue;
    populate_seqdbn_per_set(ch.num_chain_nts, ch.nts, mol, separator, ch.texts[CHAIN_SEQUENCE],
                            ch.texts[CHAIN_DBN], ch.texts[CHAIN_TYPE]);
  }
  write_bpseq(partners, mol);
  write_ct(partners, mol);
  // Writes the connect table to the JSON stream only when bit 16 of the json setting is set.
  if (Gvars.json && (Gvars.json & 16)) json_ct(partners, mol, fp);

  if (state.wrong_order) process_one_errmsg("cross-paired segments in wrong order", notes);
  if (state.many_conflicts) process_one_errmsg("too many conflicts", notes);
  if (state.cross_chain_conflicts || state.cross_chain_pknots)
    process_one_errmsg("cross-paired segments in separate chains", notes);

  if (!Gvars.json) {
    if (!notes.empty()) {
      print_leadline_sepchar(fp, '*', SEPARATOR_WIDTH);
      std::fprintf(fp, "Special notes:\n%s", notes.c_str());
    }
    // Uses the current order, or the saved one when pseudoknots were already removed. A negative
    // order is printed with "*" and its absolute value: -2 gives "*2-order".
    const long k = state.order != 0 ? state.order : state.saved_order;
    if (k != 0) {
      print_leadline_sepchar(fp, '*', SEPARATOR_WIDTH);
      std::fprintf(fp, "This structure contains %s%ld-order pseudoknot\n", k < 0 ? "*" : "", k < 0 ? -k : k);
      if (state.order != 0)
        std::fprintf(fp, "   o You may want to run VASK again with the '--nested' option which removes\n"
                         "     pseudoknots to get a fully nested secondary structure representation.\n");
      else
        std::fprintf(fp, "   o You have chosen to remove the pseudoknots with the '--nested' option so\n"
                         "     only a fully nested secondary structure representation remains.\n");
      // Matches the ".dbn" text added by process_one_errmsg, or any earlier note that contains
      // ".dbn".
      if (notes.find(".dbn") != std::string::npos)
        std::fprintf(fp, "   o The VASK-derived dbn may be problematic (see notes above).\n");
    }
  }
  // H-type loops are listed only while pseudoknots remain (order not 0), not after they were
  // removed.
  if (state.order != 0) {
    const std::vector<std::string> entries = collect_Hpknot_loops(
        mol, in.num_hairpins, in.hairpins, in.helices.num_stems, in.helices.stems);
    const long n = static_cast<long>(entries.size());
    if (n > 0 && Gvars.json) {
      json_lNumber(fp, "num_HtypePknots", n);
      json_begin_array(fp, "HtypePknots");
      for (long m = 1; m <= n; ++m) {
        json_bareObject_start_with_idx(fp, m);
        json_string0(fp, "desc", entries[static_cast<size_t>(m - 1)]);
        json_bareObject_end_check_idx(fp, m, n);
      }
      json_end_array(fp);
    } else if (n > 0) {
      print_leadline_sepchar(fp, '*', SEPARATOR_WIDTH);
      print_noun(fp, n, "List of %ld H-type pseudoknot loop %s\n", "segment");
      for (long m = 1; m <= n; ++m) std::fprintf(fp, "%4ld %s\n", m, entries[static_cast<size_t>(m - 1)].c_str());
    }
  }
  write_dbn(mol, state);
  output_dbn_info(mol, state, fp);
}

}  // namespace vask

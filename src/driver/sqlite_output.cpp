// SQL output and the G-A check file.
#include "driver/sqlite_output.hpp"

#include <cfloat>
#include <cmath>

#include "files/file.hpp"
#include "files/file_claims.hpp"
#include "pairing/nt_features.hpp"
#include "structure/residue.hpp"
#include "support/log.hpp"
#include "support/pattern_matcher.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"

namespace vask {

namespace {

// The bits are tested with &, so a setting can hold several of them at once; for example 6 asks
// for both the schema and the phosphate table.
constexpr long SQL_SCHEMA = 2, SQL_PO4 = 4;  // bits of the SQLite setting (bit 1: the data rows)
constexpr long GA_CHECK = 9;                               // G-A pair setting of the check file
constexpr double UNSET_LIMIT = 1e36;                       // larger magnitudes are unset

// Written ahead of a structure's rows only when the SQL_SCHEMA bit is on. The INSERTs name every
// column except id, which SQLite fills itself as the INTEGER PRIMARY KEY.
constexpr const char* kBasepairsSchema[] = {
    "DROP TABLE IF EXISTS basepairs;\n",
    "CREATE TABLE basepairs (\n",
    "       id         INTEGER PRIMARY KEY,\n",
    "       pdb_id     CHAR(9) NOT NULL,\n",
    "       bp_id      INTEGER NOT NULL,\n",
    "       idstr1     VARCHAR(128) NOT NULL,\n",
    "       idstr2     VARCHAR(128) NOT NULL,\n",
    "       symbol     CHAR(3) NOT NULL,\n",
    "       bpname     VARCHAR(12) NOT NULL DEFAULT '',\n",
    "       hb_nstr    VARCHAR(9) NOT NULL DEFAULT '',\n",
    "       saenger    CHAR(9) NOT NULL DEFAULT '00-n/a',\n",
    "       lw         CHAR(3) NOT NULL DEFAULT '...',\n",
    "       vask       CHAR(4) NOT NULL DEFAULT '....',\n",
    "       wc_geo     CHAR(1) NOT NULL DEFAULT 'n',\n",
    "       chi1       FLOAT NOT NULL,\n",
    "       syn_anti1  CHAR(6) NOT NULL DEFAULT '',\n",
    "       pucker1    CHAR(9) NOT NULL DEFAULT '',\n",
    "       lambda1    FLOAT NOT NULL,\n",
    "       chi2       FLOAT NOT NULL,\n",
    "       syn_anti2  CHAR(6) NOT NULL DEFAULT '',\n",
    "       pucker2    CHAR(9) NOT NULL DEFAULT '',\n",
    "       lambda2    FLOAT NOT NULL,\n",
    "       dC1C1      FLOAT NOT NULL,\n",
    "       dN1N9      FLOAT NOT NULL,\n",
    "       dC6C8      FLOAT NOT NULL,\n",
    "       torCN      FLOAT NOT NULL,\n",
    "       hb_num     INTEGER NOT NULL,\n",
    "       hb_str     VARCHAR(128) NOT NULL DEFAULT '',\n",
    "       quality    FLOAT NOT NULL,\n",
    "       dWC        FLOAT NOT NULL,\n",
    "       shear      FLOAT NOT NULL,\n",
    "       stretch    FLOAT NOT NULL,\n",
    "       stagger    FLOAT NOT NULL,\n",
    "       buckle     FLOAT NOT NULL,\n",
    "       propeller  FLOAT NOT NULL,\n",
    "       opening    FLOAT NOT NULL,\n",
    "       summary1    TEXT NOT NULL DEFAULT '',\n",
    "       summary2    TEXT NOT NULL DEFAULT ''\n",
    ");\n",
};

// The phosphate table's schema, also written under the SQL_SCHEMA bit, but only by
// sqlite_output_PO4_interactions. It therefore appears only when the po4 bit is on as well.
constexpr const char* kPhosphatesSchema[] = {
    "DROP TABLE IF EXISTS phosphates;\n",
    "CREATE TABLE phosphates (\n",
    "       id        INTEGER PRIMARY KEY,\n",
    "       pdb_id    CHAR(9) NOT NULL,\n",
    "       idstr     VARCHAR(128) NOT NULL,\n",
    "       op1_hbond VARCHAR(256) DEFAULT '',\n",
    "       op1_cap   VARCHAR(128) DEFAULT '',\n",
    "       op2_hbond VARCHAR(256) DEFAULT '',\n",
    "       op2_cap   VARCHAR(128) DEFAULT ''\n",
    ");\n",
};

std::string sql_number(double v) {
  // Magnitudes beyond UNSET_LIMIT go out as 9999, because every FLOAT column is NOT NULL. Anything
  // else is rounded to two decimals, so 1e38 gives "9999" and 3.14159 gives "3.14".
  return std::fabs(v) > UNSET_LIMIT ? std::string("9999") : sformat("%.2f", v);
}

// True for a symbol such as "a-g" or "a+g". The anchors reject longer symbols that merely contain
// such a run.
bool is_AG_symbol(const std::string& bp) { return zor_ncmatch(bp.c_str(), "^a[+-]g$"); }

// The pair as written: an A-G pair with the G-A setting is re-derived G first.
pair pair_as_written(const pair& p, struct_mol& mol, bool& swapped) {
  // Only pairs whose symbol puts A first are swapped, and only when the G-A setting is nonzero.
  // With the setting at zero every pair is returned as it was read.
  swapped = Gvars.ga_pair != 0 && is_AG_symbol(p.bp);
  if (!swapped) return p;
  pair q;
  // A fresh pair is initialised and then filled with the two nucleotides in reverse order. G
  // becomes nt1, and every derived value (angles, distances, parameters) is computed anew for that
  // order rather than carried over.
  init_one_pair(q);
  populate_one_base_pair(p.nt2, p.nt1, mol, q);
  return q;
}

// Builds one parenthesised VALUES tuple. Its items must stay in the order of the column list in
// sqlite_output_vask_tables. Text goes through sql_quoted, numbers through sql_number, and the
// tuple ends with ");" instead of a comma.
std::string pair_values(const std::string& id, long k, const pair& p, const struct_mol& mol) {
  const nt_info& n1 = mol.nt_infos[p.nt1];
  const nt_info& n2 = mol.nt_infos[p.nt2];
  std::string v = "(";
  v += sql_quoted(id);
  v += sformat(", %ld, ", k);
  v += sql_quoted(mol.residues[p.nt1].idstr);
  v += ", ";
  v += sql_quoted(mol.residues[p.nt2].idstr);
  v += ", ";
  // Each helper appends its value followed by ", ". Only the last item, written by hand, closes
  // the tuple.
  auto text = [&v](const std::string& s) { v += sql_quoted(s) + ", "; };
  auto number = [&v](double d) { v += sql_number(d) + ", "; };
  text(p.bp);
  text(p.name);
  text(p.hbond_types);
  text(p.Saenger);
  text(p.LW);
  text(p.VASK);
  // wc_geo is a single "y" or "n", matching its CHAR(1) column.
  text(is_WC_geometry(p) ? "y" : "n");
  number(n1.chi);
  text(n1.glyco_bond);
  text(n1.puckering);
  number(p.lambda1);
  number(n2.chi);
  text(n2.glyco_bond);
  text(n2.puckering);
  number(p.lambda2);
  number(p.C1C1_dist);
  number(p.N1N9_dist);
  number(p.C6C8_dist);
  number(p.CNNC_torsion);
  // The H-bond count is written as a bare integer, not through sql_number, so it is never turned
  // into 9999.
  v += sformat("%ld, ", p.num_hbonds);
  text(p.hbond_text);
  number(p.quality);
  number(p.dWC);
  // Elements 1 to 6 of bp_params fill shear, stretch, stagger, buckle, propeller and opening, in
  // that order; element 0 is not written.
  for (int t = 1; t <= 6; ++t) number(p.bp_params[t]);
  text(collect_nt_features(p.nt1, mol));
  v += sql_quoted(collect_nt_features(p.nt2, mol)) + ");";
  return v;
}

// The nucleotide linked 3' to nt (its first such linked residue), 0 when none.
long next_linked_nt(long nt, const struct_mol& mol) {
  const connect& linked = mol.residues[nt].linked;
  // linked is a 1-based list of count residues. The first entry that is_nts_connected accepts is
  // returned, so when several qualify the earlier one wins.
  for (long t = 1; t <= linked.count; ++t)
    if (is_nts_connected(nt, linked[t], mol)) return linked[t];
  return 0;
}

// The id in an SQL comment: a line break there would end it.
std::string comment_text(const std::string& id) {
  std::string text = id;
  // An SQL "--" comment runs only to the end of its line. An id such as "x\nDROP" would put "DROP"
  // on a line of its own, where it reads as a statement, so every line break becomes a blank.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// The rows of one structure are added whole, in one locked write: runs of
// other prefixes add to the same file at the same time.
void write_GA_check(struct_mol& mol, long num_pairs, const std::vector<pair>& pairs) {
  std::string rows;
  for (long k = 1; k <= num_pairs; ++k) {
    // An A-G pair is rebuilt here with its nucleotides reversed, whatever Gvars.ga_pair holds.
    // Each G-A pair is therefore listed with G first.
    const bool swap = is_AG_symbol(pairs[k].bp);
    pair p = pairs[k];
    if (swap) {
      init_one_pair(p);
      populate_one_base_pair(pairs[k].nt2, pairs[k].nt1, mol, p);
    }
    // After the possible swap, only pairs with a G-A symbol remain; every other pair adds no row.
    if (!zor_ncmatch(p.bp.c_str(), "^g[+-]a$")) continue;
    const long g = p.nt1, a = p.nt2;
    // A value of 0 means the nucleotide has no 3' neighbour. That column pair is then written as a
    // count of 0 and an empty quoted text.
    const long after_a = next_linked_nt(a, mol), after_g = next_linked_nt(g, mol);
    // The four groups follow the header's order. They are G's atoms against A's phosphate oxygens
    // (GA5), G against the nucleotide after A (GA3), A against G's oxygens (AG5), and A against
    // the nucleotide after G (AG3).
    const po4_hbonds parts[] = {
        get_PO4_nt_hbonds(g, a, mol), after_a ? get_PO4_nt_hbonds(g, after_a, mol) : po4_hbonds{},
        get_PO4_nt_hbonds(a, g, mol), after_g ? get_PO4_nt_hbonds(a, after_g, mol) : po4_hbonds{}};
    rows += sformat("%s,%s,%s,%s,%s,", mol.base_name.c_str(), mol.residues[g].idstr.c_str(),
                    mol.residues[a].idstr.c_str(), p.name.c_str(), p.bp.c_str());
    // The swap column reads "swapped" when the A-G pair was reversed above, otherwise "--".
    rows += sformat("%s,", swap ? "swapped" : "--");
    // The H-bond text contains commas of its own, so it is wrapped in double quotes to stay one
    // CSV field, for example 2,"OP1-N2[2.85],OP2-N1[3.01]".
    for (const auto& part : parts) rows += sformat("%ld,\"%s\",", part.count, part.text.c_str());
    rows += sformat("%ld,\"%s\"\n", p.num_hbonds, p.hbond_text.c_str());
  }
  // The header goes to append_whole together with the rows. The fields built above must keep its
  // sixteen columns in order: six identifiers, four count-and-text pairs, then num_all and hb_all.
  append_whole(GA_CHECK_FILE, rows,
               "pdb_id,id1,id2,name,symbol,swap,num_GA5,hb_GA5,num_GA3,hb_GA3,num_AG5,hb_AG5,"
               "num_AG3,hb_AG3,num_all,hb_all\n");
}

}  // namespace

// Quotes a text value for SQL by doubling each single quote inside the outer pair. The residue id
// C2' becomes 'C2''' and an empty text becomes ''.
std::string sql_quoted(const std::string& text) {
  std::string s = "'";
  for (char c : text) {
    s += c;
    if (c == '\'') s += '\'';
  }
  return s + "'";
}

// Scans the phosphate oxygens in po4[2] to po4[5] of nucleotide other, skipping any that is -1.
// For each oxygen, only H-bond partners whose atom index lies in residue nt's
// first_atom..last_atom range are counted. Each is listed with the oxygen's name, the partner's
// name and their distance to two decimals.
po4_hbonds get_PO4_nt_hbonds(long nt, long other, const struct_mol& mol) {
  po4_hbonds out;
  const residue& r = mol.residues[nt];
  const nt_info& info = mol.nt_infos[other];
  for (int t = 2; t <= 5; ++t) {
    const long o = info.po4[t];
    if (o == -1) continue;
    const connect& partners = mol.atoms[o].hbonded;
    for (long q = 1; q <= partners.count; ++q) {
      const long a = partners[q];
      if (a < r.first_atom || a > r.last_atom) continue;
      ++out.count;
      out.text += sformat("%s-%s[%.2f],", trimmed(mol.atoms[o].name).c_str(),
                          trimmed(mol.atoms[a].name).c_str(), dist_atoms(o, a, mol));
    }
  }
  // Drops the comma after the last item. With no H-bond found, the text stays empty and the count
  // stays 0.
  if (!out.text.empty()) out.text.pop_back();
  return out;
}

// The check file is written only in the G-A check mode, and only when the SQLite setting is
// nonzero.
bool adds_to_ga_check_file() { return Gvars.sqlite != 0 && Gvars.ga_pair == GA_CHECK; }
bool adds_to_sqlite_file() {
  // With the SQLite setting on, the SQL file is used outside the G-A check mode. Inside that mode
  // it is used only when the po4 bit asks for the phosphate table. A G-A check with setting 1
  // therefore gives the check file alone, while setting 5 gives both files.
  return Gvars.sqlite != 0 && (Gvars.ga_pair != GA_CHECK || (Gvars.sqlite & SQL_PO4) != 0);
}

void sqlite_output_vask_tables(struct_mol& mol, long num_pairs, const std::vector<pair>& pairs) {
  // Without pairs nothing is written, not even the schema or the comment line.
  if (num_pairs <= 0) return;
  // the plan says which file the run adds its pairs to: the G-A check's
  // rows take the place of the pairs' table
  if (own_file_planned(GA_CHECK_FILE)) {
    write_GA_check(mol, num_pairs, pairs);
    return;
  }
  // A run whose plan does not own the SQL file writes nothing to it.
  if (!own_file_planned(SQLITE_FILE)) return;
  std::string sql;
  if (Gvars.sqlite & SQL_SCHEMA)
    for (const char* line : kBasepairsSchema) sql += line;
  const std::string& id = mol.base_name;
  const std::string comment_id = comment_text(id);
  // Each structure gets a comment with its pair count, for example "-- '1xyz': 12 basepair(s)".
  sql += sformat("\n-- '%s': %ld basepair(s)\n", comment_id.c_str(), num_pairs);
  long num_swapped = 0;
  for (long k = 1; k <= num_pairs; ++k) {
    bool swapped = false;
    // Each pair is written as pair_as_written returns it. The swapped ones are counted for the
    // closing comment.
    const pair p = pair_as_written(pairs[k], mol, swapped);
    if (swapped) ++num_swapped;
    sql += "INSERT INTO basepairs (pdb_id, bp_id, idstr1, idstr2, symbol, bpname, hb_nstr, "
           "saenger, lw, vask, wc_geo, chi1, syn_anti1, pucker1, lambda1, chi2, syn_anti2, "
           "pucker2, lambda2, dC1C1, dN1N9, dC6C8, torCN, hb_num, hb_str, quality, dWC, shear, "
           "stretch, stagger, buckle, propeller, opening, summary1, summary2) VALUES ";
    // k, the pair's 1-based position in pairs, becomes bp_id.
    sql += pair_values(id, k, p, mol);
    sql += '\n';
  }
  sql += sformat("-- %s: %ld pairs of A.G swapped to G.A\n", comment_id.c_str(), num_swapped);
  // The structure's SQL goes out in a single append, so other runs adding to the same file cannot
  // interleave with it.
  append_whole(SQLITE_FILE, sql);
}

void sqlite_output_PO4_interactions(long n, const std::vector<PO4_contact>& list, const struct_mol& mol) {
  // Writes only when there are records, the po4 bit is set and the SQL file is owned. The list is
  // read from index 1 to n.
  if (n <= 0 || !(Gvars.sqlite & SQL_PO4) || !own_file_planned(SQLITE_FILE)) return;
  std::string sql;
  if (Gvars.sqlite & SQL_SCHEMA)
    for (const char* line : kPhosphatesSchema) sql += line;
  sql += sformat("\n-- '%s': %ld phosphate interaction(s)\n", comment_text(mol.base_name).c_str(), n);
  for (long k = 1; k <= n; ++k) {
    const PO4_contact& rec = list[k];
    // Every text, the structure id included, passes through sql_quoted. A quote inside an H-bond
    // text therefore cannot end its value early.
    sql += sformat("INSERT INTO phosphates (pdb_id, idstr, op1_hbond, op1_cap, op2_hbond, op2_cap) "
                   "VALUES (%s, %s, %s, %s, %s, %s);\n",
                   sql_quoted(mol.base_name).c_str(), sql_quoted(mol.residues[rec.nt].idstr).c_str(),
                   sql_quoted(rec.OP1_hbonds).c_str(), sql_quoted(rec.OP1_cap_text).c_str(),
                   sql_quoted(rec.OP2_hbonds).c_str(), sql_quoted(rec.OP2_cap_text).c_str());
  }
  append_whole(SQLITE_FILE, sql);
}

}  // namespace vask

// The common option parser: one command-line word at a time, tested against
// the option patterns in a fixed order; the first test that matches decides.
// Four groups (sequence, block, cartoon, H-bond) test a prefix first and let
// the word fall through when none of their members matches. Sub-word tests
// inside a group see the whole word, key and value together.
#include <cctype>
#include <cstring>
#include <string>

#include "driver/belqo-vask.hpp"
#include "driver/option.hpp"
#include "files/file.hpp"
#include "files/own_names.hpp"
#include "files/script_quote.hpp"
#include "motifs/aminor.hpp"
#include "structure/base.hpp"
#include "structure/chain.hpp"
#include "structure/residue.hpp"
#include "support/log.hpp"
#include "support/option_value.hpp"
#include "support/pattern_matcher.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"

namespace vask {

namespace {

// Every helper below reads this word instead of taking a parameter, so check_common_options must
// set it before any test runs.
const char* g_arg = nullptr;  // the word under test

// The pattern is matched against the whole word, key and value together, so a value can satisfy a
// key test.
bool M(const char* pattern) { return zor_ncmatch(g_arg, pattern); }
long sw() { return set_switch_default_true(g_arg); }
double dv(double lo, double hi) { return get_dvalue(g_arg, lo, hi); }
long lv(long lo, long hi) { return get_lvalue(g_arg, lo, hi); }
// A word with no value, for which has_value is false, takes bare without any range check. A word
// with a value is read by get_dvalue and held to [lo, hi].
double dv_bare(double bare, double lo, double hi) {
  return with_optional_endEqual(g_arg) ? bare : get_dvalue(g_arg, lo, hi);
}
long lv_bare(long bare, long lo, long hi) {
  return with_optional_endEqual(g_arg) ? bare : get_lvalue(g_arg, lo, hi);
}
std::string sv(bool expand_home) { return get_strvalue(g_arg, expand_home); }
bool has_value() { return !with_optional_endEqual(g_arg); }
// Each flag is an index into the switch array, so set(h, {8, 9}) raises h[8] and h[9] and leaves
// the others as they were.
void set(switch_set& s, std::initializer_list<int> flags) {
  for (int f : flags) s[static_cast<size_t>(f)] = 1;
}

// 1: sequence options; 0: not one of them (falls through).
int sequence_group() {
  // Reached only after the seq/sequence prefix matched. A word such as --seq-foo that none of
  // these tests matches returns 0 and goes on to the later tests.
  if (M("down|low"))
    mutable_gvars().seq_lower = sw();
  else if (M("rna"))
    mutable_gvars().seq_rna = sw();
  else if (M("fasta[-_]?wid"))
    mutable_gvars().fasta_width = lv_bare(72, -1, 120);
  else if (M("r(ev)?(erse)?[-_]?c(omp)?"))
    mutable_gvars().seq_revcomp = sw();
  else if (M("scan"))
    mutable_gvars().seq_scan = sw();
  else
    return 0;
  return 1;
}

int block_group() {
  // "block?" also accepts "bloc" without the k. Each test here is anchored, so the sub-word must
  // follow the prefix directly.
  if (M("^-?-?block?[-_]?view")) {
    if (sw() == 1) derive_cartoon_block_option(g_arg);
    // Set for any switch value. Only an on switch also calls derive_cartoon_block_option.
    mutable_gvars().cartoon[CTN_BEST_VIEW] = 1;
  } else if (M("^-?-?block?[-_]?config")) {
    check_block_config(g_arg);
  } else if (M("^-?-?block?[-_]?(depth|thick|z)")) {
    // Named thicknesses win over a number: the thin words give 0.2 and the thick words 0.8.
    // Otherwise a bare word takes 0.5, and a value must lie in 0..3.6.
    if (M("thin|light|narrow|less"))
      mutable_gvars().block_depth = 0.2;
    else if (M("thick|bulky|wide|more"))
      mutable_gvars().block_depth = 0.8;
    else
      mutable_gvars().block_depth = dv_bare(0.5, 0.0, 3.6);
    mutable_gvars().cartoon[CTN_BLOCK_DEPTH] = 1;
  } else if (M("^-?-?block?[-_]?(pml|cmd|com|scr)[-_]?file")) {
    mutable_gvars().pml_file = sv(true);
  } else if (M("^-?-?block?[-_]?(pml|cmd|com|scr)")) {
    mutable_gvars().block_cmd = sv(false);
  } else if (M("^-?-?block?[-_]?colou?r")) {
    derive_block_color(g_arg);
  } else if (M("^-?-?block?[-_]?(file|option|style)")) {
    derive_block_file(g_arg);
  } else {
    return 0;
  }
  return 1;
}

// A colour goes into the PyMOL script as it stands: never a further command.
std::string pymol_color_value() {
  // Surrounding blanks are trimmed. An empty value is stored as it is; any other value must pass
  // is_pymol_color, or fatal stops the run with both the word and the value printed.
  const std::string v = trimmed(sv(false));
  if (!v.empty() && !is_pymol_color(v))
    fatal("[e] option [%s]: '%s' is no PyMOL colour (a name, 0xRRGGBB or [r, g, b])\n", printable_text(g_arg).c_str(),
          printable_text(v).c_str());
  return v;
}

int cartoon_group() {
  // The protein tests are unanchored and come before the anchored cartoon tests. So
  // --cartoon-protein-color sets the protein colour, not the cartoon colour.
  if (M("^-?-?(cartoon|pymol)[-_]?image"))
    mutable_gvars().cartoon_image = sv(true);
  else if (M("(aa|protein)[-_]?color"))
    mutable_gvars().protein_color = pymol_color_value();
  else if (M("(aa|protein)[-_]?transp"))
    mutable_gvars().protein_transp = dv_bare(0.6, 0.0, 1.0);
  else if (M("^-?-?(cartoon|pymol)[-_]?color"))
    mutable_gvars().cartoon_color = pymol_color_value();
  else if (M("^-?-?(cartoon|pymol)[-_]?transp"))
    mutable_gvars().cartoon_transp = dv_bare(0.6, 0.0, 1.0);
  else if (M("^-?-?(cartoon|pymol)[-_]?block")) {
    if (sw() == 1) derive_cartoon_block_option(g_arg);
  } else if (M("(pml|cmd|com|scr)[-_]?file"))
    mutable_gvars().pml_file = sv(true);
  else if (M("^-?-?(cartoon|pymol)[-_]?(pml|cmd|com|scr)"))
    mutable_gvars().block_cmd = sv(false);
  else
    return 0;
  return 1;
}

int hbond_group() {
  // "hbond2hbond" holds "d2": its test must come before the distance test
  if (M("hbond2hbond[-_]?angle"))
    mutable_gvars().hbond2hbond_angle = dv(30.0, 90.0);
  else if (M("d1|low"))
    mutable_gvars().hbond_d1 = dv(1.5, 3.0);
  else if (M("d2|dist|high|upper|cut|thr")) {
    // Held to 2.6..6.0. hbond_dist_given marks that the distance came from the command line rather
    // than from a default.
    mutable_gvars().hbond_dist = dv(2.6, 6.0);
    mutable_gvars().hbond_dist_given = true;
  }
  else if (M("vd"))
    mutable_gvars().hbond_vd = dv(0.0, 4.0);
  else if (M("angle"))
    mutable_gvars().hbond_angle = dv(30.0, 180.0);
  else if (M("good"))
    mutable_gvars().hbond_good = dv(2.6, 3.8);
  else if (M("string"))
    mutable_gvars().hbond_string = sw();
  else
    return 0;
  return 1;
}

void pair_option() {
  // A word without "list" sets one pair criterion; a word with "list" takes the list branch below.
  // Every word reaching here is consumed, and one matching no criterion is taken as --pair-only.
  if (!M("list")) {
    if (M("dist|cut|thr")) {
      mutable_gvars().pair_dist = dv(0.0, 512.0);
    } else if (M("vd")) {
      mutable_gvars().pair_vd = dv(0.0, 4.0);
    } else if (M("angle")) {
      mutable_gvars().pair_angle = dv(0.0, 90.0);
    } else if (M("h[-_]?bond")) {
      long code = 0;
      if (sw() != 0) {
        bool over = M("over"), base = M("base");
        // "over" with "base" gives 3, "base" alone 2, "over" alone 1. An off switch, or neither
        // word, leaves 0.
        code = over && base ? 3 : base ? 2 : over ? 1 : 0;
      }
      mutable_gvars().pair_hbond = code;
    } else if (M("net(work)?")) {
      mutable_gvars().pair_network = sw();
    } else if (M("cross")) {
      mutable_gvars().pair_cross = sw();
    } else if (M("file|info|only")) {
      mutable_gvars().pair_only = set_long_019(g_arg);
    } else if (M("crit(eria)?")) {
      set_pair_criteria(g_arg);
    } else {
      runlog_msg("[i] take %s as --pair-only\n", g_arg);
      mutable_gvars().pair_only = 1;
    }
    return;
  }
  // A bare list word, such as --pair-list, selects list type 4 and returns before the input-file
  // check.
  if (!has_value()) {
    mutable_gvars().pair_list_type = 4;
    return;
  }
  if (M("^-?-?pair[s]?[-_]?list[-_]?type")) {
    std::string v = sv(false);
    // The value chooses the type: WC or PAIR gives 1, CANON or WOBBLE 2, BEST 3, and anything else
    // 4.
    mutable_gvars().pair_list_type = zor_ncmatch(v, "WC|PAIR")      ? 1
                           : zor_ncmatch(v, "CANON|WOBBLE") ? 2
                           : zor_ncmatch(v, "BEST")         ? 3
                                                            : 4;
  } else if (M("^-?-?pair[s]?[-_]?list[-_]?(ONE|WHOLE|UNIT)")) {
    mutable_gvars().pair_list_one = 1;
  } else if (M("^-?-?pair[s]?[-_]?list[-_]?inp")) {
    mutable_gvars().pair_list_inp = sv(true);
  } else if (M("^-?-?pair[s]?[-_]?list[-_]?out")) {
    mutable_gvars().pair_list_out = sv(true);
  }
  // Runs after any list word that has a value. A named input list must exist, and a type still
  // unset becomes 4.
  if (!mutable_gvars().pair_list_inp.empty())
    fail_nonexist_file(mutable_gvars().pair_list_inp);
  else if (mutable_gvars().pair_list_type == 0)
    mutable_gvars().pair_list_type = 4;
}

void parts_option() {
  // "all" or "every" sets 31 outright and skips the non-nucleotide parsing.
  if (M("all|every")) {
    mutable_gvars().parts = 31;
    return;
  }
  // derive_non_nt_parts supplies the bits for the other parts, and a nucleic-acid word adds bit 1.
  // A word that adds nothing falls back to nucleotides only (1), with a note in the run log.
  long parts = derive_non_nt_parts(g_arg);
  if (M("dna|rna|nuc|nts")) parts += 1;
  if (parts == 0) {
    runlog_msg("[i] '%s' ---> taken as to include only nucleotides\n", g_arg);
    parts = 1;
  }
  // This assigns rather than ORs. A later --parts therefore drops the 4 and 8 bits that --water
  // and --metal add, so those bits hold only when --water and --metal come after --parts.
  mutable_gvars().parts = parts;
}

long frame_list_bits() {
  const char* kSide = "aa|amino|side|chain";
  // A combined base-and-pair word gives 3, or 7 when a side-chain word is also present.
  if (M("base+pair") || M("base[-_]?(and|plus)[-_]?pair")) return M(kSide) ? 7 : 3;
  // Otherwise a pair word gives 2, a base word that is not "base-pair" adds 1, and a side-chain
  // word adds 4. A word naming none of these gives 1, so "--frame-list=pair,side" gives 6.
  long bits = M("pair|bp|best") ? 2 : 0;
  if (M("base") && !M("base[-_]?pair")) bits += 1;
  if (M(kSide))
    bits += 4;
  else if (bits == 0)
    bits = 1;
  return bits;
}

long r3d_frame_bits() {
  // A bare --r3d-frame gives 1.
  if (!has_value()) return 1;
  long bits = 0;
  if (M("base")) bits += 1;
  if (M("pair|bp|best")) bits += 2;
  if (M("G[-_]?(4|QUA|TET)")) bits += 4;
  // "middle" adds 8 for a helix, 16 for a stem, 24 when both are named, and 8 when neither is. So
  // "middle-stem" gives 16.
  if (M("middle")) {
    if (M("helix")) {
      bits += 8;
      if (M("stem")) bits += 16;
    } else if (M("stem")) {
      bits += 16;
    } else {
      bits += 8;
    }
  }
  bool global = M("global");
  if (global) bits += 32;
  // "global" alone gives 32. A value naming none of the words gives 1.
  if (bits == 0 && !global) bits = 1;
  return bits;
}

long view_code() {
  if (!has_value()) {
    runlog_msg("[i] take option '%s' as default '--view=nt'\n", g_arg);
    return 1;
  }
  std::string v = sv(false);
  bool protein = zor_ncmatch(v, "protein|peptide|amino");
  bool all = zor_ncmatch(v, "all|every|whole|\\*");
  // A protein word together with an all word gives 7, an all word alone 5, a protein word alone 3,
  // and anything else 1.
  return protein && all ? 7 : all ? 5 : protein ? 3 : 1;
}

void get_hbond_option() {
  // An off switch returns before any flag changes, so flags set by earlier get-hbond words stay.
  if (sw() == 0) return;
  auto& h = mutable_gvars().get_hbond;
  if (M("res(idue)?[-_]?label")) h[12] = 1;
  if (M("hb[-_]?label")) h[13] = 1;
  if (M("labels")) set(h, {12, 13});
  if (M("jmol")) {
    h[6] = 1;
  } else if (M("pymol")) {
    h[7] = 1;
    if (M("ray|png")) h[8] = 1;
    if (M("convert|run")) set(h, {8, 9});
    if (M("open|display")) set(h, {8, 9, 10});
    if (M("pse|session")) h[11] = 1;
  }
  // The array persists in the settings. This notes whether any flag, from a label or viewer word
  // or from an earlier get-hbond word, was on before the molecule words are read.
  bool before = opts_with_switch_set(h);
  if (M("dna|rna|nuc|nts")) h[1] = 1;
  if (M("protein|peptide|amino")) h[2] = 1;
  if (M("complex|interface")) h[3] = 1;
  // Naming both nucleic acids and protein also raises the interface flag.
  if (h[1] && h[2]) h[3] = 1;
  if (M("water|h2o")) h[4] = 1;
  if (M("no[nt]?[-_]?(water|h2o)")) h[0] = 1;
  if (M("all|every|whole|\\*")) h[5] = 1;
  // Nucleic-acid H-bonds are the default. Flag 1 is raised when no flag is on, or when some flag
  // was on before the molecule words, so --get-hbond=jmol still reports nucleic acids.
  if (!opts_with_switch_set(h) || before) h[1] = 1;
}

long stacked_nts_bits() {
  // An off switch gives 0 whatever the other words say.
  if (sw() == 0) return 0;
  long bits = 1;
  // A stem word replaces the base 1 with 3, or with 65 when "none" or "exclude" is present. The
  // other words OR in their bits, and an all word ORs in 94, so a bare "all" gives 95.
  if (M("stem")) bits = M("none|exclude") ? 65 : 3;
  if (M("reuse|separate")) bits |= 4;
  if (M("long|large")) bits |= 8;
  if (M("break|unlink")) bits |= 16;
  if (M("raw")) bits |= 32;
  if (M("all|every|whole|\\*")) bits |= 94;
  return bits;
}

void alc_mol_option() {
  // An off switch returns and leaves the persisting alc_mol flags as they were.
  if (sw() == 0) return;
  auto& a = mutable_gvars().alc_mol;
  if (M("atom")) a[0] = 1;
  if (M("base|block")) a[1] = 1;
  // Each style word also raises flag 1. The lower-case thickness words just below set block_depth
  // to the same 0.2 and 0.8 as the block-depth option.
  if (M("EQUAL|MEAN|AVERAGE|SAME")) set(a, {6, 1});
  if (M("SLIM|THIN|LEAN|NARROW")) set(a, {7, 1});
  if (M("thin|light|narrow|less"))
    mutable_gvars().block_depth = 0.2;
  else if (M("thick|bulky|wide|more"))
    mutable_gvars().block_depth = 0.8;
  if (M("wc|pair")) a[2] = 1;
  if (M("conn|link")) set(a, {2, 3});
  if (M("canon|wobble")) set(a, {4, 2});
  if (M("G[-_]?(4|QUA|TET)")) a[5] = 1;
  if (M("glob|axis")) a[12] = 1;
  if (M("stand|refer|frame")) a[8] = 1;
  if (M("plane")) a[9] = 1;
  if (M("mdl|mol")) a[10] = 1;
  if (M("v3|30")) set(a, {10, 11});
  if (M("carbon")) a[13] = 1;
  // An all word raises flags 8, 1 and 12. When no flag at all is raised, flag 1 is the default.
  if (M("all|every|whole|\\*")) set(a, {8, 1, 12});
  if (!opts_with_switch_set(a)) a[1] = 1;
}

long info_list_bits() {
  // a number is the bit set itself (1 atoms, 2 residues, 4 chains, 8 frames)
  if (has_value()) {
    const std::string v = sv(false);
    if (!v.empty() && v.find_first_not_of("0123456789") == std::string::npos && v.size() <= 2) {
      const long bits = std::stol(v) & 15;
      if (bits != 0) return bits;
    }
  }
  // Atom and residue words give 3, 2 or 1. "cha" adds 4, with "fra" adding 8 more, and "fra" alone
  // adds 8. A word naming none of these gives 2, residues.
  bool ato = M("ato"), res = M("res");
  long bits = ato && res ? 3 : res ? 2 : ato ? 1 : 0;
  if (M("cha")) {
    bits += 4;
    if (M("fra")) bits += 8;
  } else if (M("fra")) {
    bits += 8;
  } else if (bits == 0) {
    bits = 2;
  }
  return bits;
}

void select_option() {
  // The named sub-options are tested first, in this order. Any other select word sets content
  // flags in the select array.
  if (M("[-_]?chain")) {
    mutable_gvars().select_chain = sv(false);
  } else if (M("[-_]?(frag|resi)")) {
    mutable_gvars().select_frag = sv(false);
  } else if (M("[-_]?atom")) {
    mutable_gvars().select_atom = sv(false);
  } else if (M("[-_]?(coor|xyz)")) {
    // "at" gives 1 and "he" adds 2; "both" or "all" gives 3; naming neither gives 1. So
    // "--select-xyz=heavy" gives 2.
    long code = M("at") ? 1 : 0;
    if (M("he")) {
      code += 2;
      if (M("both|all")) code = 3;
    } else if (M("both|all")) {
      code = 3;
    } else if (code == 0) {
      code = 1;
    }
    mutable_gvars().select_xyz = code;
  } else if (M("[-_]?model")) {
    // A model number from 0 up to LONG_MAX - 1.
    mutable_gvars().select_model = lv(0, LONG_MAX - 1);
  } else {
    // An off switch returns before any content flag changes.
    if (sw() == 0) return;
    auto& s = mutable_gvars().select;
    if (M("all|every|whole|\\*")) s[0] = 1;
    if (M("nt|nuc")) s[1] = 1;
    if (M("dna")) s[2] = 1;
    if (M("rna")) s[3] = 1;
    // The two base words exclude each other: "base-only" raises flag 4, and any other base word
    // raises flag 5.
    if (M("base[-_]?only"))
      s[4] = 1;
    else if (M("base"))
      s[5] = 1;
    if (M("sugar")) s[6] = 1;
    if (M("po2|phos")) s[7] = 1;
    if (M("protein|peptide|amino")) s[8] = 1;
    if (M("backbone")) s[9] = 1;
    if (M("water|h2o")) s[10] = 1;
    if (M("metal|cation")) s[11] = 1;
    if (M("ligand")) s[12] = 1;
    if (M("(remove|delete)[-_]?(water|h2o)")) mutable_gvars().delete_water = 1;
    if (M("(remove|delete)[-_]?h")) mutable_gvars().delete_h = 1;
    if (M("compl|reverse")) mutable_gvars().reverse_select = 1;
    // A renumber word returns here, before the default flag is set. So "--select=renum" leaves the
    // select array as it was.
    if (M("re[-_]?num")) {
      mutable_gvars().renum_atom = 1;
      return;
    }
    // When no flag is raised, flag 0 is the default, the same flag an all word raises.
    if (!opts_with_switch_set(s)) s[0] = 1;
  }
}

void json_option() {
  // An off switch turns JSON output off and skips the style words.
  if (sw() == 0) {
    mutable_gvars().json = 0;
    return;
  }
  const char* kWithObject = "(with|has|have)[-_]?(obj|str|id)";
  // Identifier style: a word from the first list gives 5 or 6, and "pymol" gives 7 or 8. The lower
  // number of each pair applies when kWithObject also matches.
  if (M("ebi|bgsu|fr3d|rna3d|unit") || M("jmol|jsmol"))
    mutable_gvars().idstr = M(kWithObject) ? 5 : 6;
  else if (M("pymol"))
    mutable_gvars().idstr = M(kWithObject) ? 7 : 8;
  // "array" gives 5, "object" 3, and anything else 9. A connect-table word, or identifier style 5
  // or 6, adds 16, so "--json=array,ct" gives 21.
  long mode = M("array") ? 5 : M("object") ? 3 : 9;
  if (M("ct|connect|table") || mutable_gvars().idstr == 5 || mutable_gvars().idstr == 6) mode += 16;
  // A value that is neither a true word nor a known style name is reported. The mode is stored
  // either way.
  if (has_value() && !true_option(sv(false).c_str()) &&
      !M("=.*(ebi|bgsu|fr3d|rna3d|unit|jmol|jsmol|pymol|array|object|ct|connect|table)"))
    runlog_msg("[w] option '%s': a value of no known JSON style: plain JSON output\n", printable_text(g_arg).c_str());
  mutable_gvars().json = mode;
}

void altloc_option() {
  // The value is upper-cased and cut to 31 characters. A space is appended when none is present,
  // so the stored list always holds one.
  std::string v = upper_copy(sv(false)).substr(0, 31);
  if (v.find(' ') == std::string::npos) v += ' ';
  mutable_gvars().altlocs = v;
}

void models_option() {
  // A bare word gives 1, an ensemble word 2, an all word 4, "cross" 8, and any other value 1.
  if (!has_value())
    mutable_gvars().model_mode = 1;
  else if (M("nmr|md|ensemble"))
    mutable_gvars().model_mode = 2;
  else if (M("all|every|whole|\\*"))
    mutable_gvars().model_mode = 4;
  else if (M("cross"))
    mutable_gvars().model_mode = 8;
  else
    mutable_gvars().model_mode = 1;
}

long stems_code() {
  // The first match wins, so "geo" (3) is tested before "wc" (2) and the rest. A word naming none
  // of them gives 1.
  if (M("geo")) return 3;
  if (M("wc|pair")) return 2;
  if (M("ga|ag")) return 4;
  if (M("name")) return 5;
  if (M("sa|ger")) return 6;
  if (M("all|every|whole|\\*")) return 7;
  return 1;
}

long sqlite_code() {
  // "schema" gives 3 and "po4" adds 4, so "schema-po4" gives 7.
  long code = 1;
  if (M("schema")) {
    code = 3;
    runlog_msg("[i] SQLite data plus schema\n");
  }
  if (M("po4")) code += 4;
  return code;
}

void g4_option() {
  auto& g = mutable_gvars().g4;
  // Each word edits its own flags in the persisting g4 array. The negated helix word clears flag
  // 0, which nothing here raises again.
  if (M("no(t|ne)?[-_]?(in)?[-_]?(helix|duplex)")) g[0] = 0;
  if (M("heli")) g[1] = 1;
  if (M("stem")) g[2] = 1;
  if (M("full")) set(g, {3, 2});
  if (M("both")) set(g, {1, 2});
  if (M("tetrad|layer")) g[4] = 1;
  // A curves word raises flag 5 when it reads as curves-helix, and flag 6 otherwise.
  if (M("curves")) g[M("curves[-_]?(G4)?[-_]?helix") ? 5 : 6] = 1;
  if (M("base|origin")) g[7] = 1;
  if (M("c1")) g[8] = 1;
  if (M("metal")) g[9] = 1;
  if (M("list")) g[10] = 1;
  if (M("stack")) g[11] = 1;
  if (M("pymol|select")) g[12] = 1;
  if (M("block")) g[13] = 1;
  if (M("hor|lat|level|flat")) g[14] = 1;
  if (M("onz")) g[15] = 1;
  if (M("frame|area")) g[16] = 1;
}

// The nucleotide letter of the A-minor and U-turn options: the value's first
// character, upper-cased; one that is no nucleotide or IUPAC code ends the run
// rather than silently running with the default letter.
long iupac_letter(long dft) {
  // A bare word keeps the given default letter.
  if (!has_value()) return dft;
  const std::string v = sv(false);
  // An empty value gives '\0'. The upper-cased first character is passed to set_IUPAC_nts and then
  // returned as the letter.
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(v.empty() ? '\0' : v[0])));
  iupac_set letters{};
  set_IUPAC_nts(c, letters);
  return c;
}

void uturn_option() {
  // Setting the cutoff or the gap also turns the U-turn search on with 'K' when it was off. A
  // later plain u-turn word replaces that letter.
  if (M("cutoff")) {
    // A bare word gives a cutoff of 90; a given value must lie in 0..100.
    mutable_gvars().uturn_cutoff = dv_bare(90.0, 0.0, 100.0);
    if (mutable_gvars().uturn == 0) mutable_gvars().uturn = 'K';
  } else if (M("gap")) {
    // A bare word gives a gap of 3; a given value must lie in 1..32.
    mutable_gvars().uturn_gap = lv_bare(3, 1, 32);
    if (mutable_gvars().uturn == 0) mutable_gvars().uturn = 'K';
  } else {
    mutable_gvars().uturn = iupac_letter('K');
  }
}

void water_option() {
  if (!has_value()) {
    mutable_gvars().waters = 1;
  } else {
    // A false word turns waters off and returns, leaving parts as it was.
    if (false_option(sv(false).c_str())) {
      mutable_gvars().waters = 0;
      return;
    }
    // Otherwise the value is a count held to 1..LONG_MAX - 1.
    mutable_gvars().waters = lv(1, LONG_MAX - 1);
  }
  // Any non-zero waters ORs bit 4 into parts, so water is included whatever --parts said earlier.
  if (mutable_gvars().waters != 0) mutable_gvars().parts |= 4;
}

void metal_option() {
  // A cutoff word (2.0..4.0) also turns metals on. Otherwise the switch decides, and an off switch
  // returns before parts gains bit 8.
  if (M("[-_]?cutoff")) {
    mutable_gvars().metal_cutoff = dv(2.0, 4.0);
    mutable_gvars().metals = 1;
  } else {
    mutable_gvars().metals = sw();
    if (mutable_gvars().metals == 0) return;
  }
  mutable_gvars().parts |= 8;
}

void loop_option() {
  auto& l = mutable_gvars().loop;
  // The words raise loop flags 1 to 3 and clear flags 4 to 6. Flags that no word names keep their
  // values.
  if (M("(hairpin)?[-_]?size")) l[1] = 1;
  if (M("stem")) l[2] = 1;
  if (M("non?[-_]?p(seudo)?[-_]?knot")) l[3] = 1;
  if (M("non?[-_]?summary")) l[4] = 0;
  if (M("repeat")) {
    l[5] = 0;
    runlog_msg("[i] allow repeated nts in loops (pseudoknotted ic pairs)\n");
  }
  if (M("non?[-_]?special")) {
    l[6] = 0;
    runlog_msg("[i] exclude checking of special loops\n");
  }
  // Clears bit 2 of isolated, the same bit that the isolated-pair option clears with a not-in-loop
  // word. The dbn option clears bit 1.
  if (M("(no|exclude)[-_]?(single|lone|isolate|ic)?[-_]?pair")) {
    mutable_gvars().isolated &= ~2L;
    runlog_msg("[i] exclude isolated canonical pairs in loops\n");
  }
}

long simple_junction_code() {
  if (!has_value()) return 1;
  // Order matters: "ribbon" with "c4" gives 16, with "origin" 32, and alone 8; then "c4" gives 2,
  // a phosphate or centre word 4, and anything else 1.
  long code = M("ribbon.*c4")       ? 16
              : M("ribbon.*origin") ? 32
              : M("ribbon")         ? 8
              : M("c4")             ? 2
              : M("phos|cent")      ? 4
                                    : 1;
  // Only a word that fell through without naming "c1" is reported.
  if (code == 1 && !M("c1")) runlog_msg("[i] unrecognized choice '%s'; set to C1'\n", g_arg);
  return code;
}

// Word bits of --kturn; "only"/"noloop" sets bits 8 and 16 whatever came
// before (an addition would carry a word's bit 8 into bit 32).
long kturn_bits() {
  long bits = 0;
  // For example "--kturn=3-only" gives 1 | 24 = 25, and a bare --kturn gives 8.
  if (M("(3|three)")) bits += 1;
  if (M("junc")) bits += 2;
  if (M("pseu|knot")) bits += 4;
  if (M("general|ss|single|strand")) bits += 8;
  if (M("no(t|n)?[-_]?loop") || M("only"))
    bits |= 24;
  else if (bits == 0)
    bits = 8;
  return bits;
}

// The numbered tests after the groups, in their fixed order: the first row
// whose pattern (or second pattern) matches, and whose exclusion does not,
// applies its action. Rows of one shape name their settings field and range;
// the others carry their own action.
struct option_row {
  // Chooses how apply reads the word: as a switch, a ranged double, a ranged long, through
  // set_long_019, or through the row's own function.
  enum shape_t { SWITCH, DOUBLE, LONG, LONG019, CALL };
  const char* pattern;
  const char* alt = nullptr;     // a second pattern that matches as well
  const char* unless = nullptr;  // a pattern that keeps the row from matching
  shape_t shape = CALL;
  // Member pointers into gvars_rec. A row uses only the pointer that matches its shape, so a
  // single struct can describe every field.
  long gvars_rec::*lfield = nullptr;
  double gvars_rec::*dfield = nullptr;
  // Held as double for both numeric shapes. LONG rows cast back, and the widest long range here,
  // ±999999, is exact in a double.
  double lo = 0, hi = 0;         // the value's range
  bool bare_default = false;     // a bare word (no value) takes `bare`
  double bare = 0;
  void (*call)() = nullptr;

  // A row fits when its pattern or its alternative matches and its exclusion, if any, does not. So
  // a word such as --g4-model skips the g4 row.
  bool matches() const { return (M(pattern) || (alt != nullptr && M(alt))) && (unless == nullptr || !M(unless)); }
  void apply() const {
    switch (shape) {
      case SWITCH:  // a pure switch: a word other than on or off is said, then taken as on
        mutable_gvars().*lfield = switch_value(g_arg);
        break;
      case DOUBLE:
        // Rows built with a bare value read a bare word as that value; the other rows always go
        // through get_dvalue with their range.
        mutable_gvars().*dfield = bare_default ? dv_bare(bare, lo, hi) : dv(lo, hi);
        break;
      case LONG:
        mutable_gvars().*lfield = bare_default ? lv_bare(static_cast<long>(bare), static_cast<long>(lo), static_cast<long>(hi))
                                     : lv(static_cast<long>(lo), static_cast<long>(hi));
        break;
      case LONG019:
        // set_long_019 reads the whole word.
        mutable_gvars().*lfield = set_long_019(g_arg);
        break;
      case CALL:
        call();
        break;
    }
  }
};

// Designated initialisers fill only the named fields and leave the rest at their defaults. So a
// row without alt or unless matches on its pattern alone.
option_row sw_row(const char* pattern, long gvars_rec::*field) {
  return {.pattern = pattern, .shape = option_row::SWITCH, .lfield = field};
}
option_row l019_row(const char* pattern, long gvars_rec::*field) {
  return {.pattern = pattern, .shape = option_row::LONG019, .lfield = field};
}
option_row dv_row(const char* pattern, double gvars_rec::*field, double lo, double hi) {
  return {.pattern = pattern, .shape = option_row::DOUBLE, .dfield = field, .lo = lo, .hi = hi};
}
option_row dv_row(const char* pattern, double gvars_rec::*field, double lo, double hi, double bare) {
  return {.pattern = pattern, .shape = option_row::DOUBLE, .dfield = field, .lo = lo, .hi = hi,
          .bare_default = true, .bare = bare};
}
option_row lv_row(const char* pattern, long gvars_rec::*field, long lo, long hi) {
  return {.pattern = pattern, .shape = option_row::LONG, .lfield = field,
          .lo = static_cast<double>(lo), .hi = static_cast<double>(hi)};
}
option_row lv_row(const char* pattern, long gvars_rec::*field, long lo, long hi, long bare) {
  return {.pattern = pattern, .shape = option_row::LONG, .lfield = field, .lo = static_cast<double>(lo),
          .hi = static_cast<double>(hi), .bare_default = true, .bare = static_cast<double>(bare)};
}
// A call row keeps the default CALL shape and ignores the field and range members.
option_row call_row(const char* pattern, void (*call)(), const char* alt = nullptr, const char* unless = nullptr) {
  return {.pattern = pattern, .alt = alt, .unless = unless, .call = call};
}

// The file a view option reads: claimed as an input of the run.
void note_view_file() {
  // Only a word with a value adds a file, read with home expansion on like the other file options.
  if (has_value()) mutable_gvars().view_files.push_back(sv(true));
}

const std::vector<option_row>& other_option_rows() {
  // Built once, on the first call, as a function-local static; the capture-free lambdas convert to
  // the plain function pointers the rows hold. Table order is the only precedence. A longer option
  // must come before any shorter one whose anchored pattern it also fits, as t-shape-angle before
  // t-shape, frame-aa before frame, json-dec before json, and stack-cutoff before the catch-all
  // stack row.
  static const std::vector<option_row> rows = {
    call_row("^-?-?h$", [] { display_helpfile(); }, "^-?-?help"),
    call_row("^-?-?v$", [] { exit_normal(Gconsts.banner); }, "^-?-?version"),
    call_row("^-?-?(verbose|more)", [] { set_verbosity_level(g_arg); }),
    call_row("^-?-?(silent|quiet)", [] { VERBOSITY = -1; }),
    call_row("^-?-?run[-_]?(log|file)", [] { if (has_value()) derive_logfile(g_arg, mutable_gvars().runlog_name); }),
    call_row("^-?-?pr(g|og|ogram)[-_]?(log|file)", [] {
      // A bare word marks the default program log and names it with prefixed_name(kProgLogSuffix);
      // a word with a value names the log through derive_logfile.
      mutable_gvars().prglog_default = !has_value();
      if (has_value())
        derive_logfile(g_arg, mutable_gvars().prglog_name);
      else
        mutable_gvars().prglog_name = prefixed_name(kProgLogSuffix);
    }),
    call_row("^-?-?prefix", [] { derive_prefix(g_arg); }),
    call_row("^-?-?str(ucture)?[-_]?title", [] { mutable_gvars().str_title = has_value() ? sv(false) : std::string(); }),
    sw_row("^-?-?(clean|tidy)[-_]?(up)?", &gvars_rec::cleanup),
    call_row("^-?-?cit[ea]", [] { show_citation(); }),
    call_row("^-?-?(part|component|include)s?", [] { parts_option(); }),
    call_row("^-?-?nt[s]?[-_]?list", [] {
      // An input list must exist. Every nts-list word turns nts_list on, a bare one included.
      if (M("^-?-?nt[s]?[-_]?list[-_]?inp")) {
        mutable_gvars().nts_list_inp = sv(true);
        fail_nonexist_file(mutable_gvars().nts_list_inp);
      } else if (M("^-?-?nt[s]?[-_]?list[-_]?out")) {
        mutable_gvars().nts_list_out = sv(true);
      }
      mutable_gvars().nts_list = 1;
    }),
    dv_row("^-?-?vdw[-_]?delta", &gvars_rec::vdw_delta, 0.0, 1.6),
    dv_row("^-?-?vdw[-_]?cutoff", &gvars_rec::vdw_cutoff, 3.0, 7.0),
    dv_row("^-?-?overlap[-_]?angle", &gvars_rec::overlap_angle, 0.0, 90.0),
    dv_row("^-?-?pseudo[-_]?pair[-_]?angle", &gvars_rec::pseudo_pair_angle, 0.0, 90.0),
    dv_row("^-?-?t[-_]?shape[-_]?angle", &gvars_rec::tshape_angle, 30.0, 90.0),
    sw_row("^-?-?t[-_]?shape", &gvars_rec::tshape),
    dv_row("^-?-?angle11[-_]?cutoff", &gvars_rec::angle11_cutoff, 0.0, 180.0),
    dv_row("^-?-?angle1n[-_]?cutoff", &gvars_rec::angle1n_cutoff, 0.0, 180.0),
    dv_row("^-?-?network[-_]?vdist", &gvars_rec::network_vdist, 0.0, 6.0),
    dv_row("^-?-?network[-_]?ratio", &gvars_rec::network_ratio, 0.0, 2.0),
    dv_row("^-?-?network[-_]?dsa", &gvars_rec::network_dsa, 0.0, 256.0),
    dv_row("^-?-?horizontal[-_]?hdist[-_]?cutoff", &gvars_rec::horizontal_hdist, 1.5, 4.0),
    dv_row("^-?-?nonplanar[-_]?hdist[-_]?cutoff", &gvars_rec::nonplanar_hdist, 3.3, 4.0),
    l019_row("^-?-?c[-_]?h[-_]?bond", &gvars_rec::ch_bond),
    call_row("^-?-?tr(x|s|ans)[-_](mat|frame|file)", [] { mutable_gvars().trx_file = sv(true); }),
    call_row("^-?-?frame[-_]?(file|list)", [] { mutable_gvars().frame_list = frame_list_bits(); }),
    call_row("^-?-?r3d[-_]?frame", [] { mutable_gvars().r3d_frame = r3d_frame_bits(); }),
    call_row("^-?-?frame[-_]?(aa|amino|side|chain)", [] { derive_frame_aa_setting(g_arg); }),
    call_row("^-?-?frame", [] { derive_frame_setting(g_arg); }),
    call_row("^-?-?(view|orient)[-_]?rot", [] { derive_view_rotation(g_arg); }),
    call_row("^-?-?(view|orient)[-_]?pos", [] {
      note_view_file();
      derive_view_pos_frame(g_arg);
    }),
    call_row("^-?-?(view|orient)[-_]?(mat|frame)", [] {
      note_view_file();
      mutable_gvars().view_mat = derive_view_mat_frame(g_arg);
    }),
    call_row("^-?-?(view|orient)[-_]?(align|ls|fit)", [] {
      note_view_file();
      mutable_gvars().view_align = derive_view_mat_frame(g_arg);
    }),
    call_row("^-?-?(view|orient)", [] { mutable_gvars().view = view_code(); }),
    call_row("^-?-?h[-_]?b(ond)?[-_]?file", [] { get_hbond_option(); }, "^-?-?get[-_]?hbond"),
    sw_row("^-?-?stack[-_]?file", &gvars_rec::get_stack),
    call_row("^-?-?get[-_]?stack", [] { mutable_gvars().get_stack = 1; }),
    call_row("^-?-?peptide[-_]?base", [] { mutable_gvars().peptide_base = M("stack") && M("pair") ? 4 : M("pair") ? 2 : 1; }),
    dv_row("^-?-?(stack|overlap)(ing)?[-_]?cutoff", &gvars_rec::stack_cutoff, 0.01, 5.0),
    dv_row("^-?-?(stack|overlap)(ing)?[-_]?area", &gvars_rec::stack_area, 10.0, 900.0),
    call_row("^-?-?stack(ed)?[-_]?nt(s)?", [] { mutable_gvars().stacked_nts = stacked_nts_bits(); }),
    l019_row("^-?-?stack[-_]?(ens)?", &gvars_rec::stack_ens),
    sw_row("^-?-?bonds?[-_]?file", &gvars_rec::bonds_file),
    call_row("^-?-?(alc|mol|mdl)[-_]?file", [] { alc_mol_option(); }),
    sw_row("^-?-?(lkg|linkage)[-_]?file", &gvars_rec::linkage_file),
    sw_row("^-?-?contacts?[-_]?file", &gvars_rec::contacts_file),
    sw_row("^-?-?(sasa|area)[-_]?file", &gvars_rec::area_file),
    sw_row("^-?-?cx[-_]?file", &gvars_rec::cx_file),
    sw_row("^-?-?(in)?[-_]?plane[-_]?file", &gvars_rec::plane_file),
    sw_row("^-?-?tor(sion)?s?[-_]?file", &gvars_rec::torsion_file),
    sw_row("^-?-?conn(ect)?[-_]?file", &gvars_rec::conn_file),
    sw_row("^-?-?top[-_]?(view)?[-_]?file", &gvars_rec::topview_file),
    sw_row("^-?-?check[-_]?op", &gvars_rec::check_op),
    sw_row("^-?-?info[-_]?(nt|dna|rna|nuc)", &gvars_rec::info_nt),
    sw_row("^-?-?info[-_]?(aa|amino|pro|pep)", &gvars_rec::info_aa),
    call_row("^-?-?info[-_]?(list|file|all)", [] { mutable_gvars().info_list = info_list_bits(); }),
    sw_row("^-?-?simpl(e|ify)[-_]?pdb", &gvars_rec::simple_pdb),
    sw_row("^-?-?bp[-_]?seq", &gvars_rec::bp_seq),
    sw_row("^-?-?play[-_]?(ground)?", &gvars_rec::playground),
    call_row("^-?-?select", [] { select_option(); }),
    lv_row("^-?-?re[-_]?num(ber)?[-_]?r(es)?", &gvars_rec::renum_residue, -999999, 999999, 1),
    lv_row("^-?-?re[-_]?num", &gvars_rec::renum_atom, -999999, 999999, 1),
    sw_row("^-?-?reverse[-_]?s", &gvars_rec::reverse_select),
    sw_row("^-?-?(delete|remove)[-_]?(water|h2o)", &gvars_rec::delete_water),
    sw_row("^-?-?(delete|remove)[-_]?h", &gvars_rec::delete_h),
    call_row("^-?-?json[-_]?(dec|dig)", [] {
      // The bare number of decimals is 3, held to 0..8, giving the printf format "%.3f". JSON
      // output is switched on with mode 1 when it was off.
      mutable_gvars().json_fmt = sformat("%%.%ldf", lv_bare(3, 0, 8));
      if (mutable_gvars().json == 0) mutable_gvars().json = 1;
    }),
    call_row("^-?-?json", [] { json_option(); }),
    sw_row("^-?-?auxfile", &gvars_rec::auxfiles),
    dv_row("^-?-?(a2base|cap|capping)[-_]?vd1", &gvars_rec::a2base_vd1, 1.0, 3.0),
    dv_row("^-?-?(a2base|cap|capping)[-_]?vd", &gvars_rec::a2base_vd, 2.0, 6.0),
    dv_row("^-?-?(polygon)?[-_]?offset", &gvars_rec::polygon_offset, 0.0, 0.8),
    dv_row("^-?-?bpx[-_]?dv", &gvars_rec::bpx_dv, 0.0, 3.0),
    dv_row("^-?-?bpx[-_]?angle", &gvars_rec::bpx_angle, 0.0, 90.0),
    dv_row("^-?-?helix[-_]?break", &gvars_rec::helix_break, 4.0, 12.889),
    dv_row("^-?-?helix[-_]?bend", &gvars_rec::helix_bend, 0.0, 90.0),
    call_row("^-?-?altloc", [] { altloc_option(); }, "^-?-?alt(native)?[-_]?l(oc|ist)"),
    dv_row("^-?-?probe[-_]?radius", &gvars_rec::probe_radius, 0.0, 2.0),
    dv_row("^-?-?z[-_]?slice", &gvars_rec::z_slice, 0.001, 0.5),
    dv_row("^-?-?curved[-_]?cutoff", &gvars_rec::curved_cutoff, 0.0, 9.0),
    dv_row("^-?-?rise[-_]?cutoff", &gvars_rec::rise_cutoff, 0.0, 9.0),
    dv_row("^-?-?helix[-_]?ext", &gvars_rec::helix_ext, 0.0, 512.0),
    call_row("^-?-?heli(x|cal)[-_]?axis", [] { mutable_gvars().helical_axis = derive_helical_axis_setting(g_arg); }),
    call_row("^-?-?abasic", [] { mutable_gvars().abasic = extract_first_CHAR_with_dft(g_arg, "?.:;|^", '?'); }),
    call_row("^-?-?nt[-_]?(no|ignore|skip)", [] { derive_nt_ignored(g_arg, mutable_gvars().nt_ignored); }),
    call_row("^-?-?nt[-_]?map", [] { derive_nt_mappings(g_arg, mutable_gvars().nt_mappings); }),
    dv_row("^-?-?nt[-_]?cutoff", &gvars_rec::nt_cutoff, 0.01, 0.99),
    dv_row("^-?-?nt[-_]?ring[-_]?atom[-_]?cutoff", &gvars_rec::ring_atom_cutoff, 0.0, 0.5),
    call_row("^-?-?(bb|backbone)[-_]?ratio", [] {
      // A ratio below 1 is inverted, so 0.5 and 2.0 both store 2.0.
      double r = dv(0.01, 100.0);
      mutable_gvars().bb_ratio = r < 1.0 ? 1.0 / r : r;
    }),
    call_row("^-?-?chain", [] { derive_chains_to_run(g_arg, mutable_gvars().chains); }),
    call_row("^-?-?models", [] { models_option(); }),
    call_row("^-?-?(nmr|md|ensemble)", [] {
      // The ensemble words select model mode 2; a value also chooses the models through
      // get_selModels.
      mutable_gvars().model_mode = 2;
      if (has_value()) get_selModels(g_arg);
    }),
    call_row("^-?-?symm", [] { mutable_gvars().model_mode = M("cross") ? 8 : 4; }),
    sw_row("^-?-?sasa", &gvars_rec::sasa),
    sw_row("^-?-?raw[-_]?(xyz|coor|pdb)", &gvars_rec::raw_xyz),
    sw_row("^-?-?raw[-_]?name", &gvars_rec::raw_name),
    dv_row("^-?-?occupancy", &gvars_rec::occupancy, 0.0, 1.0, 0.001),
    dv_row("^-?-?b[-_]?factor", &gvars_rec::bfactor, -999999.0, 999999.0, 999999.0),
    call_row("^-?-?stem", [] { mutable_gvars().stems = stems_code(); }),
    sw_row("^-?-?helix[-_]?b(a|b)", &gvars_rec::helix_baxis),
    call_row("^-?-?(sugar)?[-_]?pucker", [] { mutable_gvars().pucker = M("westhof|ws|83|new") ? 0 : 1; }),
    call_row("^-?-?idstr[-_]?sep", [] { mutable_gvars().idstr_sep = extract_separator_option(g_arg, "&.:,|+", '.'); }),
    lv_row("^-?-?idstr[-_]?(set|num|len|count|size)", &gvars_rec::idstr_size, 12, 1024),
    call_row("^-?-?idstr", [] { mutable_gvars().idstr = derive_idstr(g_arg); }),
    call_row("^-?-?(short|brief|simple$)", [] {
      mutable_gvars().short_name = sw();
      // Unless the word names residue names, the short-name words also reset the identifier style
      // to 0.
      if (!M("(res)?(idue)?[-_]?name")) mutable_gvars().idstr = 0;
    }),
    sw_row("^-?-?stand[-_]?(alone)?", &gvars_rec::stand_alone),
    call_row("^-?-?format[-_]?out(put)?", [] { mutable_gvars().output_format = M("pdbx|cif") ? 2 : 1; }),
    call_row("^-?-?(mm)?cif[-_]?out(put)?", [] { mutable_gvars().output_format = 2; }, "^-?-?out(put)?[-_]?(mm)?cif"),
    call_row("^-?-?format", [] { mutable_gvars().input_format = M("pdbx|cif") ? 2 : 1; }),
    call_row("^-?-?(mm)?cif$", [] { mutable_gvars().input_format = 2; }),
    call_row("^-?-?pdb$", [] { mutable_gvars().input_format = 1; }),
    sw_row("^-?-?segid", &gvars_rec::segid),
    call_row("^-?-?sqlite", [] { mutable_gvars().sqlite = sqlite_code(); }),
    call_row("^-?-?tor(sion)?s?[-_]?360", [] { mutable_gvars().torsion360 = M("pseudo") ? 1 : M("all|every|whole|\\*") ? 9 : set_long_019(g_arg); }),
    dv_row("^-?-?(po|op)[-_]?(bond|conn)", &gvars_rec::op_bond, 1.0, 16.0),
    sw_row("^-?-?atom[-_]?hb.*prop", &gvars_rec::atom_hbond_prop),
    dv_row("^-?-?splay[-_]?(cutoff)?", &gvars_rec::splay_cutoff, 0.0, 180.0, 100.0),
    dv_row("^-?-?rmsd[-_]?d(ouble)?[-_]?s", &gvars_rec::rmsd_ds, 0.0, 1.0, 0.68168),
    dv_row("^-?-?rmsd[-_]?s(ingle)?[-_]?s", &gvars_rec::rmsd_ss, 0.0, 1.0, 0.5),
    dv_row("^-?-?rmsd[-_]?z(dna|rna|form)?", &gvars_rec::rmsd_z, 0.0, 2.0, 0.76),
    sw_row("^-?-?(test|debug)", &gvars_rec::test),
    sw_row("^-?-?(new|exptl|experimental)", &gvars_rec::experimental),
    sw_row("^-?-?circular", &gvars_rec::circular),
    sw_row("^-?-?(1|a|one|per|single)[-_]?model", &gvars_rec::one_pass),
    dv_row("^-?-?opening(180)?", &gvars_rec::opening, -180.0, 0.0, -168.0),
    l019_row("^-?-?ga[-_]?(pair)?", &gvars_rec::ga_pair),
    sw_row("^-?-?z[-_]?(step|form)", &gvars_rec::z_step),
    dv_row("^-?-?zor?[-_]?(frame)?[-_]?axis[-_]?(len|siz)", &gvars_rec::axis_len, 0.0, 10.0, 2.0),
    dv_row("^-?-?zor?[-_]?(frame)?[-_]?axis[-_]?(rad|wid)", &gvars_rec::axis_rad, 0.0, 1.0, 0.02),
    dv_row("^-?-?zor?[-_]?(frame)?[-_]?o(rigin)?[-_]rad", &gvars_rec::origin_rad, 0.0, 0.6, 0.06889),
    dv_row("^-?-?zor?[-_]?(block)?[-_]?(edge|line)", &gvars_rec::block_edge, 0.0, 0.3, 0.03),
    sw_row("^-?-?order[-_]?residue", &gvars_rec::order_residues),
    call_row("^-?-?list[-_]?chain", [] { derive_list_chains(g_arg); }),
    call_row("^-?-?list[-_]?residue", [] { derive_list_residues(g_arg); }),
    call_row("^-?-?a?[-_]?minor", [] { mutable_gvars().a_minor = iupac_letter('A'); }),
    call_row("^-?-?G4?[-_]?(list|inp)", [] { mutable_gvars().g4_list = sv(true); }),
    lv_row("^-?-?G4?[-_]?bulge", &gvars_rec::g4_bulge, 1, 64, 16),
    call_row("^-?-?g[-_]?(4|qua|tet)", [] { g4_option(); }, nullptr, "model"),
    call_row("^-?-?u[-_]?turn", [] { uturn_option(); }),
    lv_row("^-?-?ua[-_]?loop", &gvars_rec::ua_loop, 1, 32, 8),
    call_row("^-?-?non?[-_]?pair", [] { mutable_gvars().non_pair = sw() == 0 ? 0 : M("excl(.*)[-_]?neig") ? 3 : 1; }),
    sw_row("^-?-?(po4|phos)", &gvars_rec::phosphate),
    sw_row("^-?-?p(seudo)?[-_]?knot", &gvars_rec::pknot),
    call_row("^-?-?nest(ed)?", [] { mutable_gvars().pknot = 0; }),
    call_row("^-?-?dbn", [] {
      // A break word sets the dbn separator, with '&' as its default. A no-pair word clears bit 1
      // of isolated.
      if (M("break")) mutable_gvars().dbn_break = extract_separator_option(g_arg, "&.:;,|+([{", '&');
      if (M("(no|exclude)[-_]?(single|lone|isolate|ic)?[-_]?pair")) mutable_gvars().isolated &= ~1L;
    }),
    sw_row("^-?-?(ss|2nd)[-_]?simple", &gvars_rec::ss_simple),
    call_row("^-?-?(water|h2o)", [] { water_option(); }),
    call_row("^-?-?metal", [] { metal_option(); }),
    call_row("^-?-?crit(eri)?", [] { set_pair_criteria(g_arg); }),
    dv_row("^-?-?d?WC[-_]?geo", &gvars_rec::wc_geo, -90.0, 0.0),
    call_row("^-?-?loop", [] { loop_option(); }),
    call_row("^-?-?(lone|iso)(late)?d?(canon)?(ical)?[-_]?pair", [] {
      // A not-in-dbn word clears bit 1 and a not-in-loop word clears bit 2. A repeat word clears
      // loop flag 5, as --loop=repeat does.
      if (M("not[-_]?(in)?[-_]?(dbn|sec|str)")) mutable_gvars().isolated &= ~1L;
      if (M("not[-_]?(in)?[-_]?loop")) mutable_gvars().isolated &= ~2L;
      if (M("repeat")) mutable_gvars().loop[5] = 0;
    }, "^-?-?ic[-_]?pair"),
    sw_row("^-?-?embed", &gvars_rec::embedded),
    call_row("^-?-?(extend|consolidate)", [] {
      // The extend words set stems to 7, the value --stem=all gives, and clear loop flag 2.
      mutable_gvars().stems = 7;
      mutable_gvars().loop[2] = 0;
    }),
    sw_row("^-?-?time", &gvars_rec::time_report),
    call_row("^-?-?summary", [] { mutable_gvars().summary = sw() == 0 ? 0 : M("ind") ? 6 : 2; }),
    call_row("^-?-?name", [] { mutable_gvars().pair_name = !has_value() ? 2 : M("simple|regular|less|no") ? 1 : 2; }),
    call_row("^-?-?simpl(e|ify)[-_]?junction", [] { mutable_gvars().simple_jct = simple_junction_code(); }),
    call_row("^-?-?simple[-_]?pa", [] {
      // A bare word gives 1, an N1/N9 word 2, "c1" 4, a centre or ring word 8, and anything else
      // 1.
      mutable_gvars().simple_pair = !has_value()            ? 1
                          : M("n1|n9")            ? 2
                          : M("c1")               ? 4
                          : M("center|ring")      ? 8
                                                  : 1;
    }),
    sw_row("^-?-?special[-_]?n(ucleo)?t", &gvars_rec::special_nts),
    dv_row("^-?-?k(ink)?[-_]?turn[-_]?angle", &gvars_rec::kturn_angle, 0.0, 180.0),
    call_row("^-?-?k(ink)?[-_]?turn", [] { mutable_gvars().kturn = kturn_bits(); }),
    dv_row("^-?-?scale[-_]?(factor)?", &gvars_rec::scale_factor, 0.0, DBL_MAX),
    call_row("^-?-?s(ingle)?[-_]?s(trand)?[-_]?par", [] { mutable_gvars().ss_par = derive_single_strand_setting(g_arg); }),
    sw_row("^-?-?suite[-_]?wannabe", &gvars_rec::suite_wannabe),
    dv_row("^-?-?suite[-_]?power", &gvars_rec::suite_power, 1.0, 6.0),
    call_row("^-?-?suite[-_]?(sep|dlm|delim)", [] { mutable_gvars().suite_sep = extract_separator_option(g_arg, "&.:;,|+([{", '('); }),
    sw_row("^-?-?suite[-_]?upper[-_]?base", &gvars_rec::suite_upper),
    call_row("^-?-?transp", [] {
      // A bare word gives 0.8; a given value must lie in 0..1. The transparent block flag is
      // raised either way.
      mutable_gvars().transparency = dv_bare(0.8, 0.0, 1.0);
      mutable_gvars().block_file[BLK_TRANSPARENT] = 1;
    }),
    lv_row("^-?-?server", &gvars_rec::server_cap, 1, 999999, 20000),
    sw_row("^-?-?web[-_]?skmatic", &gvars_rec::web_skmatic),
    lv_row("^-?-?(pymol)?[-_]?ray[-_]?(size|width)?", &gvars_rec::ray_size, 600, 5000, 1800),
  };
  return rows;
}

// 1 when one of the rows matched.
int other_options() {
  // Rows are tried in table order. The first that matches applies and ends the search, so later
  // rows whose patterns also fit the word are never reached.
  for (const option_row& row : other_option_rows())
    if (row.matches()) {
      row.apply();
      return 1;
    }
  return 0;
}

}  // namespace

int check_common_options(const char* arg) {
  // Set first, since every test and helper below reads the word from here.
  g_arg = arg;
  // Each group is consulted only when its prefix matches. A group that returns 0 lets the word go
  // on to the next test.
  if (M("^-?-?seq(uence)?[-_]?") && sequence_group()) return 1;
  if (M("^-?-?block?") && block_group()) return 1;
  if (M("^-?-?(cartoon|pymol)[-_]?") && cartoon_group()) return 1;
  if (M("^-?-?hbonds?[-_]?") && hbond_group()) return 1;
  // Unlike the groups, every word under the pair prefix is taken here and counts as handled.
  if (M("^-?-?pair[-_]?")) {
    pair_option();
    return 1;
  }
  // Any other word tries the numbered rows, where 0 means the word is no common option.
  return other_options();
}

}  // namespace vask

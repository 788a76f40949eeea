// The triz module on the nucleosome (1kx5) and an NMR complex with hydrogens
// (2n82): the contact test against a brute-force scan, relative frames,
// H-bond words, partner lists, helix context and the closest atom pair.
#include "interactions/triz.hpp"
#include "files/run_start.hpp"
#include "pairing/frame.hpp"
#include "pairing/plane.hpp"
#include "pairing/prepare.hpp"
#include "structure/residue.hpp"
#include "structure/struct_mol.hpp"
#include "support/ref_frame.hpp"
#include "support/rotation.hpp"
#include "support/settings.hpp"
#include "support/vector3.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace vask {
namespace {

// Loads 1kx5 once, on the first call, into a function-local static pointer that is never freed, so
// every test shares one molecule and must only read it. start_run comes before reading, and the
// log capture keeps reading messages out of the test output.
const struct_mol& nucleosome() {
  static struct_mol* mol = [] {
    start_run("belqo-vask");
    test::log_capture quiet;
    auto* m = new struct_mol;
    read_pdb(test::test_data_unzipped("1kx5.pdb"), *m);
    return m;
  }();
  return *mol;
}

// Residues are 1-based, so a linear scan from 1 can return 0 to mean no residue has that idstr;
// callers check this with ASSERT_GT.
long residue_id(const struct_mol& mol, const std::string& idstr) {
  for (long k = 1; k <= mol.num_residues; ++k)
    if (mol.residues[k].idstr == idstr) return k;
  return 0;
}

// For each cutoff, the candidates from nb.near(i), filtered by the same contact test, must equal a
// scan of every triz_aa residue. Since brute is built in ascending order, the vectors match only
// if near() yields no duplicates, keeps that order and misses no contacting residue.
TEST(TrizContact, grid_neighbours_and_contact_test_agree_with_a_full_scan) {
  const struct_mol& mol = nucleosome();
  for (double cutoff : {3.0, 4.5, 8.0}) {
    SCOPED_TRACE(cutoff);
    const triz_neighbours nb(mol, cutoff);
    long pairs = 0;
    // Sampling every 7th residue keeps three full scans of the nucleosome affordable while still
    // covering nucleotides all along both strands.
    for (long i = 1; i <= mol.num_residues; i += 7) {  // every 7th nucleotide
      if (!triz_nt(i, mol)) continue;
      std::vector<long> brute;
      for (long j = 1; j <= mol.num_residues; ++j)
        if (triz_aa(j, mol) && ntaa_in_contact(i, j, mol, 0, cutoff)) brute.push_back(j);
      std::vector<long> grid;
      for (long j : nb.near(i))
        if (ntaa_in_contact(i, j, mol, 0, cutoff)) grid.push_back(j);
      EXPECT_EQ(grid, brute) << mol.residues[i].idstr;
      pairs += static_cast<long>(brute.size());
    }
    // A non-zero total rules out a vacuous pass in which both lists were empty for every sampled
    // nucleotide.
    EXPECT_GT(pairs, 0);
  }
}

TEST(TrizContact, moiety_types) {
  const struct_mol& mol = nucleosome();
  const triz_neighbours nb(mol, TRIZ_CUTOFF);
  long base_only = 0, backbone_only = 0, both = 0;
  for (long i = 1; i <= mol.num_residues; ++i) {
    if (!triz_nt(i, mol)) continue;
    for (long j : nb.near(i)) {
      // The moiety argument is checked against itself: 0 must equal base or backbone (1 or 2), and
      // 3 must equal base and backbone, for every candidate pair.
      const long any = ntaa_in_contact(i, j, mol, 0, TRIZ_CUTOFF);
      const long base = ntaa_in_contact(i, j, mol, 1, TRIZ_CUTOFF);
      const long back = ntaa_in_contact(i, j, mol, 2, TRIZ_CUTOFF);
      const long two = ntaa_in_contact(i, j, mol, 3, TRIZ_CUTOFF);
      EXPECT_EQ(any, base || back);
      EXPECT_EQ(two, base && back);
      // Each pair falls in at most one of the three counts, since base-only and backbone-only
      // exclude each other and both needs both flags.
      base_only += base && !back;
      backbone_only += back && !base;
      both += two;
    }
  }
  // DNA wrapped on histones: most contacts are with the backbone
  EXPECT_GT(backbone_only, base_only);
  EXPECT_GT(both, 0);
  EXPECT_GT(base_only, 0);
}

TEST(TrizContact, hydrogens_never_make_a_contact) {
  start_run("belqo-vask");
  test::log_capture quiet;
  struct_mol mol;
  // Model 1 of the NMR entry 2n82 carries explicit hydrogens, which 1kx5 does not.
  read_pdb_model(test::test_data_unzipped("2n82.pdb"), mol, 1);
  long hydrogens = 0, checked = 0;
  for (long i = 1; i <= mol.num_residues; ++i) {
    if (!triz_nt(i, mol)) continue;
    for (long j = 1; j <= mol.num_residues; ++j) {
      if (!triz_aa(j, mol)) continue;
      // the closest pair of any atoms against the closest pair of heavy atoms
      double all = DBL_MAX, heavy = DBL_MAX;
      const residue &a = mol.residues[i], &b = mol.residues[j];
      for (long p = a.first_atom; p <= a.last_atom; ++p)
        for (long q = b.first_atom; q <= b.last_atom; ++q) {
          const double d = dist_atoms(p, q, mol);
          all = std::min(all, d);
          if (!is_hydrogen(p, mol) && !is_hydrogen(q, mol)) heavy = std::min(heavy, d);
        }
      ++checked;
      // The contact test must agree with the heavy-atom minimum alone, whatever the hydrogens'
      // distances.
      EXPECT_EQ(ntaa_in_contact(i, j, mol, 0, TRIZ_CUTOFF), heavy <= TRIZ_CUTOFF ? 1 : 0);
      // Counts pairs that a hydrogen brings within the cutoff but no heavy atom does; these are
      // the cases where ignoring hydrogens changes the answer.
      hydrogens += all <= TRIZ_CUTOFF && heavy > TRIZ_CUTOFF;
    }
  }
  // Over 1000 nucleotide and amino-acid pairs are required so the check is not passed by a tiny
  // sample.
  EXPECT_GT(checked, 1000);
  EXPECT_GT(hydrogens, 0);  // pairs that only hydrogens bring within the cutoff exist
}

TEST(TrizPars, translation_rotation_and_flip) {
  frame ref;
  set_identity_frame(ref);
  // an amino-acid frame 1, 2, 3 A away without rotation: the step parameters
  // are the translation, Rdst is 0
  frame aa = ref;
  set_xyz(aa.org, 1.0, 2.0, 3.0);
  triz_pars tp;
  long checks = 0;
  // With the identity reference and origin (1, 2, 3), trs_dist is the length sqrt(1 + 4 + 9) =
  // sqrt(14), about 3.742. z_direction 1 means the two z-axes point the same way.
  get_triz_pars(ref, aa, tp, checks);
  EXPECT_NEAR(tp.pars[1], 1.0, 1e-9);
  EXPECT_NEAR(tp.pars[2], 2.0, 1e-9);
  EXPECT_NEAR(tp.pars[3], 3.0, 1e-9);
  for (long k = 4; k <= 6; ++k) EXPECT_NEAR(tp.pars[k], 0.0, 1e-9);
  EXPECT_NEAR(tp.rot_dist, 0.0, 1e-9);
  EXPECT_NEAR(tp.trs_dist, std::sqrt(14.0), 1e-9);
  EXPECT_EQ(tp.z_direction, 1);
  EXPECT_NEAR(tp.rel.org[3], 3.0, 1e-9);
  // below the reference plane and turned over: negative Tdst, z-direction 0,
  // and the frame used with y and z negated (no rotation left)
  set_xyz(aa.org, 0.0, 0.0, -4.0);
  set_xyz(aa.y_axis, 0.0, -1.0, 0.0);
  set_xyz(aa.z_axis, 0.0, 0.0, -1.0);
  get_triz_pars(ref, aa, tp, checks);
  EXPECT_NEAR(tp.trs_dist, -4.0, 1e-9);
  EXPECT_EQ(tp.z_direction, 0);
  EXPECT_NEAR(tp.rot_dist, 0.0, 1e-9);
  EXPECT_NEAR(tp.pars[3], -4.0, 1e-9);
  EXPECT_NEAR(tp.aa.z_axis[3], -1.0, 1e-12);  // the copy keeps the frame as found
}

TEST(TrizPars, c_alpha_in_the_base_frame) {
  const struct_mol& mol = nucleosome();
  const long nt = residue_id(mol, "I.DA-69"), aa = residue_id(mol, "E.HIS39");
  ASSERT_GT(nt, 0);
  ASSERT_GT(aa, 0);
  triz_pars tp;
  // The CA is stored in the base frame's own coordinates. Mapping it back with frame_xyz must land
  // on the atom's global position, a round trip that checks both directions.
  get_triz_c_alpha(aa, *base_frame(nt, mol), mol, tp);
  const xyz& ca = mol.atoms[find_atom_in_residue(" CA ", aa, mol)].xyz;
  xyz back;
  frame_xyz(*base_frame(nt, mol), tp.c_alpha, back);
  EXPECT_NEAR(dist_xyz(back, ca), 0.0, 1e-9);
  // a water has no CA: three -1s
  long water = 0;
  // The !water condition stops the scan at the first water residue.
  for (long k = 1; k <= mol.num_residues && !water; ++k)
    if (is_water(k, mol)) water = k;
  get_triz_c_alpha(water, *base_frame(nt, mol), mol, tp);
  EXPECT_EQ(tp.c_alpha[1], -1.0);
  EXPECT_EQ(tp.c_alpha[3], -1.0);
}

// Types 1 to 3 pair a nucleotide moiety with the amino-acid backbone and 4 to 6 with the side
// chain. The salt flag adds ":salt-bridge" for type 4, and types 0 and 7 fall outside the table as
// "**:**" even with the flag set.
TEST(TrizHbonds, type_words_and_partners) {
  const struct {
    long type, salt;
    const char* text;
  } words[] = {{1, 0, "po4:backbone"},    {2, 0, "sugar:backbone"},
               {3, 0, "base:backbone"},   {4, 0, "po4:sidechain"},
               {4, 1, "po4:sidechain:salt-bridge"}, {5, 0, "sugar:sidechain"},
               {6, 0, "base:sidechain"},  {0, 0, "**:**"}, {7, 1, "**:**"}};
  for (const auto& w : words) EXPECT_EQ(derive_ntAA_hbond_typeStr(w.type, w.salt), w.text);

  const struct_mol& mol = nucleosome();
  triz_state st;
  // The state must be set up before collecting, because collecting also records partners in
  // st.partners.
  init_triz_state(mol, st);
  std::vector<ntaa_hbond> list;
  collect_ntAA_hbonds(MOIETY_PHOSPHATE, mol, st, list);
  ASSERT_EQ(list.size(), 155u);
  long salt = 0, o3 = 0;
  // The loop starts at 1, so entry 0 of the list is not checked.
  for (size_t k = 1; k < list.size(); ++k) {
    const ntaa_hbond& h = list[k];
    const atom &a = mol.atoms[h.nt_atom], &b = mol.atoms[h.aa_atom];
    EXPECT_TRUE(h.type == 1 || h.type == 4);
    // Type 1 is chosen exactly when the amino-acid atom is a main-chain atom; every other
    // phosphate H-bond is type 4.
    EXPECT_EQ(h.type == 1, b.mainchain == 1);
    if (h.salt_bridge) {
      ++salt;
      EXPECT_TRUE(a.name == " OP1" || a.name == " OP2");
      const std::string res = mol.residues[b.residue].name;
      EXPECT_TRUE(res == "ARG" || res == "LYS" || res == "HIS") << res;
    }
    // O3' counts under the phosphate moiety, so a bond from it must belong to a nucleotide linked
    // to the next one.
    if (a.name == " O3'") {
      ++o3;
      // the O3' of one nucleotide, found with the next one's phosphate
      EXPECT_TRUE(is_nts_connected(a.residue, a.residue + 1, mol));
    }
    // The flag of the last matching entry decides found, so each bond must also appear as an
    // H-bond partner of its nucleotide.
    const auto& p = st.partners[a.residue];
    bool found = false;
    for (size_t m = 0; m < p.residues.size(); ++m)
      if (p.residues[m] == b.residue) found = (p.flags[m] & TRIZ_HBOND) != 0;
    EXPECT_TRUE(found);
  }
  EXPECT_GT(salt, 10);
  EXPECT_GT(o3, 0);
}

TEST(TrizPartners, lists_grow_and_flags_combine) {
  const struct_mol& mol = nucleosome();
  triz_state st;
  init_triz_state(mol, st);
  const long nt = residue_id(mol, "I.DA-69");
  // far more partners than the 64 a fixed list would hold
  long added = 0;
  for (long k = 1; k <= mol.num_residues && added < 300; ++k)
    if (is_aa(k, mol)) {
      // Adding 300 amino acids checks that the list has no fixed limit.
      add_triz_partner(nt, k, TRIZ_CONTACT, st);
      ++added;
    }
  EXPECT_EQ(st.partners[nt].residues.size(), 300u);
  const long aa = st.partners[nt].residues[0];
  // Re-adding a residue already listed does not lengthen the list; the new flag is OR-ed into its
  // existing entry.
  add_triz_partner(nt, aa, TRIZ_HBOND, st);
  add_triz_partner(nt, aa, TRIZ_STACK, st);
  EXPECT_EQ(st.partners[nt].residues.size(), 300u);
  EXPECT_EQ(st.partners[nt].flags[0], TRIZ_CONTACT | TRIZ_HBOND | TRIZ_STACK);
  // The reverse entry is recorded once on the amino acid's side, even after three adds.
  EXPECT_EQ(st.partners[aa].residues, std::vector<long>{nt});
  // Each partner gives three characters, h, p and s, with '.' where the flag is absent; contact
  // alone shows "...". Entries are joined by commas, so nt reads "h.s,.p.,...,".
  EXPECT_EQ(triz_interaction_text(aa, st), "h.s");
  add_triz_partner(nt, st.partners[nt].residues[1], TRIZ_PAIR, st);
  EXPECT_EQ(triz_interaction_text(nt, st).substr(0, 12), "h.s,.p.,...,");
  EXPECT_EQ(triz_partner_residues(nt, st).size(), 301u);
}

TEST(TrizSummary, shortest_atom_pair_is_the_brute_force_minimum) {
  const struct_mol& mol = nucleosome();
  const long nt = residue_id(mol, "J.DG71");
  // Index 0 is filled so the partners sit at 1..4, matching the count 4 passed below.
  std::vector<long> partners = {0};
  for (const char* id : {"E.ARG40", "E.TYR41", "E.ARG42", "E.THR45"}) partners.push_back(residue_id(mol, id));
  long a = -1, b = -1;
  // The closest pair's atom indices come back in a and b; they start at -1 so an unset result
  // would show.
  const double d = get_shortest_atompair(nt, 4, partners, mol, a, b);
  double best = DBL_MAX;
  const residue& r = mol.residues[nt];
  for (long p = r.first_atom; p <= r.last_atom; ++p)
    for (long m = 1; m <= 4; ++m) {
      const residue& q = mol.residues[partners[m]];
      for (long t = q.first_atom; t <= q.last_atom; ++t) best = std::min(best, dist_atoms(p, t, mol));
    }
  EXPECT_DOUBLE_EQ(d, best);
  // At 2.54 A this is the phosphate OP1 of J.DG71 against the OG1 hydroxyl of E.THR45.
  EXPECT_NEAR(d, 2.54, 0.005);
  EXPECT_EQ(mol.atoms[a].idstr, "OP1@J.DG71");
  EXPECT_EQ(mol.atoms[b].idstr, "OG1@E.THR45");
}

TEST(TrizNames, lists_and_helix_context) {
  // Leading spaces of the residue name are ignored, so "  T" matches T. "*" matches any name, and
  // other names must match exactly, so 5CM does not accept 5MC.
  EXPECT_TRUE(qualifies_by_name("DT;T", " DT"));
  EXPECT_TRUE(qualifies_by_name("DT;T", "  T"));
  EXPECT_FALSE(qualifies_by_name("DT;T", " DA"));
  EXPECT_TRUE(qualifies_by_name("*", "5CM"));
  EXPECT_FALSE(qualifies_by_name("5CM", "5MC"));
  std::string list = "dt, t|abcd";
  {
    test::log_capture log;
    // Normalising upper-cases the names, turns the comma and space into one ';', and drops the
    // part after '|' with a warning.
    normalise_residue_names(list);
    EXPECT_EQ(log.text(), "[w] skipping ligand: 'ABCD'\n");
  }
  EXPECT_EQ(list, "DT;T");

  // a five-pair anti-parallel helix of 1kx5's first ten pairs' nucleotides:
  // strand-2 position 2 pairs with strand-1 position 4
  const struct_mol& mol = nucleosome();
  triz_helix h;
  h.num_pairs = 5;
  // Size 6 leaves index 0 unused, so pairs and strands are 1-based. strand2 is filled backwards: k
  // = 1 puts last2 at strand2[5], and k = 5 puts last2 - 4 at strand2[1].
  h.pairs.assign(6, pair{});
  h.strand1.assign(6, 0);
  h.strand2.assign(6, 0);
  const long first1 = residue_id(mol, "I.DA-73"), last2 = residue_id(mol, "J.DT73");
  for (long k = 1; k <= 5; ++k) {
    h.strand1[k] = first1 + k - 1;
    h.strand2[6 - k] = last2 - (k - 1);
    h.pairs[k].nt1 = h.strand1[k];
    h.pairs[k].nt2 = h.strand2[6 - k];
  }
  std::string text;
  // A strand-2 nucleotide is marked [-]. Its context is its pair 4 with one pair on either side,
  // strand 1 read forward. Partners are prepended in s2, so it comes out reversed.
  context_in_helix(h.strand2[2], h, mol, text);
  // pairs 3, 4, 5 from strand 1 (ATCAA) and their partners, strand 2 read 5' to 3'
  std::string s1, s2;
  for (long k = 3; k <= 5; ++k) {
    s1 += mol.residues[h.pairs[k].nt1].letter;
    s2 = mol.residues[h.pairs[k].nt2].letter + s2;
  }
  EXPECT_EQ(text, " [-]:" + s1 + "/" + s2);
  text.clear();
  context_in_helix(h.strand1[1], h, mol, text);
  // The first pair has no pair before it, so its context opens with '.' padding.
  EXPECT_EQ(text.substr(0, 6), " [+]:.");
  text.clear();
  // A residue not in the helix gets all dots and the [+] mark.
  context_in_helix(residue_id(mol, "E.HIS39"), h, mol, text);
  EXPECT_EQ(text, " [+]:.../...");
}

// The plan names what the run's options make and nothing else: a user's file
// under another of the module's names is then no file of this run. With
// --cleanup it names what the clean-up removes. A writer asking for a name
// the plan does not hold is an error of the program.
TEST(TrizPlan, names_only_the_files_the_options_make) {
  // The first two lists are the expected sorted names: aux for the JSON or quick runs, and models,
  // which adds the two base-amino-acid model files.
  const struct_mol& mol = nucleosome();  // adenines and arginines among others
  const std::vector<std::string> aux = {"triz-dssp.txt", "triz-helices.pdb", "triz-pairs.pdb"};
  const std::vector<std::string> models = {"triz-baseAA-pairs.pdb", "triz-baseAA-stacks.pdb", "triz-dssp.txt",
                                           "triz-helices.pdb", "triz-pairs.pdb"};
  struct row {
    const char* options;
    std::function<void(triz_options&, gvars_rec&)> set;
    std::vector<std::string> files;  // sorted
    bool contacts = false, methyl = false;
  };
  const row rows[] = {
      {"(none)", [](triz_options&, gvars_rec&) {}, {}},
      {"--auxfile", [](triz_options&, gvars_rec& g) { g.auxfiles = 1; }, models, true},
      {"--auxfile --alpha", [](triz_options& o, gvars_rec& g) { g.auxfiles = 1, o.c_alpha = 1; },
       {"triz-baseAA-pairs.pdb", "triz-baseAA-stacks.pdb", "triz-dssp.txt", "triz-helices.pdb", "triz-pairs.pdb",
        "triz-stepAA.pdb"}, true},
      {"--auxfile --json", [](triz_options&, gvars_rec& g) { g.auxfiles = 1, g.json = 1; }, aux},
      {"--auxfile --quick=json", [](triz_options& o, gvars_rec& g) { g.auxfiles = 1, o.quick = 9; }, aux},
      {"--auxfile --nmr", [](triz_options&, gvars_rec& g) { g.auxfiles = 1, g.model_mode = 2; }, {}},
      {"--interface", [](triz_options& o, gvars_rec&) { o.interface[TRIZ_BASIC] = 1; }, {"triz-nt-AAs.pdb"}},
      {"--interface=amino-acid", [](triz_options& o, gvars_rec&) { o.interface[TRIZ_AMINO] = 1; },
       {"triz-aa-NTs.pdb", "triz-nt-AAs.pdb"}},
      {"--interface --json", [](triz_options& o, gvars_rec& g) { o.interface[TRIZ_BASIC] = 1, g.json = 1; }, {}},
      {"--interface --nmr", [](triz_options& o, gvars_rec& g) { o.interface[TRIZ_BASIC] = 1, g.model_mode = 2; },
       {"triz-nt-AAs.pdb"}},
      {"--triad", [](triz_options& o, gvars_rec&) { o.triad = 1; }, {"triads.pdb", "triads.txt"}},
      {"--triad --quick=json", [](triz_options& o, gvars_rec&) { o.triad = 1, o.quick = 9; }, {}},
      {"--methyl", [](triz_options& o, gvars_rec&) { o.residue_names = "5CM"; }, {}, false, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.options);
    start_run("belqo-vask");
    mutable_gvars().prefix = "triz";
    // auxfiles is cleared before each row's setter, so only the rows that set it have auxiliary
    // files.
    mutable_gvars().auxfiles = 0;
    triz_options o;
    o.input = "sub/m.pdb";
    r.set(o, mutable_gvars());
    const triz_plan_settings settings = triz_plan_settings_of(Gvars);
    // The molecule is passed only when contact files will be written, since only then are the
    // residue names needed to plan them.
    const triz_plan plan = plan_triz_files(o, settings, triz_writes_contact_files(o, settings) ? &mol : nullptr);
    std::vector<std::string> files;
    for (const auto& [row, name] : plan.files) files.push_back(name);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, r.files);
    EXPECT_EQ(!plan.contacts.empty(), r.contacts);
    if (r.contacts) {
      // Contact files carry no prefix: the moiety, a dash, then the residue name.
      EXPECT_EQ(plan.contact_file("A", "arg"), "A-arg.pdb");
      EXPECT_EQ(plan.contact_file("stacks", "arg"), "stacks-arg.pdb");
    }
    // The two methyl names appear only for the 5CM row; every other row expects two empty strings.
    // Both start with m, the stem of the input sub/m.pdb.
    const std::array<std::string, 2> methyl = {r.methyl ? "m-5mC.pdb" : "", r.methyl ? "m-5mC.txt" : ""};
    EXPECT_EQ(plan.methyl_c, methyl);
    EXPECT_TRUE(plan.removed.empty());
    EXPECT_TRUE(plan.debug.empty());
  }
  // the debug files in the format given, whatever the settings hold
  start_run("belqo-vask");
  mutable_gvars().prefix = "triz";
  mutable_gvars().output_format = 2;
  // The settings copy is edited after it is taken, so only this plan sees auxfiles off, debug on
  // and format 1, while Gvars keeps format 2.
  triz_plan_settings debug = triz_plan_settings_of(Gvars);
  debug.auxfiles = false;
  debug.debug = true;
  debug.output_format = 1;
  EXPECT_EQ(plan_triz_files(triz_options{}, debug, nullptr).debug,
            (std::vector<std::string>{"triz-planeCnts.pdb", "triz-planePairs.pdb", "triz-planeStacks.pdb",
                                      "triz-planeTshapes.pdb"}));
  start_run("belqo-vask");
  mutable_gvars().prefix = "triz";
  mutable_gvars().cleanup = 1;
  triz_options o;
  o.interface[TRIZ_BASIC] = 1;
  const triz_plan cleanup = plan_triz_files(o, triz_plan_settings_of(Gvars), nullptr);
  // With cleanup set, the plan lists the module's fixed names for removal and plans nothing to
  // write.
  EXPECT_EQ(cleanup.removed, triz::fixed_names());
  EXPECT_TRUE(cleanup.files.empty() && cleanup.contacts.empty());
  // Asking a clean-up plan for a file is a fatal internal error. The message gives the name
  // without the run's prefix.
  EXPECT_EQ(test::fatal_message([&] { cleanup.file(kTrizNtFile); }),
            "[e] internal error: the file 'nt-AAs.pdb' was not planned\n");
  EXPECT_EQ(test::fatal_message([&] { cleanup.file(kTriadsText); }),
            "[e] internal error: the file 'triads.txt' was not planned\n");
  EXPECT_EQ(test::fatal_message([&] { cleanup.contact_file("A", "arg"); }),
            "[e] internal error: the contact file of 'A' with 'arg' was not planned\n");
  // The test ends with a fresh start_run, as each of its sections begins with one, so the prefix
  // and cleanup set here do not carry over.
  start_run("belqo-vask");
}

}  // namespace
}  // namespace vask

// Loops as closed walks: bulges, internal loops, junctions and the special
// cases on made-up chains; the loops of tRNA-Phe, the P4-P6 domain, the
// adenine riboswitch and loop E of 5S rRNA; the report sections and files.
#include "secondary/loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "secondary/hairpin.hpp"
#include "secondary/helix_fixture.hpp"
#include "secondary/made_up_chain.hpp"
#include "secondary/xref.hpp"
#include "structure/residue.hpp"
#include "support/settings.hpp"
#include "test_util.hpp"

namespace vask {
namespace {

// Fixture over made-up chains. Its counters and vectors are the output slots that find() fills,
// and loops_ is read from index 1 to n_, so slot 0 is never a loop.
class LoopChain : public test::MadeUpChainTest {
 protected:
  // Hairpins are found first, into nh_, hairpins_, nh2_ and embedding_. The loops are then found
  // from the same helix slots hs.
  void find() {
    helix_slots hs = slots();
    hairpin_slots hp{nh_, hairpins_, nh2_, embedding_};
    find_hairpins(mol_, hs, hp);
    // find_loops writes through out into n_, loops_ and the per-kind counters. The isolated-pair
    // test expects n_ to be 0 after a second find, so the counts are not carried over between
    // calls.
    loop_slots out{n_, loops_, hl_, bl_, il_, jc_};
    find_loops(mol_, hs, out);
  }
  // The loops other than hairpin loops, as their texts.
  std::vector<std::string> texts() const {
    // Hairpin loops are left out, so a chain with only hairpins gives an empty list.
    std::vector<std::string> v;
    for (long i = 1; i <= n_; ++i)
      if (!loops_[i].is_hairpin) v.push_back(loops_[i].text);
    return v;
  }
  // flag is a pointer to a long member of loop, such as &loop::is_bulge. Returns the first loop
  // from index 1 whose flag is nonzero, or nullptr.
  const loop* first_of(long loop::*flag) const {
    for (long i = 1; i <= n_; ++i)
      if (loops_[i].*flag) return &loops_[i];
    return nullptr;
  }
  long n_ = 0, hl_ = 0, bl_ = 0, il_ = 0, jc_ = 0, nh_ = 0, nh2_ = 0;
  std::vector<loop> loops_;
  std::vector<hairpin> hairpins_, embedding_;
};

using S = std::vector<std::string>;

// Stem 2-14 of length 3 pairs 2-14, 3-13 and 4-12. The loop keeps the closing pair 4-12 and the 7
// unpaired nucleotides 5..11, so nts=9.
TEST_F(LoopChain, a_single_stem_gives_one_hairpin_loop_and_nothing_else) {
  make(20);
  add_stem(2, 14, 3);
  find();
  ASSERT_EQ(n_, 1);
  EXPECT_EQ(hl_, 1);
  EXPECT_EQ(bl_ + il_ + jc_, 0);
  const loop& L = loops_[1];
  EXPECT_EQ(L.text, "hairpin loop: nts=9; [7]; linked by [#1]");
  // The summary is: bridge count, unpaired count per bridge, closing pairs, stem length per
  // bridge.
  EXPECT_EQ(L.summary, "[1] 7 [A.4 A.12] 3");
  EXPECT_EQ(L.nts, (std::vector<long>{0, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // The only bridge runs from 12 back to 4 across the closing pair.
  EXPECT_EQ(L.bridges[1].nt1, 12);
  EXPECT_EQ(L.bridges[1].nt2, 4);
  EXPECT_EQ(mol_.residues[8].flag[rf::hairpin_loop], 1);
  EXPECT_EQ(mol_.residues[8].flag[rf::in_loop], 1);
  // Residue 3 is paired inside the stem, so it is not marked as in a loop.
  EXPECT_EQ(mol_.residues[3].flag[rf::in_loop], 0);
}

// Stem 1 outside, stem 2 inside, with x unpaired nucleotides on the 5' side
// and y on the 3' side between them; stem 2 closes a hairpin of 5.
struct two_stem_case {
  long x, y;
  const char* text;
  // The kind flag that first_of must find set for this case.
  long loop::*flag;
};

TEST_F(LoopChain, two_stems_give_a_bulge_or_an_internal_loop) {
  const two_stem_case cases[] = {
      {1, 0, "bulge: nts=5; [1,0]; linked by [#1,#2]", &loop::is_bulge},
      {0, 3, "bulge: nts=7; [0,3]; linked by [#1,#2]", &loop::is_bulge},
      {1, 1, "symmetric internal loop: nts=6; [1,1]; linked by [#1,#2]", &loop::is_symmetric},
      {2, 3, "asymmetric internal loop: nts=9; [2,3]; linked by [#1,#2]", &loop::is_asymmetric},
  };
  for (const two_stem_case& c : cases) {
    SCOPED_TRACE(c.text);
    // Outer stem, x, inner stem, the hairpin of 5, inner stem, y, then outer stem. For x=2, y=3:
    // n=22, and the inner stem pairs 6-8 with 14-16.
    const long n = 3 + c.x + 3 + 5 + 3 + c.y + 3;
    make(n);
    add_stem(1, n, 3);
    // The outer stem holds 1-3, so 4..3+x stay unpaired before the inner stem.
    add_stem(4 + c.x, n - 3 - c.y, 3);
    find();
    EXPECT_EQ(texts(), S{c.text});
    const loop* L = first_of(c.flag);
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(L->num_bridges, 2);
    // Each bridge counts only its unpaired nucleotides, so together they give x+y. The four
    // closing nucleotides make up the rest of nts, e.g. 2+3+4=9.
    EXPECT_EQ(L->bridges[1].num_loop_nts + L->bridges[2].num_loop_nts, c.x + c.y);
    // Each case has one loop of its kind and no stem used twice.
    EXPECT_EQ(L->type_index, 1);
    EXPECT_EQ(L->distinct, 1);
  }
}

TEST_F(LoopChain, bulge_summary_and_marks) {
  make(26);
  add_stem(1, 26, 3);  // 1-3 with 24-26
  add_stem(5, 23, 3);  // 5-7 with 21-23; 4 bulges out
  find();
  ASSERT_EQ(bl_, 1);
  const loop& L = *first_of(&loop::is_bulge);
  EXPECT_EQ(L.nts, (std::vector<long>{0, 3, 4, 5, 23, 24}));
  // The bridges are 3->5 with nucleotide 4 (1) and 23->24 with none (0). They are followed by the
  // closing pairs 3-24 and 5-23 and the two stem lengths.
  EXPECT_EQ(L.summary, "[2] 1 0 [A.3 A.24 A.5 A.23] 3 3");
  // rf::bulge holds the loop's index among all loops, and rf::bulge_number holds its ordinal among
  // bulges.
  EXPECT_EQ(mol_.residues[4].flag[rf::bulge], L.index);
  EXPECT_EQ(mol_.residues[4].flag[rf::bulge_number], 1);
  EXPECT_EQ(mol_.residues[4].flag[rf::in_loop], 1);
  EXPECT_EQ(mol_.residues[3].flag[rf::loop_closing], 1);
}

// Stem 2 starts at 4 and ends at 17, right inside stem 1, so both bridges are empty. No loop is
// formed, and only the hairpin 7-14 remains.
TEST_F(LoopChain, stacked_closing_pairs_are_a_special_case_not_a_loop) {
  make(20);
  add_stem(1, 20, 3);  // 1-3 with 18-20
  add_stem(4, 17, 3);  // 4-6 with 15-17: stacked on stem 1 with no gap
  find();
  EXPECT_EQ(texts(), S{});
  EXPECT_EQ(hl_, 1);
}

TEST_F(LoopChain, three_way_junction_with_an_empty_bridge) {
  make(30);
  add_stem(1, 30, 3);   // 1-3 with 28-30
  add_stem(5, 15, 3);   // 5-7 with 13-15
  add_stem(16, 26, 3);  // 16-18 with 24-26, right after stem 2
  find();
  // The bridges are 3->5 (nucleotide 4), 15->16 (empty) and 26->28 (nucleotide 27). Six closing
  // nucleotides plus 2 unpaired give nts=8.
  EXPECT_EQ(texts(), S{"3-way junction: nts=8; [1,0,1]; linked by [#1,#2,#3]"});
  EXPECT_EQ(jc_, 1);
  EXPECT_EQ(hl_, 2);
  const loop& L = *first_of(&loop::is_junction);
  EXPECT_EQ(L.nts, (std::vector<long>{0, 3, 4, 5, 15, 16, 26, 27, 28}));
  EXPECT_EQ(L.summary, "[3] 1 0 1 [A.3 A.28 A.5 A.15 A.16 A.26] 3 3 3");
}

TEST_F(LoopChain, four_way_junction_of_a_cloverleaf) {
  make(50);
  add_stem(1, 50, 3);   // 1-3 with 48-50
  add_stem(5, 15, 3);   // hairpin 8-12
  add_stem(16, 26, 3);  // no nucleotide after stem 2
  add_stem(29, 45, 3);  // 29-31 with 43-45
  find();
  // The bridges are 3->5 (4), 15->16 (none), 26->29 (27, 28) and 45->48 (46, 47). Eight closing
  // nucleotides plus 5 unpaired give 13.
  EXPECT_EQ(texts(), S{"4-way junction: nts=13; [1,0,2,2]; linked by [#1,#2,#3,#4]"});
  EXPECT_EQ(hl_, 3);
  EXPECT_EQ(mol_.residues[27].flag[rf::junction_number], 1);
}

TEST_F(LoopChain, isolated_pair_closes_a_hairpin_loop_unless_left_out) {
  make(12);
  add_icpair(3, 9);
  find();
  ASSERT_EQ(n_, 1);
  // The isolated pair 3-9 closes 4..8. It belongs to no numbered stem, so it is linked as #-1 with
  // stem length 1.
  EXPECT_EQ(loops_[1].text, "hairpin loop: nts=7; [5]; linked by [#-1]");
  EXPECT_EQ(loops_[1].summary, "[1] 5 [A.3 A.9] 1");
  mutable_gvars().isolated = 1;
  find();
  EXPECT_EQ(n_, 0);
}

TEST_F(LoopChain, angles_between_pairs_fold_to_ninety) {
  pair p1, p2;
  p1.frame.z_axis = {0, 0, 0, 1};
  p2.frame.z_axis = {0, 0, 0, -1};
  // Opposite normals give 0 rather than 180, so the angle ignores which way each pair faces.
  EXPECT_NEAR(get_angle_between_pairs(p1, p2), 0.0, 1e-9);
  p2.frame.z_axis = {0, 1, 0, 0};
  EXPECT_NEAR(get_angle_between_pairs(p1, p2), 90.0, 1e-9);
}

class LoopMolecules : public test::HelixTest {
 protected:
  void find(const std::string& name) {
    analyse(name);
    helix_slots slots = helix_slots_of(results_);
    hairpin_slots hp = hairpin_slots_of(results_);
    find_hairpins(mol_, slots, hp);
    loop_slots ls = loop_slots_of(results_);
    find_loops(mol_, slots, ls);
  }
  std::string section() {
    FILE* fp = test::open_tmpfile();
    helix_slots slots = helix_slots_of(results_);
    // auxfiles=0 keeps output_loops_info from writing its files, so only the report text reaches
    // fp.
    mutable_gvars().auxfiles = 0;
    output_loops_info(mol_, slots, hairpin_slots_of(results_), loop_slots_of(results_), {}, fp);
    const std::string text = test::read_stream(fp);
    std::fclose(fp);
    return text;
  }
};

TEST_F(LoopMolecules, trna_has_three_hairpin_loops_and_a_four_way_junction) {
  mutable_gvars().isolated = 1;  // G19-C56 left out of the loops
  find("1ehz.pdb");
  EXPECT_EQ(results_.num_hairpin_loops, 3);
  EXPECT_EQ(results_.num_junctions, 1);
  EXPECT_EQ(results_.num_bulges + results_.num_iloops, 0);
  const std::string text = section();
  EXPECT_NE(text.find("List of 1 junction\n"
                      "   1 4-way junction: nts=16; [2,1,5,0]; linked by [#1,#2,#3,#4]\n"
                      "     summary: [4] 2 1 5 0 [A.7 A.66 A.10 A.25 A.27 A.43 A.49 A.65] 7 4 4 5\n"),
            std::string::npos)
      << text;
  // The third bridge holds 7MG46, shown in lower case. The fourth bridge is empty.
  EXPECT_NE(text.find("       nts=5 AGgUC A.A44,A.G45,A.7MG46,A.U47,A.C48\n       nts=0\n"), std::string::npos);
}

// With isolated pairs kept, the walk meets G19-C56, masks both nucleotides and traces again. It
// ends with the same 3 hairpin loops and 1 junction as the run that left the pair out.
TEST_F(LoopMolecules, trna_walk_through_G19_C56_masks_the_pair_and_traces_again) {
  find("1ehz.pdb");  // isolated pairs close loops
  long g19 = 0, c56 = 0;
  for (long k = 1; k <= mol_.num_residues; ++k) {
    if (mol_.residues[k].res_seq == 19) g19 = k;
    if (mol_.residues[k].res_seq == 56) c56 = k;
  }
  EXPECT_EQ(mol_.residues[g19].flag[rf::loop_masked], 1);
  EXPECT_EQ(mol_.residues[c56].flag[rf::loop_masked], 1);
  EXPECT_EQ(results_.num_hairpin_loops, 3);
  EXPECT_EQ(results_.num_junctions, 1);
  EXPECT_EQ(results_.num_loops, 4);
}

// In 1y26 a junction's walk passes stem #3 twice. distinct is 0 but the loop is still numbered,
// shown with '*' in text and as is_repeated in JSON.
TEST_F(LoopMolecules, junction_closed_twice_by_one_stem_is_marked_or_left_unnumbered) {
  find("1y26.pdb");
  const long junctions = results_.num_junctions;
  const loop* twice = nullptr;
  for (long i = 1; i <= results_.num_loops; ++i)
    if (results_.loops[i].is_junction && !results_.loops[i].distinct) twice = &results_.loops[i];
  ASSERT_NE(twice, nullptr);
  EXPECT_GT(twice->type_index, 0);
  EXPECT_NE(section().find("   2* 4-way junction: nts=20; [6,5,0,1]; linked by [#2,#3,#4,#3]\n"), std::string::npos);
  mutable_gvars().json = 1;
  EXPECT_NE(section().find("\"is_repeated\":true"), std::string::npos);
  // Reset so the next section() call prints text again.
  mutable_gvars().json = 0;

  // With this setting one junction fewer is counted. The left-over loop keeps is_junction but gets
  // type_index 0 and is not printed.
  mutable_gvars().loop[3] = 1;  // --loop=no-pknot
  find("1y26.pdb");
  EXPECT_EQ(results_.num_junctions, junctions - 1);
  long unnumbered = 0;
  for (long i = 1; i <= results_.num_loops; ++i)
    unnumbered += results_.loops[i].is_junction && results_.loops[i].type_index == 0;
  EXPECT_EQ(unnumbered, 1);
  EXPECT_EQ(section().find("4-way junction: nts=20"), std::string::npos);
}

TEST_F(LoopMolecules, p4_p6_domain_has_bulges_internal_loops_and_its_three_way_junction) {
  find("1gid.pdb");
  EXPECT_GT(results_.num_bulges, 0);
  EXPECT_GT(results_.num_iloops, 0);
  ASSERT_EQ(results_.num_junctions, 2);  // one per copy of the domain
  for (long i = 1; i <= results_.num_loops; ++i) {
    const loop& L = results_.loops[i];
    if (L.is_junction) {
      EXPECT_EQ(L.num_bridges, 3) << L.text;
    }
  }
  // the GAAA tetraloop of P5b
  bool gaaa = false;
  for (long h = 1; h <= results_.num_hairpins; ++h) {
    const hairpin& H = results_.hairpins[h];
    std::string letters;
    // Indices 2..num_nts-1 skip the two closing nucleotides of the hairpin, leaving only the loop
    // letters.
    for (long m = 2; m < H.num_nts; ++m) letters += mol_.residues[H.nts[m]].letter;
    gaaa = gaaa || letters == "GAAA";
  }
  EXPECT_TRUE(gaaa);
}

TEST_F(LoopMolecules, adenine_riboswitch_three_way_junction) {
  mutable_gvars().isolated = 1;
  find("1y26.pdb");
  long three_way = 0;
  for (long i = 1; i <= results_.num_loops; ++i)
    three_way += results_.loops[i].is_junction && results_.loops[i].num_bridges == 3;
  EXPECT_EQ(three_way, 1);
}

TEST_F(LoopMolecules, loop_E_internal_loop_holds_sheared_GA_pairs) {
  find("354d.pdb");
  ASSERT_EQ(results_.num_iloops, 1);
  // The search starts at begin()+1 because slot 0 holds no loop.
  const loop& L = *std::find_if(results_.loops.begin() + 1, results_.loops.end(),
                                [](const loop& x) { return x.is_internal != 0; });
  EXPECT_GT(L.num_sheared_GA, 0);
  // Seven unpaired nucleotides per side plus the 4 closing nucleotides give 18.
  EXPECT_EQ(L.text, "symmetric internal loop: nts=18; [7,7]; linked by [#1,#2]");
}

TEST_F(LoopMolecules, json_sections_carry_the_loop_keys) {
  find("1gid.pdb");
  mutable_gvars().json = 1;
  const std::string text = section();
  for (const char* key : {"\"num_hairpins\":", "\"hairpins\":[", "\"num_bulges\":", "\"bulges\":[",
                          "\"num_iloops\":", "\"iloops\":[", "\"num_junctions\":2", "\"junctions\":[",
                          "\"type\":\"3-way junction\"", "\"bridging_nts\":[", "\"stem_indices\":[",
                          "\"num_stems\":3", "\"bridges\":[{\"index\":1,"})
    EXPECT_NE(text.find(key), std::string::npos) << key;
  EXPECT_EQ(text.find("gHairpins"), std::string::npos);  // only at verbosity 2
}

}  // namespace
}  // namespace vask

// The H-bond scripts' writers after the claim step: they name only what it
// checked, as the file layer opens only what it claimed.
#include "schematics/hbond_output.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "files/file_claims.hpp"
#include "files/script_quote.hpp"
#include "structure/structure_fixture.hpp"

namespace vask {
namespace {

namespace fs = std::filesystem;

class HbondScripts : public test::StructureTest {
 protected:
  // a fresh claim step: what earlier tests of the process opened unsealed is no concern of this one's seal
  void SetUp() override {
    test::StructureTest::SetUp();
    forget_claims();
  }
  void TearDown() override {
    forget_claims();
    test::StructureTest::TearDown();
  }
  test::scratch_cwd scratch_{"vask-hbond-scripts"};
};

const std::string kTwoAtoms =
    "ATOM      1  N1    G A   1       0.000   0.000   0.000  1.00  0.00           N\n"
    "ATOM      2  O6    C A   2       2.900   0.000   0.000  1.00  0.00           O\n";

// A writer handed a name the claim step never checked (a name the plan left
// out) stops before its script is begun, with an error of the program.
TEST_F(HbondScripts, a_writer_names_only_what_the_claim_step_checked) {
  struct_mol mol;
  test::read_pdb_text(kTwoAtoms, mol, "a;b");
  claim_output("output file", "h.spt");
  claim_output("output file", "h.pml");
  const pymol_plan plan = plan_pymol_run("h.pml", "h", false, false, true);
  check_script_name(mol.file_name, script_reader::pymol_load);  // the PyMOL script's image is not
  seal_claims();
  EXPECT_EQ(test::fatal_message([&] { write_hbonds_jmol(mol, "h.spt"); }),
            "[e] internal error: 'a;b.pdb' is named in a Jmol script without having been checked\n");
  EXPECT_EQ(test::fatal_message([&] { write_hbonds_pymol(mol, plan); }),
            "[e] internal error: 'h-pymol.png' is named in a PyMOL script without having been checked\n");
  EXPECT_FALSE(fs::exists("h.spt"));
  EXPECT_FALSE(fs::exists("h.pml"));

  // the same writers on the names of their plans, checked in the claim step
  forget_claims();
  claim_output("output file", "h.spt");
  claim_output("output file", "h.pml");
  check_script_names({hbond_jmol_load(mol.file_name), {mol.file_name, script_reader::pymol_load}});
  check_script_names(pymol_plan_loads(plan));
  seal_claims();
  write_hbonds_jmol(mol, "h.spt");
  write_hbonds_pymol(mol, plan);
  EXPECT_TRUE(test::read_file("h.spt").starts_with("zap\nload \"a;b.pdb\"\n\n")) << test::read_file("h.spt");
  EXPECT_TRUE(test::read_file("h.pml").ends_with("png h-pymol.png\n")) << test::read_file("h.pml");
}

}  // namespace
}  // namespace vask

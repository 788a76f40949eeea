/*
 * Tests atom selection on the 1ehz structure by chain and residue ranges, by atom names and by the
 * global reverse and water-deletion switches, and the merging of two PDB files in each output
 * mode. The fixture reads the structure anew for every test and clears each atom's status, so the
 * number of atoms with nonzero status is exactly what the test's own selection calls marked.
 * Settings are changed through mutable_gvars.
 */
#include "structure/selection.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "files/run_start.hpp"
#include "pairing/prepare.hpp"
#include "structure/struct_mol.hpp"
#include "support/settings.hpp"
#include "test_util.hpp"

namespace vask {
namespace {

class Selection : public ::testing::Test {
 protected:
  void SetUp() override {
    start_run("belqo-vask");
    read_pdb(test::test_data("1ehz.pdb"), mol_);
    // Atoms are numbered from 1 to num_atoms. Clearing the status here is what lets selected()
    // count only the current test's marks.
    for (long a = 1; a <= mol_.num_atoms; ++a) mol_.atoms[a].status = 0;
  }
  void TearDown() override { start_run("belqo-vask"); }
  long selected() const {
    long n = 0;
    for (long a = 1; a <= mol_.num_atoms; ++a) n += mol_.atoms[a].status != 0;
    return n;
  }
  // Sums the atom spans of chain A residues whose res_seq lies in [from, to], both ends included.
  // A residue with first_atom 5 and last_atom 9 adds 5.
  long residue_atoms(long from, long to) const {
    long n = 0;
    for (long r = 1; r <= mol_.num_residues; ++r)
      if (mol_.residues[r].res_seq >= from && mol_.residues[r].res_seq <= to && mol_.residues[r].chain_id == "A")
        n += mol_.residues[r].last_atom - mol_.residues[r].first_atom + 1;
    return n;
  }
  struct_mol mol_;
};

TEST_F(Selection, fragments_by_chain_and_residue_numbers) {
  // A chain id is followed by comma-separated items. A range such as 10:20 includes both ends, and
  // a lone number selects one residue, so the expected count is residues 10..20 plus residue 30.
  mutable_gvars().select_frag = "A 10:20,30";
  select_fragments(mol_);
  EXPECT_EQ(selected(), residue_atoms(10, 20) + residue_atoms(30, 30));
  // Status is cleared again so that the second count sees only the second selection.
  for (long a = 1; a <= mol_.num_atoms; ++a) mol_.atoms[a].status = 0;
  // Four chain and number pairs. "70:" has no upper end and runs to the chain's last residue,
  // matched below by the bound 100000. "x:3" and "5:2" are rejected.
  mutable_gvars().select_frag = "A 70: B 1 A x:3 A 5:2";
  test::log_capture log;
  select_fragments(mol_);
  EXPECT_EQ(selected(), residue_atoms(70, 100000));  // waters of chain A beyond 76 included
  // A bad pair is only warned about and skipped; the valid pairs in the same string are still
  // applied.
  EXPECT_NE(log.text().find("[w] skip <A x:3>: wrong residue numbers\n"), std::string::npos);
  EXPECT_NE(log.text().find("[w] skip <A 5:2>: wrong residue numbers\n"), std::string::npos);
  // A chain id with no residue numbers after it is fatal rather than skipped.
  mutable_gvars().select_frag.assign(1, 'A');
  EXPECT_EQ(test::fatal_message([&] { select_fragments(mol_); }),
            "[e] -- chain id and residue number[s] must be in pair [A]\n");
}

TEST_F(Selection, atoms_by_name_and_global_rules) {
  // Names are given in lower case without padding. The log below shows them upper-cased and padded
  // to the four-character PDB field, such as " P  ".
  mutable_gvars().select_atom = "p,c1'";
  test::log_capture log;
  extract_atoms(mol_);
  long p = 0, c1 = 0;
  for (long a = 1; a <= mol_.num_atoms; ++a) {
    p += mol_.atoms[a].name == " P  ";
    c1 += mol_.atoms[a].name == " C1'";
  }
  EXPECT_EQ(selected(), p + c1);
  EXPECT_EQ(c1, 76);
  EXPECT_NE(log.text().find("2 atom names to select\n    1 [ P  ]\n    2 [ C1']\n"), std::string::npos) << log.text();
  // With both switches on, the selection is inverted and waters are excluded. The expected count
  // is all atoms minus the P and C1' atoms minus the HOH atoms.
  mutable_gvars().reverse_select = 1;
  mutable_gvars().delete_water = 1;
  handle_global_selections(mol_);
  long waters = 0;
  for (long a = 1; a <= mol_.num_atoms; ++a) waters += mol_.atoms[a].res_name == "HOH";
  EXPECT_EQ(selected(), mol_.num_atoms - p - c1 - waters);
}

TEST(combine_two_pdbfiles, one_model_two_models_or_lines) {
  start_run("belqo-vask");
  namespace fs = std::filesystem;
  test::scratch_cwd scratch("vask-combine");
  const fs::path dir = scratch.path();
  const std::string a = (dir / "a.pdb").string(), b = (dir / "b.pdb").string(), out = (dir / "o.pdb").string();
  std::ofstream(a) << "ATOM      1  P     G A   1       1.000   2.000   3.000  1.00 10.00           P\n"
                      "ATOM      2  C1'   G A   1       2.000   2.000   3.000  1.00 10.00           C\nEND\n"
                      "ATOM      9  N1    G A   1       2.000   2.000   3.000  1.00 10.00           N\n";
  std::ofstream(b) << "HETATM    5 MG    MG B 101       0.000   0.000   0.000  1.00 10.00          MG\n";
  // Mode 0 writes one model with consecutive serials. C1' keeps serial 2, and Mg, the third atom
  // copied, becomes serial 3. N1 lies after END in a.pdb and is not counted.
  combine_two_pdbfiles(a, b, out, 0);
  std::string text = test::read_file(out);
  EXPECT_NE(text.find("ATOM      2  C1'"), std::string::npos) << text;
  EXPECT_NE(text.find("HETATM    3 MG "), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("END\n"));
  // Mode 1 puts each input in its own MODEL block, and serials restart at 1 in the second block.
  combine_two_pdbfiles(a, b, out, 1);
  text = test::read_file(out);
  EXPECT_NE(text.find("MODEL        1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ENDMDL\nMODEL        2\nHETATM    1 MG "), std::string::npos) << text;
  // Mode -1 copies the records as they stand, so Mg keeps serial 5. Each input is headed by a
  // REMARK naming its source file.
  combine_two_pdbfiles(a, b, out, -1);
  text = test::read_file(out);
  EXPECT_EQ(text.rfind("REMARK VASK -- from file " + a + "\nATOM      1", 0), 0u) << text;
  EXPECT_EQ(text.find(" N1 "), std::string::npos);  // lines after END are not copied
  EXPECT_NE(text.find("REMARK VASK -- from file " + b + "\nHETATM    5"), std::string::npos);
  // mmCIF output: one block, the models told apart by the rows' model numbers
  mutable_gvars().output_format = 2;
  combine_two_pdbfiles(a, b, out, 1);
  // The format is put back at once so the later combines in this test write PDB again.
  mutable_gvars().output_format = 1;
  text = test::read_file(out);
  // The single data block is named after the first input's stem, "a".
  EXPECT_EQ(text.rfind("data_a\n", 0), 0u) << text;
  EXPECT_EQ(text.find("MODEL"), std::string::npos) << text;
  EXPECT_EQ(text.find("\nEND"), std::string::npos) << text;
  EXPECT_NE(text.find("\"C1'\" 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("HETATM 1 MG \"MG\" . MG B "), std::string::npos) << text;  // serials from 1 again
  EXPECT_NE(text.find(" MG B \"MG\" 2\n"), std::string::npos) << text;
  // an output naming an input is read before it is written over
  for (long mode : {-1L, 0L, 1L}) {
    SCOPED_TRACE(mode);
    const std::string c = (dir / "c.pdb").string();
    fs::copy_file(b, c, fs::copy_options::overwrite_existing);
    combine_two_pdbfiles(a, c, c, mode);
    text = test::read_file(c);
    EXPECT_NE(text.find(" C1'"), std::string::npos) << text;
    EXPECT_NE(text.find("MG "), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace vask

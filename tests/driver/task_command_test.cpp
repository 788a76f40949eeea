// The task sub-command: each utility once on a real structure, its product
// checked (coordinate files read back by gemmi where installed), and the
// errors that end a run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "schematics/schematic_run.hpp"
#include "test_util.hpp"

namespace vask {
namespace {

class TaskExe : public test::SchematicRun {
 protected:
  // gemmi's atom count of a file, -1 without gemmi, -2 when gemmi cannot read it.
  long gemmi_atom_count(const std::string& name) {
    if (std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") != 0) {
      test::oracle_missing("gemmi (python3-gemmi) not installed: " + name + " is not read back");
      return -1;
    }
    const std::string cmd = "cd '" + dir_.string() +
                            "' && /usr/bin/python3 -c \"import gemmi,sys\n"
                            "st=gemmi.read_structure(sys.argv[1])\n"
                            "print(sum(1 for ch in st[0] for r in ch for a in r))\" '" +
                            name + "' > gemmi.txt 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return -2;
    return std::atol(read("gemmi.txt").c_str());
  }
  long count_lines(const std::string& name, const std::string& start, const std::string& part = "") {
    long n = 0;
    for (const std::string& line : test::lines_of(read(name)))
      if (line.starts_with(start) && line.find(part) != std::string::npos) ++n;
    return n;
  }
};

TEST_F(TaskExe, model_extraction_writes_that_model_alone) {
  copy_data("2koc.pdb");
  test::exe_result r = run("task --model-num=2 -i=2koc.pdb -o=m2.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = read("m2.pdb");
  EXPECT_TRUE(text.starts_with("MODEL        2")) << text.substr(0, 100);
  EXPECT_EQ(count_lines("m2.pdb", "MODEL"), 1);
  EXPECT_EQ(count_lines("m2.pdb", "ENDMDL"), 1);
  EXPECT_GT(count_lines("m2.pdb", "ATOM"), 400);
  const long g = gemmi_atom_count("m2.pdb");
  if (g != -1) {
    EXPECT_EQ(g, count_lines("m2.pdb", "ATOM") + count_lines("m2.pdb", "HETATM"));
  }
  // asked as mmCIF, the same model's atoms as one mmCIF block, where its
  // records copied as they were made a .cif of PDB lines
  r = run("task --model-num=2 -i=2koc.pdb -o=m2.cif --cif-output");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read("m2.cif").starts_with("data_")) << read("m2.cif").substr(0, 100);
  EXPECT_EQ(count_lines("m2.cif", "ATOM"), count_lines("m2.pdb", "ATOM"));
  EXPECT_NE(read("m2.cif").find(" -10.637 -4.586 11.116 "), std::string::npos) << "not model 2's first atom";
  if (g != -1) {
    EXPECT_EQ(gemmi_atom_count("m2.cif"), g);
  }
  // a model that is not in the file is an error, and leaves no file
  r = run("task --model-num=99 -i=2koc.pdb -o=m99.pdb");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(test::has_text(r.err, "[e] model #99 not found in file 2koc.pdb")) << r.err;
  EXPECT_FALSE(exists("m99.pdb"));
  // an mmCIF ensemble has no MODEL records to take a model from: said so
  copy_data("2koc.cif");
  r = run("task --model-num=2 -i=2koc.cif -o=c2.pdb");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(test::has_text(r.err, "[e] model #2 not found in file 2koc.cif: it has no MODEL records")) << r.err;
  EXPECT_FALSE(exists("c2.pdb"));
}

TEST_F(TaskExe, merge_reads_every_input_before_writing) {
  copy_data("1bna.pdb");
  copy_data("1ehz.pdb");
  const long bna = count_lines("1bna.pdb", "ATOM"), ehz = count_lines("1ehz.pdb", "ATOM");
  test::exe_result r = run("task --merge-files='1bna.pdb 1ehz.pdb' -o=both.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_lines("both.pdb", "ATOM"), bna + ehz);
  // the output is one of the inputs: it is read first, not emptied
  r = run("task --merge-files='1bna.pdb 1ehz.pdb' -o=1bna.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_lines("1bna.pdb", "ATOM"), bna + ehz);
  // two Raster3D files: the second one's 20 header lines are dropped
  std::string a, b;
  for (int k = 1; k <= 25; ++k) {
    const std::string n = std::to_string(k);
    a.append(1, 'a').append(n).append(1, '\n');
    b.append(1, 'b').append(n).append(1, '\n');
  }
  write("a.r3d", a);
  write("b.r3d", b);
  r = run("task --merge-files='a.r3d b.r3d' -o=a.r3d");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("a.r3d"), a + "b21\nb22\nb23\nb24\nb25\n");
}

// A structure fitted on a rotated copy of itself: RMSD 0 (to coordinate rounding).
TEST_F(TaskExe, ls_fit_on_a_rotated_copy) {
  copy_data("1bna.pdb");
  test::exe_result r = run("-i=1bna.pdb --view-rot=x:30 -o=rot.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* atom_mode : {"", " --ls-fit-atom=elem", " --ls-fit-atom=name"}) {
    SCOPED_TRACE(atom_mode);
    r = run(std::string("task --ls-fit-files='rot.pdb 1bna.pdb'") + atom_mode + " -o=fit.pdb");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto pos = r.err.find("rmsd: ");
    ASSERT_NE(pos, std::string::npos) << r.err;
    EXPECT_LT(std::atof(r.err.c_str() + pos + 6), 0.005);
  }
  EXPECT_EQ(gemmi_atom_count("fit.pdb") != -2, true);
  EXPECT_TRUE(exists("vask-rotmat.txt"));
  // the fitted copy lies on the original
  const std::vector<std::string> fit = test::lines_of(read("fit.pdb")), orig = test::lines_of(read("1bna.pdb"));
  std::vector<double> zf, zo;
  for (const auto& l : fit)
    if (l.starts_with("ATOM")) zf.push_back(std::atof(l.substr(46, 8).c_str()));
  for (const auto& l : orig)
    if (l.starts_with("ATOM")) zo.push_back(std::atof(l.substr(46, 8).c_str()));
  ASSERT_EQ(zf.size(), zo.size());
  for (size_t k = 0; k < zf.size(); ++k) EXPECT_NEAR(zf[k], zo[k], 0.01);
  // plain xyz files: symbols must agree, counts must agree
  write("a.xyz", "3\ntitle\nC 0 0 0\nN 1.5 0 0\nO 0 1.5 0\n");
  write("b.xyz", "3\ntitle\nC 1 1 1\nN 1 2.5 1\nO 1 1 2.5  # moved\n");
  r = run("task --ls-fit-files='a.xyz b.xyz' --ls-fit-xyz -o=f.xyz");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(test::has_text(read("f.xyz"), "ls-fitted xyz coordinates (rmsd="));
  write("c.xyz", "2\ntitle\nC 0 0 0\nN 1.5 0 0\n");
  r = run("task --ls-fit-files='a.xyz c.xyz' --ls-fit-xyz -o=f.xyz");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(test::has_text(r.err, "[e] a.xyz (3) and c.xyz (2) differ in no. of atoms")) << r.err;
}

TEST_F(TaskExe, pair_and_nucleotide_frames_and_removals) {
  copy_data("1bna.pdb");
  const long all = count_lines("1bna.pdb", "ATOM");
  test::exe_result r = run("task --frame-pair=last --remove-pair -i=1bna.pdb -o=fp.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  const long kept = count_lines("fp.pdb", "ATOM");
  EXPECT_LT(kept, all);
  EXPECT_GT(kept, all - 50);  // one pair's two nucleotides gone
  EXPECT_NE(gemmi_atom_count("fp.pdb"), -2);
  r = run("task --frame-pair=0 -i=1bna.pdb -o=x.pdb");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(test::has_text(r.err, "[e] no pair 0 in file 1bna.pdb")) << r.err;
  r = run("task --remove-pair=1 -i=1bna.pdb -o=rp.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_lines("rp.pdb", "ATOM", " A   1 ") + count_lines("rp.pdb", "ATOM", " B  24 "), 0);
  r = run("task --frame-nt=first -i=1bna.pdb -o=fn.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_lines("fn.pdb", "ATOM"), all);
  r = run("task --remove-nt=last -i=1bna.pdb -o=rn.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_LT(count_lines("rn.pdb", "ATOM"), all);
  r = run("task --frame-nt=25 -i=1bna.pdb -o=x.pdb");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(test::has_text(r.err, "[e] no nucleotide 25 in file 1bna.pdb")) << r.err;
  // a residue taken as a nucleotide that has no base to fit: an error, not
  // a failed assertion
  copy_data("4hhb.pdb");
  r = run("task --frame-nt=1 -i=4hhb.pdb -o=h.pdb");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(test::has_text(r.err, "[e] nucleotide 1 of file 4hhb.pdb has no base frame")) << r.err;
  EXPECT_FALSE(exists("h.pdb"));
}

TEST_F(TaskExe, duplex_check_join_and_chain_reset) {
  copy_data("1bna.pdb");
  test::exe_result r = run("task --check-duplex -i=1bna.pdb -o=d.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GT(count_lines("d.pdb", "ATOM", "T001"), 400);
  r = run("task --join-duplex=A -i=1bna.pdb -o=j.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(test::has_text(r.err, "[i] reset --join-duplex from 'A' to 'XY'"));
  std::set<std::string> chains;
  for (const std::string& line : test::lines_of(read("j.pdb")))
    if (line.starts_with("ATOM")) chains.insert(line.substr(21, 1));
  EXPECT_EQ(chains, (std::set<std::string>{"X", "Y"}));
  r = run("task --reset-chain=A:X,B:Q -i=1bna.pdb -o=c.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_lines("c.pdb", "ATOM", " X "), count_lines("1bna.pdb", "ATOM", " A "));
  EXPECT_NE(gemmi_atom_count("c.pdb"), -2);
  for (const auto& [value, message] : std::vector<std::pair<std::string, std::string>>{
           {"AX", "[e] invalid entry AX -- must be C1:C2"},
           {"Z:X", "[e] source chain Z does not exist in file 1bna.pdb"},
           {"A:XXXXX", "[e] re-set chain XXXXX is not of 1-4 chars"}}) {
    r = run("task --reset-chain=" + value + " -i=1bna.pdb -o=c.pdb");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(test::has_text(r.err, message)) << r.err;
  }
}

// A duplex without 5'-terminal phosphates gets them; a duplex with all of
// them is copied with serials renumbered.
TEST_F(TaskExe, seal_backbone_adds_the_missing_phosphates) {
  copy_data("1bna.pdb");
  EXPECT_EQ(count_lines("1bna.pdb", "ATOM", " P  "), 22);
  test::exe_result r = run("task --seal-backbone -i=1bna.pdb -o=s.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(test::has_text(r.err, "missing P/OP1/OP2 only")) << r.err;
  EXPECT_EQ(count_lines("s.pdb", "ATOM", " P  "), 24);
  EXPECT_EQ(count_lines("s.pdb", "ATOM", " OP1"), 24);
  EXPECT_NE(gemmi_atom_count("s.pdb"), -2);
  r = run("task --seal-backbone -i=s.pdb -o=s2.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_lines("s2.pdb", "ATOM"), count_lines("s.pdb", "ATOM"));
}

TEST_F(TaskExe, clash_and_o2_prime) {
  copy_data("1ehz.pdb");
  copy_data("1bna.pdb");
  test::exe_result r = run("task --clash -i=1ehz.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(test::has_text(r.err, "[i] check clashes in 1ehz.pdb with cutoff= 2.00")) << r.err;
  r = run("task --o2 -i=1bna.pdb -o=o2.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_lines("o2.pdb", "ATOM", " O2'"), 24);
  r = run("task --o2=remove -i=o2.pdb -o=no2.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_lines("no2.pdb", "ATOM", " O2'"), 0);
  EXPECT_EQ(count_lines("no2.pdb", "ATOM"), count_lines("1bna.pdb", "ATOM"));
}

// The writers that put a structure's atoms one at a time, the task's and
// the main command's --order-residue: with --cif-output a whole mmCIF file,
// its data block and the atom loop's tags before the rows, which gemmi and
// the program read as they read the PDB file. (mmCIF rows carry no segment
// id: the program's read-back is compared without PDB columns 73-76.)
TEST_F(TaskExe, atom_writers_make_whole_files_in_either_format) {
  copy_data("1bna.pdb");
  const bool gemmi = std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") == 0;
  if (!gemmi) test::oracle_missing("gemmi (python3-gemmi) not installed: the writers' files are not read back by it");
  // gemmi's view of a file read as its name says: one line per atom
  auto gemmi_atoms = [&](const std::string& name) {
    const std::string cmd = "cd '" + dir_.string() +
                            "' && /usr/bin/python3 -c \"import gemmi,sys\n"
                            "st=gemmi.read_structure(sys.argv[1])\n"
                            "for ch in st[0]:\n"
                            " for r in ch:\n"
                            "  for a in r: print(a.name, r.name, r.seqid.num, ch.name, a.pos, a.element.name)\" '" +
                            name + "' > gemmi.txt 2> gemmi.err";
    return std::system(cmd.c_str()) == 0 ? read("gemmi.txt") : "error: " + read("gemmi.err");
  };
  auto without_segid = [](const std::string& text) {
    std::string out;
    for (std::string line : test::lines_of(text)) {
      if (line.size() >= 76) line.replace(72, 4, "    ");
      out += line + "\n";
    }
    return out;
  };
  const std::pair<const char*, const char*> writers[] = {
      {"seal-backbone", "task --seal-backbone -i=1bna.pdb"},
      {"join-duplex", "task --join-duplex -i=1bna.pdb"},
      {"check-duplex", "task --check-ds -i=1bna.pdb"},
      {"o2", "task --o2 -i=1bna.pdb"},
      {"order-residue", "-i=1bna.pdb --order-residue"},
  };
  for (const auto& [name, args] : writers) {
    SCOPED_TRACE(name);
    test::exe_result r = run(std::string(args) + " -o=w.pdb");
    ASSERT_EQ(r.status, 0) << r.err;
    r = run(std::string(args) + " --cif-output -o=w.cif");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string cif = read("w.cif");
    EXPECT_TRUE(cif.starts_with("data_1bna\n")) << cif.substr(0, 200);
    EXPECT_TRUE(test::has_text(cif, "\nloop_\n_atom_site.group_PDB\n_atom_site.id\n")) << cif.substr(0, 400);
    EXPECT_GT(count_lines("w.pdb", "ATOM"), 400);
    if (gemmi) {
      const std::string pdb_atoms = gemmi_atoms("w.pdb");
      EXPECT_EQ(gemmi_atoms("w.cif"), pdb_atoms);
      EXPECT_EQ(static_cast<long>(test::lines_of(pdb_atoms).size()),
                count_lines("w.pdb", "ATOM") + count_lines("w.pdb", "HETATM"));
    }
    // the program reads the mmCIF file back as it reads the PDB one
    r = run("task --join-duplex -i=w.pdb -o=back-pdb.pdb");
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("task --join-duplex -i=w.cif -o=back-cif.pdb");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(without_segid(read("back-cif.pdb")), without_segid(read("back-pdb.pdb")));
  }
}

TEST_F(TaskExe, stacking_diagram_and_hbond_pair) {
  copy_data("1ehz.pdb");
  write("one.pdb", read("1ehz.pdb") + "REMARK select layer1, resi 1-3\n");
  test::exe_result r = run("task --stacking-diagram=fill,label -i=one.pdb -o=s.pml");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(test::has_text(r.err, "[e] must have both 'select layer1' and 'select layer2'")) << r.err;
  write("two.pdb", read("one.pdb") + "REMARK select layer2, resi 4-6\n");
  r = run("task --stacking-diagram=fill,label,slim -i=two.pdb -o=s.pml");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string two = read("s.pml");
  EXPECT_TRUE(test::has_text(two, "select layer1, resi 1-3\nselect layer2, resi 4-6\n")) << two;
  EXPECT_TRUE(test::has_text(two, "vask_block layer1, block_file=fill-trans, name=fill1\n"));
  EXPECT_TRUE(test::has_text(two, "vask_block layer2, block_file=slim-both, name=blocks2\n"));
  EXPECT_TRUE(test::has_text(two, "label c1_prime, '%s.%s%s' % (chain, resn[-1], resi)\n"));
  r = run("task --stacking-diagram=block -i=1ehz.pdb -o=s.pml");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(test::has_text(read("s.pml"), "vask_block block_file=both, name=blocks\n"));
  r = run("task --hbond-atom-pair='1 2 3 4 5 6' -o=h.r3d");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(read("h.r3d").empty());
  r = run("task --hbond-atom-pair='1 2 3 4 5' -o=h.r3d");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(test::has_text(r.err, "[e] invalid input: --hbond-atom-pair='XYZ1 XYZ2'")) << r.err;
  // an Alchemy model turned into a molfile
  r = run("-i=1ehz.pdb --alc-file -o=b.alc");
  ASSERT_EQ(r.status, 0) << r.err;
  r = run("task --alc2mol=b.alc -o=b.mol");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(test::has_text(read("b.mol"), "V2000")) << read("b.mol").substr(0, 300);
  r = run("task --playground");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(test::has_text(r.err, "twist=34.00 ---> helical-twist=")) << r.err;
  EXPECT_TRUE(test::has_text(r.err, "done with playing VASK"));
  r = run("task -i=1ehz.pdb -o=x.pdb");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(test::has_text(r.err, "[e] missing valid options")) << r.err;
}

// With "run" PyMOL renders the diagram to "<base>-pymol.png" and convert trims
// it into the image ("<base>.png" or the cartoon image setting): every name
// the run makes is claimed before it starts.
TEST_F(TaskExe, stacking_diagram_run_makes_its_image) {
  copy_data("1ehz.pdb");
  stub("pymol", "f=$(/bin/sed -n 's/^png //p' \"$2\"); [ -n \"$f\" ] && echo PNG > \"$f\"");
  stub("convert", "/bin/cp \"$7\" \"$8\"");
  const struct {
    std::string words;
    std::string more;  // further options
    std::string image;
    std::string session;  // "" for none
  } cases[] = {
      {"fill,label,run", "", "1ehz.png", ""},
      {"run,session", "", "1ehz.png", "1ehz.pse"},
      {"block,run", "--prefix=x", "1ehz.png", ""},
      {"fill,run,pse", "--cartoon-image=pic.png", "pic.png", "1ehz.pse"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words + " " + c.more);
    for (const char* old : {"1ehz.png", "pic.png", "1ehz.pse"}) std::filesystem::remove(dir_ / old);
    const test::exe_result r = run_with_stubs("task -i=1ehz.pdb --stacking-diagram=" + c.words + " " + c.more + " -o=s.pml", true);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read(c.image), "PNG\n");
    EXPECT_FALSE(exists("1ehz-pymol.png")) << "the raw image is removed once trimmed";
    EXPECT_EQ(exists("1ehz.pse"), !c.session.empty());
    EXPECT_TRUE(test::has_text(read("s.pml"), "png 1ehz-pymol.png\n"));
  }
}

// The stacking-diagram script runs the plug-in shipped with the data files
// (data/pymol/vask_block.py): in PyMOL every block call makes its object.
// PyMOL's run takes the plug-in's path as it stands, a double quote or a tab
// among its folders too.
TEST_F(TaskExe, stacking_diagram_runs_in_pymol_with_the_shipped_plugin) {
  copy_data("1ehz.pdb");
  write("two.pdb", read("1ehz.pdb") + "REMARK select layer1, resi 1-3\nREMARK select layer2, resi 4-6\n");
  const std::string root = std::filesystem::canonical(std::string(VASK_TEST_DATA) + "/../..").string();
  const std::string home = path("a \"data\thome");
  std::filesystem::create_directories(home + "/data/pymol");
  std::filesystem::copy_file(root + "/data/pymol/vask_block.py", home + "/data/pymol/vask_block.py");
  const char* saved = std::getenv("BELQO_VASK");
  const std::string saved_value = saved ? saved : "";
  setenv("BELQO_VASK", home.c_str(), 1);
  test::exe_result r = run("task --stacking-diagram=fill,label,block,g4,hbond -i=two.pdb -o=s.pml");
  // no data home: the script falls back to PyMOL's start-up folder, with a warning
  unsetenv("BELQO_VASK");
  test::exe_result r2 = run("task --stacking-diagram=block -i=two.pdb -o=s2.pml");
  if (saved) setenv("BELQO_VASK", saved_value.c_str(), 1);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string script = read("s.pml");
  EXPECT_TRUE(test::has_text(script, "run " + home + "/data/pymol/vask_block.py\n")) << script.substr(0, 200);
  ASSERT_EQ(r2.status, 0) << r2.err;
  EXPECT_TRUE(test::has_text(read("s2.pml"), "run ~/.pymol/startup/vask_block.py\n"));
  EXPECT_TRUE(test::has_text(r2.err, "[w] the PyMOL plug-in vask_block.py is not in the data home")) << r2.err;
  if (std::system("/usr/bin/python3 -c 'import pymol' >/dev/null 2>&1") != 0) GTEST_SKIP() << "PyMOL is not installed";
  // the plug-in runs belqo-vask from the PATH (this build's)
  const std::string exe_dir = std::filesystem::path(VASK_EXE).parent_path().string();
  const std::string cmd =
      "cd '" + dir_.string() + "' && PATH='" + exe_dir + "':\"$PATH\" /usr/bin/python3 -m pymol -cq s.pml -d '"
      "print(\"OBJECTS\", \" \".join(n + \"=\" + cmd.get_type(n) for n in cmd.get_names()))' "
      "-d 'zoom' -d 'png s.png, width=200, height=150, ray=1' >pymol.log 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << read("pymol.log");
  const std::string log = read("pymol.log");
  EXPECT_FALSE(test::has_text(log, "rror")) << log;
  for (const char* name : {"fill1", "fill2", "blocks1", "blocks2", "G4_blocks1", "G4_blocks2", "hbonds1", "hbonds2"})
    EXPECT_TRUE(test::has_text(log, std::string(" ") + name + "=object:cgo")) << name << "\n" << log;
  EXPECT_GT(read("s.png").size(), 1000u);
  // "run": the real PyMOL renders the diagram (Debian's pymol runs the system
  // Python, so /usr/bin comes first on PATH) and the image is trimmed
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (exe_dir + ":/usr/bin:/bin:" + path).c_str(), 1);
  setenv("BELQO_VASK", root.c_str(), 1);
  r = run("task --stacking-diagram=fill,label,run --ray-size=600 -i=two.pdb -o=r.pml");
  setenv("PATH", path.c_str(), 1);
  if (saved)
    setenv("BELQO_VASK", saved_value.c_str(), 1);
  else
    unsetenv("BELQO_VASK");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string png = read("two.png");
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

// The one-H-bond scene carries the 20-line Raster3D header: render takes it
// alone, and a merge keeps every record of it.
TEST_F(TaskExe, hbond_pair_scene_renders_alone_and_merges_whole) {
  test::exe_result r = run("task --hbond-atom-pair='1 2 3 3 4 5' -o=h1.r3d");
  ASSERT_EQ(r.status, 0) << r.err;
  r = run("task --hbond-atom-pair='(10,0,0) (10,0,2.8)' -o=h2.r3d");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> h1 = test::lines_of(read("h1.r3d")), h2 = test::lines_of(read("h2.r3d"));
  ASSERT_GT(h1.size(), 20u);
  ASSERT_GT(h2.size(), 20u);
  EXPECT_TRUE(h1[1].starts_with("960  960")) << h1[1];
  EXPECT_TRUE(h1[19].starts_with("*")) << h1[19];
  EXPECT_EQ(h1[20], "5");                            // the first dash follows the header
  EXPECT_EQ(h1[15], "-2.00 -3.00 -4.00 7.69    re-set/scaled");  // centred on the H-bond
  EXPECT_EQ(count_lines("h1.r3d", "5"), 9);  // 3.46 A: 17 segments, 9 dashes
  r = run("task --merge-files='h1.r3d h2.r3d' -o=both.r3d");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> both = test::lines_of(read("both.r3d"));
  ASSERT_EQ(both.size(), h1.size() + h2.size() - 20);
  EXPECT_EQ(std::vector<std::string>(both.end() - static_cast<long>(h2.size() - 20), both.end()),
            std::vector<std::string>(h2.begin() + 20, h2.end()));
  if (!test::have_program("render")) GTEST_SKIP() << "Raster3D's render is not installed";
  for (const char* f : {"h1", "h2", "both"}) {
    SCOPED_TRACE(f);
    const std::string cmd =
        "cd '" + dir_.string() + "' && render < " + f + ".r3d > " + f + ".png 2>render.log";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << read("render.log");
    EXPECT_GT(read(std::string(f) + ".png").size(), 100u);
  }
}

// A protein-DNA complex aligned with itself: every DNA-contacting amino acid
// on itself with the top score.
TEST_F(TaskExe, align_a_protein_dna_complex_with_itself) {
  copy_data("1a73-assembly-1.cif");
  copy_data("1ehz.pdb");
  test::exe_result r = run("task --align-str='1a73-assembly-1.cif:1a73-assembly-1.cif' -o=a.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(test::has_text(r.err, "cutoff=16")) << r.err;
  const std::vector<std::string> lines = test::lines_of(read("a.txt"));
  ASSERT_GE(lines.size(), 3u);
  long aligned = 0;
  for (const std::string& line : lines) {
    if (line.find("    = ") == std::string::npos) continue;
    ++aligned;
    EXPECT_EQ(line.substr(0, 10), line.substr(12, 10)) << line;
    EXPECT_TRUE(line.ends_with("    10.0")) << line;
  }
  // every run of the match matrix is aligned on the diagonal
  const long runs = static_cast<long>(test::lines_of(read("match_scores.dat")).size());
  EXPECT_EQ(aligned, runs);
  char tail[64];
  std::snprintf(tail, sizeof tail, "%ld aligned residues   IAS =   %6.1f", aligned, 10.0 * static_cast<double>(aligned));
  EXPECT_EQ(lines.back(), tail);
  EXPECT_TRUE(exists("quenby_frame.dat"));
  // the placements are relative: a turned copy aligns the same way
  r = run("-i=1a73-assembly-1.cif --view-rot=x:30,y:40 -o=turned.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  r = run("task --align-str='1a73-assembly-1.cif turned.pdb' -o=t.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::lines_of(read("t.txt")).back(), tail);
  EXPECT_TRUE(exists("aa2nt_frames_1a73-assembly-1.dat"));
  // an RNA-only structure has no amino acid near a DNA base
  r = run("task --align-str='1ehz.pdb 1ehz.pdb 30' -o=b.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(test::has_text(r.err, "no AA - DNA base interactions in file <1ehz.pdb>")) << r.err;
  r = run("task --align-str='1ehz.pdb' -o=b.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(test::has_text(r.err, "[e] wrong option: --align-str='1ehz.pdb'")) << r.err;
}

// Two structures with no contact within the cutoff: the run says which
// structure has none and leaves the folder as it found it, the first
// structure's frames included.
TEST_F(TaskExe, an_alignment_without_contacts_says_why_and_writes_nothing) {
  copy_data("1a73-assembly-1.cif");
  std::filesystem::copy_file(dir_ / "1a73-assembly-1.cif", dir_ / "a.cif");
  std::filesystem::rename(dir_ / "1a73-assembly-1.cif", dir_ / "b.cif");
  copy_data("1ehz.pdb");
  const auto names = [this] {
    std::set<std::string> got;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) got.insert(e.path().filename().string());
    return got;
  };
  const std::pair<const char*, const char*> cases[] = {
      {"task --align-str='a.cif b.cif 4.5' -o=al.txt", "[e] no AA - DNA base interactions in file <a.cif>"},
      // the first structure has contacts, the second has none
      {"task --align-str='a.cif 1ehz.pdb' -o=al.txt", "[e] no AA - DNA base interactions in file <1ehz.pdb>"}};
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args);
    const std::set<std::string> before = names();
    const test::exe_result r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(test::has_text(r.err, message)) << r.err;
    std::string added;
    for (const std::string& name : names())
      if (!before.contains(name)) added += " " + name;
    EXPECT_EQ(added, "") << r.err;
  }
}

}  // namespace
}  // namespace vask

// The fiber sub-command end to end: the listing, the option spellings, the
// builders' outputs, and the geometry of every model the table builds.
#include "modeling/fiber.hpp"
#include "files/run_start.hpp"
#include "pairing/frame.hpp"
#include "pairing/pair.hpp"
#include "pairing/prepare.hpp"
#include "structure/atom.hpp"
#include "structure/bond.hpp"
#include "structure/chain.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/struct_mol.hpp"
#include "support/bp_step_params.hpp"
#include "support/ref_frame.hpp"
#include "support/settings.hpp"
#include "support/vector3.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace vask {
namespace {

namespace fs = std::filesystem;

struct run_result {
  int status = -1;
  std::string out, err;
};

struct pdb_atom {
  std::string chain, res, name;
  long seq = 0;
  double x = 0, y = 0, z = 0;
};

class FiberExe : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vask-fiber-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  run_result run(const std::string& args) {
    std::string cmd = "cd '" + dir_.string() + "' && '" VASK_EXE "' fiber " + args + " >stdout.txt 2>stderr.txt";
    int rc = std::system(cmd.c_str());
    run_result r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = test::read_file((dir_ / "stdout.txt").string());
    r.err = test::read_file((dir_ / "stderr.txt").string());
    return r;
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  bool exists(const std::string& name) const { return fs::exists(dir_ / name); }

  std::vector<pdb_atom> atoms(const std::string& name) const {
    std::ifstream in(dir_ / name);
    std::vector<pdb_atom> out;
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("ATOM", 0) != 0) continue;
      pdb_atom a;
      a.name = l.substr(12, 4);
      a.res = l.substr(17, 3);
      a.chain = l.substr(21, 1);
      a.seq = std::stol(l.substr(22, 4));
      a.x = std::stod(l.substr(30, 8)), a.y = std::stod(l.substr(38, 8)), a.z = std::stod(l.substr(46, 8));
      out.push_back(a);
    }
    return out;
  }
  // "A:1:  A" per residue in file order
  std::vector<std::string> residues(const std::string& name) const {
    std::vector<std::string> r;
    std::string last;
    for (const auto& a : atoms(name)) {
      std::string key = a.chain + ":" + std::to_string(a.seq) + ":" + a.res;
      if (key != last) r.push_back(key), last = key;
    }
    return r;
  }

  fs::path dir_;
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(FiberExe, list_prints_the_table_and_writes_no_model) {
  run_result r = run("--list --model=5 -o=m.pdb");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(exists("m.pdb"));
  EXPECT_TRUE(has(r.err, "id#  Twist   Rise        Structure description\n   (degree) (Angstrom)\n" +
                             std::string(79, '-') + "\n 1   32.7   2.548  duplex  A-DNA"));
  for (long k = 1; k <= kNumFiberModels; ++k) EXPECT_TRUE(has(r.err, std::string(fiber_listing_line(k)) + "\n")) << k;
  EXPECT_TRUE(has(r.err, "\n                *** List of 56 fiber models from VASK ***\n"));
  EXPECT_EQ(get_fiber_model(1).description, "duplex A-DNA (calf thymus; generic sequence: A, C, G and T)");
  EXPECT_DOUBLE_EQ(get_fiber_model(54).twist, 32.73);
  EXPECT_DOUBLE_EQ(get_fiber_model(14).twist, -90.0);
  EXPECT_DOUBLE_EQ(get_fiber_model(46).rise, 3.38);
}

// Each spelling picks the model named by the run log's "Structure #" line
// (the extra ids log the row they are based on, and their own note).
TEST_F(FiberExe, option_spellings_choose_the_model) {
  const struct {
    const char* args;
    const char* log;
  } cases[] = {
      {"", "Structure #4;"},           {"--model=b", "Structure #4;"},  {"--model=B-DNA", "Structure #4;"},
      {"--b-dna", "Structure #4;"},    {"--model", "Structure #4;"},    {"--model=4", "Structure #4;"},
      {"-model=7", "Structure #7;"},   {"--model=C", "Structure #47;"}, {"--model=D", "Structure #48;"},
      {"--a-form", "Structure #1;"},   {"--z-dna", "Structure #15;"},   {"--serial=20", "Structure #20;"},
      {"--pauling", "Structure #56;"}, {"--model=P-DNA", "Structure #56;"},
      {"--rna", "ORMO-derived RNA model, based on:\n    Structure #1;"},
      {"--rna-duplex", "ORMO-derived RNA model, based on:\n    Structure #1;"},
      {"--g4", "ORMO-derived G-quadruplex model, based on:\n    Structure #35;"},
      {"--model=G4", "ORMO-derived G-quadruplex model, based on:\n    Structure #35;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    run_result r = run(std::string(c.args) + " -o=m.pdb");
    // a model left out of the build says so after the same log lines
    EXPECT_TRUE(r.status == 0 || (r.status == 1 && has(r.err, "is not available"))) << r.err;
    EXPECT_TRUE(has(r.err, c.log)) << r.err;
  }
  for (const char* bad : {"--model=0", "--model=57", "--repeat=0", "--no-such-option"}) {
    SCOPED_TRACE(bad);
    run_result r = run(std::string(bad) + " -o=m.pdb");
    EXPECT_EQ(r.status, 1) << r.err;
  }
  run_result h = run("-h");
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.err.rfind("\nCheck the User Manual on how to use the FIBER module.\n\n", 0), 0u) << h.err;
}

TEST_F(FiberExe, default_model_is_a_twelve_pair_b_dna_on_standard_output) {
  run_result r = run("");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("REMARK VASK\n", 0), 0u);
  EXPECT_TRUE(has(r.out, "\nEND\n"));
  EXPECT_TRUE(has(r.err, "Structure #4; Twist=36.0 (degree); Rise=3.375 (Angstrom) [duplex B-DNA (calf thymus; "
                         "generic sequence: A, C, G and T)]\n  with sequence=A12 and repeat=1\n"));
  std::ofstream(path("b.pdb")) << r.out;
  auto res = residues("b.pdb");
  ASSERT_EQ(res.size(), 24u);
  EXPECT_EQ(res[0], "A:1:  A");
  EXPECT_EQ(res[11], "A:12:  A");
  EXPECT_EQ(res[12], "B:1:  T");
}

TEST_F(FiberExe, builders_follow_their_sequence_and_strand_rules) {
  ASSERT_EQ(run("--seq=AC -o=m.pdb").status, 0);
  EXPECT_EQ(residues("m.pdb"), (std::vector<std::string>{"A:1:  A", "A:2:  C", "B:1:  G", "B:2:  T"}));

  run_result r = run("--model=1 --seq='(AC)6' -o=a.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.err, "  with sequence=(AC)6 and repeat=1\n"));
  auto a = residues("a.pdb");
  ASSERT_EQ(a.size(), 24u);
  EXPECT_EQ(a[1], "A:2:  C");
  EXPECT_EQ(a[12], "B:1:  G");

  ASSERT_EQ(run("--model=1 --chain-sym=X --seq=A -o=x.pdb").status, 0);
  EXPECT_EQ(residues("x.pdb"), (std::vector<std::string>{"X:1:  A", "Z:1:  T"}));
  ASSERT_EQ(run("--model=7 --chain-sym=XY --seq=A -o=y.pdb").status, 0);
  EXPECT_EQ(residues("y.pdb"), (std::vector<std::string>{"A:1:  A", "B:1:  T"}));

  ASSERT_EQ(run("--model=8 --repeat=2 -o=g.pdb").status, 0);  // GGT twice
  auto g = residues("g.pdb");
  ASSERT_EQ(g.size(), 12u);
  EXPECT_EQ(g[2], "A:3:  T");

  r = run("--model=5 --repeat=3 -o=f.pdb --seq=GGGG");  // fixed units ignore the sequence
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.err, "  with sequence=--fixed-- and repeat=3\n  with repeat=3\n"));
  EXPECT_EQ(residues("f.pdb").size(), 12u);

  ASSERT_EQ(run("--model=3 --repeat=1 -o=t.pdb").status, 0);  // strand 2 keeps its unit order
  auto t = residues("t.pdb");
  ASSERT_EQ(t.size(), 22u);
  EXPECT_EQ(t[11], "B:1:  A");
  EXPECT_EQ(t[12], "B:2:  C");

  ASSERT_EQ(run("--rna-duplex --seq=ACGT -o=r.pdb").status, 0);
  EXPECT_EQ(residues("r.pdb"), (std::vector<std::string>{"A:1:  A", "A:2:  C", "A:3:  G", "A:4:  U", "B:1:  A",
                                                        "B:2:  C", "B:3:  G", "B:4:  U"}));
  ASSERT_EQ(run("--rna --seq=ACGT -o=s.pdb").status, 0);
  EXPECT_EQ(residues("s.pdb").size(), 4u);
}

TEST_F(FiberExe, four_stranded_and_pauling_models) {
  ASSERT_EQ(run("--g4 --repeat=3 -o=g4.pdb").status, 0);
  auto g = residues("g4.pdb");
  ASSERT_EQ(g.size(), 12u);
  for (size_t k = 0; k < 12; ++k) EXPECT_EQ(g[k], std::string(1, static_cast<char>('A' + k / 3)) + ":" +
                                                      std::to_string(k % 3 + 1) + ":  G");

  ASSERT_TRUE(fiber_model_available(56));
  ASSERT_TRUE(fiber_model_available(956));
  ASSERT_EQ(run("--pauling --seq=AAA:0:CC -o=p.pdb").status, 0);
  EXPECT_EQ(residues("p.pdb"),
            (std::vector<std::string>{"A:1:  A", "A:2:  A", "A:3:  A", "C:1:  C", "C:2:  C"}));
  ASSERT_EQ(run("--pauling --seq=A:C:G:T -o=q.pdb").status, 0);
  EXPECT_EQ(residues("q.pdb"), (std::vector<std::string>{"A:1:  A", "B:1:  C", "C:1:  G"}));
  ASSERT_EQ(run("--pauling --seq=GU -o=u.pdb").status, 0);
  EXPECT_EQ(residues("u.pdb").size(), 6u);
  EXPECT_EQ(residues("u.pdb")[1], "A:2:  U");

  ASSERT_EQ(run("--pauling-dna -o=d.pdb").status, 0);  // C6 on three strands, no O2'
  auto d = atoms("d.pdb");
  EXPECT_EQ(residues("d.pdb").size(), 18u);
  for (const auto& a : d) EXPECT_NE(a.name, " O2'");

  run_result r = run("--pauling --seq=0 -o=z.pdb");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(has(r.err, "no valid sequence; no atoms records\n"));
  EXPECT_FALSE(exists("z.pdb"));
}

TEST_F(FiberExe, sequence_files_and_limits) {
  std::ofstream(path("s.txt")) << "# two pairs\nG\nc\n";
  for (const char* opt : {"--sequence-file", "--seq-file", "--seqfile", "--sequence_file"}) {
    SCOPED_TRACE(opt);
    ASSERT_EQ(run(std::string(opt) + "=s.txt -o=m.pdb").status, 0);
    EXPECT_EQ(residues("m.pdb"), (std::vector<std::string>{"A:1:  G", "A:2:  C", "B:1:  G", "B:2:  C"}));
  }
  run_result r = run("--seq-file=missing.txt -o=m.pdb");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "specified sequence file missing.txt not exist\n"));

  // models 12, 44 and 45 have A and T units only
  std::ofstream(path("gc.txt")) << "AG\n";
  r = run("--model=12 --seq-file=gc.txt -o=m.pdb");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "has no repeat unit for base 'G'")) << r.err;

  // huge counts are refused at once, before anything is built
  r = run("--seq=A99999999999 -o=m.pdb");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "[e] sequence longer than 100000 bases once expanded")) << r.err;
  r = run("--model=3 --repeat=999999 -o=m.pdb");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "exceed the limit of 100000 nucleotides per strand")) << r.err;
}

// A model past the PDB columns, 10,050 pairs (412,000 atoms) written unit by
// unit: serials past 99999 and residue numbers past 9999 are written in
// hybrid-36 and read back alike by our reader and by gemmi; coordinates that
// lose decimals are named with the advice to write mmCIF, whose file keeps
// them.
TEST_F(FiberExe, big_models_past_the_pdb_columns_read_back) {
  const long pairs = 10050;
  run_result r = run("--seq='(ACGT)2512AC' -o=big.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.err, "does not fit PDB columns 47-54")) << r.err;
  EXPECT_TRUE(has(r.err, "mmCIF output (--cif-output) keeps every digit")) << r.err;
  EXPECT_FALSE(has(r.err, "serial number")) << r.err;  // no number wraps
  EXPECT_FALSE(has(r.err, "residue number")) << r.err;
  std::string text = test::read_file(path("big.pdb"));
  EXPECT_TRUE(has(text, "ATOM  A0000 ")) << "serial 100000";
  EXPECT_TRUE(has(text, "  T AA000 ")) << "residue 10000 of chain A";

  struct_mol mol;
  read_pdb_simple(path("big.pdb"), mol);
  ASSERT_EQ(mol.num_residues, 2 * pairs);
  bool serials_in_order = true;
  for (long i = 1; i <= mol.num_atoms; ++i) serials_in_order = serials_in_order && mol.atoms[i].serial == i;
  EXPECT_TRUE(serials_in_order);
  for (long k = 1; k <= 2 * pairs; ++k) {
    const residue& res = mol.residues[k];
    ASSERT_EQ(res.chain_id, k <= pairs ? "A" : "B") << k;
    ASSERT_EQ(res.res_seq, k <= pairs ? k : k - pairs) << k;
  }
  const long num_atoms = mol.num_atoms;
  free_struct_mol(mol);

  if (std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-gemmi not installed: the big model is not read back by gemmi";
  const std::string script =
      "import gemmi, sys\n"
      "for f in sys.argv[1:]:\n"
      "  st = gemmi.read_structure(f)\n"
      "  n = sum(len(r) for ch in st[0] for r in ch)\n"
      "  last = max(a.serial for ch in st[0] for r in ch for a in r)\n"
      "  for ch in st[0]:\n"
      "    nums = [r.seqid.num for r in ch]\n"
      "    ok = nums == list(range(1, len(nums) + 1))\n"
      "    z = ch[len(ch) // 2][0].pos.z\n"
      "    print(f, n, last, ch.name, len(nums), ok, '%.3f' % z)\n";
  std::ofstream(path("count.py")) << script;
  ASSERT_EQ(run("--seq='(ACGT)2512AC' --cif-output -o=big.cif").status, 0);
  const std::string cmd = "cd '" + dir_.string() + "' && /usr/bin/python3 count.py big.pdb big.cif >gemmi.txt 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << test::read_file(path("gemmi.txt"));
  std::istringstream in(test::read_file(path("gemmi.txt")));
  std::map<std::string, double> middle_z;  // file:chain -> z of a residue half way
  long lines = 0;
  for (std::string f, chain, ok; in >> f;) {
    long n = 0, last = 0, count = 0;
    double z = 0;
    in >> n >> last >> chain >> count >> ok >> z;
    EXPECT_EQ(n, num_atoms) << f;
    EXPECT_EQ(last, num_atoms) << f;
    EXPECT_EQ(count, pairs) << f << chain;
    EXPECT_EQ(ok, "True") << f << chain << ": residues numbered 1, 2, ... in order";
    middle_z[f + ":" + chain] = z;
    ++lines;
  }
  EXPECT_EQ(lines, 4);
  // half way up the helix z is below -10000 A: the PDB file keeps one
  // decimal, the mmCIF file all three
  EXPECT_LT(middle_z["big.cif:A"], -10000);
  EXPECT_NEAR(middle_z["big.pdb:A"], middle_z["big.cif:A"], 0.05);
  EXPECT_NE(middle_z["big.pdb:A"], middle_z["big.cif:A"]);
}

// ---------------------------------------------------------------------------
// Geometry of every model: standard covalent geometry, closed O3'-P links
// and no clashes.

// Sugar-phosphate bonds and angles of nucleotides (Parkinson et al., Acta
// Cryst. D52, 57-64, 1996), and the glycosidic ones.
const std::map<std::string, double>& backbone_bonds() {
  static const std::map<std::string, double> b = {
      {"P-OP1", 1.485},  {"P-OP2", 1.485},   {"P-O5'", 1.593},   {"O5'-C5'", 1.440}, {"C5'-C4'", 1.510},
      {"C4'-O4'", 1.446}, {"C4'-C3'", 1.528}, {"C3'-O3'", 1.431}, {"C3'-C2'", 1.525}, {"C2'-C1'", 1.521},
      {"C1'-O4'", 1.420}, {"C2'-O2'", 1.413}, {"O2'-C6'", 1.425}, {"C6'-C7'", 1.515},
  };
  return b;
}
const std::map<std::string, double>& backbone_angles() {
  static const std::map<std::string, double> a = {
      {"OP1-P-OP2", 119.6},   {"O5'-P-OP1", 108.1},   {"O5'-P-OP2", 108.3},   {"P-O5'-C5'", 120.9},
      {"O5'-C5'-C4'", 110.2}, {"C5'-C4'-O4'", 109.4}, {"C5'-C4'-C3'", 114.7}, {"O4'-C4'-C3'", 105.6},
      {"C4'-C3'-O3'", 110.3}, {"C2'-C3'-O3'", 110.6}, {"C4'-C3'-C2'", 102.8}, {"C3'-C2'-C1'", 102.5},
      {"O4'-C1'-C2'", 106.0}, {"C4'-O4'-C1'", 109.7}, {"O4'-C1'-N", 108.2},   {"C2'-C1'-N", 114.0},
      {"C1'-C2'-O2'", 110.6}, {"C3'-C2'-O2'", 113.3}, {"C2'-O2'-C6'", 113.0}, {"O2'-C6'-C7'", 109.5},
      {"C3'-O3'-P", 119.7},   {"O3'-P-O5'", 104.0},   {"O3'-P-OP1", 107.4},   {"O3'-P-OP2", 108.3},
  };
  return a;
}

struct xyz3 {
  double x, y, z;
};
double dist(const xyz3& a, const xyz3& b) { return std::sqrt(std::pow(a.x - b.x, 2) + std::pow(a.y - b.y, 2) + std::pow(a.z - b.z, 2)); }
double angle(const xyz3& a, const xyz3& b, const xyz3& c) {
  xyz3 u{a.x - b.x, a.y - b.y, a.z - b.z}, v{c.x - b.x, c.y - b.y, c.z - b.z};
  double d = (u.x * v.x + u.y * v.y + u.z * v.z) / (dist(a, b) * dist(c, b));
  return std::acos(std::max(-1.0, std::min(1.0, d))) * 180.0 / M_PI;
}

// Base bonds and angles from the standard bases in the program (the parent
// base for modified ones); the substituents those lack, by their lengths.
struct base_geometry {
  std::map<std::string, xyz3> atoms;  // trimmed name -> template position
};
const base_geometry& parent_base(const std::string& res) {
  static std::map<std::string, base_geometry> cache;
  static const std::map<std::string, std::string> parent = {{"A", "A"},  {"C", "C"},   {"G", "G"},   {"T", "T"},
                                                            {"U", "U"},  {"I", "G"},   {"X", "G"},   {"5BU", "U"},
                                                            {"4ST", "T"}, {"SUR", "U"}, {"OEC", "C"}};
  const std::string& p = parent.at(res);
  auto it = cache.find(p);
  if (it != cache.end()) return it->second;
  std::vector<atom> t;
  long n = populate_one_frame("frame___" + p + ".pdb", t);
  base_geometry g;
  for (long k = 1; k <= n; ++k) {
    std::string name = t[static_cast<size_t>(k)].name;
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    g.atoms[name] = {t[static_cast<size_t>(k)].xyz[1], t[static_cast<size_t>(k)].xyz[2], t[static_cast<size_t>(k)].xyz[3]};
  }
  return cache[p] = g;
}
const std::map<std::string, double> kSubstituents = {{"BR", 1.887}, {"S4", 1.671}, {"S2", 1.681}, {"O2", 1.228}};

struct geometry_report {
  double bond = 0, angle = 0, contact = 99, link_min = 99, link_max = 0;
  double oxygen_contact = 99;  // the closest two non-bonded oxygens (not counted in contact)
  std::string worst_bond, worst_angle, worst_contact, worst_oxygens;
  long bonds = 0, angles = 0, links = 0;
  // residue name -> largest deviation of its C1' bonds (C1'-C2', C1'-O4', C1'-N)
  std::map<std::string, double> c1_bond;
};

// The bonds at C1' show where the sugar meets its base: a sugar shaped on one
// base and set on another (their C1' atoms differ by up to 0.06 A) is 0.045 A
// off here while still inside the general bond limit.
constexpr double kC1BondLimit = 0.02;

geometry_report check_geometry(const std::vector<pdb_atom>& all) {
  geometry_report g;
  struct residue_atoms {
    std::string chain, res;
    long seq;
    std::map<std::string, long> index;  // trimmed name -> atom index
  };
  std::vector<residue_atoms> res;
  std::vector<xyz3> xyz;
  for (const auto& a : all) {
    if (res.empty() || res.back().chain != a.chain || res.back().seq != a.seq) res.push_back({a.chain, a.res, a.seq, {}});
    std::string name = a.name;
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    res.back().index[name] = static_cast<long>(xyz.size());
    xyz.push_back({a.x, a.y, a.z});
  }
  const long n = static_cast<long>(xyz.size());
  std::vector<std::set<long>> adj(static_cast<size_t>(n));
  std::vector<std::tuple<long, long, double, std::string>> bonds;
  auto add_bond = [&](long i, long k, double d0, const std::string& what) {
    adj[static_cast<size_t>(i)].insert(k), adj[static_cast<size_t>(k)].insert(i);
    bonds.emplace_back(i, k, d0, what);
  };
  std::vector<std::tuple<long, long, long, double, std::string>> angles;
  for (size_t r = 0; r < res.size(); ++r) {
    const auto& R = res[r];
    auto at = [&](const std::string& nm) { auto it = R.index.find(nm); return it == R.index.end() ? -1L : it->second; };
    std::string res3 = R.res;
    res3.erase(std::remove(res3.begin(), res3.end(), ' '), res3.end());
    const base_geometry& bg = parent_base(res3);
    const bool purine = bg.atoms.count("N9") > 0;
    const std::string glyco = purine ? "N9" : "N1";
    for (const auto& [key, d0] : backbone_bonds()) {
      size_t dash = key.find('-');
      long i = at(key.substr(0, dash)), k = at(key.substr(dash + 1));
      if (i >= 0 && k >= 0) add_bond(i, k, d0, key);
    }
    add_bond(at("C1'"), at(glyco), dist(bg.atoms.at("C1'"), bg.atoms.at(glyco)), "C1'-N");
    // base bonds: template atom pairs closer than 1.9 A, present in both
    std::vector<std::string> names;
    for (const auto& [nm, p] : bg.atoms) names.push_back(nm);
    for (size_t u = 0; u < names.size(); ++u)
      for (size_t v = u + 1; v < names.size(); ++v) {
        double d0 = dist(bg.atoms.at(names[u]), bg.atoms.at(names[v]));
        if (d0 > 1.9 || names[u] == "C1'" || names[v] == "C1'") continue;
        long i = at(names[u]), k = at(names[v]);
        if (i >= 0 && k >= 0) add_bond(i, k, d0, res3 + " " + names[u] + "-" + names[v]);
      }
    for (const auto& [sub, d0] : kSubstituents) {
      long i = at(sub);
      if (i < 0 || bg.atoms.count(sub)) continue;  // a template atom, bonded above
      for (const char* host : {"C5", "C4", "C2"})
        if (at(host) >= 0 && dist(xyz[static_cast<size_t>(i)], xyz[static_cast<size_t>(at(host))]) < 2.1)
          add_bond(i, at(host), d0, res3 + " " + sub);
    }
    // angles: backbone table, then base angles of the template around each base atom
    for (const auto& [key, a0] : backbone_angles()) {
      std::vector<std::string> p;
      std::stringstream ss(key);
      for (std::string w; std::getline(ss, w, '-');) p.push_back(w == "N" ? glyco : w);
      if (p[0] == "C3'" && p[1] == "O3'" && p[2] == "P") continue;  // link angles below
      if (p[0] == "O3'" && p[1] == "P") continue;
      long i = at(p[0]), k = at(p[1]), l = at(p[2]);
      if (i >= 0 && k >= 0 && l >= 0) angles.emplace_back(i, k, l, a0, key);
    }
    for (const auto& [center, cp] : bg.atoms)
      for (const auto& [u, up] : bg.atoms)
        for (const auto& [v, vp] : bg.atoms) {
          if (u >= v || u == center || v == center) continue;
          if (dist(cp, up) > 1.9 || dist(cp, vp) > 1.9) continue;
          long i = at(u), k = at(center), l = at(v);
          if (i >= 0 && k >= 0 && l >= 0) angles.emplace_back(i, k, l, angle(up, cp, vp), res3 + " " + u + "-" + center + "-" + v);
        }
    // the O3'-P link to the next residue of the chain
    if (r + 1 < res.size() && res[r + 1].chain == R.chain) {
      const auto& N = res[r + 1];
      long o3 = at("O3'"), c3 = at("C3'");
      long p = N.index.at("P"), o5 = N.index.at("O5'"), op1 = N.index.at("OP1"), op2 = N.index.at("OP2");
      double d = dist(xyz[static_cast<size_t>(o3)], xyz[static_cast<size_t>(p)]);
      g.link_min = std::min(g.link_min, d), g.link_max = std::max(g.link_max, d);
      ++g.links;
      adj[static_cast<size_t>(o3)].insert(p), adj[static_cast<size_t>(p)].insert(o3);
      angles.emplace_back(c3, o3, p, 119.7, "C3'-O3'-P");
      angles.emplace_back(o3, p, o5, 104.0, "O3'-P-O5'");
      angles.emplace_back(o3, p, op1, 107.4, "O3'-P-OP1");
      angles.emplace_back(o3, p, op2, 108.3, "O3'-P-OP2");
    }
  }
  for (const auto& [i, k, d0, what] : bonds) {
    double d = std::fabs(dist(xyz[static_cast<size_t>(i)], xyz[static_cast<size_t>(k)]) - d0);
    ++g.bonds;
    if (d > g.bond) g.bond = d, g.worst_bond = what;
    if (what == "C2'-C1'" || what == "C1'-O4'" || what == "C1'-N") {
      std::string r = all[static_cast<size_t>(i)].res;
      r.erase(std::remove(r.begin(), r.end(), ' '), r.end());
      double& worst = g.c1_bond[r];
      worst = std::max(worst, d);
    }
  }
  for (const auto& [i, k, l, a0, what] : angles) {
    double d = std::fabs(angle(xyz[static_cast<size_t>(i)], xyz[static_cast<size_t>(k)], xyz[static_cast<size_t>(l)]) - a0);
    ++g.angles;
    if (d > g.angle) g.angle = d, g.worst_angle = what;
  }
  // non-bonded: pairs more than two bonds apart, on a cell grid of 3 A
  std::map<std::tuple<long, long, long>, std::vector<long>> cells;
  auto cell = [](double v) { return static_cast<long>(std::floor(v / 3.0)); };
  for (long i = 0; i < n; ++i) cells[{cell(xyz[i].x), cell(xyz[i].y), cell(xyz[i].z)}].push_back(i);
  for (long i = 0; i < n; ++i)
    for (long dx = -1; dx <= 1; ++dx)
      for (long dy = -1; dy <= 1; ++dy)
        for (long dz = -1; dz <= 1; ++dz) {
          auto it = cells.find({cell(xyz[i].x) + dx, cell(xyz[i].y) + dy, cell(xyz[i].z) + dz});
          if (it == cells.end()) continue;
          for (long k : it->second) {
            if (k <= i || adj[static_cast<size_t>(i)].count(k)) continue;
            bool one_three = false;
            for (long m : adj[static_cast<size_t>(i)]) one_three |= adj[static_cast<size_t>(m)].count(k) > 0;
            if (one_three) continue;
            double d = dist(xyz[static_cast<size_t>(i)], xyz[static_cast<size_t>(k)]);
            const bool oxygens = all[i].name[1] == 'O' && all[k].name[1] == 'O';
            double& closest = oxygens ? g.oxygen_contact : g.contact;
            if (d < closest)
              closest = d, (oxygens ? g.worst_oxygens : g.worst_contact) =
                               all[i].chain + std::to_string(all[i].seq) + all[i].name + "/" + all[k].chain +
                               std::to_string(all[k].seq) + all[k].name;
          }
        }
  return g;
}

// The option that picks a model: the extra ids have words of their own.
std::string model_option(long id) {
  switch (id) {
    case 901: return "--rna";
    case 902: return "--rna-duplex";
    case 935: return "--g4";
    case 956: return "--pauling-dna";
    default: return "--model=" + std::to_string(id);
  }
}

std::vector<long> all_model_ids() {
  std::vector<long> ids;
  for (long k = 1; k <= kNumFiberModels; ++k) ids.push_back(k);
  for (long k : {901L, 902L, 935L, 956L}) ids.push_back(k);
  return ids;
}

TEST_F(FiberExe, every_model_has_standard_geometry_and_reads_in_gemmi) {
  const bool gemmi = std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") == 0;
  if (!gemmi) test::oracle_missing("python3-gemmi not installed: the fiber models are not read back by gemmi");
  long built = 0;
  // each model's file and atom count, read back by gemmi in one process at the
  // end (a Python start per model was most of the test's time)
  std::string expected;
  for (long id : all_model_ids()) {
    SCOPED_TRACE("model " + std::to_string(id));
    const std::string file = std::string("m").append(std::to_string(id)).append(".pdb");
    // generic sequences: a 12-mer of all four bases; Pauling: one strand of each kind
    std::string seq = id == 56 ? " --seq=ACGTU:GU:CA" : id == 956 ? " --seq=ACGT" : " --seq=ACGTTGCAAGCT";
    run_result r = run(model_option(id) + seq + " -o=" + file);
    EXPECT_TRUE(fiber_model_available(id));
    ASSERT_EQ(r.status, 0) << r.err;
    ++built;
    geometry_report g = check_geometry(atoms(file));
    EXPECT_GT(g.bonds, 100);
    EXPECT_LE(g.bond, 0.05) << g.worst_bond;
    EXPECT_FALSE(g.c1_bond.empty());
    for (const auto& [res, dev] : g.c1_bond) EXPECT_LE(dev, kC1BondLimit) << res;
    EXPECT_LE(g.angle, 5.0) << g.worst_angle;
    EXPECT_GE(g.contact, 2.5) << g.worst_contact;
    // Pauling's core: the phosphates of consecutive layers stand 3.5 A apart,
    // 15 degrees around the axis from each other, and however they turn two
    // of their oxygens come within about 2.4 A (the model takes them as
    // protonated and H-bonded): there the general floor of 2.2 A holds
    EXPECT_GE(g.oxygen_contact, id == 56 || id == 956 ? 2.2 : 2.5) << g.worst_oxygens;
    EXPECT_GT(g.links, 0);
    EXPECT_GE(g.link_min, 1.55);
    EXPECT_LE(g.link_max, 1.65);
    expected += file + " " + std::to_string(atoms(file).size()) + "\n";
  }
  EXPECT_EQ(built, static_cast<long>(all_model_ids().size()));
  if (gemmi) {
    std::ofstream(path("expected.txt")) << expected;
    std::ofstream(path("count.py")) << "import gemmi\n"
                                       "for line in open('expected.txt'):\n"
                                       "  f, n = line.split()\n"
                                       "  got = gemmi.read_structure(f)[0].count_atom_sites()\n"
                                       "  print(f, got, 'of', n, 'atoms' if got == int(n) else 'atoms: WRONG')\n";
    const std::string cmd = "cd '" + dir_.string() + "' && /usr/bin/python3 count.py >gemmi.out 2>gemmi.err";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << test::read_file(path("gemmi.err"));
    const std::string out = test::read_file(path("gemmi.out"));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), built) << out;
    EXPECT_FALSE(has(out, "WRONG")) << out;
  }
}

// ---------------------------------------------------------------------------
// Measured by the tool itself: pairs and step parameters of built duplexes.

class FiberHelix : public FiberExe {
 protected:
  // Helical parameters between pair k and pair k + gap of the built model,
  // pairs in strand-1 order.
  std::vector<par_set> helical(const std::string& args, long gap, long& num_pairs, long& num_wc) {
    run_result r = run(args + " -o=h.pdb");
    EXPECT_EQ(r.status, 0) << r.err;
    start_run("belqo-vask");
    struct_mol mol;
    read_pdb(path("h.pdb"), mol);
    std::vector<pair> pairs;
    num_pairs = 0;
    find_pairs(mol, num_pairs, pairs, 0);
    num_wc = 0;
    std::vector<par_set> out;
    for (long k = 1; k <= num_pairs; ++k) {
      num_wc += is_WC_pair(pairs[static_cast<size_t>(k)]) ? 1 : 0;
      if (k + gap > num_pairs) continue;
      par_set p{};
      rotmat mid{};
      xyz org{};
      get_helical_pars_by_frames(pairs[static_cast<size_t>(k)].frame, pairs[static_cast<size_t>(k + gap)].frame, p,
                                 mid, org);
      out.push_back(p);
    }
    mutable_gvars() = gvars_rec{};
    return out;
  }
};

// h-Rise and h-Twist of the rows of an analyze report's table of helical
// parameters (the section with the given title), up to the first unset row.
std::vector<std::pair<double, double>> helical_rows(const std::string& report, const std::string& title) {
  std::vector<std::pair<double, double>> out;
  const size_t at = report.find(title);
  if (at == std::string::npos) return out;
  std::istringstream rows(report.substr(report.find('\n', report.find("h-Twist", at)) + 1));
  for (std::string line; std::getline(rows, line) && line.find("----") == std::string::npos;) {
    std::istringstream f(line);
    long k = 0;
    std::string name;
    double xdisp = 0, ydisp = 0, rise = 0, incl = 0, tip = 0, twist = 0;
    if (!(f >> k >> name >> xdisp >> ydisp >> rise >> incl >> tip >> twist)) break;
    out.emplace_back(rise, twist);
  }
  return out;
}

// h-Rise and h-Twist (slots 3 and 6) between consecutive pairs, or pairs one
// repeat apart, against the table row.
TEST_F(FiberHelix, b_dna_a_rna_and_z_dna_have_the_twist_and_rise_of_their_rows) {
  long n = 0, wc = 0;
  auto b = helical("", 1, n, wc);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(wc, 12);
  ASSERT_EQ(b.size(), 11u);
  for (const auto& p : b) {
    EXPECT_NEAR(p[6], 36.0, 1.0);
    EXPECT_NEAR(p[3], 3.38, 0.05);
  }
  auto a = helical("--model=20", 1, n, wc);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(wc, 12);
  for (const auto& p : a) {
    EXPECT_NEAR(p[6], 32.7, 1.0);
    EXPECT_NEAR(p[3], 2.812, 0.05);
  }
  if (fiber_model_available(15)) {
    auto z = helical("--model=15", 2, n, wc);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(wc, 12);
    ASSERT_GE(z.size(), 2u);
    // left-handed: twist and rise of opposite signs; the signs are those the
    // kernel gives a crystal Z-DNA (3P4J), whose flipped pairs have their z
    // axes against strand I
    for (const auto& p : z) {
      EXPECT_NEAR(p[6], 60.0, 1.0);
      EXPECT_NEAR(p[3], -7.25, 0.05);
    }
  }
}

// Every duplex of Watson-Crick pairs: the pairs found and the per-pair twist
// and rise of its row.
TEST_F(FiberHelix, duplex_models_agree_with_their_rows) {
  const struct {
    long id;
    long per_unit;  // pairs per repeat of the row
  } cases[] = {{1, 1},  {2, 2},  {3, 11}, {4, 1},  {5, 2},  {6, 5},  {7, 1},  {8, 1},  {9, 3},  {10, 2},
               {11, 2}, {12, 1}, {13, 2}, {14, 6}, {18, 1}, {19, 1}, {20, 1}, {22, 1}, {23, 1}, {25, 1},
               {37, 1}, {38, 1}, {41, 4}, {43, 1}, {44, 1}, {45, 1}, {46, 1}, {47, 1}, {48, 2}, {49, 2},
               {50, 2}, {51, 1}, {52, 2}, {54, 1}, {55, 1}, {902, 1}};
  for (const auto& c : cases) {
    if (!fiber_model_available(c.id)) continue;
    SCOPED_TRACE("model " + std::to_string(c.id));
    const fiber_model& row = get_fiber_model(c.id == 902 ? 1 : c.id);
    long n = 0, wc = 0;
    auto h = helical(model_option(c.id), 1, n, wc);
    EXPECT_GE(n, 8);
    EXPECT_EQ(wc, n);
    double twist = row.twist / static_cast<double>(c.per_unit);
    if (c.id == 3) twist = 360.0 / 11;   // one turn of eleven pairs per repeat
    if (c.id == 14) twist = 270.0 / 6;   // three quarters of a turn per repeat
    for (const auto& p : h) {
      EXPECT_NEAR(std::fabs(p[6]), std::fabs(twist), 1.0);
      EXPECT_NEAR(p[3], row.rise / static_cast<double>(c.per_unit), 0.05);
    }
  }
}

// The main command and analyze, run on built models as a user would: one
// helix of Watson-Crick pairs classed in the model's own form, and the
// helical twist and rise that analyze reports for the default B-DNA.
TEST_F(FiberHelix, main_command_sees_one_helix_in_the_form_of_the_model) {
  auto tool = [this](const std::string& args, const std::string& out) {
    const std::string cmd = "cd '" + dir_.string() + "' && '" VASK_EXE "' " + args + " >" + out + " 2>tool.err";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << test::read_file(path("tool.err"));
    return test::read_file(path(out));
  };
  const struct {
    const char* option;
    const char* form;  // the helix-form line of eleven steps
    const char* strand1;
  } cases[] = {{"", "BBBBBBBBBBB", "AAAAAAAAAAAA"},
               {"--model=20", "AAAAAAAAAAA", "AAAAAAAAAAAA"},
               {"--model=1 --seq='(AC)6'", "AAAAAAAAAAA", "ACACACACACAC"},
               {"--model=15", "ZZZZZZZZZZZ", "GCGCGCGCGCGC"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    ASSERT_EQ(run(std::string(c.option) + " -o=m.pdb").status, 0);
    const std::string report = tool("-i=m.pdb", "m.out");
    // twelve Watson-Crick pairs in the pair list
    const size_t list = report.find("List of 12 base pairs\n");
    ASSERT_NE(list, std::string::npos) << report;
    const std::string rows = report.substr(list, report.find("*****", list) - list);
    long wc = 0;
    for (size_t p = rows.find(" WC "); p != std::string::npos; p = rows.find(" WC ", p + 1)) ++wc;
    EXPECT_EQ(wc, 12) << rows;
    EXPECT_TRUE(has(report, "List of 1 helix\n"));
    EXPECT_TRUE(has(report, "  helix#1[1] bps=12\n      strand-1 5'-" + std::string(c.strand1) + "-3'\n" +
                                "       bp-type    ||||||||||||\n"))
        << report;
    EXPECT_TRUE(has(report, "      helix-form  " + std::string(c.form) + "\n"));
  }

  ASSERT_EQ(run("-o=b.pdb").status, 0);
  const std::string pars = tool("analyze -i=b.pdb", "b.txt");
  auto steps = helical_rows(pars, "Local base-pair helical parameters\n");
  EXPECT_EQ(steps.size(), 11u) << pars;
  for (const auto& [rise, twist] : steps) {
    EXPECT_NEAR(twist, 36.0, 1.0);
    EXPECT_NEAR(rise, 3.38, 0.05);
  }
}

// The models that need more than the family's own conformation to close:
// the main command's report (--more) of the built model against the row.
TEST_F(FiberHelix, main_command_measures_the_rows_of_the_ladder_and_left_handed_models) {
  auto report_of = [this](const std::string& args) {
    EXPECT_EQ(run(args + " -o=m.pdb").status, 0);
    const std::string cmd = "cd '" + dir_.string() + "' && '" VASK_EXE "' -i=m.pdb --more -o=m.out 2>tool.err";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << test::read_file(path("tool.err"));
    return test::read_file(path("m.out"));
  };
  // h-rise and h-twist of every step of the helix, in the order of the report
  auto steps = [](const std::string& report) {
    std::vector<std::pair<double, double>> out;
    const size_t from = report.find("List of 1 helix\n");
    if (from == std::string::npos) return out;
    const size_t to = report.find("*****", from);
    for (size_t at = report.find("heli-pars:  [", from); at < to; at = report.find("heli-pars:  [", at + 1)) {
      std::istringstream f(report.substr(at + 13, 80));
      double xdisp = 0, ydisp = 0, rise = 0, incl = 0, tip = 0, twist = 0;
      f >> xdisp >> ydisp >> rise >> incl >> tip >> twist;
      out.emplace_back(rise, twist);
    }
    return out;
  };

  // 17: an untwisted ladder of two pairs per repeat, 10.2 A: each two steps
  // add up to the repeat, 5.1 A per pair on average
  if (fiber_model_available(17)) {
    const std::string report = report_of("--model=17 --repeat=4");
    EXPECT_TRUE(has(report, "List of 8 base pairs\n")) << report;
    EXPECT_TRUE(has(report, "    helical-rise:   5.10(")) << report;
    auto s = steps(report);
    ASSERT_EQ(s.size(), 7u) << report;
    for (size_t k = 0; k + 1 < s.size(); ++k) {
      EXPECT_NEAR(s[k].first + s[k + 1].first, 10.2, 0.05) << k;
      EXPECT_NEAR(s[k].second + s[k + 1].second, 0.0, 0.5) << k;
    }
  }
  // 53: a left-handed duplex of Watson-Crick pairs, every nucleotide anti
  if (fiber_model_available(53)) {
    const std::string report = report_of("--model=53 --seq=ACGTTGCAAGCT");
    const size_t list = report.find("List of 12 base pairs\n");
    ASSERT_NE(list, std::string::npos) << report;
    const std::string rows = report.substr(list, report.find("*****", list) - list);
    long wc = 0, anti = 0;
    for (size_t p = rows.find(" WC "); p != std::string::npos; p = rows.find(" WC ", p + 1)) ++wc;
    for (size_t p = rows.find("(anti) "); p != std::string::npos; p = rows.find("(anti) ", p + 1)) ++anti;
    EXPECT_EQ(wc, 12) << rows;
    EXPECT_EQ(anti, 24) << rows;
    auto s = steps(report);
    ASSERT_EQ(s.size(), 11u) << report;
    for (const auto& [rise, twist] : s) {
      EXPECT_NEAR(rise, 3.29, 0.02);
      EXPECT_NEAR(twist, -38.7, 0.1);
    }
  }
}

// Pauling's strands have no pairs: analyze on one strand (--ss) measures the
// helical step from base to base, which is the row's 105 degrees and 3.40 A.
TEST_F(FiberHelix, pauling_strands_have_the_twist_and_rise_of_their_row) {
  for (const char* option : {"--pauling --seq=ACGUUGCA:0:0", "--pauling-dna --seq=ACGTTGCA:0:0"}) {
    SCOPED_TRACE(option);
    ASSERT_EQ(run(std::string(option) + " -o=p.pdb").status, 0);
    const std::string cmd = "cd '" + dir_.string() + "' && '" VASK_EXE "' analyze -i=p.pdb --ss >p.out 2>tool.err";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << test::read_file(path("tool.err"));
    const std::string report = test::read_file(path("p.out"));
    auto steps = helical_rows(report, "local base-step helical parameters\n");
    EXPECT_EQ(steps.size(), 7u) << report;
    for (const auto& [rise, twist] : steps) {
      EXPECT_NEAR(twist, 105.0, 0.05);
      EXPECT_NEAR(rise, 3.40, 0.01);
    }
  }
}

}  // namespace
}  // namespace vask

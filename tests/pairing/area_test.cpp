/*
 * Checks the Lee-Richards surface-area code in three ways: on cases with known answers (lone
 * spheres, overlapping pairs, a hand-worked two-slice case), on a dense jittered block, and on
 * large real structures. Totals are also cross-checked with the freesasa command when it is on the
 * PATH. Atom lists are 1-based vectors whose slot 0 is unused. Helpers fill these lists from PDB
 * or mmCIF text, and write them back as PDB with each radius in the occupancy column for freesasa.
 * Later tests check per-residue and buried areas of a read structure, the --sasa-file run of the
 * executable, the contact-only buried area against the full computation, and convex hull volumes.
 */
#include "../structure/structure_fixture.hpp"
#include "pairing/area.hpp"
#include "pairing/prepare.hpp"
#include "residue_fixtures.hpp"
#include "structure/atom.hpp"
#include "structure/plane_records.hpp"
#include "structure/struct_mol.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace vask {

namespace {

constexpr double pi = std::numbers::pi;
// The worked numbers below add this to each radius, e.g. 1.7 + probe = 3.1 in
// IsolatedAtomsAreFullSpheres, and freesasa is run with a 1.4 probe, so those expectations hold
// only while the default is 1.4.
constexpr double probe = default_probe_radius;

// Builds a record that carries only a position and a radius; every other field keeps area_rec's
// default until a calculation writes its area.
area_rec atom_at(double x, double y, double z, double r) {
  area_rec a;
  a.x = x;
  a.y = y;
  a.z = z;
  a.radius = r;
  return a;
}

// Number of atoms in a 1-based vector: slot 0 is unused, so a vector of size 1 holds 0 atoms.
template <class T>
long count(const std::vector<T>& v) {
  return static_cast<long>(v.size()) - 1;
}

// Van der Waals radii by element symbol for the real-structure tests.
double radius_of(const std::string& element) {
  if (element == "C") return 1.7;
  if (element == "N") return 1.55;
  if (element == "O") return 1.52;
  if (element == "H") return 1.1;
  // Any other symbol, including an unknown or blank one, gets 1.8.
  return 1.8;
}

// The atoms of the first max_atoms ATOM/HETATM lines of a PDB file.
std::vector<area_rec> read_pdb_atoms(const std::string& path, long max_atoms) {
  // Slot 0 is the unused entry that the area functions skip.
  std::vector<area_rec> v(1);
  std::ifstream in(path);
  std::string line;
  // count(v) is checked after each line is read, so the loop ends as soon as max_atoms records are
  // in.
  while (std::getline(in, line) && count(v) < max_atoms) {
    // rfind at position 0 is a prefix test; a line starting with neither "ATOM  " nor "HETATM" is
    // skipped.
    if (line.rfind("ATOM  ", 0) != 0 && line.rfind("HETATM", 0) != 0) continue;
    // The element comes from columns 77-78 when the line reaches them; otherwise it comes from the
    // first two characters of the atom-name field (columns 13-14).
    std::string el = line.size() >= 78 ? line.substr(76, 2) : line.substr(12, 2);
    // Drops leading blanks so that " C" matches the "C" entry of radius_of.
    el.erase(0, el.find_first_not_of(' '));
    // x, y and z are the fixed 8-wide fields at columns 31-38, 39-46 and 47-54.
    v.push_back(atom_at(std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)),
                        std::stod(line.substr(46, 8)), radius_of(el)));
  }
  return v;
}

// The atoms of the _atom_site loop of an mmCIF file (values without blanks).
std::vector<area_rec> read_cif_atoms(const std::string& path) {
  std::vector<area_rec> v(1);
  std::ifstream in(path);
  std::string line;
  // ncol counts the _atom_site items in order of appearance. cx, cy, cz and ce remember the column
  // of each wanted item and stay -1 until it is seen.
  long ncol = 0, cx = -1, cy = -1, cz = -1, ce = -1;
  while (std::getline(in, line)) {
    if (line.rfind("_atom_site.", 0) == 0) {
      // The item name is the text after the 11-character "_atom_site." prefix, up to the first
      // blank, tab or carriage return.
      std::string key = line.substr(11, line.find_first_of(" \t\r", 11) - 11);
      if (key == "Cartn_x") cx = ncol;
      if (key == "Cartn_y") cy = ncol;
      if (key == "Cartn_z") cz = ncol;
      if (key == "type_symbol") ce = ncol;
      ++ncol;
    } else if (ncol > 0 && (line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0)) {
      std::istringstream ss(line);
      std::vector<std::string> f;
      // Split on whitespace, so f[k] is the value of the k-th item in header order.
      for (std::string w; ss >> w;) f.push_back(w);
      v.push_back(atom_at(std::stod(f[cx]), std::stod(f[cy]), std::stod(f[cz]), radius_of(f[ce])));
    }
  }
  return v;
}

// command -v exits with status 0 only when the program is found; the freesasa tests skip
// otherwise.
bool have_freesasa() { return std::system("command -v freesasa >/dev/null 2>&1") == 0; }

// Total area by freesasa (Lee-Richards, same slices per atom) of recs[1..n]
// written to a PDB file with the radii in the occupancy column; NaN on failure.
double freesasa_total(const std::vector<area_rec>& v, long slices) {
  const test::scratch_cwd scratch("vask-area");
  FILE* fp = std::fopen("atoms.pdb", "w");
  // NaN makes the caller's EXPECT_NEAR fail rather than pass by chance.
  if (fp == nullptr) return NAN;
  // cols 1-6 ATOM | 7-11 serial | 13-16 name | 18-20 residue | 22 chain | 23-26 number
  //      31-54 x, y, z | 55-60 occupancy = radius | 61-66 B | 77-78 element
  for (long i = 1; i <= count(v); ++i)
    fprintf(fp, "ATOM  %5ld  C   UNK A%4ld    %8.3f%8.3f%8.3f%6.2f%6.2f           C\n",
            i % 100000, i % 10000, v[i].x, v[i].y, v[i].z, v[i].radius, 0.0);
  // The serial and residue fields above wrap at 100000 and 10000, so they keep their widths of 5
  // and 4 at any atom count. The END record follows the last atom.
  fprintf(fp, "END\n");
  fclose(fp);
  // --resolution is the number of slices per atom; callers pass the reciprocal of their slice
  // fraction (0.01 gives 100). Radii come from the occupancy column written above, and stderr is
  // discarded.
  std::string cmd = "freesasa --lee-richards --resolution=" + std::to_string(slices) +
                    " --radius-from-occupancy --probe-radius=1.4 --format=json atoms.pdb 2>/dev/null";
  std::string json;
  // If the command can't be started, json stays empty and the search below returns NaN.
  if (FILE* out = popen(cmd.c_str(), "r")) {
    char buf[4096];
    // Reads until fread returns 0, appending exactly the bytes read each time.
    for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) json.append(buf, n);
    pclose(out);
  }
  // Takes the first "total" key of the JSON. stod parses the number after the 8-character key and
  // stops at the first character that can't belong to it.
  size_t at = json.find("\"total\":");
  return at == std::string::npos ? NAN : std::stod(json.substr(at + 8));
}

}  // namespace

TEST(calculate_area_by_lee_richards, IsolatedAtomsAreFullSpheres) {
  // one atom alone, and two atoms too far apart to touch
  for (long n : {1, 2}) {
    SCOPED_TRACE(n);
    std::vector<area_rec> v = {area_rec{}, atom_at(1, 2, 3, 1.7), atom_at(1, 2, 10, 1.52)};
    // Shrinks the list to n atoms plus slot 0, so n = 1 drops the second atom.
    v.resize(static_cast<size_t>(n + 1));
    calculate_area_by_lee_richards(n, v, probe, default_slice_fraction);
    // A lone sphere of radius 1.7 + 1.4 = 3.1 has area 4 pi 3.1^2, about 120.8. The second atom is
    // 7 away, beyond 3.1 + 2.92 = 6.02, so it changes nothing.
    EXPECT_NEAR(v[1].area, 4 * pi * 3.1 * 3.1, 1e-9);
    if (n == 2) {
      EXPECT_NEAR(v[2].area, 4 * pi * 2.92 * 2.92, 1e-6);
    }
  }
}

TEST(calculate_area_by_lee_richards, OverlappingPairs) {
  // R is the expanded radius, 1.7 + probe = 3.1.
  const double R = 1.7 + probe;
  // coincident atoms bury each other completely
  std::vector<area_rec> same = {area_rec{}, atom_at(0, 0, 0, 1.7), atom_at(0, 0, 0, 1.7)};
  calculate_area_by_lee_richards(2, same, probe, default_slice_fraction);
  // EXPECT_EQ rather than NEAR: full burial must give exactly zero.
  EXPECT_EQ(same[1].area, 0);
  EXPECT_EQ(same[2].area, 0);

  // two spheres d apart in x: each loses a cap of height R - d/2; slicing along z
  // approximates the caps, so allow 1%
  for (double d : {1.0, 3.0, 5.0}) {
    SCOPED_TRACE(d);
    std::vector<area_rec> v = {area_rec{}, atom_at(0, 0, 0, 1.7), atom_at(d, 0, 0, 1.7)};
    calculate_area_by_lee_richards(2, v, probe, default_slice_fraction);
    // A sphere of radius R loses a cap of area 2 pi R h with h = R - d/2, which leaves 2 pi R (R +
    // d/2). For d = 3 that is 2 pi 3.1 4.6, about 89.6.
    double want = 2 * pi * R * (R + d / 2);
    EXPECT_NEAR(v[1].area, want, 0.01 * want);
    // The pair is symmetric, so both atoms must get the same area to rounding.
    EXPECT_NEAR(v[2].area, v[1].area, 1e-9);
    // Each atom, with its pair area already stored, becomes a one-atom set for get_buried_area.
    std::vector<area_rec> a = {area_rec{}, v[1]}, b = {area_rec{}, v[2]};
    double buried = get_buried_area(1, a, 1, b, probe, default_slice_fraction);
    // Buried area is both full spheres minus their areas in contact, i.e. 2 (4 pi R^2 - area),
    // since the two areas are equal. The 1e-9 tolerance requires get_buried_area to slice exactly
    // as the call above does.
    EXPECT_NEAR(buried, 2 * (4 * pi * R * R - v[1].area), 1e-9);
  }

  // two slices at z = +-R/2: each circle has radius R sqrt(3)/2 and loses 2 alpha
  std::vector<area_rec> v = {area_rec{}, atom_at(0, 0, 0, 1.7), atom_at(3, 0, 0, 1.7)};
  // A slice fraction of 0.5 gives two slices, each R thick.
  calculate_area_by_lee_richards(2, v, probe, 0.5);
  // Each slice circle has radius r = R sqrt(3)/2, about 2.685. The partner circle, 3 away, hides
  // an arc of half angle alpha with cos alpha = 3 / (2 r), about 0.559.
  double alpha = std::acos(3 / (2 * R * std::sqrt(3.0) / 2));
  // Each slice adds R times its thickness R times its exposed angle 2 pi - 2 alpha; the two slices
  // give the factor 2.
  EXPECT_NEAR(v[1].area, R * R * 2 * (2 * pi - 2 * alpha), 1e-9);
}

TEST(get_buried_area, EmptySetBuriesNothing) {
  std::vector<area_rec> a = {area_rec{}, atom_at(0, 0, 0, 1.7)}, none(1);
  // An empty set (n = 0, only slot 0) gives exactly 0 in either position, and the total area of no
  // atoms is 0 too.
  EXPECT_EQ(get_buried_area(1, a, 0, none, probe, default_slice_fraction), 0);
  EXPECT_EQ(get_buried_area(0, none, 1, a, probe, default_slice_fraction), 0);
  EXPECT_EQ(get_total_area(0, none, probe, default_slice_fraction), 0);
}

TEST(calculate_area_by_lee_richards, DenseBlockHasNoFixedLimits) {
  // 16^3 atoms about 0.4 apart: over 300 atoms per cube and, inside, over 4000
  // neighbours each; positions jittered so that no slice is degenerate
  const long m = 16;
  // Each coordinate moves by at most 0.15 while distinct lattice points differ by at least 0.4
  // along some axis, so no two atoms coincide.
  const double spacing = 0.4, jitter = 0.15;
  unsigned long seed = 12345;
  // A linear congruential step on seed. seed >> 11 keeps the top 53 bits, dividing by 2^52 maps
  // them to 0..2, and subtracting 1 gives -1..1. The fixed start places the same atoms on every
  // run.
  auto uniform = [&seed] {  // deterministic, -1..1
    seed = seed * 6364136223846793005UL + 1442695040888963407UL;
    return static_cast<double>(seed >> 11) / 4503599627370496.0 - 1;
  };
  std::vector<area_rec> v(1);
  for (long i = 0; i < m; ++i)
    for (long j = 0; j < m; ++j)
      for (long k = 0; k < m; ++k)
        v.push_back(atom_at(i * spacing + jitter * uniform(), j * spacing + jitter * uniform(),
                            k * spacing + jitter * uniform(), 1.9));
  // 0.5 gives two slices per atom, matching freesasa's resolution of 2 below.
  const double slice = 0.5;
  calculate_area_by_lee_richards(count(v), v, probe, slice);
  double total = 0;
  for (long i = 1; i <= count(v); ++i) {
    // ASSERT stops at the first bad atom and reports its index.
    ASSERT_TRUE(std::isfinite(v[i].area) && v[i].area >= 0) << i;
    total += v[i].area;
  }
  // Atom (i, j, k) sits at index 1 + i m^2 + j m + k because k varies fastest. So 1 + 8·256 + 8·16
  // + 8 = 2185 is lattice point (8, 8, 8) in the middle of the block.
  EXPECT_EQ(v[1 + 8 * m * m + 8 * m + 8].area, 0) << "an inner atom is buried";
  EXPECT_GT(total, 100);
  if (!have_freesasa()) GTEST_SKIP() << "freesasa not installed: cross-check skipped";
  // Relative tolerance of 1e-4 of the total, against the same two-slice computation done by
  // freesasa.
  EXPECT_NEAR(total, freesasa_total(v, 2), 1e-4 * total);
}

TEST(calculate_area_by_lee_richards, LargeRibosomalSubunit) {
  // 1ffk: 64,281 atoms over some 60,000 cubes
  std::string path = test::test_data("1ffk.cif");
  // A missing data file fails here rather than giving zero atoms below.
  ASSERT_TRUE(std::ifstream(path).good()) << path << " missing";
  std::vector<area_rec> v = read_cif_atoms(path);
  // The mmCIF reader must find every atom row; the radii come from radius_of.
  ASSERT_EQ(count(v), 64281);
  calculate_area_by_lee_richards(count(v), v, probe, default_slice_fraction);
  double total = 0;
  long exposed = 0;
  for (long i = 1; i <= count(v); ++i) {
    ASSERT_TRUE(std::isfinite(v[i].area) && v[i].area >= 0) << i;
    total += v[i].area;
    // The bool adds 1 for each atom with any exposed area.
    exposed += v[i].area > 0;
  }
  EXPECT_GT(exposed, 10000);
  EXPECT_GT(total, 1e5);
  // The mean area per atom must stay under 10.
  EXPECT_LT(total, 64281 * 10.0);
}

TEST(calculate_area_by_lee_richards, AgreesWithFreesasa) {
  if (!have_freesasa()) GTEST_SKIP() << "freesasa not installed: cross-check skipped";
  std::string path = test::test_data("1ehz.pdb");
  ASSERT_TRUE(std::ifstream(path).good()) << path << " missing";
  // the first 60 atoms of tRNA-Phe (about three nucleotides)
  std::vector<area_rec> v = read_pdb_atoms(path, 60);
  ASSERT_EQ(count(v), 60);
  // Both the default slice fraction and a finer 0.01 must match freesasa at lround(1 / slice)
  // slices, which is 100 for 0.01.
  for (double slice : {default_slice_fraction, 0.01}) {
    SCOPED_TRACE(slice);
    double ours = get_total_area(count(v), v, probe, slice);
    EXPECT_NEAR(ours, freesasa_total(v, std::lround(1 / slice)), 1e-4 * ours);
  }
}

// ---------------------------------------------------------------------------
// Areas of a structure

namespace {

// A fixture type only; it adds nothing to test::StructureTest.
class StructureArea : public test::StructureTest {};

}  // namespace

// A tyrosine ring 3.5 above a guanine buries side chain and base against each
// other; the backbone atoms do not count.
TEST_F(StructureArea, SideChainOverBase) {
  struct_mol mol;
  // Residue 3 is a second guanine set apart from the stacked pair; it is the partner with nothing
  // to bury in the last check.
  test::read_pdb_text(test::guanine(1, 1, 40) + test::tyrosine(2, 13, 43.5) + test::guanine(3, 25, 0), mol);
  ASSERT_TRUE(is_nt(1, mol) && is_aa(2, mol) && is_nt(3, mol));
  const double sc = get_delta_AAsc2base_area(2, 1, mol);
  EXPECT_GT(sc, 50);
  // The side chain alone buries less than the two whole residues do.
  EXPECT_LT(sc, get_area_diff_two_residues(1, 2, mol));
  // Argument order doesn't matter: the amino acid and the base may come in either position.
  EXPECT_NEAR(get_delta_AAsc2base_area(1, 2, mol), sc, 1e-9);
  EXPECT_NEAR(get_delta_AAsc2base_area(2, 3, mol), 0, 1e-6);
}

TEST_F(StructureArea, PerResidueAreasOf1ehzAgreeWithFreesasa) {
  if (!have_freesasa()) GTEST_SKIP() << "freesasa not installed: cross-check skipped";
  struct_mol mol;
  read_pdb(test::test_data("1ehz.pdb"), mol);
  // Fills each atom's area for the per-residue sums below.
  get_area_per_pdb(mol);

  // the same atoms and radii (in the occupancy column), one residue number each
  const test::scratch_cwd scratch("vask-area-res");
  FILE* fp = std::fopen("residues.pdb", "w");
  ASSERT_NE(fp, nullptr);
  long serial = 0;
  // Each residue k is written under residue number k, so freesasa's per-residue lines map straight
  // back to k. The xyz components are 1-based.
  for (long k = 1; k <= mol.num_residues; ++k)
    for (long i = mol.residues[k].first_atom; i <= mol.residues[k].last_atom; ++i) {
      const atom& a = mol.atoms[i];
      std::fprintf(fp, "ATOM  %5ld  C   UNK A%4ld    %8.3f%8.3f%8.3f%6.2f%6.2f           C\n",
                   ++serial, k, a.xyz[1], a.xyz[2], a.xyz[3],
                   element_table.vdw_radius[a.atomic_number], 0.0);
    }
  std::fprintf(fp, "END\n");
  std::fclose(fp);
  // --hydrogen and --hetatm keep every atom written, waters included; --format=seq prints one SEQ
  // line per residue.
  std::string cmd = std::string("freesasa --lee-richards --radius-from-occupancy --hydrogen "
                                "--hetatm --probe-radius=1.4 --resolution=20 --format=seq residues.pdb 2>/dev/null");
  // -1 marks a residue with no SEQ line; the ASSERT_GE below catches it.
  std::vector<double> theirs(static_cast<size_t>(mol.num_residues + 1), -1.0);
  if (FILE* out = popen(cmd.c_str(), "r")) {
    char line[256];
    long k = 0;
    double area = 0;
    // Each line "SEQ A <number> <name> : <area>" fills theirs[number]; numbers outside
    // 1..num_residues are ignored.
    while (std::fgets(line, sizeof line, out))
      if (std::sscanf(line, "SEQ A %ld %*s : %lf", &k, &area) == 2 && k >= 1 && k <= mol.num_residues)
        theirs[k] = area;
    pclose(out);
  }
  long compared = 0;
  for (long k = 1; k <= mol.num_residues; ++k) {
    SCOPED_TRACE(mol.residues[k].idstr);
    ASSERT_GE(theirs[k], 0) << "no freesasa area";
    const double ours = sum_up_area_per_residue(k, mol);
    // The tolerance is 2% of freesasa's value but at least 0.05, so nearly buried residues aren't
    // held to a tiny relative tolerance.
    EXPECT_NEAR(ours, theirs[k], std::max(0.02 * theirs[k], 0.05));
    ++compared;
  }
  // num_residues must exceed 76, so residues beyond the nucleotides are compared too.
  EXPECT_GT(compared, 76);
}

// The one-shot task on a file: the exit status and the file's text.
int run_sasa_file(const std::string& input, std::string& text) {
  // a folder of its own: runs sharing a folder (and prefix) refuse each other
  const test::scratch_cwd scratch("vask-sasa");
  // VASK_EXE is a string literal joined at compile time; the single quotes protect paths
  // containing blanks.
  std::string cmd = "'" VASK_EXE "' -i='" + input + "' --sasa-file -o=areas.txt 2>/dev/null";
  int rc = std::system(cmd.c_str());
  // The file is read even when the run fails, so the caller still sees what was written.
  text = test::read_file("areas.txt");
  // Returns -1 when the process did not exit normally, for example on a signal.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Every atom line carries its area, then the total; the run ends with status
// 0 before the analysis.
TEST(sasa_file, WritesPerAtomAreasOf1ehz) {
  std::string out;
  EXPECT_EQ(run_sasa_file(test::test_data("1ehz.pdb"), out), 0);
  std::istringstream text(out);
  long atoms = 0;
  double sum = 0, area = 0, total = -1;
  for (std::string line; std::getline(text, line);) {
    // The total line ends the atom lines; nothing after it is read.
    if (std::sscanf(line.c_str(), "### total area: %lf", &total) == 1) break;
    size_t at = line.find(" # area=");
    ASSERT_NE(at, std::string::npos) << line;
    ASSERT_NE(line.find("\tvdw="), std::string::npos) << line;
    // Parses from " # area=" on, so only the area value is taken from the line.
    ASSERT_EQ(std::sscanf(line.c_str() + at, " # area=%lf", &area), 1);
    sum += area;
    ++atoms;
  }
  // 1ehz gives 1821 atom lines in this output.
  EXPECT_EQ(atoms, 1821);
  // Each atom area is printed to 3 decimals and the total to 1, so the tolerance grows with the
  // count: 0.1 + 1e-3 · 1821 = 1.921.
  EXPECT_NEAR(total, sum, 0.1 + 1e-3 * atoms);
  EXPECT_GT(total, 10000);
}

// The ribosomal subunit (64,281 atoms) once overran fixed cube and neighbour limits.
TEST(sasa_file, LargeRibosomalSubunit) {
  std::string path = test::test_data("1ffk.cif");
  ASSERT_TRUE(std::ifstream(path).good()) << path << " missing";
  std::string out;
  ASSERT_EQ(run_sasa_file(path, out), 0);
  long lines = 0;
  // Counting newlines gives one per atom plus the total line.
  for (char ch : out) lines += ch == '\n';
  EXPECT_EQ(lines, 64281 + 1);
  double total = 0;
  // rfind finds the last "###", which starts the total line.
  ASSERT_EQ(std::sscanf(out.c_str() + out.rfind("###"), "### total area: %lf", &total), 1);
  EXPECT_GT(total, 1e5);
}

// tRNA-Phe read once per test, with default settings.
class StructureAreaTest : public test::StructureTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first, before the structure is read.
    test::StructureTest::SetUp();
    read_pdb(test::test_data("1ehz.pdb"), mol);
  }
  // Returns the index of the nucleotide with residue number `number`, or 0 when there is none.
  // Indices start at 1, so 0 reads as false in ASSERT_TRUE.
  long residue_numbered(long number) const {
    for (long i = 1; i <= mol.num_residues; ++i)
      if (mol.residues[i].res_seq == number && is_nt(i, mol)) return i;
    return 0;
  }
  struct_mol mol;
};

TEST_F(StructureAreaTest, PerAtomAreasAndSums) {
  get_area_per_pdb(mol);
  double total = 0, chain_a = 0;
  std::vector<area_rec> recs(1);
  for (long a = 1; a <= mol.num_atoms; ++a) {
    // DBL_MAX would mean the atom's area was never set.
    ASSERT_NE(mol.atoms[a].area, DBL_MAX);
    total += mol.atoms[a].area;
    // Same positions and vdW radii as the structure, so get_total_area on recs must match the sum
    // of the per-atom areas.
    recs.push_back(atom_at(mol.atoms[a].xyz[1], mol.atoms[a].xyz[2], mol.atoms[a].xyz[3],
                           element_table.vdw_radius[mol.atoms[a].atomic_number]));
  }
  for (long i = 1; i <= mol.num_residues; ++i) chain_a += sum_up_area_per_residue(i, mol);
  EXPECT_NEAR(sum_up_area_per_pdb(mol), total, 1e-6);
  EXPECT_NEAR(sum_up_area_per_chain("A", mol), chain_a, 1e-6);
  // A chain with no residues sums to 0.
  EXPECT_EQ(sum_up_area_per_chain("Z", mol), 0);
  EXPECT_NEAR(total, get_total_area(count(recs), recs, probe, default_slice_fraction), 1e-6);

  const test::scratch_cwd scratch("vask-area-file");
  const char* path = "areas.txt";
  double area2 = mol.atoms[2].area;
  // print_area prints "---" for such an atom and leaves it out of the total, as the checks below
  // show.
  mol.atoms[2].area = DBL_MAX;  // as for an atom left out
  print_area(mol, path);
  std::vector<std::string> lines;
  std::istringstream in(test::read_file(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // One line per atom plus the total line.
  ASSERT_EQ(static_cast<long>(lines.size()), mol.num_atoms + 1);
  char want[128];
  // The first atom line keeps its PDB columns up to z, then shows the area and vdW radius
  // left-aligned to widths 8.3 and 5.2.
  snprintf(want, sizeof want, "ATOM      1  OP3   G A   1      50.193  51.190  50.534 # area=%-8.3f\tvdw=%-5.2f",
           mol.atoms[1].area, element_table.vdw_radius[mol.atoms[1].atomic_number]);
  EXPECT_EQ(lines[0], want);
  // From column 55 of the second line: the left-out atom's area shows as --- padded to width 8.
  EXPECT_EQ(lines[1].substr(54, 20), " # area=---     \tvdw");
  // The total is printed to 1 decimal and excludes the left-out atom's area.
  snprintf(want, sizeof want, "### total area: %.1f", total - area2);
  EXPECT_EQ(lines.back(), want);
}

TEST_F(StructureAreaTest, BuriedAreasOfResidueSetsAndBases) {
  long g1 = residue_numbered(1), c72 = residue_numbered(72), a36 = residue_numbered(36);
  ASSERT_TRUE(g1 && c72 && a36);
  // Residues 1 and 72 belong to the two acceptor-stem strands used in the contact test below;
  // their bases bury over 20 of each other's area.
  double paired = get_delta_base2base_area(g1, c72, mol);
  EXPECT_GT(paired, 20);
  // Swapping the arguments gives the same number.
  EXPECT_NEAR(get_delta_base2base_area(c72, g1, mol), paired, 1e-6);
  EXPECT_NEAR(get_delta_base2base_area(g1, a36, mol), 0, 1e-6) << "bases far apart";
  long water = 0;
  for (long i = 1; i <= mol.num_residues && !water; ++i)
    if (is_water(i, mol)) water = i;
  ASSERT_NE(water, 0);
  // -1.0 flags a partner that is not a nucleotide.
  EXPECT_EQ(get_delta_base2base_area(g1, water, mol), -1.0);
  // -1.0 again: the side-chain measure needs an amino acid, and neither residue is one.
  EXPECT_EQ(get_delta_AAsc2base_area(g1, c72, mol), -1.0) << "no amino acid";

  // residue sets: consistent with raw areas, empty sets bury nothing
  std::vector<long> one = {0, g1}, two = {0, g1, c72};
  // The whole residues, sugar and phosphate included, bury more than their bases alone.
  double buried = get_area_diff_residue_sets(1, one, 1, {0, c72}, mol);
  EXPECT_GT(buried, paired);
  // buried = raw(g1) + raw(c72) - raw area of the two together.
  EXPECT_NEAR(buried, get_raw_area_per_residue(g1, mol) + get_raw_area_per_residue(c72, mol) -
                          get_raw_area_residue_set(2, two, mol), 1e-6);
  // Every single-residue form of the measure gives the same number.
  EXPECT_NEAR(get_area_diff_two_residues(g1, c72, mol), buried, 1e-6);
  EXPECT_NEAR(get_delta_residue_area(g1, c72, mol), buried, 1e-6);
  EXPECT_NEAR(get_area_diff_one_vs_set(g1, 1, {0, c72}, mol), buried, 1e-6);
  // An empty set buries nothing, and a set of no residues has area 0.
  EXPECT_EQ(get_area_diff_residue_sets(0, {0}, 1, one, mol), 0);
  EXPECT_EQ(get_raw_area_residue_set(0, {0}, mol), 0);

  // one atom of the partner base against a base: its own full sphere takes part
  long n3 = find_atom_in_residue(" N3 ", c72, mol);
  // find_atom_in_residue returns -1 when the name is missing.
  ASSERT_NE(n3, -1);
  // N3 of C72 alone buries some area of base G1, and none of A36, which lies far off.
  EXPECT_GT(get_delta_atom2base_area(n3, g1, mol), 0);
  EXPECT_NEAR(get_delta_atom2base_area(n3, a36, mol), 0, 1e-6);
}

// Two ways of skipping the atoms away from a contact. The joint area reuses
// each set's own per-atom areas there: it must give exactly (not nearly) the
// area of the joined set. The contact buried area never computes those atoms
// at all: it must give the full computation's number up to the rounding of
// the sums, fill in exactly the own-set areas of the atoms it computed, and
// give the very same number again when it reuses them. Sets in contact (the
// acceptor-stem strands), far apart, sharing a residue, and a loop against
// its stem.
TEST_F(StructureAreaTest, AreasAtAContactEqualTheFullComputation) {
  // Maps residue numbers to residue indices, with the unused slot 0 in front as the set functions
  // expect.
  auto nts = [&](std::initializer_list<long> numbers) {
    std::vector<long> v{0};
    for (long n : numbers) v.push_back(residue_numbered(n));
    return v;
  };
  // The run's own probe and slice settings, so the exact equalities compare computations made with
  // the same numbers.
  const double run_probe = Gvars.probe_radius, slice = Gvars.z_slice;
  // Per-atom areas of one set on its own.
  auto own_areas = [&](const std::vector<long>& set) {
    std::vector<area_rec> recs = get_atom_records_residue_set(static_cast<long>(set.size()) - 1, set, mol);
    calculate_area_by_lee_richards(static_cast<long>(recs.size()) - 1, recs, run_probe, slice);
    return recs;
  };
  auto sum = [](const std::vector<area_rec>& recs) {
    double total = 0;
    for (size_t k = 1; k < recs.size(); ++k) total += recs[k].area;
    return total;
  };
  const struct {
    const char* what;
    std::vector<long> a, b;
    bool touch;
  } cases[] = {
      {"stem strands in contact", nts({1, 2, 3, 4, 5, 6, 7}), nts({66, 67, 68, 69, 70, 71, 72}), true},
      {"far apart", nts({1, 2, 3}), nts({34, 35, 36}), false},
      {"sharing a residue", nts({5, 6}), nts({6, 7}), true},
      {"anticodon loop and its stem", nts({32, 33, 34, 35, 36, 37, 38}), nts({27, 28, 29, 30, 31, 39, 40, 41, 42, 43}),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const long na = static_cast<long>(c.a.size()) - 1, nb = static_cast<long>(c.b.size()) - 1;
    const std::vector<area_rec> ra = own_areas(c.a), rb = own_areas(c.b);
    // Exact equality: the raw set area must be this very sum.
    EXPECT_EQ(sum(ra), get_raw_area_residue_set(na, c.a, mol));
    std::vector<long> both = c.a;
    // Appends b after a, skipping b's slot 0; a residue shared by both sets appears twice.
    both.insert(both.end(), c.b.begin() + 1, c.b.end());
    const double joint = get_joint_area(ra, rb, run_probe, slice);
    EXPECT_EQ(joint, get_raw_area_residue_set(na + nb, both, mol));
    // Buried area is the two own areas minus the area left exposed when the sets are together.
    const double full = sum(ra) + sum(rb) - joint;
    EXPECT_EQ(full, get_area_diff_residue_sets(na, c.a, nb, c.b, mol));

    // Fresh records whose areas have not been computed yet.
    std::vector<area_rec> ca = get_atom_records_residue_set(na, c.a, mol);
    std::vector<area_rec> cb = get_atom_records_residue_set(nb, c.b, mol);
    const double at_contact = get_contact_buried_area_records(ca, cb);
    // Positive exactly when the sets touch; the far-apart case must give 0.
    EXPECT_EQ(at_contact > 0, c.touch);
    // Relative tolerance of 1e-9 of the two own areas, and never below 1e-9.
    EXPECT_NEAR(at_contact, full, 1e-9 * std::max(1.0, sum(ra) + sum(rb)));
    long computed = 0;
    // On both sides, an area >= 0 marks an atom that the contact computation filled in; each such
    // area must equal that atom's own-set area exactly.
    for (auto [mine, own] : {std::pair{&ca, &ra}, std::pair{&cb, &rb}})
      for (size_t k = 1; k < mine->size(); ++k)
        if ((*mine)[k].area >= 0) {
          EXPECT_EQ((*mine)[k].area, (*own)[k].area) << "atom " << (*mine)[k].atom;
          ++computed;
        }
    EXPECT_EQ(computed > 0, c.touch);
    // Both sides hold ca.size() + cb.size() - 2 atoms (two unused slots), and at least one must
    // have been skipped.
    EXPECT_LT(computed, static_cast<long>(ca.size() + cb.size()) - 2) << "atoms away from the contact left out";
    // A second call finds those areas filled and must give the same number exactly.
    EXPECT_EQ(get_contact_buried_area_records(ca, cb), at_contact) << "reusing the filled-in areas";
  }
  std::vector<area_rec> lone = get_atom_records_residue_set(2, nts({1, 72}), mol), none(1);
  // Against an empty partner, the joint area equals the lone set's own area.
  EXPECT_EQ(get_joint_area(own_areas(nts({1, 72})), none, run_probe, slice), sum(own_areas(nts({1, 72}))));
  // Contact with an empty set buries nothing.
  EXPECT_EQ(get_contact_buried_area_records(lone, none), 0);
}

TEST(get_convex_hull_volume, KnownSolidsAndDegenerateInput) {
  // Builds a 1-based point list; component 0 of each xyz is unused.
  auto points = [](std::initializer_list<std::array<double, 3>> ps) {
    std::vector<xyz> v(1);
    for (auto p : ps) v.push_back(xyz{0, p[0], p[1], p[2]});
    return v;
  };
  // Eight corners plus two inner points that must not change the hull.
  auto cube = points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1},
                      {1, 1, 1}, {0.5, 0.5, 0.5}, {0.2, 0.9, 0.1}});
  const struct {
    const char* name;
    std::vector<xyz> pts;
    double want;
  } cases[] = {
      {"tetrahedron", points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 1.0 / 6},
      {"mirrored tetrahedron", points({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}}), 1.0 / 6},
      {"unit cube with inner points", cube, 1},
      {"cube, repeated corner first", points({{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0},
                                               {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}}), 1},
      {"octahedron", points({{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}),
       4.0 / 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The tetrahedron gives 1/6 in either point order. The octahedron is two square pyramids of
    // base 2 and height 1: 2 · (2 · 1 / 3) = 4/3.
    EXPECT_NEAR(get_convex_hull_volume(count(c.pts), c.pts), c.want, 1e-12);
  }
  // points on a sphere: the hull approaches the ball from inside
  std::vector<xyz> sphere(1);
  // 40 longitudes by 20 latitudes on the unit sphere; the half step in t keeps points off the
  // poles, so no point repeats.
  for (long i = 0; i < 40; ++i)
    for (long j = 0; j < 20; ++j) {
      double t = pi * (j + 0.5) / 20, f = 2 * pi * i / 40;
      sphere.push_back(xyz{0, std::sin(t) * std::cos(f), std::sin(t) * std::sin(f), std::cos(t)});
    }
  double v = get_convex_hull_volume(count(sphere), sphere);
  // A polyhedron inscribed in the unit ball has less volume than 4 pi / 3, about 4.19; 800 points
  // bring it within 5%.
  EXPECT_LT(v, 4 * pi / 3);
  EXPECT_GT(v, 0.95 * 4 * pi / 3);

  auto line = points({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
  auto plane = points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 3, 0}});
  auto three = points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // fatal_message returns the abort text: fewer than 4 points, all points on a line, and all
  // points on a plane each give their own message.
  EXPECT_EQ(test::fatal_message([&] { get_convex_hull_volume(3, three); }),
            "Abort: at least 4 points are needed\n");
  EXPECT_EQ(test::fatal_message([&] { get_convex_hull_volume(4, line); }), "Abort: no plane\n");
  EXPECT_EQ(test::fatal_message([&] { get_convex_hull_volume(5, plane); }), "Abort: no volume\n");
}

}  // namespace vask

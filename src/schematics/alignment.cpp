// Alignment of the protein-DNA interfaces of two structures.
#include "schematics/alignment.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "pairing/frame.hpp"
#include "pairing/prepare.hpp"
#include "structure/residue.hpp"
#include "structure/struct_mol.hpp"
#include "support/error.hpp"
#include "files/file.hpp"
#include "files/file_claims.hpp"
#include "support/fitting.hpp"
#include "support/number.hpp"
#include "files/own_names.hpp"
#include "support/log.hpp"
#include "support/rotation.hpp"
#include "support/string.hpp"
#include "support/vector3.hpp"

namespace vask {

namespace {

constexpr int FRAME_QUENBY_NT = 6;  // a DNA base seen from its glycosidic N
constexpr int FRAME_RELATIVE = 8;   // a base frame in an amino acid's frame
// The cutoff when the align text has no third word, or one that is not a number from 1 to 26.
constexpr double DEFAULT_CUTOFF = 16.0;
// Cost of skipping a row or a column in the local alignment below.
constexpr double GAP_COST = 0.1;

xyz atom_xyz(long i, const struct_mol& mol) { return mol.atoms[i].xyz; }

// Origin at CA, x towards CB (a pseudo-CB for glycine), z normal to N-CA-CB.
bool aa_frame(long k, const struct_mol& mol, frame& f) {
  // Without N or CA there is no frame; without CB only a glycine that has a C atom gets one.
  const long n = find_atom_in_residue(" N  ", k, mol), ca = find_atom_in_residue(" CA ", k, mol);
  if (n == -1 || ca == -1) return false;
  const xyz CA = atom_xyz(ca, mol);
  xyz cb{};
  const long b = find_atom_in_residue(" CB ", k, mol);
  if (b != -1) {
    cb = atom_xyz(b, mol);
  } else {
    const long c = find_atom_in_residue(" C  ", k, mol);
    if (c == -1 || trimmed(mol.residues[k].name) != "GLY") return false;
    xyz u1, u2, c1, c2;
    diff_norm_xyz(CA, atom_xyz(c, mol), u1);
    diff_norm_xyz(CA, atom_xyz(n, mol), u2);
    cross_xyz(u1, u2, c1);
    cross_xyz(u1, c1, c2);
    // The pseudo-CB is placed from CA with fixed weights on the unit vector between CA and C, its
    // cross product with the unit vector between CA and N, and the cross product of those two.
    for (int d = 1; d <= 3; ++d) cb[d] = CA[d] - 0.4797 * u1[d] - 1.16 * c1[d] + 0.7065 * c2[d];
  }
  xyz x, nca, z, y;
  diff_norm_xyz(CA, cb, x);
  diff_xyz(CA, atom_xyz(n, mol), nca);
  // z is the normalised cross product of the N-CA vector and x, and y = z x x, so x, y and z form
  // a right-handed frame.
  cross_norm_xyz(nca, x, z);
  cross_xyz(z, x, y);
  fillout_frame_from_oxyz(CA, x, y, z, f);
  f.type = FRAME_QUENBY_AA;
  f.residue = k;
  return true;
}

// Origin at the glycosidic N, z the base plane's normal, x between the
// directions to the N's two ring neighbours.
bool nt_frame(long k, const struct_mol& mol, frame& f) {
  // DNA nucleotides only; purines use N9 with C4 and C8, pyrimidines N1 with C2 and C6.
  if (!is_DNA_nt(k, mol)) return false;
  const bool purine = is_R(k, mol);
  const long n = find_atom_in_residue(purine ? " N9 " : " N1 ", k, mol);
  const long a = find_atom_in_residue(purine ? " C4 " : " C2 ", k, mol);
  const long b = find_atom_in_residue(purine ? " C8 " : " C6 ", k, mol);
  if (n == -1 || a == -1 || b == -1) return false;
  static const char* const names[] = {" N1 ", " C2 ", " N3 ", " C4 ", " C5 ", " C6 ", " N7 ",
                                      " C8 ", " N9 ", " O2 ", " O4 ", " O6 ", " C7 "};
  std::vector<xyz> pts(1);
  for (const char* name : names) {
    const long i = find_atom_in_residue(name, k, mol);
    if (i != -1) pts.push_back(atom_xyz(i, mol));
  }
  // pts[0] is a placeholder, so a plane needs at least three of the listed base atoms.
  if (pts.size() < 4) return false;
  xyz normal, centroid;
  ls_plane(static_cast<long>(pts.size()) - 1, pts, normal, centroid, nullptr);
  const xyz N = atom_xyz(n, mol);
  xyz d1, d2, d12;
  diff_norm_xyz(N, atom_xyz(a, mol), d1);
  diff_norm_xyz(N, atom_xyz(b, mol), d2);
  cross_xyz(d1, d2, d12);
  // The fitted normal's sign is made to agree with d1 x d2, so z follows the ring order around the
  // glycosidic N whatever sign ls_plane returns.
  if (dot_xyz(d12, normal) < 0) negate_xyz(normal);
  xyz x, y;
  sum_xyz(d1, d2, x);
  // x starts as the sum of the two unit bond directions and is made orthogonal to the normal by
  // orth_xyz before y = normal x x.
  orth_xyz(x, normal);
  cross_xyz(normal, x, y);
  fillout_frame_from_oxyz(N, x, y, normal, f);
  f.type = FRAME_QUENBY_NT;
  f.residue = k;
  return true;
}

// The words of "a b [c]", ':' a blank.
std::vector<std::string> align_words(const std::string& text) {
  // Colons split like blanks: "a.pdb:b.pdb:12" gives three words.
  std::string t = text;
  convert_char_in_str(t, ':', ' ');
  std::istringstream in(t);
  std::vector<std::string> items;
  for (std::string w; in >> w;) items.push_back(w);
  return items;
}

// The two file names and the cutoff.
void parse_align_text(const std::string& text, std::string& file1, std::string& file2, double& cutoff) {
  const std::vector<std::string> items = align_words(text);
  // A missing third word, or one that cvt2double cannot read, leaves DBL_MAX, which the range
  // check below turns into the default.
  const double value = items.size() == 3 ? cvt2double(items[2]) : DBL_MAX;  // DBL_MAX: not a number
  if (items.size() < 2 || items.size() > 3) fatal("[e] wrong option: --align-str='%s'\n", text.c_str());
  file1 = items[0];
  file2 = items[1];
  if (!exist_file(file1) || !exist_file(file2) || is_pseudo_file(file1) || is_pseudo_file(file2))
    fatal("[e] must specify two coordinate files\n");
  // A cutoff outside 1..26 falls back to 16: "x y 30" runs with 16.
  cutoff = value >= 1.0 && value <= 26.0 ? value : DEFAULT_CUTOFF;
}

// The logistic term e / (1 + e) of e = exp(a (b - x)), safe for large arguments.
double logistic(double a, double b, double x) { return 1.0 / (1.0 + std::exp(-a * (b - x))); }

// 0 for a value <= 0 in the alignment matrix, else the value; moves as the
// trace-back row and column.
struct cell {
  // The local-alignment score of the cell, never stored below 0.
  double h = 0.0;
  // Both -1 in a cell the trace-back never leaves through; cells left at score 0 keep them.
  long ti = -1, tj = -1;
};

std::string aa_label(long k, const struct_mol& mol) {
  const residue& r = mol.residues[k];
  // Residue name, the chain id's first character or a blank, and the residue number in four
  // columns.
  return sformat("%s %c %4ld", r.name.c_str(), r.chain_id.empty() ? ' ' : r.chain_id[0], r.res_seq);
}

constexpr const char* kQuenbyFrames = own_fixed_name("quenby_frame.dat");
constexpr const char* kMatchScores = own_fixed_name("match_scores.dat");

// The relative frames of one structure, named by its base name.
std::string aa_nt_frames_name(const std::string& base_name) {
  return sformat("aa2nt_frames_%s.dat", base_name.c_str());
}
}  // namespace

alignment_files plan_alignment_files(const std::string& text) {
  // Relative names come from the first two words only; with fewer words the rest stay empty.
  alignment_files files{kQuenbyFrames, kMatchScores, {}};
  const std::vector<std::string> words = align_words(text);
  // a text without two files is refused when the run begins
  for (std::size_t k = 0; k < std::min<std::size_t>(words.size(), 2); ++k)
    files.relative[k] = aa_nt_frames_name(structure_base_name(words[k]));
  // the second structure's frames would replace the first's under one name
  // (a structure aligned with itself writes the same frames twice)
  if (!files.relative[0].empty() && files.relative[0] == files.relative[1] && !same_file(words[0], words[1]))
    fatal("[e] '%s' and '%s' have one base name: the relative frames of both would be written to '%s'\n",
          printable_text(words[0]).c_str(), printable_text(words[1]).c_str(), printable_text(files.relative[0]).c_str());
  return files;
}

std::vector<std::string> alignment_files::names() const {
  std::vector<std::string> named = {frames, scores};
  for (const std::string& name : relative)
    if (!name.empty() && name != named.back()) named.push_back(name);
  return named;
}

aa_nt_frames get_aa_nt_frames(struct_mol& mol, double cutoff) {
  aa_nt_frames got;
  std::vector<frame> aas(1), nts(1);
  // Each residue gets at most one frame, an amino acid frame tried first; aas and nts start with a
  // placeholder so they are indexed from 1.
  for (long k = 1; k <= mol.num_residues; ++k) {
    frame f;
    if (is_aa(k, mol) && aa_frame(k, mol, f)) {
      got.own.push_back(f);
      aas.push_back(f);
    } else if (is_nt(k, mol) && nt_frame(k, mol, f)) {
      got.own.push_back(f);
      nts.push_back(f);
    }
  }
  // Relative frames are made amino acid by amino acid, so all frames of one amino acid are
  // consecutive in rel, which get_unique_aa_paired_info relies on; a distance equal to the cutoff
  // is kept.
  for (size_t i = 1; i < aas.size(); ++i)
    for (size_t j = 1; j < nts.size(); ++j) {
      const double d = dist_xyz(aas[i].org, nts[j].org);
      if (d > cutoff) continue;
      frame r;
      // The nucleotide frame expressed in the amino acid's frame; its residue is the amino acid's,
      // which marks the run it belongs to.
      set_first_as_reference_by_frame(aas[i], nts[j], r);
      r.type = FRAME_RELATIVE;
      r.residue = aas[i].residue;
      got.rel.push_back(r);
      got.titles.push_back(sformat("%ld\t%s\tvs\t%s\t%g", got.count(), mol.residues[aas[i].residue].idstr.c_str(),
                                   mol.residues[nts[j].residue].idstr.c_str(), d));
    }
  if (got.count() == 0)
    fatal("[e] no AA - DNA base interactions in file <%s>: no amino acid's CA within %g of a DNA base's "
          "glycosidic N\n",
          printable_text(mol.file_name).c_str(), cutoff);
  return got;
}

void write_aa_nt_frames(const aa_nt_frames& frames, const struct_mol& mol, const std::string& frames_file,
                        const std::string& relative_file) {
  // The own frames go to the frames file, the titled relative frames 1..count to this structure's
  // relative file.
  print_quenby_frames(frames_file, mol, static_cast<long>(frames.own.size()) - 1, frames.own);
  scoped_file sf(create_file(relative_file));
  for (long k = 1; k <= frames.count(); ++k) write_one_frame(sf.get(), frames.titles[k].c_str(), frames.rel[k]);
  sf.close();
}

std::vector<aa_run> get_unique_aa_paired_info(long n, const std::vector<frame>& frames, long& count) {
  std::vector<aa_run> runs(1);
  for (long k = 1; k <= n; ++k) {
    // A frame of the same residue extends the current run: residues 5, 5, 9 give runs (first 1,
    // last 2, count 2, residue 5) and (3, 3, 1, 9).
    if (runs.size() > 1 && runs.back().residue == frames[k].residue) {
      runs.back().last = k;
      ++runs.back().count;
      continue;
    }
    runs.push_back({k, k, 1, frames[k].residue});
  }
  count = static_cast<long>(runs.size()) - 1;
  // get_aa_nt_frames ends the run when it finds no frame, so n is at least 1 here.
  VASK_ASSERT(count >= 1);
  return runs;
}

double get_one_aa_match_score(long first1, long last1, const std::vector<frame>& frames1, long first2,
                              long last2, const std::vector<frame>& frames2) {
  // The run with the smaller index span is the outer one, so the mean below is over the smaller
  // set; equal spans keep the first structure outside.
  const bool swap = last2 - first2 < last1 - first1;  // the shorter run is the outer one
  const std::vector<frame>& outer = swap ? frames2 : frames1;
  const std::vector<frame>& inner = swap ? frames1 : frames2;
  const long o1 = swap ? first2 : first1, o2 = swap ? last2 : last1;
  const long i1 = swap ? first1 : first2, i2 = swap ? last1 : last2;
  double sum = 0.0;
  long taken = 0;
  for (long a = o1; a <= o2; ++a) {
    const frame& F = outer[a];
    const double L1 = length_xyz(F.org);
    double best = -1.0;
    for (long b = i1; b <= i2; ++b) {
      const frame& G = inner[b];
      const double L2 = length_xyz(G.org);
      // c is the cosine between the two origin directions, 1 when an origin has zero length; d is
      // then the distance between the unit vectors, and d * m that distance scaled by the shorter
      // length.
      const double c = L1 > 0 && L2 > 0 ? dot_xyz(F.org, G.org) / (L1 * L2) : 1.0;
      const double d = std::sqrt(std::max(0.0, 2.0 * (1.0 - c)));
      const double m = std::min(L1, L2);
      // r is the rotation angle between the two frames as a fraction of 180 degrees.
      const double r = std::fabs(get_rotation_angle_by_frame(F, G)) / 180.0;
      const double dL = std::fabs(L1 - L2);
      // A frame pair too far apart in angle, direction or length gives no score.
      if (r > 0.4 || d * m > 8.0 || dL > 4.0) continue;
      // Each factor lies between 0 and 1, so a score lies between 0 and 10: identical frames (r =
      // d = dL = 0) score almost 10, and r = 0.14 alone gives about 10 x cbrt(0.5) = 7.9.
      const double product = logistic(91.0, 0.14, r) * logistic(5.0, 2.6, d * m) * logistic(25.0, 0.5, dL);
      best = std::max(best, 10.0 * std::cbrt(product));
    }
    if (best < 0) continue;
    sum += best;
    ++taken;
  }
  // The mean over outer frames that found a match; no match at all scores 0.
  return taken == 0 ? 0.0 : sum / static_cast<double>(taken);
}

void align_2strs_per_vorpin(const std::string& text, const std::string& output, const alignment_files& files) {
  std::string file1, file2;
  double cutoff = DEFAULT_CUTOFF;
  parse_align_text(text, file1, file2, cutoff);
  struct_mol mol1, mol2;
  read_pdb(file1, mol1);
  read_pdb(file2, mol2);
  runlog_msg("str#1: %s\tstr#2: %s\tcutoff=%g\n", file1.c_str(), file2.c_str(), cutoff);
  // both structures are measured before either one's files are written
  const aa_nt_frames got1 = get_aa_nt_frames(mol1, cutoff);
  const aa_nt_frames got2 = get_aa_nt_frames(mol2, cutoff);
  write_aa_nt_frames(got1, mol1, files.frames, files.relative[0]);
  write_aa_nt_frames(got2, mol2, files.frames, files.relative[1]);
  const long n1 = got1.count(), n2 = got2.count();
  const std::vector<frame>& frames1 = got1.rel;
  const std::vector<frame>& frames2 = got2.rel;

  scoped_file out(output_file(output));
  long R = 0, C = 0;
  // R and C count the amino acid runs of each structure: the rows and columns of the score matrix.
  const std::vector<aa_run> runs1 = get_unique_aa_paired_info(n1, frames1, R);
  const std::vector<aa_run> runs2 = get_unique_aa_paired_info(n2, frames2, C);

  std::vector<std::vector<double>> S(static_cast<size_t>(R) + 1, std::vector<double>(static_cast<size_t>(C) + 1));
  {
    scoped_file ms(create_file(files.scores));
    for (long i = 1; i <= R; ++i) {
      std::fprintf(ms.get(), "%4ld", i);
      for (long j = 1; j <= C; ++j) {
        double s = get_one_aa_match_score(runs1[i].first, runs1[i].last, frames1, runs2[j].first, runs2[j].last,
                                          frames2);
        if (s < 0.5) {
          s = -5.0;  // a poor match counts against the alignment, unprinted
        } else {
          if (s > 10.0) s = 10.0;
          std::fprintf(ms.get(), "%8.1f", s);
        }
        S[i][j] = s;
      }
      std::fprintf(ms.get(), "\n");
    }
    ms.close();
  }

  // Row 0 and column 0 stay at 0, so an alignment may start at any cell.
  std::vector<std::vector<cell>> H(static_cast<size_t>(R) + 1, std::vector<cell>(static_cast<size_t>(C) + 1));
  double best = -DBL_MAX;
  long bi = 0, bj = 0;
  for (long i = 1; i <= R; ++i)
    for (long j = 1; j <= C; ++j) {
      const double diag = H[i - 1][j - 1].h + S[i][j], up = H[i - 1][j].h - GAP_COST, left = H[i][j - 1].h - GAP_COST;
      double v = left;
      long ti = i, tj = j - 1;
      // Ties prefer the diagonal, then the step from the row above, then the step from the left.
      if (diag >= up && diag >= left) {
        v = diag;
        ti = i - 1;
        tj = j - 1;
      } else if (up >= diag && up >= left) {
        v = up;
        ti = i - 1;
        tj = j;
      }
      // A cell whose best value is not positive keeps 0 and no trace-back, ending any alignment
      // through it.
      if (v > 0) H[i][j] = {v, ti, tj};
      // best starts at -DBL_MAX, so it always lands on a cell; when no cell is positive the
      // trace-back below prints nothing.
      if (v > best) {
        best = v;
        bi = i;
        bj = j;
      }
    }

  long aligned = 0;
  double ias = 0.0;
  // The trace-back runs from the best cell towards the start, so aligned pairs are printed last to
  // first, and it stops at a cell of value 0.
  for (long i = bi, j = bj; i >= 1 && j >= 1 && H[i][j].h > 0;) {
    const cell& c = H[i][j];
    // Only diagonal steps align two runs. A diagonal step can carry a -5 score when the cell
    // before it was high enough (7 - 5 = 2 stays positive); it is then printed and counted but
    // adds nothing to IAS.
    if (c.ti != i && c.tj != j) {
      ++aligned;
      std::fprintf(out.get(), "%s  %s    = %8.1f\n", aa_label(runs1[i].residue, mol1).c_str(),
                   aa_label(runs2[j].residue, mol2).c_str(), S[i][j]);
      if (S[i][j] > 0) ias += S[i][j];
    }
    const long ni = c.ti, nj = c.tj;
    i = ni;
    j = nj;
  }
  std::fprintf(out.get(), "\n%ld aligned residues   IAS =   %6.1f\n", aligned, ias);
  out.close();
  free_struct_mol(mol1);
  free_struct_mol(mol2);
}

}  // namespace vask

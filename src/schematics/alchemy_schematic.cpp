// The --alcfile task: Alchemy pieces of a structure and their join.
#include "schematics/alchemy_schematic.hpp"

#include "files/file.hpp"
#include "files/own_names.hpp"
#include "pairing/frame.hpp"
#include "pairing/pair.hpp"
#include "schematics/block_template.hpp"
#include "structure/struct_mol.hpp"
#include "support/log.hpp"
#include "support/ref_frame.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"
#include "support/vector3.hpp"

namespace vask {

namespace {

// Switches of the alcfile selection (Gvars.alc_mol).
enum alc_switch : int {
  // Each value indexes Gvars.alc_mol; the task reads its switches through alc().
  ALC_ATOM = 0, ALC_BLOCK = 1, ALC_PAIR = 2, ALC_CONN = 3, ALC_CANON = 4, ALC_G4 = 5,
  ALC_FRAME = 8, ALC_PLANE = 9, ALC_MOL = 10, ALC_V3000 = 11, ALC_AXIS = 12, ALC_CARBON = 13
};

// A switch is on when its slot in alc_mol holds any nonzero value.
bool alc(alc_switch s) { return Gvars.alc_mol[static_cast<size_t>(s)] != 0; }

// The pieces' files, rows of the own-names table that the task removes
// first, and where their names go in the plan: the join first.
struct alc_piece {
  own_rewritten_suffix suffix;
  // Pointer to member: files.*name selects the std::string of alc_files that receives this piece's
  // prefixed file name.
  std::string alc_files::*name;
};
// plan_alc_files and alc_files::names() both walk this table, so its order, the join first, is the
// order in which the names are listed and the files removed.
constexpr alc_piece kAlcPieces[] = {
    {"full.alc", &alc_files::full},         {"atoms.alc", &alc_files::atoms},
    {"axis.alc", &alc_files::axis},         {"frames.alc", &alc_files::frames},
    {"planes.alc", &alc_files::planes},     {"pairConn.alc", &alc_files::pair_conn},
    {"g4.alc", &alc_files::g4},             {"pairs.alc", &alc_files::pairs},
    {"blocks.alc", &alc_files::blocks},
};

// The grid of a base plane: (a, b) = origin + a x + b y.
constexpr double kGrid[9][2] = {{0, 0},    {0, 2.5}, {0, 5},      {2, 0},     {2, 2.5},
                                {2, 5},    {-2.5, 0}, {-2.5, 2.5}, {-2.5, 5}};
// Bonds between grid points, as 1-based kGrid rows: points 1-3, 4-6 and 7-9 lie on a = 0, 2 and
// -2.5 and are joined along b, and the three points of each b value are joined through point 1, 2
// or 3, giving twelve edges; {1, 2} joins (0, 0) to (0, 2.5).
constexpr long kGridEdges[12][2] = {{1, 2}, {1, 4}, {1, 7}, {2, 3}, {2, 5},  {2, 8},
                                    {3, 6}, {3, 9}, {4, 5}, {5, 6}, {7, 8}, {8, 9}};

// Residues 1..num_residues in turn, keeping a frame only where base_frame gives one; the frames
// and planes pieces share this order, so their k-th stick set or grid belongs to the k-th residue
// with a frame.
std::vector<const frame*> base_frames_in_residue_order(const struct_mol& mol) {
  std::vector<const frame*> list;
  for (long i = 1; i <= mol.num_residues; ++i)
    if (const frame* f = base_frame(i, mol)) list.push_back(f);
  return list;
}

// Writes a model to its piece's file and appends it to the full file.
void add_piece(const struct_alchemy& m, const std::string& piece, const std::string& full) {
  // combine_two_alcfiles reads the join and the piece and writes both back to the join, the
  // piece's atom numbers shifted by the join's atom count; the join must already exist, which
  // write_atoms_piece ensures by writing it first.
  write_alchemy(m, piece);
  combine_two_alcfiles(full, piece, full);
}

void write_atoms_piece(const struct_mol& mol, const alc_files& files) {
  const std::string& full = files.full;
  struct_alchemy m;
  // The model stays empty unless atoms are asked for and present, yet it is still written below:
  // every later piece is appended to this file, so it has to exist even as an empty model.
  if (alc(ALC_ATOM) && mol.num_atoms > 0) {
    m.num_atoms = mol.num_atoms;
    m.num_bonds = mol.num_bonds;
    allocate_alcAtomsBonds(m);
    for (long i = 1; i <= mol.num_atoms; ++i) {
      std::string type = trim_word(mol.atoms[i].element);
      // Alchemy serials equal the structure's atom numbers, so bonds are copied without
      // renumbering; a blank element becomes X because write_alchemy_fp asserts a non-empty type.
      m.atoms[i] = {type.empty() ? "X" : type, mol.atoms[i].xyz, 0.0};
    }
    for (long k = 1; k <= mol.num_bonds; ++k) m.bonds[k] = {mol.bonds[k].atom1, mol.bonds[k].atom2};
  }
  write_alchemy(m, full);
  // At this point the join holds nothing but the atoms, so the atoms piece is a plain copy of it.
  if (alc(ALC_ATOM)) copy_file(full, files.atoms);
}

// The four frame-stick atoms of frame f and their three bonds, appended.
void append_frame_sticks(const frame& f, struct_alchemy& m) {
  // a and b count the atoms and bonds already filled: the origin becomes atom a + 1 and the tips a
  // + 2 .. a + 4, each bonded to the origin, so for a third frame (a = 8) the bonds are 9-10, 9-11
  // and 9-12. Only the filled counts rise; callers must close_alc_filling before writing.
  reserve_alc_room(m, 4, 3);
  const long a = m.num_atoms_filled, b = m.num_bonds_filled;
  const bool carbon = alc(ALC_CARBON);
  const xyz* axes[3] = {&f.x_axis, &f.y_axis, &f.z_axis};
  const char* types[3] = {"C", carbon ? "C" : "N", carbon ? "C" : "O"};
  m.atoms[a + 1] = {"C", f.org, 0.0};
  for (long k = 0; k < 3; ++k) {
    alcAtom& t = m.atoms[a + 2 + k];
    t.type = types[k];
    // Each tip lies Gvars.axis_len along its axis from the origin.
    move_xyz(f.org, *axes[k], Gvars.axis_len, t.xyz);
    t.value = 0.0;
    m.bonds[b + 1 + k] = {a + 1, a + 2 + k};
  }
  m.num_atoms_filled += 4;
  m.num_bonds_filled += 3;
}

void write_axis_piece(const alc_files& files) {
  logit("\t--alcfile: add the global axis\n");
  struct_alchemy m;
  frame g;
  set_identity_frame(g);
  append_frame_sticks(g, m);
  // close_alc_filling sets num_atoms and num_bonds to the filled counts, which write_alchemy
  // prints as the header.
  close_alc_filling(m);
  add_piece(m, files.axis, files.full);
}

void write_frames_piece(const struct_mol& mol, const alc_files& files) {
  logit("\t--alcfile: add standard base reference frames\n");
  struct_alchemy m;
  // Four atoms and three bonds per base frame: ten frames give 40 atoms and 30 bonds.
  for (const frame* f : base_frames_in_residue_order(mol)) append_frame_sticks(*f, m);
  close_alc_filling(m);
  add_piece(m, files.frames, files.full);
}

void write_planes_piece(const struct_mol& mol, const alc_files& files) {
  logit("\t--alcfile: add an extended 3x3 plane per frame\n");
  struct_alchemy m;
  for (const frame* f : base_frames_in_residue_order(mol)) {
    std::array<xyz, 10> pts;
    derive_frame_pseudo_atoms(*f, pts);
    reserve_alc_room(m, 9, 12);
    // The filled counts offset each grid's bonds onto its own points: for the second frame a = 9,
    // so edge {1, 2} becomes bond 10-11.
    const long a = m.num_atoms_filled, b = m.num_bonds_filled;
    // Atoms are typed P1..P9 after their grid point; pts is 1-based as derive_frame_pseudo_atoms
    // fills it.
    for (long k = 1; k <= 9; ++k) m.atoms[a + k] = {sformat("P%ld", k), pts[static_cast<size_t>(k)], 0.0};
    for (long e = 0; e < 12; ++e) m.bonds[b + 1 + e] = {a + kGridEdges[e][0], a + kGridEdges[e][1]};
    m.num_atoms_filled += 9;
    m.num_bonds_filled += 12;
  }
  close_alc_filling(m);
  add_piece(m, files.planes, files.full);
}

// Watson-Crick pairs always; wobble pairs only when canonical pairs are asked for.
bool selected_pair(const pair& p, bool canonical) { return is_WC_pair(p) || (canonical && is_Wobble_pair(p)); }

// One O atom per selected pair origin; bonds between origins within the
// cutoff. The bond list grows with the contacts found, whatever their number.
void write_pair_connections(long n, const std::vector<pair>& pairs, const alc_files& files) {
  struct_alchemy m;
  std::vector<xyz> origins;
  for (long k = 1; k <= n; ++k)
    if (selected_pair(pairs[k], alc(ALC_CANON))) origins.push_back(pairs[k].frame.org);
  // Atoms are numbered in the order of the selected pairs in pairs[1..n]; with none selected the
  // piece is an empty model.
  const long na = static_cast<long>(origins.size());
  reserve_alc_room(m, na, 0);
  for (long i = 0; i < na; ++i) m.atoms[i + 1] = {"O", origins[static_cast<size_t>(i)], 0.0};
  m.num_atoms_filled = na;
  // Each unordered pair of origins is tested once (i < j), and a bond slot is reserved per contact
  // found, since reserve_alc_room grows the arrays to the filled count plus one.
  for (long i = 0; i < na; ++i)
    for (long j = i + 1; j < na; ++j) {
      if (!dist_in_cutoff(origins[static_cast<size_t>(i)], origins[static_cast<size_t>(j)],
                          PAIR_CONNECTION_CUTOFF))
        continue;
      reserve_alc_room(m, 0, 1);
      m.bonds[++m.num_bonds_filled] = {i + 1, j + 1};
    }
  close_alc_filling(m);
  logit("\t--alcfile: add pair connections\n");
  add_piece(m, files.pair_conn, files.full);
}

}  // namespace

// Point k is org + a x + b y for row k of kGrid, so P5 is org + 2 x + 2.5 y; pts[0] is left
// untouched.
void derive_frame_pseudo_atoms(const frame& f, std::array<xyz, 10>& pts) {
  for (long k = 1; k <= 9; ++k) {
    xyz& p = pts[static_cast<size_t>(k)];
    for (long c = 1; c <= 3; ++c)
      p[c] = f.org[c] + kGrid[k - 1][0] * f.x_axis[c] + kGrid[k - 1][1] * f.y_axis[c];
  }
}

void write_frame_atoms_in_alchemy(long offset, const frame& f, FILE* fp) {
  // The sticks are built in a fresh model, so they are its atoms 1..4, printed in
  // write_alchemy_fp's atom-line layout with serials moved by offset.
  if (fp == nullptr) return;
  struct_alchemy m;
  append_frame_sticks(f, m);
  for (long k = 1; k <= 4; ++k) {
    const alcAtom& a = m.atoms[k];
    std::fprintf(fp, "%5ld %-2.2s   %9.4f%9.4f%9.4f  %9.4f\n", offset + k, a.type.c_str(), a.xyz[1], a.xyz[2],
                 a.xyz[3], a.value);
  }
}

void get_pair_blocks(bool canonical, const struct_mol& mol, long n, const std::vector<pair>& pairs,
                     struct_alchemy& target, std::vector<char>& drawn, std::vector<block_box>* boxes) {
  struct_alchemy bp;
  // The BP template is read once and placed per selected pair by fillout_alc_per_block, whose
  // returned offset goes into the box record with the template's atom count; the first
  // nucleotide's residue number becomes the atoms' value.
  read_base_block("BP", bp);
  for (long k = 1; k <= n; ++k) {
    const pair& p = pairs[k];
    if (!selected_pair(p, canonical)) continue;
    const long offset =
        fillout_alc_per_block(bp, &p.frame, static_cast<double>(mol.residues[p.nt1].res_seq), target);
    if (boxes != nullptr) boxes->push_back({offset, bp.num_atoms, p.nt1, p.nt2, is_WC_pair(p), p.frame});
    // drawn is indexed by residue number and needs num_residues + 1 entries; append_base_blocks
    // skips what is marked here, so a paired base gets no separate box. This function does not
    // itself read drawn.
    drawn[static_cast<size_t>(p.nt1)] = drawn[static_cast<size_t>(p.nt2)] = 1;
  }
}

void get_Gtetrad_blocks(const struct_mol& mol, long n, const std::vector<gtetrad>& tetrads,
                        struct_alchemy& target, std::vector<char>& drawn, std::vector<block_box>* boxes) {
  struct_alchemy g4;
  read_base_block("G4", g4);
  for (long k = 1; k <= n; ++k) {
    const gtetrad& t = tetrads[static_cast<size_t>(k)];
    const long g1 = t.nts[1];
    const long offset = fillout_alc_per_block(g4, &t.f, static_cast<double>(mol.residues[g1].res_seq), target);
    // A tetrad's box record has -1 as its second nucleotide and 0 as its Watson-Crick flag.
    if (boxes != nullptr) boxes->push_back({offset, g4.num_atoms, g1, -1, 0, t.f});
    // Every guanine of the tetrad, t.nts[1..count], is marked, not only g1.
    for (long m = 1; m <= t.nts.count; ++m) drawn[static_cast<size_t>(t.nts[m])] = 1;
  }
}

void append_base_blocks(const struct_mol& mol, const std::vector<char>& drawn, struct_alchemy& target,
                        std::vector<block_box>* boxes) {
  struct_alchemy r, y;
  // Both templates are read once, before the loop, and chosen per nucleotide by is_R.
  read_base_block("R", r);
  read_base_block("Y", y);
  // nt_order is walked from index 1; a nucleotide without a base frame, or already drawn, gets no
  // box.
  for (long k = 1; k < static_cast<long>(mol.nt_order.size()); ++k) {
    const long i = mol.nt_order[k];
    const frame* f = base_frame(i, mol);
    if (f == nullptr || drawn[static_cast<size_t>(i)]) continue;
    const struct_alchemy& t = is_R(i, mol) ? r : y;
    const long offset = fillout_alc_per_block(t, f, static_cast<double>(mol.residues[i].res_seq), target);
    if (boxes != nullptr) boxes->push_back({offset, t.num_atoms, i, -1, 0, *f});
  }
}

void pdb2alc_base_blocks(const struct_mol& mol, const alc_files& files, const std::vector<char>& drawn) {
  logit("\t--alcfile: add base blocks\n");
  struct_alchemy m;
  append_base_blocks(mol, drawn, m);
  close_alc_filling(m);
  add_piece(m, files.blocks, files.full);
}

alc_files plan_alc_files() {
  alc_files files;
  for (const alc_piece& piece : kAlcPieces) files.*piece.name = prefixed_name(piece.suffix.suffix());
  return files;
}

std::vector<std::string> alc_files::names() const {
  std::vector<std::string> named;
  for (const alc_piece& piece : kAlcPieces) named.push_back(this->*piece.name);
  return named;
}

void write_pdb2alc_file(struct_mol& mol, const std::string& out_file, const alc_files& files) {
  // every piece of the plan goes, also those this selection does not write again
  for (const std::string& name : files.names()) remove_file(name);
  // Pairs are searched only for pair, canonical or G4 blocks, since tetrads are found among those
  // pairs.
  long n = 0;
  std::vector<pair> pairs;
  if (alc(ALC_PAIR) || alc(ALC_CANON) || alc(ALC_G4)) find_pairs(mol, n, pairs, 0);
  long num_tetrads = 0;
  std::vector<gtetrad> tetrads;
  if (alc(ALC_G4)) find_Gtetrads(mol, n, pairs, num_tetrads, tetrads);
  const std::string& full = files.full;
  // The join is written first; the pieces are then appended in a fixed order (axis, frames,
  // planes, G4, pairs, connections, blocks), which sets the atom numbers in the join.
  write_atoms_piece(mol, files);
  if (alc(ALC_AXIS)) write_axis_piece(files);
  if (alc(ALC_FRAME)) write_frames_piece(mol, files);
  if (alc(ALC_PLANE)) write_planes_piece(mol, files);
  // One flag per residue, index 0 unused: the tetrad and pair blocks set it and the base blocks
  // read it.
  std::vector<char> drawn(static_cast<size_t>(mol.num_residues) + 1, 0);
  if (num_tetrads > 0) {
    struct_alchemy m;
    get_Gtetrad_blocks(mol, num_tetrads, tetrads, m, drawn);
    close_alc_filling(m);
    logit("\t--alcfile: add G-tetrad square blocks\n");
    add_piece(m, files.g4, full);
  }
  // Pair blocks are drawn for every selected pair, whether or not a tetrad already marked its
  // bases.
  if ((alc(ALC_PAIR) || alc(ALC_CANON)) && n > 0) {
    struct_alchemy m;
    get_pair_blocks(alc(ALC_CANON), mol, n, pairs, m, drawn);
    close_alc_filling(m);
    logit("\t--alcfile: add pair blocks\n");
    add_piece(m, files.pairs, full);
  }
  if (alc(ALC_CONN) && n > 0) write_pair_connections(n, pairs, files);
  if (alc(ALC_BLOCK)) pdb2alc_base_blocks(mol, files, drawn);
  // Without the molfile switch the output is the .alc join itself.
  if (!alc(ALC_MOL)) {
    copy_file(full, out_file);
    return;
  }
  logit("\t--alcfile: convert alchemy to molfile\n");
  struct_alchemy whole;
  read_alchemy(full, whole);
  // An empty join would give an empty molfile, so base blocks are appended before converting.
  if (whole.num_atoms == 0 && whole.num_bonds == 0) pdb2alc_base_blocks(mol, files, drawn);
  // The V3000 switch forces V3000; otherwise convert_alc2mol writes V2000 and turns to V3000
  // itself above 999 atoms or bonds.
  if (alc(ALC_V3000))
    convert_alc2mol_v3000(full, out_file);
  else
    convert_alc2mol(full, out_file);
}

}  // namespace vask

// Block schematics of a structure as Raster3D scenes.
#include "schematics/block_schematic.hpp"

#include <array>
#include <string>
#include <vector>

#include "files/file.hpp"
#include "files/own_names.hpp"
#include "motifs/gtetrad.hpp"
#include "pairing/frame.hpp"
#include "pairing/pair.hpp"
#include "pairing/torsion.hpp"
#include "schematics/alchemy_schematic.hpp"
#include "schematics/block_template.hpp"
#include "schematics/raster3d.hpp"
#include "structure/chain.hpp"
#include "structure/pdb_output.hpp"
#include "structure/residue.hpp"
#include "structure/residue_info.hpp"
#include "structure/struct_mol.hpp"
#include "support/error.hpp"
#include "support/log.hpp"
#include "support/ref_frame.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"
#include "support/vector3.hpp"

namespace vask {

namespace {

// The six faces of a box as corner numbers (counter-clockwise seen from
// outside) with the frame axis of their normal: 1 x, 2 y, 3 z, sign.
struct box_face {
  // Corner numbers run 1 to 8 and are counted from a box's offset in the model, so draw_blocks
  // reads corner k at model.atoms[offset + k].
  std::array<long, 4> corners;
  // face_normal picks the frame axis by number and multiplies it by sign, so the first face, with
  // axis 1 and sign -1, gets the negated x axis.
  int axis, sign;
};
// Face k in draw_blocks and face_color is entry k-1 here: 1 minor groove, 2 major groove, 3
// maximum y, 4 minimum y, 5 top, 6 bottom.
constexpr box_face kFaces[6] = {
    {{1, 4, 3, 2}, 1, -1},  // minimum x: minor-groove edge
    {{5, 6, 7, 8}, 1, 1},   // maximum x: major-groove edge
    {{1, 5, 8, 4}, 2, 1},   // maximum y
    {{2, 3, 7, 6}, 2, -1},  // minimum y
    {{1, 2, 6, 5}, 3, 1},   // top
    {{3, 4, 8, 7}, 3, -1},  // bottom
};

// The thin stick and the two sphere radii used by mark_sugar_puckers; the C3 mark gets the larger
// sphere.
constexpr double kSugarStickRadius = 0.01;
constexpr double kC2endoSphere = 0.2;
constexpr double kC3endoSphere = 0.3;

// A face keeps the box's slot c unless the block-file switch for that face supplies its own
// colour. The two y faces try the left colour first, then the major colour. Face 4 gets the right
// colour only for single bases (side 0). With left and right both set, side 0 gives face 3
// COLOR_LEFT and face 4 COLOR_RIGHT, while side 1 or -1 gives both faces COLOR_LEFT.
int face_color(int face, int c, int side) {
  const auto& bf = Gvars.block_file;
  auto side_face = [&bf, c]() { return bf[BLK_LEFT] ? COLOR_LEFT : bf[BLK_MAJOR] ? COLOR_MAJOR : c; };
  switch (face) {
    case 1: return bf[BLK_MINOR] ? COLOR_MINOR : c;
    case 2: return bf[BLK_MAJOR] ? COLOR_MAJOR : c;
    case 3: return side_face();
    case 4:
      if (side != 0) return side_face();
      return bf[BLK_RIGHT] ? COLOR_RIGHT : c;
    case 5: return bf[BLK_UPPER] ? COLOR_UPPER : c;
    default: return bf[BLK_LOWER] ? COLOR_LOWER : c;
  }
}

xyz face_normal(const frame& f, const box_face& face) {
  const xyz& axis = face.axis == 1 ? f.x_axis : face.axis == 2 ? f.y_axis : f.z_axis;
  xyz n;
  scalar_times_xyz(axis, face.sign, n);
  return n;
}

// Writes the same normal three times, once for each vertex of the triangle just written. Nothing
// is written without a file.
void write_normals(const xyz& n, FILE* fp) {
  if (fp == nullptr) return;
  std::fprintf(fp, "7\n%.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", n[1], n[2], n[3], n[1], n[2],
               n[3], n[1], n[2], n[3]);
}

// The base-ring atoms of a nucleotide in fan order (six-ring, then N7 C8 N9
// of a purine), 1-based; empty when an atom is missing.
std::vector<long> base_ring_atoms(long i, const struct_mol& mol) {
  // Purines need nine ring atoms and other bases six. Entry 0 is a placeholder, so a complete ring
  // has 10 or 7 entries.
  const long n = is_R(i, mol) ? 9 : 6;
  std::vector<long> ring(1, 0);
  for (long k = 1; k <= n; ++k) {
    const long a = find_atom_in_residue(BASE_RING_ATOMS[k], i, mol);
    // One missing atom drops the whole ring, and fill_base_rings then skips the nucleotide.
    if (a == -1) return {};
    ring.push_back(a);
  }
  return ring;
}

// Fills the ring of every nucleotide that has a base frame and a complete ring. The sign of its
// frame's z axis along global z decides whether the upper-fill or lower-fill switch applies.
void fill_base_rings(const struct_mol& mol, FILE* fp) {
  const auto& bf = Gvars.block_file;
  const xyz view{0, 0, 0, 1};  // looking down global z
  constexpr long kFan[7][3] = {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 6}, {1, 9, 8}, {1, 8, 7}, {1, 7, 6}};
  for (long k = 1; k < static_cast<long>(mol.nt_order.size()); ++k) {
    const long i = mol.nt_order[k];
    const frame* f = base_frame(i, mol);
    const std::vector<long> ring = base_ring_atoms(i, mol);
    if (f == nullptr || ring.empty()) continue;
    const residue& r = mol.residues[i];
    // This record is written before the fill switches are checked, so an unfilled base still
    // leaves its comment line.
    std::fprintf(fp, "# filled base ring: %s [%ld]\n", r.idstr.c_str(), r.res_seq);
    const double d = dot_xyz(f->z_axis, view);
    const bool up = bf[BLK_FILL_UPPER] && d > 0, down = bf[BLK_FILL_LOWER] && d < 0;
    if (!up && !down) continue;
    const int slot = up ? COLOR_FILL_UPPER : COLOR_FILL_LOWER;
    // The fill slot's colour is used only when all three components are non-negative; otherwise
    // the residue's own colour is used.
    const rgb_t& c = block_color(slot)[0] >= 0 && block_color(slot)[1] >= 0 && block_color(slot)[2] >= 0
                         ? block_color(slot)
                         : block_color(r.color_index);
    // A size of 10 means a purine (placeholder plus nine atoms): seven fan triangles from atom 1.
    // A pyrimidine uses only the first four, which cover atoms 1 to 6.
    const long num_triangles = ring.size() == 10 ? 7 : 4;
    for (long t = 0; t < num_triangles; ++t) {
      // For a base facing down, the second and third vertices swap, which reverses the triangle's
      // winding.
      const long a = kFan[t][0], b = up ? kFan[t][1] : kFan[t][2], e = up ? kFan[t][2] : kFan[t][1];
      write_ring_triangle(ring, a, b, e, c, mol, fp);
      if (bf[BLK_NORMAL]) write_normals(f->z_axis, fp);
    }
  }
}

// Needs all five sugar ring atoms, where -1 marks a missing atom. "C2" is tested before "C3", so a
// string containing both gets the C2 mark. Any other pucker leaves only the comment record.
void mark_sugar_puckers(const struct_mol& mol, FILE* fp) {
  for (long k = 1; k < static_cast<long>(mol.nt_order.size()); ++k) {
    const long i = mol.nt_order[k];
    const residue& r = mol.residues[i];
    std::fprintf(fp, "# sugar pucker: %s [%ld]\n", r.idstr.c_str(), r.res_seq);
    const nt_info& nt = mol.nt_infos[i];
    bool complete = true;
    for (long p = 1; p <= 5; ++p) complete = complete && nt.ring[p] != -1;
    if (!complete) continue;
    std::vector<long> ring(nt.ring.begin(), nt.ring.end());
    auto at = [&mol, &ring](long p) -> const xyz& { return mol.atoms[ring[p]].xyz; };
    if (nt.puckering.find("C2") != std::string::npos) {
      const rgb_t& c = block_color(COLOR_C2ENDO);
      // Two triangles fill the four ring atoms other than atom 2, a stick joins atoms 1 and 3, and
      // a sphere marks atom 2.
      write_ring_triangle(ring, 1, 3, 4, c, mol, fp);
      write_ring_triangle(ring, 1, 4, 5, c, mol, fp);
      write_r3d_cylinder(5, at(1), at(3), kSugarStickRadius, c, fp);
      write_r3d_sphere(at(2), kC2endoSphere, c, fp);
    } else if (nt.puckering.find("C3") != std::string::npos) {
      const rgb_t& c = block_color(COLOR_C3ENDO);
      // The same pattern with atom 3 marked and the stick joining atoms 2 and 4.
      write_ring_triangle(ring, 1, 2, 4, c, mol, fp);
      write_ring_triangle(ring, 1, 4, 5, c, mol, fp);
      write_r3d_cylinder(5, at(2), at(4), kSugarStickRadius, c, fp);
      write_r3d_sphere(at(3), kC3endoSphere, c, fp);
    }
  }
}

// Any of these three switches makes write_nucleic_acid_blocks look for pairs and G-tetrads.
bool asks_for_g4_blocks() {
  const auto& bf = Gvars.block_file;
  return bf[BLK_GTETRAD] || bf[BLK_G4_SIDE] || bf[BLK_G4_FULL_SIDE];
}

void draw_box_and_frame(const block_box& b, int slot, int side, const struct_alchemy& model, FILE* fp) {
  if (with_block_face_or_edge()) draw_blocks(b.offset, slot, model, b.f, side, fp);
  if (!Gvars.block_file[BLK_GLOBAL_FRAME_ONLY]) write_ref_frame(slot, b.f, fp);
}

// A model built of G-tetrads alone: four chains without a backbone, four
// guanines per tetrad and nothing else, every tetrad flat.
constexpr double kIdealTetradPlanarity = 0.001;
// A structure passes only if its residue count is exactly four per tetrad, so no residue outside
// the tetrads exists. Every tetrad's planarity must be at most 0.001.
bool idealized_g4_model(const struct_mol& mol, long num_tetrads, const std::vector<gtetrad>& tetrads) {
  if (num_tetrads < 1 || mol.num_chains != 4 || mol.num_residues != 4 * num_tetrads || mol.has_backbone)
    return false;
  for (long t = 1; t <= num_tetrads; ++t)
    if (tetrads[static_cast<size_t>(t)].planarity > kIdealTetradPlanarity) return false;
  return true;
}

// The C1' atoms of the four chains in residue order, joined along each chain
// by CONECT records, so that a viewer draws the strands such a model lacks.
// The atoms are looked up by name: a residue without C1' leaves no trace.
bool write_g4_backbone_trace(const struct_mol& mol, long num_tetrads) {
  // All C1' atoms are gathered first, so a missing one returns false before the trace file is
  // created.
  std::vector<std::vector<long>> strands;
  for (long c = 1; c <= 4; ++c) {
    const chain& ch = mol.chains[static_cast<size_t>(c)];
    std::vector<long>& atoms = strands.emplace_back();
    for (long k = 1; k <= ch.num_residues; ++k) {
      const long a = find_atom_in_residue(" C1'", ch.residues[static_cast<size_t>(k)], mol);
      if (a == -1) {
        runlog_msg("[i] no C1' atom in %s: no backbone trace of the G4 model\n",
                   mol.residues[ch.residues[static_cast<size_t>(k)]].idstr.c_str());
        return false;
      }
      atoms.push_back(a);
    }
  }
  scoped_file out(create_file(g4_trace_file_name()));
  FILE* fp = out.get();
  const std::string remark =
      sformat("REMARK  %s: an idealized G4 model, with %ld layers", mol.base_name.c_str(), num_tetrads);
  // The remark is padded to 80 columns.
  std::fprintf(fp, "%-80s\n", remark.c_str());
  // Serials restart at 1 and run through the chains in order, so each chain holds a consecutive
  // block of serials, which the CONECT loop relies on. Each atom is a copy, so mol keeps its own
  // serials.
  long serial = 0;
  for (const auto& atoms : strands)
    for (long a : atoms) {
      atom c1 = mol.atoms[static_cast<size_t>(a)];
      c1.serial = ++serial;
      write_atom_record_pdb(fp, c1, mol);
    }
  // With chains of 3 and 2 atoms, serials 1-3 give CONECT 1:{2}, 2:{1,3}, 3:{2}, and serials 4-5
  // give 4:{5}, 5:{4}. An empty chain has last = first - 1 and writes nothing.
  long first = 1;  // serial of the chain's first atom
  for (const auto& atoms : strands) {
    const long last = first + static_cast<long>(atoms.size()) - 1;
    for (long k = first; k <= last && first < last; ++k) {  // a lone atom has no neighbour
      std::vector<long> neighbours;
      if (k > first) neighbours.push_back(k - 1);
      if (k < last) neighbours.push_back(k + 1);
      write_conect_record(fp, k, neighbours);
    }
    first = last + 1;
  }
  out.close();
  return true;
}

// Peptide boxes (positive values: frame numbers), then planar side chains.
void write_amino_acid_blocks(struct_mol& mol, FILE* fp) {
  const auto& bf = Gvars.block_file;
  if (!(bf[BLK_PEPTIDE] || bf[BLK_SIDECHAIN]) || number_of_amino_frames(mol) == 0) return;
  struct_alchemy model;
  std::vector<block_box> boxes;
  std::vector<bool> peptide;
  auto place = [&](const struct_alchemy& t, long k, bool is_peptide) {
    const frame& f = mol.frames[k];
    // The frame number becomes each atom's value, negated for side chains, so the two kinds stay
    // apart in the model.
    const long offset = fillout_alc_per_block(t, &f, is_peptide ? k : -k, model);
    boxes.push_back({offset, t.num_atoms, f.residue, -1, 0, f});
    peptide.push_back(is_peptide);
  };
  if (bf[BLK_PEPTIDE]) {
    struct_alchemy t;
    read_peptide_block(t);
    for (long k = 1; k <= mol.num_frames; ++k)
      if (mol.frames[k].type == FRAME_BACKBONE) place(t, k, true);
  }
  if (bf[BLK_SIDECHAIN]) {
    for (long k = 1; k <= mol.num_frames; ++k) {
      if (mol.frames[k].type != FRAME_AROMATIC) continue;
      struct_alchemy t;
      read_sidechain_block(mol.residues[mol.frames[k].residue].std_name, t);
      place(t, k, false);
    }
  }
  std::fprintf(fp, "# peptide/side-chain planar blocks: %ld\n", static_cast<long>(boxes.size()));
  for (size_t b = 0; b < boxes.size(); ++b) {
    const residue& r = mol.residues[boxes[b].residue];
    std::fprintf(fp, "# %s %s [%ld]\n", peptide[b] ? "peptide" : "side chain", r.idstr.c_str(), r.res_seq);
    // The grey switch overrides both the peptide and side-chain slots. Amino-acid boxes are always
    // drawn with side 0.
    const int slot = bf[BLK_GREY] ? COLOR_OTHER : peptide[b] ? COLOR_PEPTIDE : COLOR_SIDECHAIN;
    if (with_block_face_or_edge()) draw_blocks(boxes[b].offset, slot, model, boxes[b].f, 0, fp);
  }
}

// Each H-bond gets a comment record (index, serials, type, distance, trimmed elements such as
// "N:O", atom ids), followed by its drawn line.
void write_hbond_lines(const struct_mol& mol, FILE* fp) {
  if (!Gvars.block_file[BLK_HBOND] || mol.num_hbonds == 0) return;
  std::fprintf(fp, "# %ld H-bonds\n", mol.num_hbonds);
  for (long k = 1; k <= mol.num_hbonds; ++k) {
    const bond& h = mol.hbonds[k];
    const atom &a = mol.atoms[h.atom1], &b = mol.atoms[h.atom2];
    const std::string elements = trimmed(a.element) + ":" + trimmed(b.element);
    std::fprintf(fp, "#%-5ld %5ld %5ld %c %8.3f %s %s %s\n", k, a.serial, b.serial, h.type,
                 h.distance, elements.c_str(), a.idstr.c_str(), b.idstr.c_str());
    write_one_hbond_r3d(a.xyz, b.xyz, fp);
  }
}

}  // namespace

// Every face can be drawn as two triangles and every edge as a cylinder. Normals follow each
// triangle unless the box is a tetrad side slab (side -1) and the normal switch is off.
void draw_blocks(long offset, int slot, const struct_alchemy& model, const frame& f, int side,
                 FILE* fp) {
  const auto& bf = Gvars.block_file;
  VASK_ASSERT(offset + BLOCK_CORNERS <= model.num_atoms);
  const bool normals = side != -1 || bf[BLK_NORMAL];
  // Holds one cell per corner pair, with the colour slot stored plus 1 so that 0 means "no edge".
  // Each of the twelve edges is shared by two faces, and this table makes it drawn once.
  std::array<std::array<int, BLOCK_CORNERS + 1>, BLOCK_CORNERS + 1> edge{};  // colour slot + 1; 0 none
  for (int k = 1; k <= 6; ++k) {
    const box_face& face = kFaces[k - 1];
    const int c = face_color(k, slot, side);
    const auto& v = face.corners;
    if (bf[BLK_FACE]) {
      const xyz n = face_normal(f, face);
      // The quad v0 v1 v2 v3 is split along the diagonal v0-v2.
      for (const auto& t : {std::array<long, 3>{v[0], v[1], v[2]}, std::array<long, 3>{v[0], v[2], v[3]}}) {
        write_one_triangle(model.atoms, offset, t[0], t[1], t[2], block_color(c), fp);
        if (normals) write_normals(n, fp);
      }
    }
    if (bf[BLK_EDGE]) {
      const int ec = bf[BLK_EDGE_COLOR] ? COLOR_EDGE : c;
      for (size_t e = 0; e < 4; ++e) {
        long a = v[e], b = v[(e + 1) % 4];
        // The corner pair is ordered so that both faces sharing an edge reach the same cell.
        if (a > b) std::swap(a, b);
        int& cell = edge[static_cast<size_t>(a)][static_cast<size_t>(b)];
        // The first face sets the edge. A later face overwrites it only if its edge colour differs
        // from slot, so an edge between the minor-groove face and a slot-coloured face keeps the
        // minor colour.
        if (cell == 0 || ec != slot) cell = ec + 1;
      }
    }
  }
  if (!bf[BLK_EDGE]) return;
  for (long i = 1; i <= BLOCK_CORNERS; ++i)
    for (long j = i + 1; j <= BLOCK_CORNERS; ++j) {
      const int cell = edge[static_cast<size_t>(i)][static_cast<size_t>(j)];
      if (cell == 0) continue;
      write_r3d_cylinder(3, model.atoms[offset + i].xyz, model.atoms[offset + j].xyz, Gvars.block_edge,
                         block_color(cell - 1), fp);
    }
}

std::string g4_trace_file_name() { return prefixed_name(own_suffix("G4modelBBLkg.pdb")); }

bool may_write_g4_trace() {
  const auto& bf = Gvars.block_file;
  return !bf[BLK_NO_BASE] && (bf[BLK_G4_SIDE] || bf[BLK_G4_FULL_SIDE]);
}

// Ring fills and sugar marks are written even when base blocks are switched off. With a null fp,
// the boxes are still built and the trace may still be written, so the return value alone reports
// whether the trace exists.
bool write_nucleic_acid_blocks(struct_mol& mol, FILE* fp) {
  const auto& bf = Gvars.block_file;
  if (fp != nullptr && r3d_fill_base()) fill_base_rings(mol, fp);
  if (fp != nullptr && bf[BLK_SUGAR]) mark_sugar_puckers(mol, fp);
  if (bf[BLK_NO_BASE] || number_of_base_frames(mol) == 0) return false;
  bool g4_trace = false;
  const bool side_g4 = may_write_g4_trace();
  struct_alchemy model;
  std::vector<block_box> boxes;
  // Indexed by residue number from 1. It records residues given a G4 slab and is passed on to the
  // pair and single-base steps.
  std::vector<char> drawn(static_cast<size_t>(mol.num_residues) + 1, 0);
  long n = 0;
  std::vector<pair> pairs;
  if (bf[BLK_PAIR] || bf[BLK_CANONICAL] || asks_for_g4_blocks()) find_pairs(mol, n, pairs, 0);
  if (asks_for_g4_blocks()) {
    long num_tetrads = 0;
    std::vector<gtetrad> tetrads;
    find_Gtetrads(mol, n, pairs, num_tetrads, tetrads);
    // Without the side-slab switches, whole tetrad blocks are made. With them, each guanine with a
    // base frame gets its own slab.
    if (!side_g4) {
      get_Gtetrad_blocks(mol, num_tetrads, tetrads, model, drawn, &boxes);
    } else {
      if (idealized_g4_model(mol, num_tetrads, tetrads)) g4_trace = write_g4_backbone_trace(mol, num_tetrads);
      struct_alchemy slab;
      read_g4_side_block(bf[BLK_G4_FULL_SIDE] != 0, slab);
      for (long t = 1; t <= num_tetrads; ++t)
        for (long m = 1; m <= 4; ++m) {
          const long g = tetrads[static_cast<size_t>(t)].nts[m];
          const frame* f = base_frame(g, mol);
          if (f == nullptr) continue;
          // Slab atoms carry the residue's sequence number as their value, not a frame number.
          const long offset = fillout_alc_per_block(slab, f, static_cast<double>(mol.residues[g].res_seq), model);
          boxes.push_back({offset, slab.num_atoms, g, -1, 0, *f});
          drawn[static_cast<size_t>(g)] = 1;
        }
    }
  }
  if (bf[BLK_PAIR] || bf[BLK_CANONICAL]) get_pair_blocks(bf[BLK_CANONICAL], mol, n, pairs, model, drawn, &boxes);
  append_base_blocks(mol, drawn, model, &boxes);
  close_alc_filling(model);
  // A null fp stops here, after the model is built and closed.
  if (fp == nullptr) return g4_trace;
  std::fprintf(fp, "# base blocks: %ld\n", static_cast<long>(boxes.size()));
  for (const block_box& b : boxes) {
    const residue& r = mol.residues[b.residue];
    int slot = r.color_index, side = 0;
    // A flagged G-tetrad residue is coloured as one only if drawn marks it. Otherwise it falls to
    // the single-base branch.
    if (b.partner == -1 && r.flag[rf::g_tetrad] && drawn[static_cast<size_t>(b.residue)]) {
      std::fprintf(fp, "# G4-block: %s [%ld]\n", r.idstr.c_str(), r.res_seq);
      slot = COLOR_GTETRAD;
      // Side -1 (slabs) suppresses normals in draw_blocks, and side 1 lets both y faces share the
      // side colour.
      side = side_g4 ? -1 : 1;
    } else if (b.partner != -1) {
      std::fprintf(fp, "# %s pair: %s [%ld] -- %s\n", b.wc ? "WC" : "wobble", r.idstr.c_str(), r.res_seq,
                   mol.residues[b.partner].idstr.c_str());
      side = 1;
      if (bf[BLK_PAIR_COLOR]) {
        const bool gc = std::string_view("cCgG").find(r.letter) != std::string_view::npos;
        // A non-WC pair gets COLOR_GU; a WC pair whose residue letter is c, C, g or G gets
        // COLOR_GC, and any other gets COLOR_AT.
        slot = !b.wc ? COLOR_GU : gc ? COLOR_GC : COLOR_AT;
      }
    } else {
      std::fprintf(fp, "# %s [%ld]\n", r.idstr.c_str(), r.res_seq);
      if (bf[BLK_SYN] && glyco_syn(b.residue, mol)) slot = COLOR_SYN;
    }
    if (bf[BLK_GREY]) slot = COLOR_OTHER;
    draw_box_and_frame(b, slot, side, model, fp);
  }
  return g4_trace;
}

// The scene is written in a fixed order: header, optional global identity frame, nucleotides,
// amino acids, then H-bonds.
bool write_block_file(struct_mol& mol, const std::string& file) {
  scoped_file out(output_file(file));
  FILE* fp = out.get();
  write_r3d_header(mol, fp);
  if (r3d_global_frame()) {
    std::fprintf(fp, "# global reference frame\n");
    frame g;
    set_identity_frame(g);
    write_ref_frame(COLOR_OTHER, g, fp);
  }
  const bool g4_trace = write_nucleic_acid_blocks(mol, fp);
  write_amino_acid_blocks(mol, fp);
  write_hbond_lines(mol, fp);
  out.close();
  return g4_trace;
}

}  // namespace vask

// PyMOL cartoon-block scripts.
#include "schematics/cartoon_block.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/file.hpp"
#include "files/own_names.hpp"
#include "files/script_quote.hpp"
#include "pairing/prepare.hpp"
#include "schematics/block_schematic.hpp"
#include "schematics/pymol_image.hpp"
#include "schematics/view_pmi.hpp"
#include "structure/mmcif.hpp"
#include "structure/pdb_output.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/residue.hpp"
#include "structure/struct_mol.hpp"
#include "support/error.hpp"
#include "support/log.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"

namespace vask {

namespace {

// Chain colours: proteins take them from the end, nucleic acids from the start.
constexpr std::array<const char*, 12> kPalette = {"red",  "green",   "blue", "yellow", "cyan", "salmon",
                                                  "slate", "magenta", "pink", "brown",  "teal", "purpleblue"};

// True when the cartoon-block switch at index flag is set in the global settings; every switch
// test in this file goes through it.
bool ctn(int flag) { return Gvars.cartoon[static_cast<size_t>(flag)] != 0; }

// Chains with amino acids (protein) or nucleotides, at most n of them, in order.
std::vector<long> chains_with(const struct_mol& mol, bool protein) {
  // Chain numbers run 1..num_chains; a chain is listed when it has at least one amino acid
  // (protein) or one nucleotide, so a mixed chain can appear in both lists.
  std::vector<long> list;
  for (long c = 1; c <= mol.num_chains; ++c)
    if (protein ? mol.chains[c].num_aas > 0 : mol.chains[c].num_nts > 0) list.push_back(c);
  return list;
}

// The number of chains drawn: one model's worth unless objects per model are asked.
size_t chains_taken(size_t total, const struct_mol& mol, bool exact_only) {
  // With the symmetry switch, or with a single model, every listed chain is drawn.
  if (ctn(CTN_SYMMETRY) || mol.num_models < 2) return total;
  const size_t models = static_cast<size_t>(mol.num_models);
  // For nucleic acids (exact_only) an uneven split keeps all chains: 7 chains over 3 models gives
  // 7 % 3 = 1, so all 7 are drawn, while 6 over 3 gives the first 2. Proteins always divide, so 7
  // over 3 keeps the first 2.
  if (exact_only && total % models != 0) return total;
  return total / models;
}

// A chain id or residue name goes into the script as it stands: one that
// PyMOL could read as more than a name is left out, with a warning.
bool script_word(const std::string& word, const char* what) {
  // The check is on the trimmed word; an empty id passes, and callers write it as a blank-chain
  // selection.
  const std::string w = trimmed(word);
  if (w.empty() || is_plain_selection_word(w)) return true;
  runlog_msg("[w] %s '%s' cannot be named in a PyMOL script: left out of it\n", what, printable_text(w).c_str());
  return false;
}

std::vector<std::string> script_words(const std::vector<std::string>& words, const char* what) {
  std::vector<std::string> kept;
  for (const std::string& w : words)
    if (script_word(w, what)) kept.push_back(w);
  return kept;
}

// One cartoon object per chain: created, coloured, made transparent, shown.
void write_chain_objects(const struct_mol& mol, bool protein, FILE* fp) {
  const std::vector<long> list = chains_with(mol, protein);
  // Only the first n chains of the list are drawn, so with several models and no symmetry switch
  // the objects cover only the leading chains.
  const size_t n = chains_taken(list.size(), mol, !protein);
  // Per-model objects are made only with several models and the symmetry switch, the same case in
  // which chains_taken returns the full count.
  const bool per_model = ctn(CTN_SYMMETRY) && mol.num_models > 1;
  const char* prefix = protein ? "aa" : "na";
  for (size_t k = 0; k < n; ++k) {
    const chain& c = mol.chains[list[k]];
    const std::string id = trimmed(c.chain_id);
    if (!script_word(id, "chain")) continue;
    std::string name;
    if (per_model) {
      // For example, chain A of model 2 of a nucleic acid becomes object na2_A, created from
      // "chain A" with 2 as the create command's state argument; a blank id is named BLANK and
      // selected as "".
      name = sformat("%s%ld_%s", prefix, c.model, id.empty() ? "BLANK" : id.c_str());
      std::fprintf(fp, "create %s, chain %s, %ld\n", name.c_str(), id.empty() ? "\"\"" : id.c_str(), c.model);
    } else if (id.empty()) {
      name = sformat("%s_%s", prefix, "BLANK");
      std::fprintf(fp, "create %s, chain \"\"\n", name.c_str());
    } else {
      name = sformat("%s_%s", prefix, id.c_str());
      std::fprintf(fp, "create %s, chain %s\n", name.c_str(), id.c_str());
    }
    if (protein) {
      std::fprintf(fp, "set cartoon_color,");
      // Protein chains walk the palette backwards: k = 0 takes purpleblue, k = 1 teal, and k = 12
      // wraps back to purpleblue. Nucleic chains below start at red.
      std::fprintf(fp, " %s, %s\n", kPalette[11 - k % 12], name.c_str());
      if (Gvars.protein_transp > 0) std::fprintf(fp, "set cartoon_transparency, %g, %s\n", Gvars.protein_transp, name.c_str());
      // The hide switch writes "# " before the show line, so the object is still created and
      // coloured but its show command is a comment.
      if (ctn(CTN_HIDE_PROTEIN)) std::fprintf(fp, "# ");
    } else {
      std::fprintf(fp, "set cartoon_nucleic_acid_color,");
      // A set cartoon colour overrides the palette for every nucleic chain.
      std::fprintf(fp, " %s, %s\n", Gvars.cartoon_color.empty() ? kPalette[k % 12] : Gvars.cartoon_color.c_str(),
                   name.c_str());
      if (Gvars.cartoon_transp > 0) std::fprintf(fp, "set cartoon_transparency, %g, %s\n", Gvars.cartoon_transp, name.c_str());
      if (ctn(CTN_HIDE_NA)) std::fprintf(fp, "# ");
    }
    std::fprintf(fp, "show cartoon, %s\n\n", name.c_str());
  }
}

// Draws all protein chains as one object named protein in the single protein colour, when
// per-chain protein objects are not asked for.
void write_protein_as_one(const struct_mol& mol, FILE* fp) {
  std::vector<std::string> ids;
  for (long c : chains_with(mol, true)) {
    const std::string id = mol.chains[c].chain_id;
    // Duplicate ids, as across models, are listed once; the comparison uses the untrimmed id, and
    // trimming happens later in script_words.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  std::fprintf(fp, "\ncreate protein, chain ");
  write_strVec_word(script_words(ids, "chain"), fp);
  std::fprintf(fp, "set cartoon_color, %s, protein\n", Gvars.protein_color.c_str());
  std::fprintf(fp, "set cartoon_transparency, %g, protein\n", Gvars.protein_transp);
  if (ctn(CTN_HIDE_PROTEIN)) std::fprintf(fp, "# ");
  std::fprintf(fp, "show cartoon, protein\n");
}

void write_ligands_metals(const struct_mol& mol, FILE* fp) {
  std::vector<std::string> names;
  // Becomes true when any ligand residue is not a nucleotide, which decides whether the organic
  // selection can be used.
  bool non_nt = false;
  for (long k = 1; k <= mol.num_residues; ++k) {
    if (!is_ligand(k, mol)) continue;
    non_nt = non_nt || !is_nt(k, mol);
    const std::string name = trimmed(mol.residues[k].name);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  if (!names.empty()) {
    // The organic switch wins over the ligand switch, but only when some ligand is not a
    // nucleotide; otherwise ligands are selected by their distinct residue names joined with "+".
    if (ctn(CTN_ORGANIC) && non_nt) {
      std::fprintf(fp, "\nselect ligands, organic\n");
      std::fprintf(fp, "show sticks, ligands\nshow spheres, ligands\n");
      std::fprintf(fp, "set stick_radius = 0.2, ligands\nset sphere_scale, 0.32, ligands\n");
    } else if (ctn(CTN_LIGAND)) {
      std::fprintf(fp, "\nselect ligands, resn ");
      write_strVec_word(script_words(names, "residue name"), fp);
    }
  }
  if (mol.num_metals > 0 && ctn(CTN_METAL))
    std::fprintf(fp, "\nshow sphere, metals\nset sphere_scale, 0.4, metals\n\n");
  else
    std::fprintf(fp, "\n");
}

void write_display_settings(const struct_mol& mol, FILE* fp) {
  if (ctn(CTN_STICK_BALL))
    std::fprintf(fp, "set stick_radius, 0.1\nset sphere_scale, 0.12\nshow sticks, whole_str\nshow spheres, whole_str\n");
  if (ctn(CTN_LINE)) std::fprintf(fp, "show lines, whole_str\n");
  if (ctn(CTN_LIGAND) && mol.num_ligands > 0)
    std::fprintf(fp, "show sticks, ligands\nshow spheres, ligands\nset stick_radius, 0.1, ligands\n"
                     "set sphere_scale, 0.25, ligands\n\n");
  // orient turns the view to the structure's own axes; with the turned switch as well, the z turns
  // of -90 and +90 cancel.
  if (ctn(CTN_ORIENT)) std::fprintf(fp, "orient\nturn z, -90\n\n");
  if (ctn(CTN_TURNED)) std::fprintf(fp, "turn z, 90\n\n");
  if (ctn(CTN_NT_LABEL)) {
    std::fprintf(fp, "select C1_prime, name C1'\nset label_position, [0, 0, 6]\n");
    // The doubled % signs print single ones, giving PyMOL the label expression '%s%s' % (resn,
    // resi), as in G12.
    std::fprintf(fp, "label C1_prime, '%%s%%s' %% (resn, resi)\n\n");
  }
  if (ctn(CTN_AA_LABEL)) {
    std::fprintf(fp, "select CApro, name CA and not metal\nset label_position, [0, 0, 6]\n");
    std::fprintf(fp, "label CApro, '%%s%%s' %% (resn, resi)\n\n");
  }
  if (ctn(CTN_C1_LABEL))
    std::fprintf(fp, "select C3_prime, name C3'\nshow sphere, C3_prime\nset sphere_scale, 0.2, C3_prime\n"
                     "color gray90, C3_prime\n\n");
  std::fprintf(fp, "set cartoon_ladder_mode, 1\nset cartoon_ladder_radius, 0.1\nset cartoon_ladder_color, black\n\n");
  std::fprintf(fp, "set cartoon_tube_radius, 0.16889\nset cartoon_nucleic_acid_mode, 1\n\n");
  std::fprintf(fp, "bg_color %s\n", ctn(CTN_BLACK_BG) ? "black" : "white");
  std::fprintf(fp, "remove solvent\nhide everything, hydro\n\n");
  std::fprintf(fp, "util.cbaw\nset sphere_quality, 4\nset stick_quality, 16\n\n");
  std::fprintf(fp, "set depth_cue, 0\nset ray_trace_fog, 0\n\n");
  std::fprintf(fp, "set ray_shadow, off\nset orthoscopic, 1\n\n");
  std::fprintf(fp, "set antialias, 1\nset valence, 0\n\n");
  std::fprintf(fp, "set ambient, 0.68\nset reflect, 0\nset direct, 0.6\nset spec_direct, 0\nset light_count, 1\n\n");
}

}  // namespace

// Every word but the last is written trimmed with "%s+"; the last is written untrimmed with "%s".
// {"A", "B"} gives "A+B" and a newline, and an empty list gives only the newline.
void write_strVec_word(const std::vector<std::string>& words, FILE* fp) {
  for (size_t k = 0; k < words.size(); ++k)
    std::fprintf(fp, k + 1 < words.size() ? "%s+" : "%s", k + 1 < words.size() ? trimmed(words[k]).c_str() : words[k].c_str());
  std::fprintf(fp, "\n");
}

namespace {
std::string bestview_name(const std::string& base) {
  return base + (Gvars.output_format == 2 ? "-bestview.cif" : "-bestview.pdb");
}
std::string ntview_name() { return prefixed_name("ntview.pdb"); }
std::string block_name_of(const std::string& base) { return base + ".r3d"; }

// The five more sides: a script and an image name each.
struct side_view {
  const char* view;
  const char* turn;
};
// Each entry pairs a view name, which names its script and images, with the PyMOL turn that shows
// the structure from that side.
constexpr side_view kSides[] = {{"left", "turn y, 90"},
                                {"right", "turn y, -90"},
                                {"top", "turn x, 90"},
                                {"bottom", "turn x, -90"},
                                {"back", "turn y, 180"}};
std::string side_script(const side_view& s) { return std::string(s.view) + ".pml"; }
}  // namespace

// Only names are chosen here and nothing is opened, so the claim step can check every name first.
cartoon_plan plan_cartoon_block(const std::string& base, const std::string& script_file) {
  cartoon_plan plan;
  if (ctn(CTN_BEST_VIEW)) {
    plan.bestview = bestview_name(base);
    // The nucleotide-only file is planned only together with the best view.
    if (ctn(CTN_NA_ONLY)) plan.ntview = ntview_name();
  }
  plan.block = block_name_of(base);
  plan.pymol = plan_pymol_run(script_file, base, ctn(CTN_RUN_PYMOL), ctn(CTN_SESSION), ctn(CTN_RAY_PNG));
  // the sides are scripts of their own names, whatever takes the main one
  if (ctn(CTN_PERSPECTIVE))
    for (const side_view& s : kSides) {
      // the views save no session: their "save" line is a comment
      pymol_plan side = plan_pymol_run(side_script(s), s.view, ctn(CTN_RUN_PYMOL), false, ctn(CTN_RAY_PNG), false);
      // Side scripts are written by the run itself, unlike the main script, so they are flagged as
      // made and labelled with their view.
      side.script_use = std::string("script of the ") + s.view + " view";
      side.script_made = true;
      plan.sides.push_back({s.view, s.turn, std::move(side)});
    }
  return plan;
}

std::vector<planned_file> cartoon_block_files(const cartoon_plan& plan) {
  std::vector<planned_file> files;
  if (!plan.bestview.empty()) files.push_back({"best-view structure", plan.bestview});
  if (!plan.ntview.empty()) files.push_back({"best view's nucleotides", plan.ntview});
  files.push_back({"block file", plan.block});
  auto add = [&files](std::vector<planned_file> more) { files.insert(files.end(), more.begin(), more.end()); };
  // The main run's files are labelled "main" only when side runs exist to tell them apart from.
  add(pymol_run_files(plan.pymol, plan.sides.empty() ? "" : "main"));
  for (const cartoon_plan::side& s : plan.sides) add(pymol_run_files(s.pymol, s.view));
  return files;
}

std::vector<script_load> cartoon_block_loads(const cartoon_plan& plan, const std::string& input) {
  // the script loads the structure as last written: the input, or its best
  // view; the blocks alone load none
  const std::string& shown = !plan.ntview.empty() ? plan.ntview : !plan.bestview.empty() ? plan.bestview : input;
  std::vector<script_load> loads;
  if (!ctn(CTN_BLOCKS_ONLY)) loads.push_back({shown, script_reader::pymol_load});
  loads.push_back({plan.block, script_reader::pymol_load});
  if (may_write_g4_trace()) loads.push_back({g4_trace_file_name(), script_reader::pymol_load});
  auto add = [&loads](std::vector<script_load> more) { loads.insert(loads.end(), more.begin(), more.end()); };
  add(pymol_plan_loads(plan.pymol));
  for (const cartoon_plan::side& s : plan.sides) {
    add(pymol_plan_loads(s.pymol));
    // its comment of the main script's "save" line
    if (!plan.pymol.session.empty()) loads.push_back({plan.pymol.session, script_reader::pymol_bare});
  }
  return loads;
}

std::string check_bestview_for_cartoon_block(struct_mol& mol, const cartoon_plan& plan) {
  std::string file = mol.file_name;
  if (plan.bestview.empty()) return file;
  // The view number is the setting's value, except that it is 1 when the nucleotide-only switch is
  // on or the setting is 0.
  const long view = !ctn(CTN_NA_ONLY) && Gvars.view != 0 ? Gvars.view : 1;
  file = plan.bestview;
  write_view_pmi_file(mol, file, view);
  if (!plan.ntview.empty()) {
    struct_mol turned;
    read_pdb(file, turned);
    for (long a = 1; a <= turned.num_atoms; ++a)
      if (!is_nt(turned.atoms[a].residue, turned)) turned.atoms[a].status = 0;
    file = plan.ntview;
    write_struct_mol_pdb(turned, file);
  }
  const std::string base = mol.base_name;
  struct_mol fresh;
  // The structure is replaced by the last file written, so the block file and script are built
  // from the turned coordinates.
  read_pdb(file, fresh);
  mol = std::move(fresh);
  mol.base_name = base;  // images and the block file keep the structure's name
  return file;
}

namespace {
// Text written through a stream, kept in memory until it is complete.
class text_stream {
 public:
  // open_memstream points text_ and size_ at a growing buffer, which the stream keeps until it is
  // closed.
  text_stream() : fp_(::open_memstream(&text_, &size_)) {
    if (fp_ == nullptr) fatal("[e] cannot hold a script in memory: %s\n", std::strerror(errno));
  }
  // A copy would leave two objects closing the same stream and freeing the same buffer.
  text_stream(const text_stream&) = delete;
  text_stream& operator=(const text_stream&) = delete;
  ~text_stream() {
    // The stream is closed before its buffer is freed, since the buffer belongs to the stream
    // until then.
    if (fp_ != nullptr) std::fclose(fp_);
    std::free(text_);
  }
  FILE* get() const { return fp_; }
  std::string text() const {
    // The buffer and size are brought up to date only by a flush, so text() flushes before
    // copying.
    std::fflush(fp_);
    return std::string(text_, size_);
  }

 private:
  char* text_ = nullptr;
  size_t size_ = 0;
  // Declared after text_ and size_ so that their default initializers run before open_memstream
  // stores into them. In the other order, the pointer and size would be reset after the stream was
  // opened.
  FILE* fp_;
};

// A script of the plan: head, the turn of a side, body, and the image tail
// of the view's own plan.
void write_view_script(FILE* fp, const std::string& head, const char* turn, const std::string& body,
                       const std::string& tail) {
  std::fputs(head.c_str(), fp);
  // The main script passes null and gets head and body back to back; a side's turn sits on its own
  // line between them.
  if (turn != nullptr) std::fprintf(fp, "%s\n", turn);
  std::fputs(body.c_str(), fp);
  std::fputs(tail.c_str(), fp);
}
}  // namespace

void write_cartoon_block_file(struct_mol& mol, const std::string& structure_file, const cartoon_plan& plan) {
  const std::string& block = plan.block;
  const std::string& script_file = plan.pymol.script;
  // the names are checked before the script is begun
  const std::string block_name = pymol_quoted(block);
  // Names are checked, and the block file is written, before any script text, so a failing name
  // stops the task before the script exists.
  check_pymol_names(plan.pymol);
  const bool g4_trace = write_block_file(mol, block);
  // The trace name is quoted only when write_block_file reports that a G4 trace was written for
  // this structure.
  const std::string trace_name = g4_trace ? pymol_quoted(g4_trace_file_name()) : "";
  // the head ends where a side turns the structure: after the line that
  // hides whole_str (the blocks alone have none: not turned)
  text_stream head_text, body_text;
  FILE* fp = head_text.get();
  std::fprintf(fp, "reinitialize\n\n");
  if (mol.model_mode > 3) std::fprintf(fp, "set all_states, on\n");
  bool turned = false;
  if (ctn(CTN_BLOCKS_ONLY)) {
    std::fprintf(fp, "load %s, block\n\n", block_name.c_str());
    // In blocks-only mode the head ends with the block load and turned stays false, so the sides
    // get no turn line.
    fp = body_text.get();
  } else {
    // the structure as last read: the input, or its best view
    std::fprintf(fp, "%s\n", pymol_structure_load(structure_file, mol.format, "whole_str").c_str());
    std::fprintf(fp, "hide everything, whole_str\n");
    // The structure load and hide line close the head; everything written from here on goes into
    // the body that all views share.
    turned = true;
    fp = body_text.get();
    if (ctn(CTN_HIDE)) {
      // With the hide switch no cartoon objects are made, and the show line stays as a comment.
      std::fprintf(fp, "# show cartoon, whole_str\n\n");
    } else {
      if (mol.num_aas > 0) {
        if (ctn(CTN_PROTEIN))
          write_chain_objects(mol, true, fp);
        else
          write_protein_as_one(mol, fp);
      }
      if (mol.num_na_chains > 0) write_chain_objects(mol, false, fp);
    }
    write_ligands_metals(mol, fp);
    std::fprintf(fp, "load %s, block\n\n", block_name.c_str());
  }
  // only the trace of this structure: one an earlier run left under the name
  // belongs to another model
  if (g4_trace) {
    std::fprintf(fp, "load %s, G4lkg\n\n", trace_name.c_str());
    std::fprintf(fp, "hide everything, G4lkg\nset stick_radius, 0.12, G4lkg\nset stick_color, gray, G4lkg\n"
                     "set stick_transparency, 0.3, G4lkg\nshow sticks, G4lkg\n\n");
    std::fprintf(fp, "select G4lkg_points, G4lkg and name C1'\nset sphere_color, white, G4lkg_points\n"
                     "set sphere_scale, 0.18, G4lkg_points\nshow spheres, G4lkg_points\n\n");
  }
  write_display_settings(mol, fp);
  if (Gvars.block_file[BLK_NO_CARTOON]) std::fprintf(fp, "hide cartoon\n\n");
  // Because it is in the body, the user's block commands are read once here and repeated in the
  // main script and every side script.
  check_block_cmd(fp);  // the user's commands, read once for every view
  const std::string head = head_text.text(), body = body_text.text();
  text_stream main_tail;
  pymol_save_ray_png(main_tail.get(), plan.pymol);
  scoped_file out(output_file(script_file));
  write_view_script(out.get(), head, nullptr, body, main_tail.text());
  out.close();
  // PyMOL runs on the main script before any side script is written.
  run_pymol(plan.pymol, ctn(CTN_BLACK_BG), ctn(CTN_OPEN_IMAGE));
  // a side saves no session: the main script's "save" line stays as a comment
  const std::string saved =
      plan.pymol.session.empty() ? "" : "# " + pymol_comment_text("save " + pymol_bare_name(plan.pymol.session)) + "\n\n";
  for (const cartoon_plan::side& s : plan.sides) {
    check_pymol_names(s.pymol);
    text_stream tail;
    pymol_save_ray_png(tail.get(), s.pymol);
    scoped_file side(create_file(s.pymol.script));
    // A side gets its turn only when the head loaded a structure; its tail is the commented save
    // line followed by its own image lines.
    write_view_script(side.get(), head, turned ? s.turn : nullptr, body, saved + tail.text());
    side.close();
    run_pymol(s.pymol, ctn(CTN_BLACK_BG), ctn(CTN_OPEN_IMAGE));
  }
}

void cartoon_block_task(struct_mol& mol, const cartoon_plan& plan) {
  // The best view comes first because it can replace mol and decides which file the script loads.
  const std::string structure_file = check_bestview_for_cartoon_block(mol, plan);
  write_cartoon_block_file(mol, structure_file, plan);
}

}  // namespace vask

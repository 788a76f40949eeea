// The rebuild sub-command. Every mode keeps a running frame (origin and
// orientation) that starts at the identity and is advanced by one parameter
// set per item; each item's template atoms are placed in that frame.
#include "modeling/rebuild.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "modeling/analyze.hpp"
#include "modeling/model_templates.hpp"
#include "modeling/sequence.hpp"
#include "pairing/frame.hpp"
#include "structure/atom.hpp"
#include "structure/pdb_output.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/struct_mol.hpp"
#include "support/bp_step_params.hpp"
#include "support/error.hpp"
#include "files/file.hpp"
#include "files/line_reader.hpp"
#include "support/linear_algebra.hpp"
#include "support/log.hpp"
#include "support/option_value.hpp"
#include "files/own_names.hpp"
#include "support/number.hpp"
#include "files/process.hpp"
#include "support/ref_frame.hpp"
#include "support/rotation.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"
#include "support/vector3.hpp"

namespace vask {

namespace {

// valid_base looks letters up here; the check for '\0' comes first because strchr also matches the
// string's terminator.
constexpr const char* kBases = "ACGTUPacgtup";
// Pattern used by parse_g4_spec when none of the pattern's letters maps to '+' or '-': six layers,
// all from the positive tetrad template.
constexpr const char* kDefaultG4Pattern = "++++++";
// Printed in the step columns of the echo's last row, which has no step after it.
constexpr long kLastRowMark = 999999;
// Layer file names are right-aligned to this width with "%*s" before they are written as frame
// labels.
constexpr long kFrameNameWidth = 63;  // layer file names in the frame file

// One entry of the frames file: a label (row name or layer file) with the running frame at which
// that item was placed.
struct named_frame {
  std::string name;
  xyz org;
  rotmat R;
};

// A row per base or pair: past the longest model the builders make (the
// sequences' limit), the file is not read further.
void count_row(long rows, const std::string& file, size_t index) {
  // Called after each accepted row with the count so far; index is the 0-based line index, so the
  // message shows index + 1 as the line number.
  if (rows > kMaxSequenceLength)
    fatal("[e] %s, line %zu: more than %ld parameter rows -- not read further\n", file.c_str(), index + 1,
          kMaxSequenceLength);
}

// Whitespace-only and empty lines count as comments too, and a '#' may follow leading blanks.
bool comment_line(const std::string& line) {
  const std::size_t p = line.find_first_not_of(" \t\r\n");
  return p == std::string::npos || line[p] == '#';
}

void identity_frame(xyz& org, rotmat& R) {
  org = xyz{};
  identity_matrix(R);
}

// Writes a count header, then each frame numbered from 1 with its label, converting origin and
// orientation into a frame record first.
void output_rebuild_frames(const std::vector<named_frame>& frames) {
  scoped_file sf(create_file(rebuild_frames_name()));
  FILE* fp = sf.get();
  const long n = static_cast<long>(frames.size());
  std::fprintf(fp, "# %ld frames\n", n);
  for (long k = 0; k < n; ++k) {
    frame f;
    init_one_frame(f);
    fillout_frame_from_oR(frames[k].org, frames[k].R, f);
    write_one_frame(fp, sformat("%4ld %s", k + 1, frames[k].name.c_str()).c_str(), f);
  }
  sf.close();
}

// Template atoms of a base letter with the run's backbone type; flip turns
// the base over about its y-axis (x and z negated), anti turns it about x.
std::vector<atom> base_template(char backbone, char letter, bool flip, bool anti) {
  // Slot 0 of the template is unused; the template fills atoms 1..n and xyz components are indexed
  // 1..3. With both flip and anti set, z is negated twice: (x, y, z) becomes (-x, -y, z).
  std::vector<atom> atoms;
  const long n = populate_one_backbone_frame(backbone, letter, atoms);
  for (long i = 1; i <= n; ++i) {
    xyz& p = atoms[i].xyz;
    if (flip) {
      p[1] = -p[1];
      p[3] = -p[3];
    }
    if (anti) {
      p[2] = -p[2];
      p[3] = -p[3];
    }
  }
  return atoms;
}

// Both bases of a pair in their mid-pair frame: the second base sits in the
// identity frame, the first is placed by the pair parameters.
void assemble_pair(const par_set& bp, std::vector<atom>& x, std::vector<atom>& y) {
  // rebuild_by_step_pars gives the first base's placement relative to the second, plus the
  // mid-pair frame. x is carried into the second base's coordinates and then projected into the
  // mid frame. y is projected directly, so the pair's middle ends up at the running frame.
  rotmat R, mid_R;
  xyz o, mid_o;
  rebuild_by_step_pars(bp, R, o, mid_R, mid_o);
  for (std::size_t i = 1; i < x.size(); ++i) {
    xyz g;
    oR_xyz(o, R, x[i].xyz, g);
    project_xyz_by_oR(mid_o, mid_R, g, x[i].xyz);
  }
  for (std::size_t i = 1; i < y.size(); ++i) {
    xyz local;
    project_xyz_by_oR(mid_o, mid_R, y[i].xyz, local);
    y[i].xyz = local;
  }
}

void place_strand2(char letter, long resnum, const std::vector<atom>& tmpl, const xyz& org,
                   const rotmat& R, atom_strand& strand) {
  // Records where this residue's atoms start, so only they are relabelled; populate_strand_atoms
  // has set chain 'A' on them.
  const std::size_t first = strand.size();
  populate_strand_atoms(letter, resnum, static_cast<long>(tmpl.size()) - 1, tmpl, org, R, strand);
  for (std::size_t i = first; i < strand.size(); ++i) strand[i].chain_id.assign(1, 'B');
}

// The model is written to a temporary file first and this program, run
// again, adds the O3'-P connection records into the output file.
void connection_pass(const rebuild_settings& s, const std::string& temp) {
  // The program runs again on the temporary model with --connect-file and the O3'-P distance,
  // writing the real output; --silent keeps that run quiet.
  std::vector<std::string> args = {s.program, "-i=" + temp, "--connect-file",
                                   sformat("--OP-bond=%g", s.conn), "-o=" + s.output, "--silent"};
  run_program(s.program, args);
}

}  // namespace

std::string rebuild_temp_name() { return prefixed_name(own_suffix("temp.pdb")); }

std::string rebuild_frames_name() { return prefixed_name(own_suffix("frames.txt")); }

namespace {

// Writes a duplex or single strand, through the connection pass when asked.
void write_built_model(const rebuild_settings& s, const atom_strand& s1, const atom_strand* s2, bool parallel) {
  // When the connection pass applies, the model goes to the temporary file and only the second run
  // writes s.output.
  const bool pass = rebuild_writes_temp(s);
  const std::string file = pass ? rebuild_temp_name() : s.output;
  if (s2 == nullptr)
    output_single_helix(file, s1);
  else if (parallel)
    output_parallel_duplex(file, s1, *s2);
  else
    output_anti_parallel_duplex(file, s1, 1, *s2);
  if (pass) connection_pass(s, file);
}

// ---------------------------------------------------------------------------
// G4 stacks

void build_g4_model(const rebuild_settings& s) {
  // Every layer is one tetrad from the positive or negative template, stacked by a pure
  // rise-and-twist step. The atoms are spread over four chains by guanine number.
  const g4_spec spec = parse_g4_spec(s.g4_model);
  const std::string text = sformat("%s %.2f %.2f", spec.pattern.c_str(), spec.twist, spec.rise);
  runlog_msg("[i] G4 model: %s\n", text.c_str());
  std::vector<atom> pos, neg;
  const long n = populate_gtetrad_template(true, pos);
  populate_gtetrad_template(false, neg);
  xyz org;
  rotmat R;
  identity_frame(org, R);
  // Index 0 unused; index 3 is rise and index 6 is twist, all other step parameters zero.
  const par_set step{0, 0, 0, spec.rise, 0, 0, spec.twist};
  std::vector<atom_strand> chains(4);  // guanines 1-4 of every layer
  const long layers = static_cast<long>(spec.pattern.size());
  for (long k = 1; k <= layers; ++k) {
    // Layer 1 stays at the identity frame. Each later layer is advanced by one step from the
    // previous layer's frame.
    if (k > 1) derive_next_oR(false, step, org, R);
    const std::vector<atom>& t = spec.pattern[k - 1] == '+' ? pos : neg;
    for (long i = 1; i <= n; ++i) {
      atom a = t[i];
      oR_xyz(org, R, t[i].xyz, a.xyz);
      // Zero-padded layer number, so layer 7 gets segment "L007".
      a.seg_id = sformat("L%3.3ld", k);
      a.res_seq = k;  // the layer number
      // The template numbers its guanines 1 to 4. Guanine 3, for example, goes to chain 'C' and
      // chains[2].
      const long g = t[i].res_seq;  // guanine 1..4
      a.chain_id = std::string(1, static_cast<char>('A' + g - 1));
      chains[g - 1].push_back(a);
    }
  }
  output_strands(s.output, chains);
}

// ---------------------------------------------------------------------------
// Frame files

void build_from_frames(const rebuild_settings& s) {
  // parse_frame_file returns frames from slot 1. A three-character text such as "A-T" places a
  // pair, and any other text must be a single base.
  long n = 0;
  const std::vector<frame> frames = parse_frame_file(s.frame_file, n);
  atom_strand s1, s2;
  for (long k = 1; k <= n; ++k) {
    const frame& f = frames[k];
    xyz org;
    rotmat R;
    fillout_oR_from_frame(f, org, R);
    if (f.text.size() == 3) {
      std::vector<atom> x = base_template(s.backbone, f.text[0], false, false);
      std::vector<atom> y = base_template(s.backbone, f.text[2], false, f.text[1] == '-');
      // Only propeller (index 5) is set, so the pair's geometry comes from the frame itself plus
      // this twist of the bases.
      assemble_pair(par_set{0, 0, 0, 0, 0, s.propeller, 0}, x, y);
      populate_strand_atoms(f.text[0], k, static_cast<long>(x.size()) - 1, x, org, R, s1);
      place_strand2(f.text[2], k, y, org, R, s2);
    } else {
      VASK_ASSERT(f.text.size() == 1);
      std::vector<atom> x = base_template(s.backbone, f.text[0], false, false);
      populate_strand_atoms(f.text[0], k, static_cast<long>(x.size()) - 1, x, org, R, s1);
    }
  }
  // Whether the model is a duplex is judged from frame 1 alone, and the duplex is always written
  // antiparallel.
  write_built_model(s, s1, frames[1].text.size() == 3 ? &s2 : nullptr, false);
}

// ---------------------------------------------------------------------------
// Parameter files

void echo_rows(long n, const std::vector<par_row>& rows, bool pairs) {
  // The row name is right-aligned in three columns. Pair rows add their six pair parameters, and
  // the last row prints kLastRowMark in place of a step.
  FILE* fp = create_file(kRebuildParsEcho);
  std::fprintf(fp, pairs ? "# double-stranded, num=%ld\n" : "# single-stranded, num=%ld\n", n);
  for (long i = 1; i <= n; ++i) {
    std::fprintf(fp, "%3s", rows[i].name.c_str());
    if (pairs)
      for (long j = 1; j <= 6; ++j) std::fprintf(fp, " %10.4f", rows[i].bp[j]);
    for (long j = 1; j <= 6; ++j) {
      if (i < n)
        std::fprintf(fp, " %10.4f", rows[i].step[j]);
      else
        std::fprintf(fp, "     %6ld", kLastRowMark);
    }
    std::fprintf(fp, "\n");
  }
  close_file(fp);
}

void build_from_pars(const rebuild_settings& s) {
  long n = 0;
  std::vector<par_row> rows = read_rebuild_pars(s.par_file, n);
  // read_rebuild_pars accepts only files whose rows are all of one kind, so row 1 decides between
  // pairs and single bases.
  const bool pairs = rows[1].name.size() == 3;
  bool parallel = false, flip = false;
  if (pairs) {
    long plus = 0, negative = 0;
    for (long i = 1; i <= n; ++i) {
      // The pair becomes parallel only when every row's middle character is '+'. Negative twist is
      // counted only on '-' rows.
      const bool is_plus = rows[i].name[1] == '+';
      plus += is_plus;
      if (!is_plus && rows[i].step[6] < 0) ++negative;
    }
    parallel = plus == n;
    // Example: n = 4 with rows 1-3 of type '-' and twist -36, and row 4 with twist 0. That gives
    // negative = 3 = n - 1, so the bases are flipped.
    flip = n > 2 && negative == n - 1;
  }
  // Runs before the echo and the build, so both see the shifted steps.
  check_ZEROS_in_first_step_pars(n, rows);
  // A negative setting means unset and keeps the inferred value; any other value overrides it, 0
  // meaning off.
  if (s.flip >= 0) {
    flip = s.flip != 0;
    runlog_msg("[i] set --flip=%ld\n", s.flip);
  } else if (flip) {
    runlog_msg("[i] flip base x- and z-axes based on negative twist\n");
  }
  if (s.parallel >= 0) {
    parallel = s.parallel != 0;
    runlog_msg("[i] set --parallel=%ld\n", s.parallel);
  } else if (parallel) {
    runlog_msg("[i] parallel duplex based on + pair type\n");
  }
  if (s.helical) runlog_msg("[i] build with helical parameters\n");
  echo_rows(n, rows, pairs);

  xyz org;
  rotmat R;
  identity_frame(org, R);
  atom_strand s1, s2;
  std::vector<named_frame> frames;
  for (long i = 1; i <= n; ++i) {
    const par_row& r = rows[i];
    // Row i - 1's step joins it to row i, so row 1 sits at the identity and row n's step is never
    // used.
    if (i > 1) derive_next_oR(s.helical, rows[i - 1].step, org, R);
    std::vector<atom> x = base_template(s.backbone, r.name[0], flip, false);
    if (pairs) {
      std::vector<atom> y = base_template(s.backbone, r.name[2], flip, r.name[1] == '-');
      assemble_pair(r.bp, x, y);
      populate_strand_atoms(r.name[0], i, static_cast<long>(x.size()) - 1, x, org, R, s1);
      place_strand2(r.name[2], i, y, org, R, s2);
    } else {
      populate_strand_atoms(r.name[0], i, static_cast<long>(x.size()) - 1, x, org, R, s1);
    }
    // Recorded after placement, so each entry is the frame in which that row's bases were built.
    frames.push_back({r.name, org, R});
  }
  output_rebuild_frames(frames);
  write_built_model(s, s1, pairs ? &s2 : nullptr, parallel);
}

// ---------------------------------------------------------------------------
// Layers of PDB files

void build_generic_model(const rebuild_settings& s, const layer_list& layers) {
  for (const std::string& line : layers.ignored)
    runlog_msg("[w] ignore invalid entry: '%s'\n", printable_text(line).c_str());
  std::vector<par_row> rows = layers.rows;
  const std::vector<std::string>& files = layers.files;
  // Slot 0 of rows and files is unused, so n counts the valid layers.
  const long n = static_cast<long>(rows.size()) - 1;
  if (n == 0) fatal("[i] no valid list of parameters in: '%s'\n", s.par_file.c_str());
  check_ZEROS_in_first_step_pars(n, rows);

  scoped_file out(output_file(s.output));  // closed as well when an atom cannot be written
  FILE* fp = out.get();
  output_model_header(fp);
  xyz org;
  rotmat R;
  identity_frame(org, R);
  std::vector<named_frame> frames;
  long serial = 0, resnum = 0;
  long overflows = 0;  // values narrowed to fit their PDB column, over all layers
  for (long i = 1; i <= n; ++i) {
    struct_mol mol;
    init_struct_mol(files[i], mol);
    // Each layer file is read afresh and freed at the end of its iteration, so only one layer is
    // in memory at a time.
    read_pdb_simple(files[i], mol);
    if (i > 1) derive_next_oR(s.helical, rows[i - 1].step, org, R);
    std::fprintf(fp, "REMARK  layer#%ld --------------------------------------------\n", i);
    // Segment ID "L" plus the zero-padded layer number, cut to four characters.
    const std::string seg = sformat("L%3.3ld", i).substr(0, 4);
    for (long k = 1; k <= mol.num_atoms; ++k) {
      atom a = mol.atoms[k];
      // Residues are renumbered consecutively across all layers whenever res_seq changes from the
      // previous atom. For example, layer 1's residues 5, 6 become 1, 2, and layer 2's residue 5
      // becomes 3.
      if (k == 1 || a.res_seq != mol.atoms[k - 1].res_seq) ++resnum;
      a.serial = ++serial;
      a.seg_id = seg;
      a.res_seq = resnum;
      // Coordinates are taken from the file's own frame into the running frame; atom serials also
      // run on across layers.
      oR_xyz(org, R, mol.atoms[k].xyz, a.xyz);
      write_atom_record(fp, a, overflows);
    }
    frames.push_back({sformat("%*s", static_cast<int>(kFrameNameWidth), files[i].c_str()), org, R});
    free_struct_mol(mol);
  }
  output_rebuild_frames(frames);
  end_pdbfile(fp);
  out.close();
}

}  // namespace

bool valid_base(char c) { return c != '\0' && std::strchr(kBases, c) != nullptr; }

// A pair name is base, '+' or '-', base, for example "G-C" or "A+T".
bool valid_pair(const std::string& name) {
  return name.size() == 3 && valid_base(name[0]) && valid_base(name[2]) &&
         (name[1] == '+' || name[1] == '-');
}

// The step's displacement is rotated by the current orientation and added to the origin. The
// orientation is then multiplied on the right by the step rotation, so each step acts in the
// previous item's frame. The mid-step outputs are not used here.
void derive_next_oR(bool helical, const par_set& pars, xyz& org, rotmat& R) {
  rotmat Rs, mid_R, newR;
  xyz ds, mid_o, d;
  if (helical)
    rebuild_by_heli_pars(pars, Rs, ds, mid_R, mid_o);
  else
    rebuild_by_step_pars(pars, Rs, ds, mid_R, mid_o);
  multiply_vec_transposed_matrix_by3(ds, R, d);
  sum_xyz(org, d, org);
  multiply_matrix_3x3(R, Rs, newR);
  R = newR;
}

void populate_strand_atoms(char letter, long resnum, long n, const std::vector<atom>& tmpl,
                           const xyz& org, const rotmat& R, atom_strand& strand) {
  // A one-letter residue name is right-aligned to three characters, so 'G' becomes "  G"; every
  // atom gets chain 'A'.
  const std::string res_name = sformat("  %c", letter);
  for (long i = 1; i <= n; ++i) {
    atom a = tmpl[i];
    a.chain_id.assign(1, 'A');
    a.res_name = res_name;
    a.raw_res_name = res_name;
    a.res_seq = resnum;
    oR_xyz(org, R, tmpl[i].xyz, a.xyz);
    strand.push_back(a);
  }
}

g4_spec parse_g4_spec(const std::string& value) {
  g4_spec spec;
  // An empty value keeps g4_spec's defaults untouched, pattern included.
  if (value.empty()) return spec;
  std::vector<std::string> fields;
  std::size_t start = 0;
  // At most three colon-separated fields: pattern, twist, rise. Anything after a third colon is
  // dropped. For example, "pmm:30:3.3" gives pattern "+--", twist 30 and rise 3.3.
  while (fields.size() < 3) {
    const std::size_t colon = value.find(':', start);
    fields.push_back(value.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  std::string pattern;
  // Letters outside both sets are dropped silently, so "p x m" gives "+-".
  for (char c : fields[0]) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '+' || l == 'p' || l == 'u')
      pattern += '+';
    else if (c == '-' || l == 'm' || l == 'n' || l == 'd')
      pattern += '-';
  }
  // a number that is not finite is refused; other text keeps the default
  if (fields.size() > 1 && !fields[1].empty()) spec.twist = cvt2double(fields[1]);
  if (fields.size() > 2 && !fields[2].empty()) spec.rise = cvt2double(fields[2]);
  for (std::size_t k = 1; k < fields.size() && k <= 2; ++k)
    if (cvt2double(fields[k]) == DBL_MAX) option_number("--G4-model", fields[k]);
  // Fallbacks: twist 0 and rise 3.4.
  if (!std::isfinite(spec.twist) || spec.twist == DBL_MAX) spec.twist = 0.0;
  if (!std::isfinite(spec.rise) || spec.rise == DBL_MAX) spec.rise = 3.4;
  if (pattern.empty()) {
    runlog_msg("invalid input. use default: %s\n", kDefaultG4Pattern);
    pattern = kDefaultG4Pattern;
  }
  spec.pattern = pattern;
  return spec;
}

// Rows go into slots 1..n and n is returned through the reference. Lines holding "num_nts=" or
// "num_pairs=" are header lines and are skipped.
std::vector<par_row> read_rebuild_pars(const std::string& file, long& n) {
  runlog_msg("Reading file %s\n", file.c_str());
  std::vector<par_row> rows(1);
  long counts[3] = {0, 0, 0};  // single-strand, 7-field pair, 13-field pair rows
  const std::vector<std::string> lines = get_filelines(file);
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    if (comment_line(line)) continue;
    if (line.find("num_nts=") != std::string::npos || line.find("num_pairs=") != std::string::npos)
      continue;
    char word[64] = "";
    double v[12];
    // The word is limited to 63 characters by the format width; got counts the word plus up to
    // twelve numbers.
    const int got = std::sscanf(line.c_str(), "%63s %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf",
                                word, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                                &v[9], &v[10], &v[11]);
    if (got > 1) check_finite_values(std::span(v, static_cast<size_t>(got - 1)), file, static_cast<long>(k) + 1, line);
    const std::string name = word;
    par_row r;
    r.name = name;
    // A single base needs at least six numbers, which become its step. A pair row with exactly
    // twelve numbers gives six pair and six step values. This test must come before the next one,
    // which would otherwise take such a row as a step-only pair row.
    if (got >= 7 && name.size() == 1 && valid_base(name[0])) {
      for (long j = 1; j <= 6; ++j) r.step[j] = v[j - 1];
      ++counts[0];
    } else if (got == 13 && valid_pair(name)) {
      for (long j = 1; j <= 6; ++j) {
        r.bp[j] = v[j - 1];
        r.step[j] = v[j + 5];
      }
      ++counts[2];
    } else if (got >= 7 && valid_pair(name)) {
      for (long j = 1; j <= 6; ++j) r.step[j] = v[j - 1];
      ++counts[1];
    } else {
      runlog_msg("[w] ignore invalid entry: '%s'\n", printable_text(line).c_str());
      continue;
    }
    rows.push_back(r);
    count_row(static_cast<long>(rows.size()) - 1, file, k);
  }
  n = static_cast<long>(rows.size()) - 1;
  if (n == 0) fatal("[i] no valid list of parameters in: '%s'\n", file.c_str());
  // Every accepted row must be of one kind. For example, counts [3, 1, 0] with n = 4 are fatal.
  if (counts[0] != n && counts[1] != n && counts[2] != n)
    fatal("[e] inconsistent input: [%ld, %ld, %ld]\n", counts[0], counts[1], counts[2]);
  // For example, a lone row "A-T 0 0 0 0 -10 0" becomes a pair with propeller -10 and a zero step.
  if (counts[1] == 1 && n == 1) {  // one 7-field pair row: its numbers describe the pair
    rows[1].bp = rows[1].step;
    rows[1].step = par_set{0, 0, 0, 0, 0, 0, 0};
  }
  runlog_msg("[i] reading in %ld lines of parameters\n", n);
  return rows;
}

void check_ZEROS_in_first_step_pars(long n, std::vector<par_row>& rows) {
  // With one row there is no step to check. Otherwise, if all six first-row steps are below 0.001
  // in magnitude, each row i < n takes row i + 1's step. With n = 3, rows 1 and 2 get the steps
  // written on rows 2 and 3.
  if (n <= 1) return;
  for (long j = 1; j <= 6; ++j)
    if (std::fabs(rows[1].step[j]) >= 0.001) return;
  runlog_msg("[W] Wrong format: all ZEROS for the first set of step parameters!\n");
  for (long i = 1; i < n; ++i) rows[i].step = rows[i + 1].step;
}

layer_list read_layer_list(const std::string& par_file) {
  layer_list list;
  const std::vector<std::string> lines = get_filelines(par_file);
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    if (comment_line(line)) continue;
    // A layer line needs exactly a file name and six step values, and the named file must exist.
    // Anything else is kept in ignored for the warning in build_generic_model.
    char name[4096] = "";
    par_row r;
    const int got = std::sscanf(line.c_str(), "%4095s %lf %lf %lf %lf %lf %lf", name, &r.step[1], &r.step[2],
                                &r.step[3], &r.step[4], &r.step[5], &r.step[6]);
    if (got > 1) check_finite_values(std::span(&r.step[1], static_cast<size_t>(got - 1)), par_file,
                                     static_cast<long>(k) + 1, line);
    if (got == 7 && exist_file(name)) {
      r.name = name;
      list.rows.push_back(r);
      list.files.push_back(name);
      count_row(static_cast<long>(list.rows.size()) - 1, par_file, k);
    } else {
      list.ignored.push_back(line);
    }
  }
  return list;
}

layer_list rebuild_layer_list(const rebuild_settings& s) {
  // one closed to the run is refused at its claim, in the claim step's words
  const bool layers =
      rebuild_source_of(s) == rebuild_source::layers && !s.par_file.empty() && read_access_error(s.par_file) == 0;
  return layers ? read_layer_list(s.par_file) : layer_list{};
}

void run_rebuild(const rebuild_settings& s) { run_rebuild(s, rebuild_layer_list(s)); }

rebuild_source rebuild_source_of(const rebuild_settings& s) {
  // Precedence: --G4 first, then a frame file, then layer mode, then a parameter file.
  if (s.g4) return rebuild_source::g4;
  if (!s.frame_file.empty()) return rebuild_source::frames;
  return s.layer_mode ? rebuild_source::layers : rebuild_source::pars;
}

bool rebuild_writes_frame_list(const rebuild_settings& s) {
  const rebuild_source from = rebuild_source_of(s);
  return from == rebuild_source::layers || from == rebuild_source::pars;
}

bool rebuild_echoes_pars(const rebuild_settings& s) { return rebuild_source_of(s) == rebuild_source::pars; }

bool rebuild_writes_temp(const rebuild_settings& s) {
  const rebuild_source from = rebuild_source_of(s);
  // The connection pass runs only for a positive O3'-P distance, output format other than 2, and a
  // frame or parameter build; G4 and layer builds always write directly.
  return s.conn > 0 && Gvars.output_format != 2 && (from == rebuild_source::frames || from == rebuild_source::pars);
}

void run_rebuild(const rebuild_settings& s, const layer_list& layers) {
  const rebuild_source from = rebuild_source_of(s);
  // Both parameter-file modes need the file named and present before anything is built.
  if (from == rebuild_source::layers || from == rebuild_source::pars) {
    if (s.par_file.empty()) fatal("[e] must specify a parameter file via: --par-file\n");
    if (!exist_file(s.par_file))
      fatal("[e] specified parameter file '%s' does not exist\n", s.par_file.c_str());
  }
  if (!s.frame_file.empty() && !exist_file(s.frame_file))
    fatal("specified frame file <%s> does not exist!\n", s.frame_file.c_str());
  // Reset once per run, before any template atoms are read.
  reset_periodic_table();
  switch (from) {
    case rebuild_source::g4: build_g4_model(s); break;
    case rebuild_source::frames: build_from_frames(s); break;
    case rebuild_source::layers: build_generic_model(s, layers); break;
    case rebuild_source::pars: build_from_pars(s); break;
  }
}

void module_rebuild_help_exit(int status) {
  std::fprintf(stderr, "\nCheck the User Manual on how to use the REBUILD module.\n\n");
  // The help text only points to the manual, then the run ends with the given status.
  end_run(status);
}

}  // namespace vask

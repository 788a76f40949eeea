// The program's own file names in one table: the auxiliary files a report
// lists, the other files it writes under the prefix or under a fixed name,
// and the locks. The main command's claims, the clean-ups' removals, the
// report's listing and the manual's table of auxiliary files are all drawn
// from it; code that writes one of these names takes it from here (a fixed
// name or a suffix not in the table does not compile).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vask {

// Which clean-up removes a name.
enum class removed_by : unsigned char {
  each_run,  // the clean-up before every run of the main command (and --cleanup)
  cleanup,   // --cleanup alone
  run_end,   // the run that takes it, when it ends (a lock)
  none,      // no clean-up: a file the user asked for, or one an earlier release never removed
  // the run that writes it, which removes the earlier file first (or the
  // one it made, left empty) and writes it again only when it has content
  // for it: the names are in that run's plan, claimed with the rest
  writer,
  writer_and_cleanup,  // that run, and --cleanup too
};
// Whether the clean-up `when` (each_run or cleanup) removes a row's name.
constexpr bool removed_in(removed_by removal, removed_by when) {
  return removal == when || (when == removed_by::cleanup && removal == removed_by::writer_and_cleanup);
}
// Whether the run that writes a row's name removes it first.
constexpr bool removed_by_writer(removed_by removal) {
  return removal == removed_by::writer || removal == removed_by::writer_and_cleanup;
}

// The commands whose every run claims a name: it may write or remove it
// whatever options it is given. A name written only when an option asks
// for it is claimed, taken from this table, by the run that asks.
enum own_claimer : unsigned {
  claimed_by_none = 0,
  claimed_by_main = 1u << 0,
  claimed_by_every = 1u << 2,  // every command, last in its claim step (end_claim_step): the locks
};

// Which run of the main command writes a name it claims: the claim step
// checks a name as made anew only where this run, with its final settings,
// writes it; the rest it only removes as an earlier run's leftover (or, under
// --cleanup=no and in a one-shot task, does not look at).
enum class own_writer : unsigned char {
  analysis,         // the analysis of one structure with its auxiliary files: what the structure holds decides
  analysis_option,  // the same where an option asks for it (its test in the driver's kOptionRows)
  analyze,          // the analyze sub-command, never the main command
  one_shot_task,    // a one-shot task of the main command (a view, a frame, a block schematic)
  other_command,    // a sub-command, which claims it in its own plan
  none,             // no run of this release: an earlier release's name, only removed
};

struct own_name {
  const char* name;  // the whole name, or what follows "<prefix>-" when prefixed
  bool prefixed;
  bool listed;  // an auxiliary file the report lists (in table order)
  bool lock;
  removed_by removal;
  unsigned claimed_by;  // own_claimer bits
  const char* description;
  own_writer writer = own_writer::other_command;
};

namespace own_rows {
constexpr own_name listed(const char* suffix, const char* description, own_writer writer = own_writer::analysis) {
  return {suffix, true, true, false, removed_by::each_run, claimed_by_main, description, writer};
}
constexpr own_name prefixed(const char* suffix, removed_by removal, unsigned claimers, const char* description,
                            own_writer writer = own_writer::other_command) {
  return {suffix, true, false, false, removal, claimers, description, writer};
}
constexpr own_name fixed(const char* name, removed_by removal, unsigned claimers, const char* description,
                         own_writer writer = own_writer::other_command) {
  return {name, false, false, false, removal, claimers, description, writer};
}
constexpr own_name lock(const char* name, bool prefixed, const char* description) {
  return {name, prefixed, false, true, removed_by::run_end, claimed_by_every, description};
}
}  // namespace own_rows

// The listed files first: a report lists what a run wrote in this order.
// A coordinate ensemble (a name ending in ".pdb") is written as ".cif" in
// mmCIF output mode: the clean-ups remove both.
inline constexpr std::array own_names_table = {
    own_rows::listed("pairs.pdb", "an ensemble of base pairs", own_writer::analysis_option),
    own_rows::listed("pairNetworks.pdb", "an ensemble of pairing networks", own_writer::analysis_option),
    own_rows::listed("multiplets.pdb", "an ensemble of multiplets"),
    own_rows::listed("cyclicTetrads.pdb", "an ensemble of cyclic tetrads", own_writer::analysis_option),
    own_rows::listed("multipletSegments.pdb", "an ensemble of stacked multiplets", own_writer::analysis_option),
    own_rows::listed("stackingMultiplets.pdb", "an ensemble of stacking multiplets (pairwise)", own_writer::analysis_option),
    own_rows::listed("stems.pdb", "an ensemble of stems"),
    own_rows::listed("helices.pdb", "an ensemble of helices (coaxial stacking)"),
    own_rows::listed("stackingPairsPerHelix.pdb", "an ensemble of stacking pairs per helix", own_writer::analysis_option),
    own_rows::listed("helicalAxes.pdb", "helical axes in PDB format (for PyMOL)", own_writer::analysis_option),
    own_rows::listed("Gtetrads.pdb", "an ensemble of G-tetrads", own_writer::analysis_option),
    own_rows::listed("G4helices.pdb", "an ensemble of G4-helices", own_writer::analysis_option),
    own_rows::listed("G4stems.pdb", "an ensemble of G4-stems", own_writer::analysis_option),
    own_rows::listed("G4stackings.pdb", "an ensemble of stacking G-tetrads (pairwise)", own_writer::analysis_option),
    own_rows::listed("G4lists.txt", "a list of G-tetrads in G4 helices", own_writer::analysis_option),
    own_rows::listed("G4select.pml", "PyMOL select commands", own_writer::analysis_option),
    own_rows::listed("G4curves.inp", "input to Curves+ for analyzing a G-quadruplex", own_writer::analysis_option),
    own_rows::listed("imotifs.pdb", "an ensemble of i-motifs"),
    own_rows::listed("hairpins.pdb", "an ensemble of hairpin loops"),
    own_rows::listed("bulges.pdb", "an ensemble of bulges"),
    own_rows::listed("iloops.pdb", "an ensemble of internal loops"),
    own_rows::listed("junctions.pdb", "an ensemble of junctions (multi-branch)"),
    own_rows::listed("simplifiedJcts.pdb", "simplified representation of junctions", own_writer::analysis_option),
    own_rows::listed("2ndstrs.bpseq", "secondary structure in bpseq format"),
    own_rows::listed("2ndstrs.ct", "secondary structure in connectivity table format"),
    own_rows::listed("2ndstrs.dbn", "secondary structure in dot-bracket notation"),
    own_rows::listed("specials.pdb", "an ensemble of special loop cases", own_writer::analysis_option),
    own_rows::listed("torsions.txt", "backbone torsion angles and suite names"),
    own_rows::listed("splays.pdb", "an ensemble of splayed-apart units"),
    own_rows::listed("Bfactors.txt", "average temperature factors for nucleotides", own_writer::none),
    own_rows::listed("kissingLoops.pdb", "an ensemble of kissing loops", own_writer::analysis_option),
    own_rows::listed("zippers.pdb", "an ensemble of ribose zippers", own_writer::analysis_option),
    own_rows::listed("Aminors.pdb", "an ensemble of A minor motifs (types I and II)"),
    own_rows::listed("Kturns.pdb", "an ensemble of kink-turn motifs"),
    own_rows::listed("Uturns.pdb", "an ensemble of U-turn motifs", own_writer::analysis_option),
    own_rows::listed("UAloops.pdb", "an ensemble of rHoogsteen UA-loop motifs", own_writer::analysis_option),
    own_rows::listed("stacks.pdb", "an ensemble of base stacks"),
    own_rows::listed("summary.csv", "a summary of nucleotide features in CSV format", own_writer::analysis_option),
    own_rows::listed("atom2bases.pdb", "an ensemble of atom-base stacking interactions"),
    own_rows::listed("waterBridges.pdb", "an ensemble of water-mediated interactions", own_writer::analysis_option),
    own_rows::listed("waterClusters.pdb", "an ensemble of water-mediated clusters", own_writer::analysis_option),
    own_rows::listed("metals.pdb", "an ensemble of metal coordinations", own_writer::analysis_option),
    own_rows::listed("phosphates.pdb", "an ensemble of phosphate interactions", own_writer::analysis_option),
    own_rows::listed("pymol.pml", "PyMOL script for displaying junctions", own_writer::analysis_option),
    own_rows::listed("jmol.scr", "Jmol script for displaying junctions", own_writer::analysis_option),
    own_rows::listed("rotmat.txt", "position vector and rotation matrix", own_writer::one_shot_task),
    own_rows::listed("viewV.pdb", "vertical view of the principle moment of inertia", own_writer::one_shot_task),
    own_rows::listed("viewH.pdb", "horizontal view of the principle moment of inertia", own_writer::one_shot_task),
    own_rows::listed("viewT.pdb", "top view of the principle moment of inertia", own_writer::one_shot_task),
    own_rows::listed("pairFrames.txt", "base-pair reference frames with the analyze module", own_writer::analyze),
    own_rows::listed("baseFrames.txt", "base reference frames with analyze --ss", own_writer::analyze),
    own_rows::listed("dsStepPars.txt", "base-pair step parameters for rebuilding", own_writer::analyze),
    own_rows::listed("dsHeliPars.txt", "base-pair helical parameters for rebuilding", own_writer::analyze),
    own_rows::listed("frameHeliPars.txt", "helical parameters with analyze --frame", own_writer::analyze),
    own_rows::listed("frameStepPars.txt", "step parameters with analyze --frame", own_writer::analyze),
    own_rows::listed("pairs.txt", "a list of base pairs", own_writer::analysis_option),
    own_rows::listed("nts.txt", "list of nucleotides", own_writer::analysis_option),
    own_rows::listed("ssStepPars.txt", "base step parameters for rebuilding", own_writer::analyze),
    own_rows::listed("ssHeliPars.txt", "base helical parameters for rebuilding", own_writer::analyze),
    // the other names under the prefix
    own_rows::prefixed("G4modelBBLkg.pdb", removed_by::each_run, claimed_by_main,
                       "the G4 backbone trace of a block schematic", own_writer::one_shot_task),
    own_rows::prefixed("frames.txt", removed_by::cleanup, claimed_by_none, "the frames a rebuild used"),
    own_rows::prefixed("temp.pdb", removed_by::cleanup, claimed_by_none,
                       "a rebuild's model before its connection pass (--conn)"),
    own_rows::prefixed("prog.log", removed_by::cleanup, claimed_by_none, "the program log (--prg-log)"),
    // fixed names, which every prefix shares: removed under the fixed-names lock
    own_rows::fixed("vask-bestview-pymol.png", removed_by::each_run, claimed_by_main,
                    "a block schematic's image under an earlier release's name", own_writer::none),
    own_rows::fixed("vask-bestview.png", removed_by::each_run, claimed_by_main,
                    "a block schematic's image under an earlier release's name", own_writer::none),
    own_rows::fixed("vask-bestview.r3d", removed_by::each_run, claimed_by_main,
                    "a block schematic's blocks under an earlier release's name", own_writer::none),
    own_rows::fixed("vask-bestview.pdb", removed_by::each_run, claimed_by_main,
                    "a block schematic's best view under an earlier release's name", own_writer::none),
    own_rows::fixed("vask-bestview.cif", removed_by::each_run, claimed_by_main,
                    "a block schematic's best view under an earlier release's name", own_writer::none),
    own_rows::fixed("vask-composite.pdb", removed_by::each_run, claimed_by_main,
                    "a composite model under an earlier release's name", own_writer::none),
    own_rows::fixed("vask-composite.sh", removed_by::each_run, claimed_by_main,
                    "the runs that built a composite model"),
    own_rows::fixed("vask-rebuildPars.txt", removed_by::cleanup, claimed_by_none, "the parameters a rebuild used"),
    own_rows::fixed("PDB-lists.txt", removed_by::cleanup, claimed_by_none,
                    "the files of a list run, numbered"),
    own_rows::fixed("valid-mutations.dat", removed_by::writer_and_cleanup, claimed_by_none,
                    "the mutations a run applied"),
    own_rows::fixed("helix-U-P.dat", removed_by::cleanup, claimed_by_none, "the Curves+ route's debug file"),
    own_rows::fixed("splay-data.txt", removed_by::cleanup, claimed_by_none, "the splayed steps' data, appended"),
    own_rows::fixed("check_config.dat", removed_by::cleanup, claimed_by_none, "the tokens of a view file"),
    own_rows::fixed("GA-pairs-check.csv", removed_by::cleanup, claimed_by_none,
                    "the G-A pairs with phosphate H-bonds, appended"),
    own_rows::fixed("vask-sqlite.sql", removed_by::cleanup, claimed_by_none,
                    "the base pairs of every structure as SQL, appended"),
    own_rows::fixed("search-targets.txt", removed_by::cleanup, claimed_by_none, "the targets of a search"),
    own_rows::fixed("search-results.csv", removed_by::cleanup, claimed_by_none,
                    "the best matches of a search (its default results file)"),
    own_rows::fixed("query-only-aligned.pdb", removed_by::cleanup, claimed_by_none,
                    "the query aligned on its best match"),
    own_rows::fixed("query-only-aligned.cif", removed_by::cleanup, claimed_by_none,
                    "the query aligned on its best match (mmCIF output)"),
    own_rows::fixed("query-with-target.pdb", removed_by::cleanup, claimed_by_none,
                    "the aligned query with its target"),
    own_rows::fixed("query-with-target.cif", removed_by::cleanup, claimed_by_none,
                    "the aligned query with its target (mmCIF output)"),
    own_rows::fixed("reversed-duplex.pdb", removed_by::cleanup, claimed_by_none,
                    "a stretched query's duplex, its strands swapped"),
    own_rows::fixed("reversed-duplex.cif", removed_by::cleanup, claimed_by_none,
                    "a stretched query's duplex, its strands swapped (mmCIF output)"),
    own_rows::fixed("vask-circular.pdb", removed_by::cleanup, claimed_by_none, "a circular DNA model"),
    // a task's file: no clean-up removes it, as none did before
    own_rows::prefixed("ntview.pdb", removed_by::none, claimed_by_none,
                       "a cartoon block's best view, its nucleotides alone"),
    // the pieces of an --alcfile run and the debug files: that run removes
    // them all first, then writes those it has content for
    own_rows::prefixed("full.alc", removed_by::writer, claimed_by_none, "the Alchemy pieces joined (--alcfile)"),
    own_rows::prefixed("atoms.alc", removed_by::writer, claimed_by_none, "the atoms and bonds as an Alchemy piece"),
    own_rows::prefixed("axis.alc", removed_by::writer, claimed_by_none, "the global axes as an Alchemy piece"),
    own_rows::prefixed("frames.alc", removed_by::writer, claimed_by_none, "the base frames as an Alchemy piece"),
    own_rows::prefixed("planes.alc", removed_by::writer, claimed_by_none, "the base-plane grids as an Alchemy piece"),
    own_rows::prefixed("pairConn.alc", removed_by::writer, claimed_by_none,
                       "the pair-to-pair connections as an Alchemy piece"),
    own_rows::prefixed("g4.alc", removed_by::writer, claimed_by_none, "the G-tetrad squares as an Alchemy piece"),
    own_rows::prefixed("pairs.alc", removed_by::writer, claimed_by_none, "the pair boxes as an Alchemy piece"),
    own_rows::prefixed("blocks.alc", removed_by::writer, claimed_by_none, "the base boxes as an Alchemy piece"),
    own_rows::prefixed("planeCnts.pdb", removed_by::writer, claimed_by_none, "every plane contact (--debug)"),
    own_rows::prefixed("planePairs.pdb", removed_by::writer, claimed_by_none, "the paired plane contacts (--debug)"),
    own_rows::prefixed("planeStacks.pdb", removed_by::writer, claimed_by_none, "the stacked plane contacts (--debug)"),
    own_rows::prefixed("planeTshapes.pdb", removed_by::writer, claimed_by_none,
                       "the T-shaped plane contacts (--debug)"),
    // the sub-commands' fixed intermediates: no clean-up removes them either
    own_rows::fixed("conn.pdb", removed_by::none, claimed_by_none, "a composite's connecting duplex"),
    own_rows::fixed("ref-conn.pdb", removed_by::none, claimed_by_none, "the connecting duplex in its last pair's frame"),
    own_rows::fixed("cnSite.pdb", removed_by::none, claimed_by_none, "a connecting duplex with its template"),
    own_rows::fixed("ref-cnSite.pdb", removed_by::none, claimed_by_none, "a binding site in its first pair's frame"),
    own_rows::fixed("head.pdb", removed_by::none, claimed_by_none, "a composite's duplex so far"),
    own_rows::fixed("ref-head.pdb", removed_by::none, claimed_by_none, "the duplex so far in its last pair's frame"),
    own_rows::fixed("tail.pdb", removed_by::none, claimed_by_none, "a composite's tail duplex"),
    own_rows::fixed("ref-tail.pdb", removed_by::none, claimed_by_none, "the tail duplex in its first pair's frame"),
    own_rows::fixed("final-raw.pdb", removed_by::none, claimed_by_none, "a composite's duplex, joined"),
    own_rows::fixed("final-duplexXY.pdb", removed_by::none, claimed_by_none,
                    "a composite's duplex as chains X and Y"),
    own_rows::fixed("final-sealed.pdb", removed_by::none, claimed_by_none,
                    "a composite's model with its backbone sealed (for a stream output)"),
    own_rows::fixed("final-mutated.pdb", removed_by::none, claimed_by_none, "a composite's model mutated to the sequence"),
    own_rows::fixed("final-ensemble.pdb", removed_by::none, claimed_by_none,
                    "a composite's model with one model per template"),
    own_rows::fixed("AYYs-list.txt", removed_by::none, claimed_by_none, "the AYY motifs found, appended (project)"),
    own_rows::fixed("AYYs-list.pdb", removed_by::none, claimed_by_none, "the AYY motifs' models, appended (project)"),
    own_rows::fixed("glu-contacts.pdb", removed_by::none, claimed_by_none,
                    "glutamates with their nucleotides, appended (project)"),
    own_rows::fixed("asp-contacts.pdb", removed_by::none, claimed_by_none,
                    "aspartates with their nucleotides, appended (project)"),
    own_rows::fixed("gln-contacts.pdb", removed_by::none, claimed_by_none,
                    "glutamines with their nucleotides, appended (project)"),
    own_rows::fixed("asn-contacts.pdb", removed_by::none, claimed_by_none,
                    "asparagines with their nucleotides, appended (project)"),
    own_rows::fixed("stem-contacts.pdb", removed_by::none, claimed_by_none,
                    "stems touched by amino acids, appended (project)"),
    own_rows::fixed("stacked-3tetrads.pdb", removed_by::none, claimed_by_none,
                    "three stacked G-tetrads, appended (project)"),
    own_rows::fixed("xyzfile1.dat", removed_by::none, claimed_by_none, "the first file of an xyz fit, cleaned"),
    own_rows::fixed("xyzfile2.dat", removed_by::none, claimed_by_none, "the second file of an xyz fit, cleaned"),
    own_rows::fixed("quenby_frame.dat", removed_by::none, claimed_by_none, "the frames of an alignment's structure"),
    own_rows::fixed("match_scores.dat", removed_by::none, claimed_by_none, "an alignment's match scores"),
    // triz's names, claimed by its own runs; triz --cleanup removes them, the main command's clean-ups do not
    own_rows::prefixed("dssp.txt", removed_by::none, claimed_by_none,
                       "the protein's secondary structure by the DSSP method (triz)"),
    own_rows::prefixed("baseAA-pairs.pdb", removed_by::none, claimed_by_none, "base/side-chain pairs (triz)"),
    own_rows::prefixed("baseAA-stacks.pdb", removed_by::none, claimed_by_none, "base/side-chain stacks (triz)"),
    own_rows::prefixed("stepAA.pdb", removed_by::none, claimed_by_none,
                       "dinucleotide-step/amino-acid contacts (triz --alpha --auxfile)"),
    own_rows::prefixed("nt-AAs.pdb", removed_by::none, claimed_by_none,
                       "each nucleotide with its amino acids (triz --interface)"),
    own_rows::prefixed("aa-NTs.pdb", removed_by::none, claimed_by_none,
                       "each amino acid with its nucleotides (triz --interface=extra)"),
    own_rows::fixed("triads.txt", removed_by::none, claimed_by_none,
                    "amino acids stacked on one base and paired with another, appended (triz --triad)"),
    own_rows::fixed("triads.pdb", removed_by::none, claimed_by_none, "the triads' models, appended (triz --triad)"),
    // the locks, removed when let go
    own_rows::lock("lock", true, "held while a run with the prefix lives"),
    own_rows::lock("vask-fixed-names.lock", false,
                   "held while a run writes, or a clean-up removes, the fixed names"),
};

// The row of a name of the table, as written there; a compile error when
// used in a constant expression with a name not in it.
consteval const own_name& own_row(std::string_view name, bool prefixed) {
  for (const own_name& row : own_names_table)
    if (row.prefixed == prefixed && std::string_view(row.name) == name) return row;
  throw "not a name of the program's own";  // not a constant expression: the build fails
}
// A fixed name of the table.
consteval const char* own_fixed_name(std::string_view name) { return own_row(name, false).name; }
// A suffix of a prefixed name of the table.
consteval const char* own_suffix(std::string_view suffix) { return own_row(suffix, true).name; }

// A suffix of a prefixed row, as a writer names it: only a string literal the
// table holds makes one (the constructor runs when the program is built), so
// a mistyped or removed suffix fails the build.
class own_suffix_name {
 public:
  // implicit on purpose: prefixed_name("pairs.txt") reads as the name it makes
  consteval own_suffix_name(const char* suffix) : name_(own_suffix(suffix)) {}  // NOLINT(google-explicit-constructor)
  constexpr const char* c_str() const { return name_; }

 private:
  const char* name_;
};
// A suffix of a listed coordinate ensemble ("pairs.pdb"): written as its
// ".cif" twin in mmCIF output mode.
class own_ensemble_name {
 public:
  consteval own_ensemble_name(const char* suffix) : name_(own_suffix(suffix)) {  // NOLINT(google-explicit-constructor)
    if (!own_row(suffix, true).listed || !std::string_view(suffix).ends_with(".pdb"))
      throw "not a coordinate ensemble of the report's listing";  // the build fails
  }
  constexpr const char* c_str() const { return name_; }

 private:
  const char* name_;
};

// A suffix of a prefixed row its writer removes first (removed_by::writer):
// the writer names its removals with it, so that a suffix the table does not
// mark so, and so the manual does not say is removed, fails the build.
class own_rewritten_suffix {
 public:
  consteval own_rewritten_suffix(const char* suffix) : name_(suffix) {  // NOLINT(google-explicit-constructor)
    if (!removed_by_writer(own_row(suffix, true).removal)) throw "not a name its writer removes";  // the build fails
  }
  constexpr own_suffix_name suffix() const { return name_; }

 private:
  own_suffix_name name_;
};
// A fixed name of the table its writer removes first.
consteval const char* own_rewritten_fixed_name(std::string_view name) {
  const own_name& row = own_row(name, false);
  if (!removed_by_writer(row.removal)) throw "not a name its writer removes";  // the build fails
  return row.name;
}

// The one prefix rule of every prefixed name: "<prefix>-" with the prefix
// whole, never cut; a name too long for the system is refused when claimed.
std::string name_prefix();
// "<prefix>-<suffix>".
std::string prefixed_name(own_suffix_name suffix);
// "<prefix>-<name>.pdb", or "<prefix>-<name>.cif" in mmCIF output mode.
std::string ensemble_file_name(own_ensemble_name suffix);
// Whether the run's sealed plan writes its own file (own_file_planned) under
// its name in this run: its writer asks this, never an option, and writes
// only where it also has content for it.
bool ensemble_planned(own_ensemble_name suffix);  // ensemble_file_name(suffix)
bool prefixed_planned(own_suffix_name suffix);    // prefixed_name(suffix)
// The name of a row in this run: prefixed or fixed.
std::string own_file_name(const own_name& row);
// The mmCIF twin of a name: a trailing ".pdb" replaced by ".cif"; "" when the
// name does not end with ".pdb".
std::string cif_twin(std::string_view name);

// The folder's lock of the fixed names; the prefix lock is "<prefix>-lock".
inline constexpr const char* kFixedNamesLock = own_fixed_name("vask-fixed-names.lock");
inline constexpr own_suffix_name kPrefixLockSuffix{"lock"};
// The program log's default name is "<prefix>-prog.log".
inline constexpr own_suffix_name kProgLogSuffix{"prog.log"};
// The listed coordinate files PyMOL draws (helical axes, simplified
// junctions): PDB in either output format, where the ensembles beside them
// are written as their mmCIF twins.
inline constexpr own_suffix_name kHelicalAxesSuffix{"helicalAxes.pdb"};
inline constexpr own_suffix_name kSimplifiedJunctionsSuffix{"simplifiedJcts.pdb"};
bool pdb_in_either_format(std::string_view suffix);

}  // namespace vask

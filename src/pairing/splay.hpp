// Dinucleotide steps between successive framed nucleotides: their
// single-strand measures and step (or helical) parameters, the steps whose
// bases splay apart, and the units such steps form when they share
// nucleotides.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "structure/residue_info.hpp"
#include "structure/struct_mol.hpp"
#include "support/bp_step_params.hpp"
#include "support/ref_frame.hpp"

namespace vask {

// Reverses the y and z axes of either frame whose z axis points against the
// vector from the first origin to the second.
void check_frames_direction(frame& f1, frame& f2);

// The six step (or, with the helical single-strand setting, helical)
// parameters of f2 relative to f1.
void get_ss_base_pars(const frame& f1, const frame& f2, par_set& pars);

// Every step into ss_pars[1..num_ss_pars] (and the nucleotides' own copies),
// the splayed flags and counts, and the merged units; nothing with the
// single-strand setting off. Sets the dinucleotide-measures flag and keeps
// the steps' data lines on the structure (mol.splay_data_text) for its
// command to write (write_found_splay_data).
void find_ssPars(struct_mol& mol, long& num_ss_pars, std::vector<ss_par>& ss_pars,
                 long& num_units, std::vector<connect>& units);

// The splayed list and unit summary (text) or "splayUnits" (JSON), and the
// units' coordinate file.
void output_splays(struct_mol& mol, long num_ss_pars, const std::vector<ss_par>& ss_pars,
                   long num_units, const std::vector<connect>& units, FILE* fp);
void output_splayUnits(const struct_mol& mol, long num_units, const std::vector<connect>& units,
                       FILE* fp);
void write_splayUnits_pdb(struct_mol& mol, long num_units, const std::vector<connect>& units);
// The steps' data file a run that finds steps writes, from the final
// settings: "splay-data.txt" with --experimental and --ss-par=write (made
// anew by each structure) or =append (added to by runs of every prefix);
// no name otherwise. Every command's claim step plans it from this.
struct splay_data_plan {
  std::string name;       // "" none
  bool appended = false;  // gathered over runs, never made anew
};
splay_data_plan splay_data_file();
// Writes the data lines find_ssPars kept on the structure, as the sealed plan
// has "splay-data.txt" (made anew or added to), where it has it and there
// are lines: called by the command that ran the finder.
void write_found_splay_data(const struct_mol& mol);
void output_one_splayed_NpN(long serial, const ss_par& s, const struct_mol& mol, FILE* fp);

}  // namespace vask

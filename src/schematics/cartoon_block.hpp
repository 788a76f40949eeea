// PyMOL cartoon-block scripts (the --cartoon-block task): the structure as
// coloured cartoons with filled base blocks loaded from a Raster3D block file
// ("<structure>.r3d"), optionally turned to its principal-axis view first,
// rendered to an image, and seen from five more sides.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "schematics/pymol_image.hpp"

namespace vask {

struct struct_mol;

// The files the task makes for the structure of that base name, named once:
// the claim step claims them (cartoon_block_files) and hands the plan to the
// task, which opens them.
struct cartoon_plan {
  std::string bestview;  // with the best-view switch: "<base>-bestview.pdb" (".cif" in mmCIF mode)
  std::string ntview;    // with the nucleotide-only switch too: "<prefix>-ntview.pdb"
  std::string block;     // "<base>.r3d"
  pymol_plan pymol;      // the script's image tail and PyMOL run
  struct side {
    const char* view;  // "left", ...
    const char* turn;  // the PyMOL command that turns the structure
    pymol_plan pymol;  // "<view>.pml" and its images
  };
  std::vector<side> sides;  // the five more sides, with the perspective switch
};
cartoon_plan plan_cartoon_block(const std::string& base, const std::string& script_file);

// Every name the plan's scripts load or take (the structure as last written
// from input, the block file, the G4 trace the blocks may add, and the
// images, sessions and scripts PyMOL takes of the main view and the sides):
// the claim step checks them all.
std::vector<script_load> cartoon_block_loads(const cartoon_plan& plan, const std::string& input);

// With the best-view switch, the structure is replaced by its principal-axis
// view read back from plan.bestview (only its nucleotides, first written to
// plan.ntview, with the nucleotide-only switch).
// Returns the coordinate file the script is to load.
std::string check_bestview_for_cartoon_block(struct_mol& mol, const cartoon_plan& plan);

// The script to plan.pymol.script for the structure read from
// structure_file, with its block file and images, and the script of each
// side: the same lines with the side's turn after the line that hides
// whole_str, its own image and the main one's "save" line as a comment.
void write_cartoon_block_file(struct_mol& mol, const std::string& structure_file, const cartoon_plan& plan);

// words[0..] joined by "+" (all but the last trimmed), then a newline.
void write_strVec_word(const std::vector<std::string>& words, FILE* fp);

// The whole task on the plan the claim step claimed: best view when asked,
// the script and its block file.
void cartoon_block_task(struct_mol& mol, const cartoon_plan& plan);
// Every file the plan's task makes by itself (the script is the user's),
// and the images its scripts name for PyMOL to make, each with its use:
// the claim step claims those the run makes with the run's other names.
std::vector<planned_file> cartoon_block_files(const cartoon_plan& plan);

}  // namespace vask

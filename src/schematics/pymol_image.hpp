// Images from PyMOL scripts: the image tail of a script (extra commands, the
// session file, ray-tracing to "<base>-pymol.png"), the PyMOL run, the trim by
// ImageMagick's convert and the showing of the image, all on the names of one
// plan.
//
// External programs are started without a shell, each argument passed as it
// is, so a file name with blanks, ';' or '$(...)' stays a file name. A failing
// pymol or convert ends the run ("[e]", status 1); the script stays on disk.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "files/planned_file.hpp"
#include "files/script_quote.hpp"

namespace vask {

// The extra PyMOL commands of the settings and the PyMOL command file.
void check_block_cmd(FILE* fp);

// The files of one PyMOL script's image tail and run, named once: the claim
// step claims pymol_run_names(plan), the script names plan.raw and
// plan.session, and run_pymol opens these names and no other.
struct pymol_plan {
  std::string script;    // the script PyMOL runs
  // The script's use in the claim step's messages, and whether the run makes
  // it under a name of its own (a side of a cartoon block) rather than as
  // the output the user named: planned with the files it tells PyMOL to
  // write, so that none is the script itself.
  std::string script_use = "output file";
  bool script_made = false;
  bool ray = false;      // the script ray-traces to raw
  bool runs = false;     // PyMOL and convert run: the convert switch on and the script a file
  std::string raw;       // "<base>-pymol.png", the image PyMOL renders
  std::string image;     // the final image: the cartoon image setting or "<base>.png"
  std::string session;   // "<base>.pse" with the session switch, else ""
  bool image_is_raw = false;        // the final image is the one PyMOL renders: trimmed in place
  bool image_is_the_setting = false;  // claimed with the option files
};
// own_image_name false: "<base>.png" whatever the cartoon image setting
// (the side views of a cartoon block).
pymol_plan plan_pymol_run(const std::string& script, const std::string& base, bool convert, bool session,
                          bool ray, bool own_image_name = true);

// The names PyMOL takes unquoted (the image and session names of png and
// save, and the script on PyMOL's own command line, which it splits at ';'):
// the claim step checks them with the loads of the script.
std::vector<script_load> pymol_plan_loads(const pymol_plan& plan);
// Each of them named once more before a script is begun: one not checked
// in the claim step ends the run (script_quote.hpp).
void check_pymol_names(const pymol_plan& plan);
// The image tail: extra commands, "save <session>" with session, and with
// ray "zoom complete=1", "ray <size>", "png <raw>".
void pymol_pse_ray_png(FILE* fp, const pymol_plan& plan);
// The same without the extra commands.
void pymol_save_ray_png(FILE* fp, const pymol_plan& plan);

// When the plan runs: pymol renders the script, convert trims the image into
// plan.image (kept untrimmed when convert is absent; trimmed in place when
// the image is the one PyMOL renders), and with open it is shown. Every file
// PyMOL writes (the image, and with session the session file) is made anew
// first, so that PyMOL never writes through a link planted under it.
void run_pymol(const pymol_plan& plan, bool black, bool open);
// Every file of the plan with its use (of the view named, when there are
// several): the script, those run_pymol makes (PyMOL's messages in "msg"
// too), which the claim step claims, and where no program runs the image
// and session the script names for PyMOL to make.
std::vector<planned_file> pymol_run_files(const pymol_plan& plan, const std::string& view = "");

// Shows an image with the desktop's opener when there is one that can show
// it; otherwise the image is left on disk and its name given on the run log.
void open_image(const std::string& image);

}  // namespace vask

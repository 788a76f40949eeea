// PyMOL image tails, runs and image viewers.
#include "schematics/pymol_image.hpp"

#include <cstdlib>
#include <vector>

#include "files/file.hpp"
#include "files/file_claims.hpp"
#include "files/idle_input.hpp"
#include "files/line_reader.hpp"
#include "files/process.hpp"
#include "files/script_quote.hpp"
#include "support/error.hpp"
#include "support/log.hpp"
#include "support/settings.hpp"
#include "support/string.hpp"

namespace vask {

namespace {

std::string shown(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

// Runs a step of the image making; a missing or failing program ends the run.
void run_step(const std::vector<std::string>& args, const std::string& script, const std::string& out = "") {
  const int status = spawn_program(args, out);
  if (status == -1)
    fatal("[e] cannot run '%s': '%s' not found (the script '%s' is kept)\n", shown(args).c_str(), args[0].c_str(),
          script.c_str());
  if (status != 0)
    fatal("[e] error in running '%s' (exit status %d; the script '%s' is kept)\n", shown(args).c_str(), status,
          script.c_str());
}

// A command file is a few lines a user wrote: more is not one.
constexpr size_t MAX_COMMAND_FILE_BYTES = 16 << 20;

// The user's commands copied line by line within the readers' bounds, so
// /dev/zero, an endless stream or a FIFO nobody writes to ends the run with
// a message instead of filling the disk or hanging it.
void copy_command_file(const std::string& name, FILE* fp) {
  idle_input in(name);
  line_reader reader(in.get(), name);
  size_t bytes = 0;
  std::string line;
  while (reader.next(line)) {
    bytes += line.size() + 1;
    if (bytes > MAX_COMMAND_FILE_BYTES)
      fatal("[e] %s, line %ld: more than %zu bytes -- not read further\n", name.c_str(), reader.number(),
            MAX_COMMAND_FILE_BYTES);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), fp);
  }
  in.close();
}

bool have_display() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (w != nullptr && *w != '\0');
}

}  // namespace

void check_block_cmd(FILE* fp) {
  if (fp == nullptr) return;
  if (!Gvars.block_cmd.empty()) {
    std::fprintf(fp, "\n");
    std::vector<std::string> cmds;
    const long n = split_str_by_strtok(Gvars.block_cmd, cmds, 1024, ";");
    for (long k = 1; k <= n; ++k) std::fprintf(fp, "%s\n", cmds[static_cast<size_t>(k)].c_str());
    std::fprintf(fp, "\n");
  }
  if (!Gvars.pml_file.empty()) {
    if (exist_file(Gvars.pml_file)) {
      std::fprintf(fp, "\n");
      copy_command_file(Gvars.pml_file, fp);
      std::fprintf(fp, "\n");
    } else {
      runlog_msg("[w] cannot locate PyMOL script file: '%s' [ignored]\n", Gvars.pml_file.c_str());
    }
  }
}

pymol_plan plan_pymol_run(const std::string& script, const std::string& base, bool convert, bool session,
                          bool ray, bool own_image_name) {
  pymol_plan plan;
  plan.script = script;
  plan.ray = ray;
  plan.runs = convert && !stdout_stderr(script);
  // PyMOL reads the script back by its name: from a stream, device or FIFO
  // it would get nothing (or wait), after the run had written its files
  if (plan.runs && !readable_back(script))
    fatal("[e] PyMOL cannot run a script written to %s, which is no regular file: name one to have it run\n",
          script.c_str());
  // and takes it for a script by its extension alone
  if (plan.runs && !with_suffix_nc(script, ".pml"))
    fatal("[e] PyMOL cannot run a script written to %s: it runs a script only by a name ending in .pml\n",
          script.c_str());
  plan.raw = base + "-pymol.png";
  plan.image_is_the_setting = own_image_name && !Gvars.cartoon_image.empty();
  plan.image = plan.image_is_the_setting ? Gvars.cartoon_image : sformat("%.500s.png", base.c_str());
  // the user may name PyMOL's own image as the final one
  plan.image_is_raw = same_file(plan.image, plan.raw);
  if (session) plan.session = base + ".pse";
  return plan;
}

std::vector<script_load> pymol_plan_loads(const pymol_plan& plan) {
  std::vector<script_load> loads;
  if (!plan.session.empty()) loads.push_back({plan.session, script_reader::pymol_bare});
  if (plan.ray) loads.push_back({plan.raw, script_reader::pymol_bare});
  if (plan.runs) loads.push_back({plan.script, script_reader::pymol_bare});
  return loads;
}

void check_pymol_names(const pymol_plan& plan) {
  for (const script_load& load : pymol_plan_loads(plan)) pymol_bare_name(load.name);
}

void pymol_pse_ray_png(FILE* fp, const pymol_plan& plan) {
  if (fp == nullptr) return;
  check_block_cmd(fp);
  pymol_save_ray_png(fp, plan);
}

void pymol_save_ray_png(FILE* fp, const pymol_plan& plan) {
  if (!plan.session.empty()) std::fprintf(fp, "save %s\n\n", pymol_bare_name(plan.session).c_str());
  if (plan.ray) {
    std::fprintf(fp, "zoom complete=1\n");
    std::fprintf(fp, "ray %ld\n", Gvars.ray_size);
    std::fprintf(fp, "png %s\n", pymol_bare_name(plan.raw).c_str());
  }
}

namespace {
constexpr const char* kPymolMessages = "msg";  // PyMOL's messages, whatever the prefix
}  // namespace

std::vector<planned_file> pymol_run_files(const pymol_plan& plan, const std::string& view) {
  const std::string of = view.empty() ? "" : " of the " + view + " view";
  std::vector<planned_file> files = {{plan.script_use, plan.script, plan.script_made}};
  if (plan.runs) {
    files.push_back({"file of PyMOL's messages", kPymolMessages});
    // the cartoon image setting is claimed with the other options' files
    if (!plan.image_is_the_setting) files.push_back({"image" + of, plan.image});
    if (!plan.image_is_raw) files.push_back({"image PyMOL renders" + of, plan.raw});
  } else if (plan.ray) {
    files.push_back({"image PyMOL renders" + of, plan.raw, false});
  }
  if (!plan.session.empty()) files.push_back({"PyMOL session" + of, plan.session, plan.runs});
  return files;
}

void run_pymol(const pymol_plan& plan, bool black, bool open) {
  if (!plan.runs) return;
  const std::string& raw = plan.raw;
  const std::string& image = plan.image;
  const std::string& script = plan.script;
  // the programs write these names themselves: made anew first, so that a
  // link planted under one is replaced rather than written through
  create_empty_file(raw);
  if (!plan.session.empty()) create_empty_file(plan.session);
  // pymol_bare_name gives a name starting with '-' its "./" too
  run_step({"pymol", "-Qkc", pymol_bare_name(script)}, script, kPymolMessages);
  if (is_empty_file(raw)) fatal("[e] pymol wrote no image '%s' (the script '%s' is kept)\n", raw.c_str(), script.c_str());
  if (find_program("convert").empty()) {
    runlog_msg("[i] ImageMagick's convert not found: the image is kept untrimmed\n");
    if (!plan.image_is_raw) rename_file(raw, image);
  } else {
    // convert reads the whole image before it writes: in place when the two are one
    if (!plan.image_is_raw) create_empty_file(image);
    run_step({"convert", "-trim", "+repage", "-border", "10", "-bordercolor", black ? "black" : "white",
              file_argument(raw), file_argument(image)},
             script);
    if (!plan.image_is_raw) remove_made_file(raw);
  }
  if (open) open_image(image);
}

void open_image(const std::string& image) {
#ifdef __APPLE__
  if (spawn_program({"open", file_argument(image)}) == 0) return;
  runlog_msg("... now trying 'display' from ImageMagick ...\n");
  run_step({"display", file_argument(image)}, image);
#else
  // On Linux "open" may be another program altogether (openvt), and a viewer
  // without a display shows nothing: only a desktop opener with a display.
  if (have_display() && !find_program("xdg-open").empty()) {
    if (spawn_program({"xdg-open", file_argument(image)}) == 0) return;
    if (!find_program("display").empty()) {
      runlog_msg("... now trying 'display' from ImageMagick ...\n");
      run_step({"display", file_argument(image)}, image);
      return;
    }
  }
  runlog_msg("[i] no program to show the image here: it is left in '%s'\n", image.c_str());
#endif
}

}  // namespace vask

// PyMOL image tails, runs and image viewers.
#include "schematics/pymol_image.hpp"

#include <cstdlib>
#include <vector>

#include "support/error.hpp"
#include "support/file.hpp"
#include "support/idle_input.hpp"
#include "support/line_reader.hpp"
#include "support/log.hpp"
#include "support/process.hpp"
#include "support/script_quote.hpp"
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

void check_pymol_names(const std::string& script, const std::string& base, bool session, bool ray, bool convert) {
  if (session) pymol_bare_name(base + ".pse");
  if (ray) pymol_bare_name(base + "-pymol.png");
  if (convert && !stdout_stderr(script)) pymol_bare_name(script);
}

void pymol_pse_ray_png(FILE* fp, const std::string& base, bool session, bool ray) {
  if (fp == nullptr) return;
  check_block_cmd(fp);
  if (session) std::fprintf(fp, "save %s\n\n", pymol_bare_name(base + ".pse").c_str());
  if (ray) {
    std::fprintf(fp, "zoom complete=1\n");
    std::fprintf(fp, "ray %ld\n", Gvars.ray_size);
    std::fprintf(fp, "png %s\n", pymol_bare_name(base + "-pymol.png").c_str());
  }
}

namespace {
constexpr const char* kPymolMessages = "msg";  // PyMOL's messages, whatever the prefix
std::string raw_image_name(const std::string& base) { return base + "-pymol.png"; }
std::string image_name(const std::string& base, bool own_image_name) {
  return own_image_name && !Gvars.cartoon_image.empty() ? Gvars.cartoon_image : sformat("%.500s.png", base.c_str());
}
}  // namespace

std::vector<std::string> pymol_run_names(const std::string& script, const std::string& base, bool convert,
                                         bool session, bool own_image_name) {
  if (stdout_stderr(script) || !convert) return {};
  std::vector<std::string> names = {raw_image_name(base), kPymolMessages};
  // the cartoon image setting is claimed with the other options' files
  if (!own_image_name || Gvars.cartoon_image.empty()) names.push_back(image_name(base, own_image_name));
  if (session) names.push_back(base + ".pse");
  return names;
}

void run_pymol(const std::string& script, const std::string& base, bool convert, bool black, bool open,
               bool session, bool own_image_name) {
  if (stdout_stderr(script) || !convert) return;
  const std::string raw = raw_image_name(base);
  // the programs write these names themselves: made anew first, so that a
  // link planted under one is replaced rather than written through
  create_empty_file(raw);
  if (session) create_empty_file(base + ".pse");
  // pymol_bare_name gives a name starting with '-' its "./" too
  run_step({"pymol", "-Qkc", pymol_bare_name(script)}, script, kPymolMessages);
  if (is_empty_file(raw)) fatal("[e] pymol wrote no image '%s' (the script '%s' is kept)\n", raw.c_str(), script.c_str());
  const std::string image = image_name(base, own_image_name);
  if (find_program("convert").empty()) {
    runlog_msg("[i] ImageMagick's convert not found: the image is kept untrimmed\n");
    if (raw != image) rename_file(raw, image);
  } else {
    if (raw != image) create_empty_file(image);
    run_step({"convert", "-trim", "+repage", "-border", "10", "-bordercolor", black ? "black" : "white",
              file_argument(raw), file_argument(image)},
             script);
    if (raw != image) remove_made_file(raw);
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

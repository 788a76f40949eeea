// Generated scripts read by their real consumer, with hostile file names and
// hostile structure text: Debian's PyMOL loads each script (Jmol where it is
// installed) and no command hidden in a name or a line ever runs. A name the
// reader could not take back as it is is refused before the script is written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/script_quote.hpp"
#include "modeling/model_run.hpp"
#include "support/string.hpp"
#include "test_util.hpp"

namespace vask {
namespace {

namespace fs = std::filesystem;

// PyMOL runs what follows a ';' as a command of its own.
const std::string kInjecting = "x;system touch INJECTED;.pdb";
// Legal in a script: a quote, blanks and paired brackets.
const std::string kQuoted = "q'x (1).pdb";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Jmol's data-only build, which Debian's jmol package ships beside the desktop
// one: the desktop Jmol stops without a display even with -n
std::string jmol_data_jar() {
  for (const char* jar : {"/usr/share/jmol/JmolData.jar", "/usr/share/java/JmolData.jar"})
    if (fs::exists(jar)) return jar;
  return "";
}

class GeneratedScripts : public test::ModelRun {
 protected:
  void SetUp() override {
    test::ModelRun::SetUp();
    write("probe.pml", "reinitialize\n");
    usable_ = std::system(("cd '" + dir_.string() + "' && " + kPymol + " probe.pml >/dev/null 2>&1").c_str()) == 0;
  }

  // PyMOL runs the script, then the checks (Python lines printing what they
  // find); its output. HOME is the test folder: nothing of the user's is read.
  std::string pymol(const std::string& script, const std::string& checks) {
    write("checks.pml", checks);
    const std::string cmd = "cd '" + dir_.string() + "' && HOME=. " + kPymol + " " + shell_quoted(script) +
                            " checks.pml >pymol.log 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << read("pymol.log");
    return read("pymol.log");
  }

  void copy_as(const std::string& data, const std::string& name) {
    fs::copy_file(test::test_data(data), dir_ / name);
  }

  test::exe_result run_on(const std::string& input, const std::string& args) {
    return run(shell_quoted("-i=" + input) + " " + args);
  }

  bool injected() const { return exists("INJECTED"); }

  // Every file below the folder with its contents; a file is read again
  // only when its inode, size or time of change is not what it was (a write
  // changes the time), so that a folder of many runs is compared quickly.
  std::map<std::string, std::string> contents() {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      const std::string rel = fs::relative(e.path(), dir_).string();
      if (!e.is_regular_file()) {
        files[rel] = "<folder>";
        continue;
      }
      struct stat st {};
      ::stat(e.path().c_str(), &st);
      const std::string key = std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) + ':' +
                              std::to_string(st.st_ctim.tv_sec) + '.' + std::to_string(st.st_ctim.tv_nsec);
      auto& [seen, text] = read_before_[rel];
      if (seen != key) {
        seen = key;
        text = test::read_file(e.path().string());
      }
      files[rel] = text;
    }
    return files;
  }
  std::map<std::string, std::pair<std::string, std::string>> read_before_;

  // Jmol runs the script; its log. Jmol ends with status 0 whatever the
  // script did: the log tells. Without UsePerfData the JVM writes nothing
  // outside the test's folder (its hsperfdata folder in /tmp).
  std::string jmol(const std::string& jar, const std::string& script) {
    const std::string cmd = "cd '" + dir_.string() + "' && HOME=. timeout 300 java -XX:-UsePerfData " +
                            "-Djava.awt.headless=true -jar '" + jar + "' -n -s " + shell_quoted(script) +
                            " -x >jmol.log 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << read("jmol.log");
    return read("jmol.log");
  }

  // Debian's pymol runs the system Python.
  const std::string kPymol = "/usr/bin/python3 -m pymol -cq";
  bool usable_ = false;
};

#define REQUIRE_PYMOL() \
  if (!usable_) GTEST_SKIP() << "PyMOL is not installed or does not start here"

TEST_F(GeneratedScripts, cartoon_block_script_loads_hostile_names_as_names) {
  REQUIRE_PYMOL();
  copy_as("1ehz.pdb", kInjecting);
  test::exe_result r = run_on(kInjecting, "--cartoon-block -o=c.pml");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string pml = read("c.pml");
  EXPECT_TRUE(has(pml, "\nload \"x;system touch INJECTED;.pdb\", whole_str, format=pdb\n")) << pml;
  EXPECT_TRUE(has(pml, "\nload \"x;system touch INJECTED;.r3d\", block\n")) << pml;
  std::string out = pymol("c.pml", "print('loaded', cmd.count_atoms('whole_str') > 1000, 'block' in cmd.get_names())\n");
  EXPECT_FALSE(injected()) << out;
  EXPECT_TRUE(has(out, "loaded True True")) << out;

  // the image and session names go unquoted (PyMOL takes them so): a name
  // that would split the line is refused before anything is written
  r = run_on(kInjecting, "--cartoon-block=ray -o=d.pml");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "[e] 'x;system touch INJECTED;-pymol.png' cannot be named in a PyMOL script: it holds a ',', ';' or '='"))
      << r.err;
  EXPECT_FALSE(exists("d.pml"));

  // a legal name loads and gives the image and the session
  copy_as("1ehz.pdb", kQuoted);
  r = run_on(kQuoted, "--cartoon-block=ray,pse --ray-size=600 -o=e.pml");
  ASSERT_EQ(r.status, 0) << r.err;
  out = pymol("e.pml", "print('loaded', cmd.count_atoms('whole_str') > 1000)\n");
  EXPECT_TRUE(has(out, "loaded True")) << out;
  EXPECT_TRUE(exists("q'x (1)-pymol.png")) << out;
  EXPECT_TRUE(exists("q'x (1).pse")) << out;
}

TEST_F(GeneratedScripts, names_no_reader_takes_back_are_refused) {
  // a double quote would end the quoted name, a line break the command, a
  // backslash escapes, '$' is expanded: no script is written for them
  const struct {
    std::string name;
    std::string option;
    std::string why;
  } cases[] = {
      {"d\"x;system touch INJECTED;.pdb", "--cartoon-block", "a double quote"},
      {"n\nsystem touch INJECTED\n.pdb", "--cartoon-block", "a line break"},
      {"b\\x41.pdb", "--get-hbond=pymol", "a backslash before another, a quote, one of abfnrtvxNuU or a digit 0-7"},
      {"e\\", "--get-hbond=jmol", "a backslash before 'u' or at its end"},
      {"v$VASK_TEST_SET.pdb", "--get-hbond=pymol", "a '$' before the name of a variable set here"},
      {"u(.pdb", "--cartoon-block", "a '(' or '[' without its partner"},
      {"d\"x.pdb", "--get-hbond=jmol", "a double quote"},
      {"d|x.pdb", "--get-hbond=jmol", "a '|'"},
      {"d\rx.pdb", "--get-hbond=jmol", "a carriage return"},
  };
  ::setenv("VASK_TEST_SET", "/elsewhere", 1);  // the runs below inherit it
  for (const auto& c : cases) {
    SCOPED_TRACE(printable_text(c.name));
    copy_as("1ehz.pdb", c.name);
    const test::exe_result r = run_on(c.name, c.option + " -o=s.pml");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has(r.err, "[e] '" + printable_text(c.name) + "' cannot be named in a ")) << r.err;
    EXPECT_TRUE(has(r.err, "script: it holds " + c.why + "\n")) << r.err;
    EXPECT_FALSE(exists("s.pml"));
    fs::remove(dir_ / c.name);
  }
  ::unsetenv("VASK_TEST_SET");
  EXPECT_FALSE(injected());
}

TEST_F(GeneratedScripts, hbond_scripts_load_hostile_names_as_names) {
  copy_as("1ehz.pdb", kInjecting);
  test::exe_result r = run_on(kInjecting, "--get-hbond=jmol -o=h.spt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read("h.spt").starts_with("zap\nload \"x;system touch INJECTED;.pdb\"\n\n")) << read("h.spt");
  r = run_on(kInjecting, "--get-hbond=pymol -o=h.pml");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read("h.pml").starts_with("reinitialize\nload \"x;system touch INJECTED;.pdb\", whole_str, format=pdb\n\n"));
  REQUIRE_PYMOL();
  const std::string out = pymol("h.pml", "print('loaded', cmd.count_atoms('whole_str') > 1000, 'h1' in cmd.get_names())\n");
  EXPECT_FALSE(injected()) << out;
  EXPECT_TRUE(has(out, "loaded True True")) << out;
}

TEST_F(GeneratedScripts, jmol_loads_the_hbond_script) {
  const std::string jar = jmol_data_jar();
  if (jar.empty()) GTEST_SKIP() << "Jmol (JmolData.jar) is not installed here";
  copy_as("1ehz.pdb", kInjecting);
  const test::exe_result r = run_on(kInjecting, "--get-hbond=jmol -o=h.spt");
  ASSERT_EQ(r.status, 0) << r.err;
  // Jmol ends with status 0 whatever the script did: its log tells
  const std::string log = jmol(jar, "h.spt");
  EXPECT_TRUE(has(log, "1821 atoms created")) << log;
  EXPECT_FALSE(has(log, "ERROR")) << log;
  EXPECT_FALSE(injected()) << log;

  // a line break between Jmol's quotes stays part of the name: loaded as it is
  const std::string broken = "n\nx.pdb";
  copy_as("1ehz.pdb", broken);
  ASSERT_EQ(run_on(broken, "--get-hbond=jmol -o=n.spt").status, 0);
  const std::string again = jmol(jar, "n.spt");
  EXPECT_TRUE(has(again, "1821 atoms created")) << again;
}

TEST_F(GeneratedScripts, names_with_backslashes_and_url_schemes_load_the_file_named) {
  // PyMOL's load reads a backslash as it stands but before an escape's
  // letter, png/save as it stands; Jmol reads a name starting with "file:",
  // "http:", ... as a URL, PyMOL one holding "://": written as plain paths
  const std::string names[] = {"back\\slash/1ehz.pdb", "endbs\\/1ehz.pdb", "e\\s\\8\\X41/1ehz.pdb",
                               "file:/1ehz.pdb",       "http:/1ehz.pdb",    "cache:x.pdb",
                               "d/x://1ehz.pdb"};
  const std::string jar = jmol_data_jar();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    fs::create_directories((dir_ / name).parent_path());
    if (!fs::exists(dir_ / name)) copy_as("1ehz.pdb", name);
    test::exe_result r = run_on(name, "--get-hbond=pymol -o=h.pml");
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_on(name, "--get-hbond=jmol -o=h.spt");
    ASSERT_EQ(r.status, 0) << r.err;
    if (usable_) {
      const std::string out = pymol("h.pml", "print('atoms', cmd.count_atoms('whole_str'))\n");
      EXPECT_TRUE(has(out, "atoms 1821")) << read("h.pml") << out;
    }
    if (!jar.empty()) {
      const std::string log = jmol(jar, "h.spt");
      EXPECT_TRUE(has(log, "1821 atoms created")) << read("h.spt") << log;
    }
  }
  // a session saved under a name with backslashes
  REQUIRE_PYMOL();
  const std::string name = "back\\slash.pdb";
  copy_as("1ehz.pdb", name);
  const test::exe_result r = run_on(name, "--cartoon-block=pse -o=c.pml");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string out = pymol("c.pml", "print('loaded', cmd.count_atoms('whole_str'))\n");
  EXPECT_TRUE(has(read("c.pml"), "\nsave back\\slash.pse\n")) << read("c.pml");
  EXPECT_TRUE(exists("back\\slash.pse")) << out;
}

TEST_F(GeneratedScripts, g4_selection_script_loads_a_hostile_name) {
  REQUIRE_PYMOL();
  const std::string name = "x;system touch INJECTED;.cif";
  copy_as("2hy9.cif", name);
  const test::exe_result r = run_on(name, "--G4=pymol -o=out.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string pml = read("vask-G4select.pml");
  EXPECT_TRUE(pml.starts_with("load \"x;system touch INJECTED;.cif\", format=cif\nselect G4core, ")) << pml;
  const std::string out = pymol("vask-G4select.pml", "print('core', cmd.count_atoms('G4core') > 100)\n");
  EXPECT_FALSE(injected()) << out;
  EXPECT_TRUE(has(out, "core True")) << out;
}

// Every name on the folder's tree, recursively.
std::set<std::string> tree(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(e.path().lexically_relative(dir).string());
  return names;
}

// The G4 selection script with other words of the switch beside its own:
// the writer loads what the claim step planned and checked, whatever else
// the words turn on or off.
TEST_F(GeneratedScripts, g4_selection_script_with_other_words_of_its_switch) {
  copy_as("2hy9.cif", "2hy9.cif");
  for (const char* words : {"no-helix,pymol", "not-in-helix,pymol", "pymol,stem,list"}) {
    SCOPED_TRACE(words);
    fs::remove(dir_ / "vask-G4select.pml");
    const test::exe_result r = run(std::string("-i=2hy9.cif --g4=") + words + " -o=r.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(read("r.txt"), "List of 3 G-tetrads")) << read("r.txt");
    const std::string pml = read("vask-G4select.pml");
    ASSERT_TRUE(pml.starts_with("load \"2hy9.cif\", format=cif\nselect G4core, ")) << pml;
    if (usable_) {
      const std::string out = pymol("vask-G4select.pml", "print('core', cmd.count_atoms('G4core') > 100)\n");
      EXPECT_TRUE(has(out, "core True")) << out;
    }
  }
}

// A name is checked for a script only where the run writes that script:
// the junction scripts need the analysis of one structure with its
// auxiliary files, which the pairs alone, an ensemble and a clean-up never
// reach (--nmr on a file without models does), and a list run writes no G4
// selection script.
TEST_F(GeneratedScripts, names_are_checked_only_where_a_script_loads_them) {
  copy_data("1ehz.pdb");
  copy_data("1ehz.cif");  // an ensemble of one model under --nmr: numbered
  const struct {
    std::string args;
    bool loaded;  // the run writes the script that would load the name
  } cases[] = {
      {"-i=1ehz.pdb --more=9 --pair-only -o=p.txt", false},
      {"-i=1ehz.cif --more=9 --nmr -o=n.txt", false},
      {"-i=1ehz.pdb --more=9 --nmr -o=n.txt", true},  // no models: one structure
      {"--more=9 --cleanup", false},
      {"-i=1ehz.pdb --more=9 --auxfile=no -o=a.txt", false},
      {"-i=1ehz.pdb --more=9 -o=j.txt", true},
  };
  for (const std::string prefix : {"a\xc3\xa9", "a\"b", "a|b"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.args + " --prefix=" + prefix);
      const test::exe_result r = run(c.args + " " + shell_quoted("--prefix=" + prefix));
      if (c.loaded) {
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(has(r.err, "[e] '" + prefix + "-junctions.pdb' cannot be named in a ")) << r.err;
      } else {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(has(r.err, "[e]")) << r.err;
      }
    }
  }
  // a listed file PyMOL could not load: list runs write no G4 selection script
  const std::string odd = "a\"b.pdb";
  copy_as("1ehz.pdb", odd);
  write("list.txt", odd + "\n");
  fs::create_directory(dir_ / "out");
  const test::exe_result r = run("--ilist=list.txt --g4=pymol -o=out/");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(exists("out/a\"b.out")) << r.err;
  EXPECT_FALSE(exists("vask-G4select.pml"));
}

// --blocview's five more sides are written from the plan of the main script,
// not made from its text: a name holding the words of the image and session
// lines keeps its load line in every side, and PyMOL loads each of them.
// The five sides are scripts of their own names: a main script sent to
// standard output, under any of its names, leaves none of them out.
TEST_F(GeneratedScripts, cartoon_block_sides_whatever_takes_the_main_script) {
  copy_as("1ehz.pdb", "s.pdb");
  for (const std::string to : {"-o=-", "-o=stdout", "-o=m.pml"}) {
    SCOPED_TRACE(to);
    for (const char* view : {"left", "right", "top", "bottom", "back"}) fs::remove(dir_ / (std::string(view) + ".pml"));
    const test::exe_result r = run_on("s.pdb", "--blocview=six " + to);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* view : {"left", "right", "top", "bottom", "back"})
      EXPECT_TRUE(has(read(std::string(view) + ".pml"), "\nload \"s-bestview.pdb\"")) << view;
  }
}

TEST_F(GeneratedScripts, cartoon_block_sides_load_names_holding_image_words) {
  const struct {
    const char* view;
    const char* turn;
  } sides[] = {{"left", "turn y, 90"}, {"right", "turn y, -90"}, {"top", "turn x, 90"},
               {"bottom", "turn x, -90"}, {"back", "turn y, 180"}};
  for (const std::string name : {"a png b", "a save b"}) {
    SCOPED_TRACE(name);
    copy_as("1ehz.pdb", name + ".pdb");
    const test::exe_result r = run_on(name + ".pdb", "--blocview=six,ray,pse -o=m.pml");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string main = read("m.pml");
    const std::string load = "\nload \"" + name + "-bestview.pdb\", whole_str, format=pdb\nhide everything, whole_str\n";
    EXPECT_TRUE(has(main, load)) << main;
    EXPECT_TRUE(has(main, "\nsave " + name + ".pse\n")) << main;
    // PyMOL runs every side in one start, each ray-traced small under its own image name
    std::string batch;
    for (const auto& side : sides) {
      SCOPED_TRACE(side.view);
      const std::string view = side.view;
      const std::string pml = read(view + ".pml");
      EXPECT_TRUE(has(pml, load + side.turn + "\n")) << pml;
      EXPECT_TRUE(has(pml, "\n# save " + name + ".pse\n")) << pml;
      EXPECT_TRUE(pml.ends_with("\nray 1800\npng " + view + "-pymol.png\n")) << pml;
      std::string small = pml;
      small.replace(small.rfind("\nray 1800\n"), 10, "\nray 40\n");
      write("small-" + view + ".pml", small);
      batch += "@small-" + view + ".pml\nprint('CASE " + view + "', cmd.count_atoms('whole_str') > 1000, " +
               "'block' in cmd.get_names())\n";
    }
    if (!usable_) continue;
    const std::string out = pymol("probe.pml", batch);
    for (const auto& side : sides) {
      const std::string view = side.view;
      EXPECT_TRUE(has(out, "CASE " + view + " True True")) << out;
      EXPECT_TRUE(exists(view + "-pymol.png")) << out;
      fs::remove(dir_ / (view + "-pymol.png"));
    }
  }
}

// One name planned for two files of the task (a side's image and the main
// view's, a side's script and the output, a script and the session or image
// it has PyMOL write, under one name or two) is refused before anything is
// written, naming both uses. Before, such a script saved or rendered over
// itself.
TEST_F(GeneratedScripts, one_name_for_two_planned_files_is_refused) {
  copy_as("1ehz.pdb", "left.pdb");
  copy_as("1ehz.pdb", "back.pdb");
  copy_as("1ehz.pdb", "1ehz.pdb");
  const struct {
    std::string args, message;
  } cases[] = {
      {"-i=left.pdb --blocview=six,ray -o=m.pml",
       "[e] the image PyMOL renders of the main view and the image PyMOL renders of the left view are both named "
       "'left-pymol.png': one would be lost\n"},
      {"-i=back.pdb --blocview=six,convert -o=m.pml",
       "[e] the image of the main view and the image of the back view are both named 'back.png': one would be lost\n"},
      {"-i=back.pdb --blocview=six -o=top.pml",
       "[e] the output file and the script of the top view are both named 'top.pml': one would be lost\n"},
      {"-i=1ehz.pdb --get-hbond=pymol,session -o=1ehz.pse",
       "[e] the output file and the PyMOL session are both named '1ehz.pse': one would be lost\n"},
      {"-i=1ehz.pdb --get-hbond=pymol,ray -o=./1ehz-pymol.png",
       "[e] the output file and the image PyMOL renders are both named '1ehz-pymol.png': one would be lost\n"},
      {"task -i=1ehz.pdb --stacking-diagram=ray -o=1ehz-pymol.png",
       "[e] the output file and the image PyMOL renders are both named '1ehz-pymol.png': one would be lost\n"},
      {"task -i=1ehz.pdb --stacking-diagram=session -o=1ehz.pse",
       "[e] the output file and the PyMOL session are both named '1ehz.pse': one would be lost\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::set<std::string> before = tree(dir_);
    const test::exe_result r = run(c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has(r.err, c.message)) << r.err;
    EXPECT_EQ(tree(dir_), before);
  }
  // the same base name without the sides is no clash
  const test::exe_result r = run("-i=left.pdb --blocview=ray -o=m.pml");
  EXPECT_EQ(r.status, 0) << r.err;
}

// The blocks alone load no structure: the input's name is not one PyMOL must
// take (here a folder's '(' without its partner), while the block file's is.
// Before, such an input was refused though its script never named it.
TEST_F(GeneratedScripts, blocks_only_script_checks_only_what_it_loads) {
  fs::create_directory(dir_ / "p(1");
  copy_as("1ehz.pdb", "p(1/1ehz.pdb");
  test::exe_result r = run_on("p(1/1ehz.pdb", "--cartoon-block=blocks-only -o=b.pml");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string pml = read("b.pml");
  EXPECT_FALSE(has(pml, "p(1")) << pml;
  EXPECT_TRUE(has(pml, "\nload \"1ehz.r3d\", block\n")) << pml;
  // a script that loads the structure still has its name checked
  const std::set<std::string> before = tree(dir_);
  r = run_on("p(1/1ehz.pdb", "--cartoon-block -o=c.pml");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "[e] 'p(1/1ehz.pdb' cannot be named in a PyMOL script")) << r.err;
  EXPECT_EQ(tree(dir_), before);
  REQUIRE_PYMOL();
  const std::string out = pymol("b.pml", "print('blocks', 'block' in cmd.get_names())\n");
  EXPECT_TRUE(has(out, "blocks True")) << out;
}

TEST_F(GeneratedScripts, g4_selection_script_names_a_folder_pymol_loads) {
  // PyMOL cannot load a name with a '(' it does not close: refused before
  // the first write, not by the writer after the G4 files
  fs::create_directory(dir_ / "p(1");
  copy_as("2hy9.cif", "p(1/2hy9.cif");
  const std::set<std::string> before = tree(dir_);
  test::exe_result r = run_on("p(1/2hy9.cif", "--G4=pymol -o=out.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "[e] 'p(1/2hy9.cif' cannot be named in a PyMOL script: it holds a '(' or '[' without its "
                         "partner\n"))
      << r.err;
  EXPECT_EQ(tree(dir_), before);

  // a '$' before no variable set stays as it is: the script loads the structure
  ::unsetenv("x");
  fs::create_directory(dir_ / "d$x");
  copy_as("2hy9.cif", "d$x/2hy9.cif");
  r = run_on("d$x/2hy9.cif", "--G4=pymol -o=out.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string pml = read("vask-G4select.pml");
  EXPECT_TRUE(pml.starts_with("load \"d$x/2hy9.cif\", format=cif\nselect G4core, ")) << pml;
  REQUIRE_PYMOL();
  const std::string out = pymol("vask-G4select.pml", "print('core', cmd.count_atoms('G4core') > 100)\n");
  EXPECT_TRUE(has(out, "core True")) << out;
}

// A script is run after the run that wrote it, by another program: standard
// input, a pipe, or a name of the run's own descriptors is not there for it
// to read. Each writer that loads the input refuses such an input before its
// first write.
TEST_F(GeneratedScripts, scripts_refuse_an_input_they_could_not_read_again) {
  copy_data("1ehz.pdb");
  copy_as("2hy9.cif", "2hy9.cif");
  const struct {
    std::string args, data, program;
  } writers[] = {
      {"--get-hbond=pymol -o=s.pml", "1ehz.pdb", "PyMOL"},
      {"--get-hbond=jmol -o=s.spt", "1ehz.pdb", "Jmol"},
      {"--G4=pymol -o=s.txt", "2hy9.cif", "PyMOL"},
      {"--cartoon-block -o=s.pml", "1ehz.pdb", "PyMOL"},
      {"task --stacking-diagram=fill -o=s.pml", "1ehz.pdb", "PyMOL"},
  };
  const struct {
    std::string input, feed;  // the name given, and how the structure reaches standard input
  } inputs[] = {{"stdin", "<"}, {"-", "<"}, {"/dev/stdin", "<"}, {"/dev/stdin", "|"}, {"/dev/fd/0", "<"}};
  for (const auto& w : writers) {
    for (const auto& in : inputs) {
      SCOPED_TRACE(w.args + " -i=" + in.input + " " + in.feed);
      const std::set<std::string> before = tree(dir_);
      const std::string run = "'" VASK_EXE "' " + w.args + " -i=" + in.input + " >stdout.txt 2>stderr.txt";
      const std::string cmd = "cd '" + dir_.string() + "' && " +
                              (in.feed == "<" ? run + " <" + w.data : "cat " + w.data + " | " + run);
      const int rc = std::system(cmd.c_str());
      const std::string err = read("stderr.txt");
      fs::remove(dir_ / "stdout.txt");
      fs::remove(dir_ / "stderr.txt");
      EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << err;
      EXPECT_TRUE(has(err, "[e] '" + in.input + "' cannot be loaded by a " + w.program +
                               " script: standard input, a pipe or a device is read once, by this run\n"))
          << err;
      EXPECT_EQ(tree(dir_), before);
    }
  }
}

TEST_F(GeneratedScripts, junction_scripts_load_under_a_hostile_prefix) {
  REQUIRE_PYMOL();
  copy_data("1ehz.pdb");
  // one junction: PyMOL 2.5 crashes on leaving when the models of one file
  // hold different atoms, whatever the script does
  const test::exe_result r =
      run("-i=1ehz.pdb -o=out.txt --more=9 --loop=no-ic-pair " + shell_quoted("--prefix=p;system touch INJECTED;"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string pml = read("p;system touch INJECTED;-pymol.pml");
  EXPECT_TRUE(pml.starts_with("load \"p;system touch INJECTED;-junctions.pdb\"\n")) << pml;
  EXPECT_TRUE(read("p;system touch INJECTED;-jmol.scr").starts_with("load \"p;system touch INJECTED;-junctions.pdb\"\n"));
  // (PyMOL's own command line splits a script name at ';': the script is run under a plain name)
  fs::copy_file(dir_ / "p;system touch INJECTED;-pymol.pml", dir_ / "j.pml");
  const std::string out = pymol("j.pml", "print('loaded', cmd.count_atoms('all') > 20)\n");
  EXPECT_FALSE(injected()) << out;
  EXPECT_TRUE(has(out, "loaded True")) << out;
}

TEST_F(GeneratedScripts, stacking_diagram_takes_only_selections_from_the_structure) {
  REQUIRE_PYMOL();
  // the structure's own lines hold the selections: one hides a command
  write(kInjecting, test::read_file(test::test_data("1ehz.pdb")) +
                        "REMARK select layer1, resi 1-2; system touch INJECTED\n"
                        "REMARK select layer1, resi 1-3\nREMARK select layer2, resi 4-6 and name C1'\n");
  const test::exe_result r = run("task --stacking-diagram=fill,label " + shell_quoted("-i=" + kInjecting) + " -o=s.pml");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.err, "': 'select layer1, resi 1-2; system touch INJECTED' holds more than a selection -- ignored\n"))
      << r.err;
  const std::string pml = read("s.pml");
  EXPECT_TRUE(has(pml, "load \"x;system touch INJECTED;.pdb\", whole_str, format=pdb\n")) << pml;
  EXPECT_TRUE(has(pml, "\nselect layer1, resi 1-3\nselect layer2, resi 4-6 and name C1'\n")) << pml;
  EXPECT_FALSE(has(pml, "; system")) << pml;
  const std::string out = pymol("s.pml", "print('layers', cmd.count_atoms('layer1') > 40, cmd.count_atoms('layer2'))\n");
  EXPECT_FALSE(injected()) << out;
  EXPECT_TRUE(has(out, "layers True 3")) << out;
}

// Every writer of a script crossed with a name of each kind of character:
// each run either stops before its first write (status 1, "[e] ...", the
// folder byte for byte as it was) or writes scripts its reader loads, the
// structure's atoms counted by the real PyMOL and Jmol (one run of each for
// all the scripts) as many as under a plain name. The name is the input's
// base name or the --prefix, whichever the scripts load or name their images
// after; an input is also named with an extension PyMOL reads as another
// format or not at all (a PDB file "xyz" is an XYZ file to it).
TEST_F(GeneratedScripts, every_script_writer_refuses_a_name_up_front_or_its_reader_loads_it) {
  const std::string jar = jmol_data_jar();
  if (!usable_) test::oracle_missing("PyMOL");
  if (jar.empty()) test::oracle_missing("Jmol (JmolData.jar)");
  copy_data("1ehz.pdb");
  ASSERT_EQ(run("rebuild --g4-model=+-+- -o=g4.pdb").status, 0);
  // PyMOL is run by the cartoon block's convert action: stubs, the real one runs the script below
  fs::create_directory(dir_ / "bin");
  write("bin/pymol", "#!/bin/sh\nf=$(/bin/sed -n 's/^png //p' \"$2\"); [ -n \"$f\" ] && echo PNG > \"$f\"\n");
  write("bin/convert", "#!/bin/sh\n/bin/cp \"$7\" \"$8\"\n");
  for (const char* stub : {"bin/pymol", "bin/convert"}) fs::permissions(dir_ / stub, fs::perms::owner_all);

  enum class use { input, prefix, task };
  struct script {
    std::string file;  // "{name}" and "{out}" stand for the case's
    bool jmol;
    std::string atoms;  // PyMOL's selection of what it loaded
  };
  struct writer {
    std::string what;
    use how;
    std::string data, args;  // the structure (the input's, named after the case, or the run's)
    std::vector<script> scripts;
  };
  std::vector<writer> writers = {
      {"H-bond PyMOL", use::input, "1ehz.pdb", "--get-hbond=pymol,ray -o={out}.pml",
       {{"{out}.pml", false, "whole_str"}}},
      {"H-bond Jmol", use::input, "1ehz.pdb", "--get-hbond=jmol -o={out}.spt", {{"{out}.spt", true, ""}}},
      {"G4 selection", use::input, "2hy9.cif", "--G4=pymol -o={out}.txt", {{"vask-G4select.pml", false, "G4core"}}},
      {"cartoon block", use::input, "1ehz.pdb", "--cartoon-block -o={out}.pml", {{"{out}.pml", false, "whole_str"}}},
      // before the G4 trace: the analysis removes the trace of its prefix, a one-shot task removes nothing
      {"junctions", use::prefix, "", "-i=1ehz.pdb --more=9 --loop=no-ic-pair -o={out}.txt",
       {{"{name}-pymol.pml", false, "all"}, {"{name}-jmol.scr", true, ""}}},
      {"G4 trace", use::prefix, "", "-i=g4.pdb --blocview --block-file=g4,side -o={out}.pml",
       {{"{out}.pml", false, "G4lkg"}}},
      {"stacking diagram", use::task, "1ehz.pdb", "--stacking-diagram=label,ray,pse -o={out}.pml",
       {{"{out}.pml", false, "whole_str"}}},
  };
  // (--blocview takes the best view always: "view,ray" is "ray")
  for (const char* action : {"=ray", "=png", "=convert", "=session"})
    writers.push_back({std::string("--blocview") + action, use::input, "1ehz.pdb",
                       std::string("--blocview") + action + " -o={out}.pml",
                       {{"{out}.pml", false, "whole_str"}}});
  ::unsetenv("x");  // "$x" stays as it is
  const std::string deep = "abcdefghijklmno\xc3\xa9";  // past the 16 bytes Jmol sniffs, in every script
  const std::vector<std::string> names = {"plain", deep,  "\xc3\xa9", "a,b",  "a;b", "a=b", " lead",
                                          "trail ", "a\"b", "a|b",     "x::y", "a(b", "d$x", "b\\x",
                                          "abcdefghijklmno\xe9k", "a\\\"b"};
  // whole names of the input, its extension replaced: PyMOL reads "xyz" as an XYZ file
  const std::vector<std::string> renamed = {"xyz", "x.txt", "x.dat", "x.pdbx"};
  const std::string saved_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  std::string pymol_batch, jmol_batch;
  struct copied {
    std::string copy, trace, script;  // the script: its writer and place, the same for every name
  };
  std::vector<copied> loaded;
  // the real programs, once each for all the scripts: each loaded its
  // structure, as many atoms as the script of the plain name
  auto load_batch = [&] {
    write("batch.pml", pymol_batch);
    write("batch.spt", jmol_batch);
    std::string pymol_log, jmol_log;
    if (usable_ && !pymol_batch.empty()) pymol_log = pymol("batch.pml", "");
    if (!jar.empty() && !jmol_batch.empty()) jmol_log = jmol(jar, "batch.spt");
    std::map<std::string, long> plain;
    for (const auto& [copy, trace, key] : loaded) {
      const bool is_jmol = copy.ends_with(".spt");
      if (is_jmol ? jar.empty() : !usable_) continue;
      const std::string& log = is_jmol ? jmol_log : pymol_log;
      const size_t at = log.find("\nCASE " + copy + " ");
      if (at == std::string::npos) {
        ADD_FAILURE() << trace << ": " << copy << " ran no further\n" << log.substr(log.size() - std::min<size_t>(log.size(), 4000));
        break;
      }
      const long atoms = std::strtol(log.c_str() + at + 7 + copy.size(), nullptr, 10);
      EXPECT_GT(atoms, 0) << trace << ": " << copy << " loaded nothing";
      if (!plain.contains(key)) plain[key] = atoms;  // the plain name's, the first
      EXPECT_EQ(atoms, plain[key]) << trace << ": " << copy << " loaded other atoms than the plain name's";
    }
    EXPECT_FALSE(has(jmol_log, "ERROR ")) << jmol_log;
  };
  int k = 0;
  ::setenv("PATH", (path("bin") + ":" + saved_path).c_str(), 1);
  for (const writer& w : writers) {
    std::vector<std::pair<std::string, bool>> cases;  // a name, and whether it is whole
    for (const std::string& name : names) cases.emplace_back(name, false);
    // (in a folder of the structure's own: every script loads its input at the end)
    if (w.how != use::prefix)
      for (const std::string& name : renamed) cases.emplace_back(w.data.substr(0, w.data.find('.')) + "/" + name, true);
    for (const auto& [name, whole] : cases) {
      const std::string out = "s" + std::to_string(++k), trace = w.what + " with '" + printable_text(name) + "'";
      SCOPED_TRACE(trace);
      const std::string ext = w.data.empty() || whole ? "" : w.data.substr(w.data.find('.'));
      if (whole) fs::create_directories((dir_ / name).parent_path());
      if (!w.data.empty() && !exists(name + ext)) copy_as(w.data, name + ext);
      // the prefix is taken without its leading and trailing blanks
      const size_t first = name.find_first_not_of(' '), last = name.find_last_not_of(' ');
      const std::string prefix = w.how == use::prefix ? name.substr(first, last + 1 - first) : name;
      auto expand = [&](std::string text) {
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{out}", out}, {"{name}", prefix}})
          for (size_t p = text.find(key); p != std::string::npos; p = text.find(key, p + value.size()))
            text.replace(p, key.size(), value);
        return text;
      };
      const std::string args = expand(w.args);
      const std::map<std::string, std::string> before = contents();
      const test::exe_result r =
          w.how == use::input ? run(shell_quoted("-i=" + name + ext) + " " + args)
          : w.how == use::prefix ? run(args + " " + shell_quoted("--prefix=" + name))
                                 : run("task " + shell_quoted("-i=" + name + ext) + " " + args);
      // a plain name and one with a non-ASCII byte past Jmol's sniff are
      // taken by every reader; a double quote by none
      if (name == "plain" || name == deep || whole) {
        EXPECT_EQ(r.status, 0) << r.err;
      }
      if (name == "a\"b") {
        EXPECT_EQ(r.status, 1) << r.err;
      }
      if (r.status != 0) {
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(has(r.err, "[e] ")) << r.err;
        EXPECT_FALSE(has(r.err, "internal error")) << r.err;
        EXPECT_TRUE(contents() == before) << "written before the refusal: " << r.err;
        continue;
      }
      for (size_t j = 0; j < w.scripts.size(); ++j) {
        const script& s = w.scripts[j];
        const std::string copy = out + "_" + std::to_string(j) + (s.jmol ? ".spt" : ".pml");
        if (!exists(expand(s.file))) {
          ADD_FAILURE() << "no script " << expand(s.file);
          continue;
        }
        // the copy ray-traces a small image: the names are the same
        std::string text = read(expand(s.file));
        for (size_t p = text.find("\nray "); p != std::string::npos; p = text.find("\nray ", p + 1))
          text.replace(p, text.find('\n', p + 1) - p, "\nray 40");
        write(copy, text);
        loaded.push_back({copy, trace, w.what + " " + std::to_string(j)});
        if (s.jmol)
          jmol_batch += "try { script \"" + copy + "\" } catch(e) { print \"ERROR " + copy + "\" }\nprint \"CASE " + copy +
                        " \" + {*}.size\nzap\n";
        else
          pymol_batch += "@" + copy + "\nprint('CASE " + copy + "', cmd.count_atoms('" + s.atoms + "'))\nreinitialize\n";
      }
    }
  }
  ::setenv("PATH", saved_path.c_str(), 1);
  load_batch();
}

}  // namespace
}  // namespace vask

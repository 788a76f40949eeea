// Names and texts for generated scripts: the quoted forms, what each reader
// cannot take back (refused), and comment and selection texts.
#include "files/script_quote.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "files/file_claims.hpp"
#include "support/error.hpp"
#include "support/string.hpp"
#include "test_util.hpp"

namespace vask {
namespace {

// The message of the refusal, or "" when the name is taken.
template <class F>
std::string refusal(F quote, const std::string& name) {
  try {
    quote(name);
  } catch (const fatal_error& e) {
    return e.what();
  }
  return "";
}

TEST(ScriptQuote, names_are_quoted_or_refused_per_reader) {
  EXPECT_EQ(pymol_quoted("x;system touch X;.pdb"), "\"x;system touch X;.pdb\"");
  EXPECT_EQ(jmol_quoted("a, b's (1).pdb"), "\"a, b's (1).pdb\"");
  EXPECT_EQ(pymol_bare_name("q'x (1)-pymol.png"), "q'x (1)-pymol.png");
  // a prefix the reader would act on becomes a plain path
  EXPECT_EQ(pymol_quoted("~x.pdb"), "\"./~x.pdb\"");
  EXPECT_EQ(jmol_quoted("=1abc.pdb"), "\"./=1abc.pdb\"");
  EXPECT_EQ(pymol_quoted("/abs/dir/x.pdb"), "\"/abs/dir/x.pdb\"");
  // Jmol reads a name starting with one of its URL schemes (case as written)
  // as a URL, and PyMOL one holding "://" anywhere: both load nothing
  const struct {
    std::string name, pymol, jmol;  // as each load writes it
  } written[] = {
      {"file:/1ehz.pdb", "./file:/1ehz.pdb", "./file:/1ehz.pdb"},
      {"http:x.pdb", "./http:x.pdb", "./http:x.pdb"},
      {"https:/x.pdb", "./https:/x.pdb", "./https:/x.pdb"},
      {"ftp:/x.pdb", "./ftp:/x.pdb", "./ftp:/x.pdb"},
      {"sftp:/x.pdb", "./sftp:/x.pdb", "./sftp:/x.pdb"},
      {"cache:/x.pdb", "./cache:/x.pdb", "./cache:/x.pdb"},
      {"File:/x.pdb", "File:/x.pdb", "File:/x.pdb"},
      {"jar:/x.pdb", "jar:/x.pdb", "jar:/x.pdb"},
      {"d/file:/x.pdb", "d/file:/x.pdb", "d/file:/x.pdb"},
      {"d/x://1ehz.pdb", "d/x:/1ehz.pdb", "d/x:/1ehz.pdb"},
      {"http:///x.pdb", "./http:/x.pdb", "./http:/x.pdb"},
      {"/abs/a://b//x.pdb", "/abs/a:/b//x.pdb", "/abs/a:/b//x.pdb"},
  };
  for (const auto& w : written) {
    EXPECT_EQ(pymol_quoted(w.name), "\"" + w.pymol + "\"");
    EXPECT_EQ(jmol_quoted(w.name), "\"" + w.jmol + "\"");
  }
  EXPECT_EQ(pymol_bare_name("d/x://a-pymol.png"), "d/x:/a-pymol.png");

  auto pymol = [](const std::string& n) { return pymol_quoted(n); };
  auto bare = [](const std::string& n) { return pymol_bare_name(n); };
  auto jmol = [](const std::string& n) { return jmol_quoted(n); };
  auto run = [](const std::string& n) { return pymol_run_path(n); };
  // each row was loaded (or not) by PyMOL 2.5 and Jmol 14.32 as the scripts write it
  ::setenv("VASK_QUOTE_SET", "/elsewhere", 1);
  ::unsetenv("VASK_QUOTE_UNSET");
  const std::string sixteen = "0123456789abcdef";  // Jmol sniffs a script's first 16 bytes
  const struct {
    std::string name;
    bool pymol, bare, jmol, run;  // taken by each
  } cases[] = {
      {"plain-name_1.pdb", true, true, true, true},
      {"with blank.pdb", true, true, true, true},
      {"x;y.pdb", true, false, true, false},
      {"x,y.pdb", true, false, true, false},
      {"k=v.pdb", true, false, true, true},
      {"s [2] (1).pdb", true, true, true, true},
      {"u(.pdb", false, false, true, false},
      {"p(1/2hy9.cif", false, false, true, false},
      {"p)(1.pdb", false, false, true, false},
      {"p([1)].pdb", false, false, true, false},
      {"p(1),x.pdb", false, false, true, false},
      {"p(1,2)/x.pdb", true, false, true, false},
      {"p,(1.pdb", true, false, true, false},
      {"p(1)).pdb", true, true, true, true},
      // run takes a double quote as it stands; Jmol one after an odd run of
      // backslashes (an even run ends its string)
      {"d\"q.pdb", false, false, false, true},
      {"line\nbreak.pdb", false, false, true, false},
      {"cr\r.pdb", false, false, false, false},
      {"c\x01.pdb", true, false, false, false},
      {"t\tab/x.pdb", true, false, true, true},
      {"tab\t", true, false, true, false},
      {"blank ", true, false, true, false},
      {sixteen + "\x01.pdb", true, false, true, false},
      // PyMOL's load reads a Python escape in its quotes; png, save, run and
      // Jmol (but for "\u") take a backslash as it is, but at a name's end
      {"back\\slash/1ehz.pdb", true, true, true, true},
      {"endbs\\/1ehz.pdb", true, true, true, true},
      {"e\\s\\q\\8\\9\\e\\X41\\ .pdb", true, true, true, true},
      {"e\\n.pdb", false, true, true, true},
      {"e\\t.pdb", false, true, true, true},
      {"e\\\\.pdb", false, true, true, true},
      {"e\\x41.pdb", false, true, true, true},
      {"e\\'.pdb", false, true, true, true},
      {"e\\\"/x.pdb", false, false, true, true},
      {"\\\"k/x.pdb", false, false, true, true},
      {"c\\\\\"d/x.pdb", false, false, false, true},
      {"g\\\\\\\"h/x.pdb", false, false, true, true},
      {"e\\a.pdb", false, true, true, true},
      {"e\\b.pdb", false, true, true, true},
      {"e\\f.pdb", false, true, true, true},
      {"e\\r.pdb", false, true, true, true},
      {"e\\v.pdb", false, true, true, true},
      {"e\\0.pdb", false, true, true, true},
      {"e\\7.pdb", false, true, true, true},
      {"e\\N.pdb", false, true, true, true},
      {"e\\u0041/x.pdb", false, true, false, true},
      {"e\\\\u0041/x.pdb", false, true, false, true},
      {"e\\U0041/x.pdb", false, true, true, true},
      {"ends\\", false, false, false, false},
      {"ends\\\\", false, false, false, false},
      {"d$x/2hy9.cif", true, true, true, true},
      {"d$VASK_QUOTE_UNSET/2hy9.cif", true, true, true, true},
      {"d$VASK_QUOTE_SET/2hy9.cif", false, false, true, false},
      {"d${VASK_QUOTE_SET}y.pdb", false, false, true, false},
      {"$VASK_QUOTE_SET.pdb", false, false, true, false},
      {"d|x.pdb", true, true, false, true},
      {"d::x.pdb", true, true, false, true},
      {"d:x.pdb", true, true, true, true},
      {"\xc3\xa9.pdb", true, true, false, true},
      {sixteen + "\xc3\xa9.pdb", true, true, true, true},
      {sixteen + "\xff.pdb", false, false, false, false},
      {sixteen + "\xc3.pdb", false, false, false, false},
      {" lead.pdb", true, false, true, true},
      {"", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(printable_text(c.name));
    EXPECT_EQ(refusal(pymol, c.name).empty(), c.pymol) << refusal(pymol, c.name);
    EXPECT_EQ(refusal(bare, c.name).empty(), c.bare) << refusal(bare, c.name);
    EXPECT_EQ(refusal(jmol, c.name).empty(), c.jmol) << refusal(jmol, c.name);
    EXPECT_EQ(refusal(run, c.name).empty(), c.run) << refusal(run, c.name);
    // the claim step's check and the writers say the same
    EXPECT_EQ(script_name_fault(c.name, script_reader::pymol_load) == nullptr, c.pymol);
    EXPECT_EQ(script_name_fault(c.name, script_reader::jmol_load) == nullptr, c.jmol);
  }
  ::unsetenv("VASK_QUOTE_SET");
  // run keeps quotes as part of the name: the path is written as it stands
  EXPECT_EQ(pymol_run_path("/a b#c=d/vask_block.py"), "/a b#c=d/vask_block.py");
  EXPECT_EQ(refusal(run, "/w;system touch X;x/vask_block.py"),
            "[e] '/w;system touch X;x/vask_block.py' cannot be named in a PyMOL script: it holds a ',' or ';'\n");
  EXPECT_EQ(refusal(pymol, "a\nb"), "[e] 'a?b' cannot be named in a PyMOL script: it holds a line break\n");
  EXPECT_EQ(refusal(bare, "a\x01" "b"),
            "[e] 'a?b' cannot be named in a PyMOL script: it holds a control character (such as a line break)\n");
  EXPECT_EQ(refusal(jmol, "a\"b"), "[e] 'a\"b' cannot be named in a Jmol script: it holds a double quote\n");
  EXPECT_EQ(refusal(jmol, sixteen + "\xe9k/x.pdb"),
            "[e] '" + sixteen + "\xe9k/x.pdb' cannot be named in a Jmol script: it holds bytes that are not UTF-8\n");
  EXPECT_EQ(refusal(run, "/d/vask_block.py "),
            "[e] '/d/vask_block.py ' cannot be named in a PyMOL script: it holds a blank or tab at its end\n");
  EXPECT_EQ(pymol_run_path("/a\"b\tc/vask_block.py"), "/a\"b\tc/vask_block.py");
  EXPECT_EQ(refusal(pymol, "b\\x41.pdb"), "[e] 'b\\x41.pdb' cannot be named in a PyMOL script: it holds a backslash "
                                         "before another, a quote, one of abfnrtvxNuU or a digit 0-7\n");
  EXPECT_EQ(refusal(bare, "ends\\"), "[e] 'ends\\' cannot be named in a PyMOL script: it holds a backslash at its end\n");
}

// Jmol sniffs the script's first 16 bytes, not the name's: a name further in
// (after "zap\nload \"" or "load \"") may hold other bytes sooner.
TEST(ScriptQuote, jmol_counts_the_sniffed_bytes_from_the_scripts_start) {
  const struct {
    std::string name;
    size_t offset;
    bool jmol;
  } cases[] = {
      {"abcdefghijklmno\xc3\xa9/1ehz.pdb", 0, false},
      {"abcdefghijklmno\xc3\xa9/1ehz.pdb", 10, true},  // the H-bond script's "zap\nload \""
      {"abcdef\xc3\xa9/1ehz.pdb", 10, true},
      {"abcde\xc3\xa9/1ehz.pdb", 10, false},
      {"abcdefghij\xc3\xa9-junctions.pdb", 6, true},  // the junction script's "load \""
      {"abcdefghi\xc3\xa9-junctions.pdb", 6, false},
      {"\xc3\xa9.pdb", 16, true},
      {"\xc3\xa9.pdb", 15, false},
      {"=abcdefghijkl\xc3\xa9.pdb", 0, false},  // written "./=...": the byte stands two further in
      {"=abcdefghijklm\xc3\xa9.pdb", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(printable_text(c.name) + " at " + std::to_string(c.offset));
    EXPECT_EQ(script_name_fault(c.name, script_reader::jmol_load, c.offset) == nullptr, c.jmol);
    EXPECT_EQ(refusal([&](const std::string& n) { return jmol_quoted(n, c.offset); }, c.name).empty(), c.jmol);
    // PyMOL reads its scripts as text wherever the name stands
    EXPECT_EQ(script_name_fault(c.name, script_reader::pymol_load, c.offset), nullptr);
  }
  EXPECT_EQ(refusal([](const std::string& n) { return jmol_quoted(n, 10); }, "abcd\xc3\xa9/1ehz.pdb"),
            "[e] 'abcd\xc3\xa9/1ehz.pdb' cannot be named in a Jmol script: it holds a byte below 9 or above 127 among "
            "its first 16\n");
}

// Once the claims are sealed, a script names only what the claim step
// checked for its reader (Jmol's at its offset), as the file layer opens
// only what was claimed; a new run forgets the checks with the claims.
TEST(ScriptQuote, sealed_claims_refuse_a_name_the_claim_step_did_not_check) {
  forget_claims();
  check_script_name("in.pdb", script_reader::pymol_load);
  check_script_name("in.pdb", script_reader::jmol_load, 10);
  check_script_name("x-pymol.png", script_reader::pymol_bare);
  check_script_name("/data/vask_block.py", script_reader::pymol_run);
  check_script_names({{"b.r3d", script_reader::pymol_load, 6}});
  EXPECT_EQ(refusal([](const std::string& n) { check_script_name(n, script_reader::pymol_load); }, "a\"b.pdb"),
            "[e] 'a\"b.pdb' cannot be named in a PyMOL script: it holds a double quote\n");
  seal_claims();
  EXPECT_EQ(pymol_quoted("in.pdb"), "\"in.pdb\"");
  EXPECT_EQ(pymol_quoted("b.r3d"), "\"b.r3d\"");  // PyMOL's wherever it stands
  EXPECT_EQ(jmol_quoted("in.pdb", 10), "\"in.pdb\"");
  EXPECT_EQ(pymol_bare_name("x-pymol.png"), "x-pymol.png");
  EXPECT_EQ(pymol_run_path("/data/vask_block.py"), "/data/vask_block.py");
  const std::string unchecked = " without having been checked\n";
  const struct {
    std::function<std::string(const std::string&)> quote;
    std::string name, said;
  } rows[] = {
      {[](const std::string& n) { return pymol_quoted(n); }, "other.pdb",
       "[e] internal error: 'other.pdb' is named in a PyMOL script" + unchecked},
      {[](const std::string& n) { return jmol_quoted(n); }, "in.pdb",  // checked ten bytes in
       "[e] internal error: 'in.pdb' is named in a Jmol script" + unchecked},
      {[](const std::string& n) { return jmol_quoted(n, 10); }, "b.r3d",
       "[e] internal error: 'b.r3d' is named in a Jmol script" + unchecked},
      {[](const std::string& n) { return pymol_bare_name(n); }, "in.pdb",
       "[e] internal error: 'in.pdb' is named in a PyMOL script" + unchecked},
      {[](const std::string& n) { return pymol_run_path(n); }, "x-pymol.png",
       "[e] internal error: 'x-pymol.png' is named in a PyMOL script" + unchecked},
      {[](const std::string& n) { check_script_name(n, script_reader::pymol_load); return n; }, "late.pdb",
       "[e] internal error: 'late.pdb' is claimed after the claim step ended\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(refusal(r.quote, r.name), r.said);
  }
  forget_claims();
  EXPECT_EQ(pymol_quoted("other.pdb"), "\"other.pdb\"");
}

// A script is run after the run that wrote it: what it loads must be a file
// it can read again, not this run's standard input, a pipe or a device, nor
// a name of this run's own descriptors, which names the reader's own.
TEST(ScriptQuote, a_script_loads_nothing_the_run_reads_only_once) {
  forget_claims();
  const test::scratch_cwd here("vask-quote");
  ASSERT_EQ(::mkfifo("fifo.pdb", 0600), 0);
  std::ofstream("in.pdb") << "ATOM\n";
  const std::string once = " script: standard input, a pipe or a device is read once, by this run\n";
  const struct {
    std::string name;
    bool taken;
  } rows[] = {
      {"in.pdb", true},          {"stdin", false},           {"-", false},
      {"fifo.pdb", false},       {"/dev/null", false},       {"/dev/stdin", false},
      {"/dev/fd/0", false},      {"/dev/../dev/fd/3", false}, {"/proc/self/fd/0", false},
      {"/proc/thread-self/fd/0", false}, {"/proc/" + std::to_string(::getpid()) + "/fd/0", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    for (const script_reader reader : {script_reader::pymol_load, script_reader::jmol_load}) {
      const std::string said =
          refusal([&](const std::string& n) { check_script_names({{n, reader, 10}}); }, r.name);
      const std::string program = script_reader_program(reader);
      EXPECT_EQ(said, r.taken ? "" : "[e] '" + r.name + "' cannot be loaded by a " + program + once);
    }
  }
  // images, sessions and the plug-in are written or run, not loaded from the input
  EXPECT_EQ(refusal([](const std::string& n) { check_script_names({{n, script_reader::pymol_bare}}); }, "fifo.pdb"), "");
  forget_claims();
}

TEST(ScriptQuote, comments_never_carry_a_line_break_or_a_command) {
  EXPECT_EQ(shell_comment_text("out\ntouch X\r\n.pdb"), "out?touch X??.pdb");
  EXPECT_EQ(shell_comment_text("a;b\tc"), "a;b\tc");
  EXPECT_EQ(pymol_comment_text("A.G1; system touch X\\"), "A.G1, system touch X/");
  EXPECT_EQ(pymol_comment_text("n\nm"), "n?m");
}

TEST(ScriptQuote, colours_as_pymol_reads_them) {
  for (const char* ok : {"red", "gray90", "0xff7f00", "[1, 0.5, 0]", "[1,0,0]", "palecyan"})
    EXPECT_TRUE(is_pymol_color(ok)) << ok;
  for (const char* bad : {"red;system touch X", "red, na_A", "[1, 0, 0]; system x", "[1, a, 0]", "[1, 0", "$c",
                          "red green", "a\nb", ""})
    EXPECT_FALSE(is_pymol_color(bad)) << bad;
}

TEST(ScriptQuote, selection_expressions_and_plain_words) {
  for (const char* ok : {"select layer1, resi 1-3", "select layer2, ///A/13 OR ///A/22", "name C1'",
                         "resn G+A and (chain A or chain B)", "resi 1:4 and name *"})
    EXPECT_TRUE(is_selection_expression(ok)) << ok;
  for (const char* bad : {"select layer1, resi 1; system touch X", "resi 1 # x", "chain \"A\"", "a\nb",
                          "resi 1\\", "resn $x", "resi 1_2"})
    EXPECT_FALSE(is_selection_expression(bad)) << bad;
  for (const char* ok : {"A", "AB12", "A-2", "x_y", "1.5"}) EXPECT_TRUE(is_plain_selection_word(ok)) << ok;
  for (const char* bad : {"", "A;", "A B", "A+B", "'", "\"", "A,B"}) EXPECT_FALSE(is_plain_selection_word(bad)) << bad;
}

TEST(ScriptQuote, shell_words_read_back_unchanged) {
  EXPECT_EQ(shell_quoted("-o=plain.pdb"), "-o=plain.pdb");
  EXPECT_EQ(shell_quoted("-o=a\nb"), "'-o=a\nb'");
  EXPECT_EQ(shell_command_line({"belqo-vask", "-i=it's;$(x).pdb"}), "belqo-vask '-i=it'\\''s;$(x).pdb'");
}

}  // namespace
}  // namespace vask

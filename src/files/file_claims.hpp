// The claim index: the names a run reads and writes, claimed before any
// file opens, so that no output overwrites an input or another output. One
// index holds every claim under two keys, device and inode for a name that
// exists and the resolved path for every name: each check below is a query
// of it (files/claim_index.hpp).
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace vask {

// One file under two names: the same device and inode where both exist (the
// names themselves or what links point to), else the same resolved path; a
// dangling link resolves to the name it points to (writing through it would
// create that file).
// Pseudo-names and "" are no file.
bool same_file(const std::string& a, const std::string& b);
// Whether the input (a name, or "-" and "stdin" for the file standard input
// reads) is the file under the name: an input is known by its file however
// it comes in.
bool same_input_file(const std::string& input, const std::string& name);

// What the run does with a name, as the claim step planned it: the file
// layer opens the name so (open_planned, which every open for writing goes
// through), a use the plan does not allow is an error of the program, and a
// writer never chooses between making a file anew, writing one in place and
// adding to one. The user's names are written in place (through a link the user
// made; a name with nothing under it made with O_EXCL|O_NOFOLLOW, so a link
// planted since is not followed); the program's own are made anew, added to
// or removed; an earlier run's file under one of them is read back.
enum class planned_open { create_anew, write_in_place, append, read_back, remove };
struct open_plan {
  planned_open how;
  bool was_there;       // something under the name itself when it was claimed (a link too)
  int descriptor = -1;  // >= 0: the name is that open descriptor's file, written through it
};
// The plan of the name: the claim of the name opened first (the user's as
// written, then any of its place), then a claim of the same file, the user's
// first; none when no claim covers it (before the claim step).
std::optional<open_plan> planned_open_of(const std::string& name);
// The file of that device and inode has lost its last name: the run removed
// it, or put another file in its place. Its claims are then found by their
// names only, since a file the run makes later may get its inode.
void forget_file_identity(dev_t dev, ino_t ino);

// Refuses (fatal) an output whose folder is missing or no folder, naming
// the folder, and with write one the run cannot write in; streams, "none"
// and unset names pass. Every output claim checks its name so, after its
// length (each part at most 255 bytes, the whole at most 4095), for what
// the run does with it, as the user the run is: a run stops before its
// first write rather than at the first name it cannot make.
// - Making a file (a name with nothing under it, or any of the program's
//   own, which are made anew) needs its folder writable.
// - A name the user gave that is there (a file, a link to one, a FIFO, a
//   device such as /dev/stdout or /dev/null) is opened in place, written
//   or added to: the file must be writable, not its folder. A regular file
//   is opened for writing there and then (an append-only or immutable one
//   passes access() but not the open). A folder (but where a list run's
//   reports are made in it, claim_output_prefix), a socket, or a link that
//   leads to no file (writing through it would make a file where the link
//   points, not where the user looked) is refused. So is a file of another
//   user in a sticky folder that fs.protected_regular (fs.protected_fifos
//   for a FIFO) guards: the system refuses a program that makes the name
//   the file it writes, and the run keeps to that rather than writing
//   into a file someone else put there. A link in a sticky folder of a
//   user who is neither the run's nor the folder's owner is not followed,
//   by root either, whatever fs.protected_symlinks says.
// - Replacing or removing needs the folder writable, and in a sticky
//   folder (/tmp) the file or the folder must be the run's own (root's
//   run: the file, since root owns /tmp); what is no
//   regular file or link (a FIFO, a folder, a socket, a device) under a
//   name the program makes anew is refused, and so is a link whose first
//   step leads to anything but a regular file (/dev/stdout, a link to
//   /proc/self/fd/1, stays whatever file standard output is).
// - add: a file runs add to in place (shared, gathered) needs the file
//   writable where one is there, else it is made; exist: a lock, which is
//   taken only where the run can write, needs the folder to exist.
// So in a folder the run cannot write it may still run when it makes,
// replaces and removes nothing there.
enum class folder_use { exist, add, write };
void check_output_folder(const char* what, const std::string& name, folder_use use);
// A name the program makes anew (claimed already): its folder writable,
// and what is under it one the run may replace.
void check_made_anew(const char* what, const std::string& name);
// Whether the entry st (lstat) under the name is another user's in a sticky
// folder, which no run removes, replaces or writes into as its own, root's
// neither: not the run's user's, and in a folder not of the run's user (a
// folder of root's, as /tmp, gives root no other user's entries in it).
bool others_in_sticky_folder(const std::string& name, const struct stat& st);

// The files of a run, named before anything is written or removed: an output
// that is an input or another output of the run ends it with "[e] ...", but
// outputs the user gave may share a character device (/dev/null). The
// claimed inputs stay guarded for the run: create_file, open_output,
// rename_file and remove_file refuse to write over or remove one of them.
// claim_output is for a name the user gave (written in place, planned_open_of),
// claim_own_output for a name the program chose (made anew: its folder
// written, unless use says the run only adds to or locks what is there).
// Two of the program's own names never share a file: each is made anew in
// its own place, a link under it replaced, so they clash only as one name.
// An input is read by the run: one that is there but closed to it (its
// mode, or a folder on its way) ends the run at its claim, before the first
// write, with "[e] cannot read 'NAME': REASON", and so does a folder under
// its name ("[e] 'NAME' is a folder, not a file"); a missing one is left to
// its reader, which says so in its own words.
void claim_input(const char* what, const std::string& name);
// An input guarded as claim_input guards it, but not checked for reading:
// one the run does not read (a clean-up's), or a list's structure, which
// the run reports in its place when it cannot read it.
void claim_guarded_input(const char* what, const std::string& name);
// The check claim_input makes, for a file read before its claim.
void check_input_readable(const std::string& name);
// An input the run cannot do without: claimed as claim_input does, and one
// missing ends the run at its claim, before the first write, with "required
// file <NAME> does not exist!" (check_input_exists alone for a file read
// before its claim).
void claim_required_input(const char* what, const std::string& name);
void check_input_exists(const std::string& name);
void claim_output(const char* what, const std::string& name);
// A log the user named: claimed as claim_output claims it, but a standard
// error closed when the run started takes it, its messages dropped.
void claim_log(const char* what, const std::string& name);
// A list run's output, the start of its reports' names: a folder there is
// where they are made, not refused as a folder under an output's name is.
void claim_output_prefix(const char* what, const std::string& name);
void claim_own_output(const char* what, const std::string& name, folder_use use = folder_use::write);
// The program's own when the name is its fixed default, else the user's.
void claim_output_or_own(const char* what, const std::string& name, const std::string& fixed);
// An input that may be a file an earlier run wrote under one of the
// program's own names (a pair list given back): that name's auxiliary claim
// gives way to it, so the file is read and neither written nor removed.
void claim_reread_input(const char* what, const std::string& name);
// The names the program writes or removes by itself, claimed as its own
// outputs after the user's names: an input or output of the user's that is
// one of them is refused ("[e] the WHAT 'NAME' has the name of an auxiliary
// file this run writes or removes: ..."), now or when claimed later.
// replaced: the run keeps no earlier run's file under them (it removes each
// at its start, or makes it anew when written), so where it can write their
// folder what is under one must be the run's to replace (check_made_anew).
void claim_auxiliary_names(const std::vector<std::string>& names, bool replaced);
// The names the run removes only as an earlier run's leftovers (the
// clean-up before a run of the main command, and --cleanup): claimed so, and
// a name it cannot remove (its folder not writable, another user's file in a
// sticky folder, a FIFO or a folder under it) is left where it is, out of
// the removals (claimed_own_removals(kAuxiliaryRemovals)). Those it also
// writes are claimed first with claim_auxiliary_names(..., true), which
// refuses what it could not replace; a name the run neither writes nor
// removes is claimed by neither, and so not looked at.
inline constexpr const char* kAuxiliaryRemovals = "auxiliary file";
void claim_auxiliary_removals(const std::vector<std::string>& names);
// A set of the program's own names that a writer deep in the analysis
// removes whenever it runs and writes again where it has content (the
// plane-contact debug files, whenever a structure's contacts are found):
// claimed as the run's own under what, and kept, in order, as that writer's
// plan. The writer takes them back by the same description and makes no
// name of its own, so it removes nothing the claim step did not settle.
// written: the run writes them where it finds content, so each is checked
// as a file made anew. Else the run only removes them: a name it cannot
// remove (its folder not writable, another user's file in a sticky folder,
// no regular file or link) is left where it is, out of the removals
// (claimed_own_removals).
void claim_own_set(const char* what, const std::vector<std::string>& names, bool written);
// The names claim_own_set claimed under what, in its order; none when the
// run claimed no such set.
std::vector<std::string> claimed_own_set(const char* what);
// Those of them the writer removes.
std::vector<std::string> claimed_own_removals(const char* what);
// What the name is claimed as when it is the same file as a claimed input
// ("input file", "listed file", ...), else "".
std::string claimed_input(const std::string& name);
// Whether the name is the same file as a claimed output.
bool claimed_output(const std::string& name);
// Whether the sealed plan writes the program's own file under the name
// (made anew or added to): a writer of one of the program's own files asks
// this, never an option, and writes only where it is planned and has
// content. It asks for that role alone: a user's output or an input that
// happens to be under the name is another role, and the answer is no.
// Before the claim step there is no plan, and no name of the program's own
// is written (a writer run alone writes nothing).
bool own_file_planned(const std::string& name);
// Whether the sealed plan writes the user's output under the name (a
// stream, or a name claimed with claim_output): a writer of a file the
// user named asks this.
bool user_output_planned(const std::string& name);
// Whether the name, as written, is claimed as an output the user named
// (claim_output): output_file opens it as named.
bool claimed_as_named_output(const std::string& name);
// Refuses (fatal) writing over or removing a claimed input.
void check_not_input(const std::string& name, const char* action);
// What the file layer is about to do to the file under a name.
enum class change { write, remove, rename };
// The one gate every open for writing (appending too), removal and rename
// passes: a claimed input is refused ("[e] 'NAME' is the WHAT of this run:
// refusing to overwrite/remove/rename it"), and once the claims are sealed
// a name not claimed as an output is an internal error (check_claimed);
// before the seal the change is noted, for seal_claims() to refuse.
void check_change(const std::string& name, change how);
// The end of the claim step: from now on the file layer opens only claimed
// names, and a claim comes too late. Each is an error of the program, not
// of its input: "[e] internal error: 'NAME' is opened for writing without
// having been claimed" (for a name not claimed as an output), "... for
// reading ..." (for a name not claimed at all: the run's own outputs may be
// read back), "[e] internal error: 'NAME' is claimed after the claim step
// ended". A file the run opened for writing, removed or renamed before this
// call (a log, an output opened before its claims) ends it at once: "[e]
// internal error: 'NAME' is opened (removed, renamed) before the claim step
// ended", naming the first such change.
void seal_claims();
enum class open_for { reading, writing };
// Refuses (fatal) an open of a name not claimed for it, once sealed.
void check_claimed(const std::string& name, open_for how);
// The path of a data file (get_sysdir), claimed as an input of the run: a
// file of the working folder under the data file's name is then guarded as
// every input is.
std::string claim_data_file(const std::string& subdir, const std::string& file);
// The names generated scripts load are checked in the claim step as the
// files are claimed (check_script_name, files/script_quote.hpp): each is
// noted for its reader and the bytes of the script before it (Jmol sniffs a
// script's first bytes), and once sealed the quoting of a name for a script
// refuses one not noted so ("[e] internal error: 'NAME' is named in a PyMOL
// script without having been checked"), as an unclaimed open is refused.
// A note after the seal comes too late ("... is claimed after the claim step
// ended").
enum class script_reader;
void note_checked_script_name(const std::string& name, script_reader r, std::size_t offset);
// Whether the name may stand in a script of the reader at that offset: before
// the seal any may (a writer run alone), after it only a noted one.
bool script_name_noted(const std::string& name, script_reader r, std::size_t offset);
// A new run starts: every claim is forgotten, and opens are no longer
// checked until the next seal_claims().
void forget_claims();

// For tests, which cannot change the machine's fs.protected_regular and
// fs.protected_fifos (settings of the whole machine): while set, the claim
// step takes these levels instead of reading them. None reads them again.
struct protected_levels {
  int regular, fifos;
};
void assume_protected_levels(std::optional<protected_levels> levels);

}  // namespace vask

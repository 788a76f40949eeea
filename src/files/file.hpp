// Files and paths: opening and closing with one failure policy, the four
// pseudo-names of the standard streams, existence and size tests, copying,
// concatenating, renaming and removing, base names and extensions. The claim
// index (files/file_claims.hpp), the folder locks (files/file_locks.hpp)
// and the line readers (files/line_reader.hpp) have headers of their own.
//
// Pseudo-names (exact, case-sensitive): "stdin" is standard input, "-" is
// standard input when read and standard output when written, "stdout" and
// "stderr" are the output streams. They are never opened, closed, created or
// removed as files, and each counts as an existing file; another name of a
// stream's file is written through the stream too (descriptor_of).
// Failures end the run through fatal().
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/file_claims.hpp"

namespace vask {

bool is_stdin(std::string_view name);       // "stdin" or "-"
bool stdout_stderr(std::string_view name);  // "stdout" or "stderr"
bool is_pseudo_file(std::string_view name); // any of the four

// Opens for reading; a write mode is handed to open_output or append_output.
FILE* open_file(const std::string& name, const char* mode);
// Adds to a regular file of one name only (no link of either kind, which is
// replaced as create_file does); a missing file is created. A name the
// claim step planned is opened as planned (open_planned): one to be made
// anew is added to only where this run made it.
FILE* append_file(const std::string& name);
// Adds to a file this run made; whatever else is under the name (an earlier
// run's file, a link) is replaced as create_file does, so a file gathered in
// parts starts empty in each run without removing anything beforehand. A
// name the claim step planned is opened as planned (open_planned).
FILE* append_made_file(const std::string& name);
// Adds text to a file that runs of every prefix share (parallel runs in one
// folder add to it): one write under an exclusive flock of the file itself,
// so no other run's text is ever cut into. A missing file is made; a link is
// replaced, as append_file does, under the lock. header goes first when the
// file is empty. A failed write takes the file back to its size before, so
// no half text stays behind ("[e] ..."). The name is taken as planned
// (open_planned): one to be made anew is added to only where this run made
// it, the user's name or a stream in place; planned to be removed or read
// back, it is an error of the program.
void append_whole(const std::string& name, const std::string& text, const std::string& header = {});
// Writes the whole text at fd; when a write fails, the file is cut back to
// size_before (unless it is negative: no regular file) and the write's
// error returned, else 0.
int write_whole_or_cut_back(int fd, long long size_before, std::string_view text);
// A file that runs of every prefix write under one name, each its own
// version of it, made anew as create_file does but never half there: the
// text goes to a new file that then takes the name in one step, so two runs
// at once never remove the file the other is making (the later one wins).
// A name planned otherwise than made anew (or the user's, written in place)
// is an error of the program, as in open_planned.
void replace_shared_file(const std::string& name, const std::string& text);
// Removes such a shared file under its lock: a run adding to it finishes its
// text first, and a run that opened it meanwhile finds it gone and makes it
// anew. As remove_file otherwise; a name planned to be added to or written
// in place is an error of the program.
void remove_shared_file(const std::string& name);
// Closes the stream and ends the run ("[e] ...") when anything written to it
// was lost: a short write or flush seen earlier (the error flag stays set) or
// now. Null is left alone; standard output and error are flushed and checked
// but stay open.
void close_file(FILE* fp);

// Flushes and checks standard output: false (and "[e] ..." on the run log)
// when a write to it failed, such as on a full device.
bool stdout_written();

// Opens /dev/null on each of descriptors 0-2 that is closed, before the run
// opens anything, so that no file of the run (a lock, a log) takes the place
// of a standard stream. A closed standard output gets a descriptor that
// refuses writes: a report sent there fails rather than vanishing. False when
// /dev/null cannot be opened. Called at the start of every run.
bool open_standard_descriptors();
// Whether standard output (fd 1) or standard error (fd 2) was closed when the
// run started (standard error open for reading only counts as closed: it
// takes no message either); a claim of it (a report, an output, by any name of it) is
// then refused in the claim step, before the run writes or removes
// anything, with "[e] cannot write standard output: ..." ("... standard
// error: ..."). The run log alone may stay on a closed standard error: its
// messages are dropped, as the shell's "2>&-" asks.
bool stream_closed_at_start(int fd);
// The open descriptor an output name writes to, else -1: the pseudo-names
// ("-" and "stdout" 1, "stderr" 2); a name that leads through this process's
// descriptor links (/dev/stdout, /dev/fd/N, /proc/self/fd/N), whatever its
// number (a descriptor the caller handed down, as "5>> log.txt" does; one
// that is not open is still its number, for the claim to refuse); and a name
// of the file descriptor 1 or 2 has open (the file the shell sent the stream
// to, the same pipe), compared by device and inode as the claims compare
// files. Such a name is that descriptor: the claim step records it so and
// the file layer writes through it, as it writes "-", never opening the
// file again (which would empty it, or lose its append mode), so a report
// and a log on one file share its offset and neither overwrites the other.
// A standard stream closed at the start (its /dev/null stand-in) is matched
// by link only.
int descriptor_of(const std::string& name);

// A file the program names itself (auxiliary files, fixed-name files) made
// anew: whatever is under the name, a file or a link (symbolic, dangling or
// hard), is replaced and never written through, so a link cannot send the
// output elsewhere. A FIFO, device or folder under the name is an error
// naming it. Pseudo-names are the streams. Each name is remembered as made
// by this run (made_by_this_run). A name the claim step planned as the
// user's (claim_output) is written in place instead, as open_output writes
// it, whichever writer opens it (planned_open_of, files/file_claims.hpp).
FILE* create_file(const std::string& name);
bool made_by_this_run(const std::string& name);
// Made anew, or added to (append_file), by this run: what a listing of the
// files a run wrote takes, an earlier run's file under the name left alone
// being none of them.
bool written_this_run(const std::string& name);
void forget_made_files();  // a new run starts: forgets the claims below too

// An output the user named (-o, a log, a script file): the streams for
// pseudo-names and for the names the claim step found to be the file of
// descriptor 1 or 2, written through the descriptor a name leads to
// (descriptor_of), else opened as named (so /dev/null and a link the user
// made work), refused ("[e] ...") when it is an input of the run. What was under
// the name at the claim step is written in place, never opened with
// O_CREAT; a name with nothing under it then is made with
// O_CREAT|O_EXCL|O_NOFOLLOW, so a link planted since is not followed. A
// name the claim step planned as the program's own is made anew
// (create_file).
FILE* open_output(const std::string& name);
FILE* append_output(const std::string& name);  // adds to it
// The file layer opens every name as the claim step planned it, so this is
// create_file; kept for the writers that take either kind of name.
FILE* output_file(const std::string& name);

// What a writer writes: the whole file, or a part after what it wrote before
// (a model added, a list gathered).
enum class write_as { whole, part };
// The one open for writing, which every writer above goes through: the name
// opened as the claim step planned it (planned_open_of), the writer choosing
// nothing.
// - create_anew: made anew (create_file); a part after this run's first is
//   added to what this run made (the second open of a file gathered in
//   parts), never to an earlier run's file;
// - write_in_place: opened in place (open_output), a part at its end;
// - append: added to in place, a regular file of one name only (else made
//   anew), as runs that gather in one file add to it.
// A part of a name that is to be made anew goes to a new file, so the run
// never adds to an earlier run's file it planned to replace. Writing whole
// a name planned to be added to (the runs' gathered text would be lost),
// or writing one planned to be read back or removed, is an error of the
// program, as an unclaimed open is: "[e] internal error: 'NAME' is planned
// to be added to, not written whole". A name no claim covers (before the
// claim step, which refuses it after) is opened as unplanned says;
// pseudo-names are the streams.
FILE* open_planned(const std::string& name, write_as how, planned_open unplanned);

// How often this process looked up "elements.dat", "atomlist.dat" or
// "baselist.dat" with get_sysfile (0 for other names): checks of a data
// file's entries run on its first read only.
long data_file_reads(const std::string& file);
void forget_data_file_reads();  // a new run starts

// Owns an open stream and closes it when the scope ends, also when a fatal
// error unwinds through it: the list and ensemble loops go on after a failed
// structure, and a stream left open per failure would use up the process's
// file descriptors. close() is the normal, checked close.
class scoped_file {
 public:
  explicit scoped_file(FILE* fp) : fp_(fp) {}
  ~scoped_file();
  scoped_file(const scoped_file&) = delete;
  scoped_file& operator=(const scoped_file&) = delete;
  FILE* get() const { return fp_; }
  void close();
  // Hands the stream on, unclosed, to a caller that takes it over.
  FILE* release() {
    FILE* fp = fp_;
    fp_ = nullptr;
    return fp;
  }

 private:
  FILE* fp_;
};

// Existence by the file's status, never by opening it (a FIFO would block):
// a link counts when its target exists. Pseudo-names: true; "": false.
bool exist_file(const std::string& name);
// Regular files only, links not followed: for the program's own file names.
bool regular_file_here(const std::string& name);
// A regular file to read under the name (a link followed), found by opening
// it without waiting on a FIFO or device and asking what was opened: no test
// of the name that the open could then contradict. For files looked up in
// more than one place (the data files, mutate's templates), where anything
// else under the name is passed over.
bool regular_file_to_read(const std::string& name);
void fail_nonexist_file(const std::string& name);  // fatal when not exist_file
// Whether a file written under the name can be read back by it: a regular
// file, nothing there yet, or a name the run cannot look at (its claim says
// why). Not a pseudo-name or other name of a standard stream
// (descriptor_of), device, FIFO or folder.
bool readable_back(const std::string& name);
// 0 when the file can be read (pseudo-names too), else the system's reason:
// ENOENT where nothing is under the name (or a link dangles), EACCES where
// the file or a folder on its way is closed to the run.
int read_access_error(const std::string& name);
// 0 when the file under the name opens for writing in place (tried with an
// open that changes nothing: an append-only or immutable file passes
// access() but not this), else the system's reason. For regular files: a
// FIFO or device is not opened before it is written.
int write_open_error(const std::string& name);
long file_size(const std::string& name);
bool is_empty_file(const std::string& name);
void create_empty_file(const std::string& name);   // made anew, empty; pseudo-names: nothing
// Removes a regular file or a link (never what a link points to); missing
// files and pseudo-names: nothing; anything else (FIFO, device, folder) is an
// error naming it.
void remove_file(const std::string& name);
// For tests, which check every removal against the program's own names:
// while an observer is set, it is told each name remove_file or
// remove_shared_file is asked to remove, whether a file is there or not. An
// empty one stops it.
using removal_observer = std::function<void(const std::string& name)>;
void observe_removals(removal_observer observer);
// Removes the file only when this run made it (made_by_this_run).
void remove_made_file(const std::string& name);
void remove_empty_file(const std::string& name);  // a regular file this run made, when empty
void copy_file_handle_to_handle(FILE* in, FILE* out);
void copy_file(const std::string& src, const std::string& dst);  // dst made anew
void copy_file_to_handle(const std::string& src, FILE* out);
void cat_file(const std::string& src, const std::string& dst);  // src appended to dst
void rename_file(const std::string& src, const std::string& dst);
std::string file_content(const std::string& name);
bool same_text_files(long skip, const std::string& name1, const std::string& name2);


// Names ending in .pdb, .ent, .cif, .mmcif or .pdbx, in any case.
bool is_coordinate_file_name(std::string_view name);
bool valid_coordinate_file(const std::string& name);  // such a name, and the file exists

// Paths. The separator is '\' when the environment variable OS contains
// "WINDOWS" (any case), else '/'.
std::string get_basename(std::string_view path);
std::string get_file_extension(std::string_view path);  // without the dot; "" when none
std::string basename_del_ext(std::string_view path);
std::string basename_renew_ext(std::string_view path, std::string_view ext);
void extract_path_two_parts(std::string_view path, std::string& stem, std::string& ext);
void add_end_slash(std::string& path);
void delete_end_slash(std::string& path);
bool with_prefix_nc(std::string_view text, std::string_view prefix);
bool with_suffix_nc(std::string_view text, std::string_view suffix);


// True when the named input can be read only once: standard input (the
// pseudo-names) or what is not a regular file (a pipe, a FIFO, a device, a
// link to one). A missing name is not: its open fails as usual. Such an
// input is never opened to guess its format; its reader decides on the text
// it reads.
bool read_once_input(const std::string& name);

// Data files: "./" when file is a regular file in the working directory
// (regular_file_to_read), else the
// BELQO_VASK directory (when unset, the installed share/belqo-vask beside the
// executable's bin folder) followed by subdir and "/".
std::string get_sysdir(const std::string& subdir, const std::string& file);
// The BELQO_VASK directory, else the installed home; empty when neither.
std::string data_home();
std::string get_sysfile(const std::string& subdir, const std::string& file);

}  // namespace vask

// Every text the program can show the operator, in one place: console messages, progress
// patterns, the banner, and the help and version texts. Each is named for what it says. The
// bytes are the program's own and stay exactly as they are; a second language would be a
// second file of the same names.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "console/counter_line.h"
#include "platform/place_walk.h"

namespace console::texts {

// The run and its header.

/// Shown in the run header and written into the report.
std::string_view program_title();
/// The banner as its bytes stand in code page 437: a closed box, shown as a message line.
std::string_view banner();
/// The width of the banner's rows: a terminal narrower than this shows no banner.
inline constexpr size_t banner_columns = 45;
inline constexpr std::string_view sort_on = "\nOrdinamento record attivato";
inline constexpr std::string_view sort_off = "\n/S per ordinamento record";
/// "\n%s\nFile di report: %s\n" with the program title and the report path.
std::string run_header(std::string_view report_path);
/// "\nRinomino %s in %s": the route file about to become the backup.
std::string renaming(std::string_view from, std::string_view to);
/// A step done: the rename, the record writer.
inline constexpr std::string_view step_ok = "  ok.";
/// The closing text of a complete run, after the report step.
inline constexpr std::string_view run_complete = "  ok.\n\nTerminato..";

// Failures of the run.

/// "Spiacente non riesco ad aprire %s\a\n": INIT.SRV missing or too short.
std::string cannot_open_config(std::string_view path);
/// "\nNon riesco a leggere %s": the route file cannot be opened or read.
std::string cannot_read_route(std::string_view route_path);
/// "\nNon riesco a rinominare %s in %s\a": the backup rename was refused.
std::string cannot_rename(std::string_view from, std::string_view to);
/// The message line "\nErrore allocazione memoria.": memory ran out.
inline constexpr std::string_view out_of_memory = "\nErrore allocazione memoria.\n";
/// On standard error: the program met a fault of its own and stops.
inline constexpr std::string_view internal_error =
    "vaskel: errore interno del programma, lavoro interrotto\n";
/// The message line "\nErrore in scrittura\n\a": a new file could not be written.
inline constexpr std::string_view write_failed = "\nErrore in scrittura\n\a\n";
/// The message line "\nStazione occupata: un altro vaskel lavora in %s\a" ("station busy:
/// another vaskel is working in %s"): the directory is locked by another run, and this one
/// changes nothing. `directory` is the DOS path of the route file's directory, or the host
/// path of the current directory.
std::string station_busy(std::string_view directory);
/// The message line "\n%s e' cambiato durante l'esecuzione: lo lascio com'e'\a" ("%s changed
/// during the run: I leave it as it is"): lines were added to the route file while it was read,
/// so the new file is not put in place.
std::string route_changed(std::string_view route_path);
/// The message line "\n\nLavoro interrotto.." ("work interrupted"), shown instead of
/// "Terminato.." when SIGINT, SIGTERM or SIGHUP stopped the run.
inline constexpr std::string_view interrupted = "\n\nLavoro interrotto..\n";

// Paths in the console's texts.

/// How the console's texts show the paths they hold, from now on: with `escaped`, each byte
/// below 0x20 and 0x7F as `append_shown_bytes` shows controls (the backslash as it is), as
/// on a terminal and in a log, where no file name may act on the terminal or split a line;
/// without, every byte as it is, as a console redirected without -q has always kept them.
/// Set at the start of each run; until then paths keep their bytes.
void show_paths_escaped(bool escaped);

// Standard error: what the system answered. Every path, option and answer in these lines
// shows its control bytes and backslashes as `append_shown_bytes` shows them, so that each
// line is one line and nothing in it acts on the terminal.

/// "vaskel: HOST-PATH: REASON", or "vaskel: REASON" where no file is involved.
std::string system_answer(std::string_view host_path, int error_number);
/// On standard error when no configuration was found: INIT.SRV missing at `init_srv` (the
/// program's own directory: that of the name it was started by when `started_by_path`, else
/// that of the executable, `program`), FBBCONF unset (or empty when `fbbconf_set`) and none
/// of `places` there; then the ways out: a link in the station's directory, or --config.
std::string no_configuration(std::string_view init_srv, bool started_by_path,
                             std::string_view program, bool fbbconf_set,
                             const std::vector<std::string>& places);
/// On standard error: the fbb.conf at `path` has a `data` line with an empty value.
std::string empty_data_entry(std::string_view path);
/// "vaskel: HOST-PATH: REASON, proseguo senza bloccare la directory" ("going on without
/// locking the directory"): the file system of this directory cannot lock it.
std::string no_lock(std::string_view host_dir, int error_number);

// Standard error: what went wrong where the system refused nothing, and what to do.

/// INIT.SRV ended before its 14th meaningful line.
std::string config_too_short(std::string_view host_path, int meaningful);
/// The station software wrote to the route file while the run read it.
std::string route_written_meanwhile(std::string_view host_path);
/// The station software wrote within the route file's bytes the run read while the new file
/// was taking its place; HROUTE.OLD holds what it found then.
std::string route_changed_meanwhile(std::string_view host_path);
/// In the directory `host_dir`, which the run could not lock, stand `names` (blank-separated),
/// which a run killed outright may have left; without the lock they cannot be told from a
/// live run's files, so the run deletes none, and the operator may once no vaskel runs.
std::string unlocked_leftovers(std::string_view host_dir, std::string_view names);
/// The route file at `host_path` has `names` names (hard links), as many as its file system
/// allows, so HROUTE.OLD can be no further name of it, and a copy is never made in its place;
/// the way out: take away the names it was given besides HROUTE.SYS.
std::string too_many_names(std::string_view host_path, int64_t names);
/// Another run holds the lock of this directory.
std::string lock_held(std::string_view host_dir);
/// The system's answer for a path under drive `letter`, which is the root because its
/// variable VASKEL_DRIVE_X is not set.
std::string under_unset_drive(std::string_view host_path, int error_number, char letter);
/// The current directory `host_dir` cannot take the run file `name`, and the way out: a run
/// with /S from a directory that takes run files.
std::string run_file_refused(std::string_view host_dir, std::string_view name, int error_number);
/// Standard output did not take the text of --help or --version.
std::string output_refused(int error_number);
/// Who besides root may change a place a root run would read through or write in.
/// On standard error: a root run stops before `place`, which `who` (not `none`) may change
/// (`name`: the user or the group), and the way out: -u with the user who owns it, or with the
/// station's user, or the write permission taken from the group or from everyone. For a place
/// the walk could not judge, the system's answer `error_number` says why.
std::string others_may_change(std::string_view place, platform::other_writer who,
                              std::string_view name, int error_number = 0);
/// On standard error: the route file's final name is one a run clears as a leftover of its
/// own (`what`: the name, or its pattern), so the run leaves it as it is.
std::string route_is_scratch(std::string_view route_host, std::string_view what);
/// On standard error: the route file is also the report or the configuration at `other`.
std::string route_is_report(std::string_view route_host, std::string_view report_host);
std::string route_is_config(std::string_view route_host, std::string_view config_host);
/// On standard error: the look at `place` failed with `error_number`, so the run cannot tell
/// whether the route file is one of its scratch files, the report or the configuration.
std::string route_not_judged(std::string_view place, int error_number);

// The route pass and the record writer.

/// "Record validi: %9d su: %-9d   scartati: %-5d  doppi %d\r", all fields at 0: valid
/// records, lines read, lines discarded, duplicates.
counter_line pass_progress();
enum pass_progress_field : size_t { kValid, kTotal, kDiscarded, kDuplicates };
/// Lays the progress line out anew with these counts (valid is total - discarded).
void set_pass_counts(counter_line& progress, int64_t total, int64_t discarded, int64_t duplicates);
/// "Scrivo il record # %-7d in %s", the record number at 0.
counter_line record_progress(std::string_view route_path);
inline constexpr std::string_view line_end = "\n";

// The report.

/// "\nCreo il file di report %s".
std::string creating_report(std::string_view report_path);
/// "\nNon riesco ad aprire %s": the report cannot be created.
std::string cannot_open_report(std::string_view report_path);

// The line sort.

inline constexpr std::string_view sorting = "\nOrdinamento record";
/// A full run written, or a merge done.
inline constexpr std::string_view sort_dot = ".";
inline constexpr std::string_view runs_made = "    ok\n";
/// "Scrivo %s": the merges begin, writing the sorted file.
std::string writing_sorted(std::string_view path);
inline constexpr std::string_view sort_done = "  ok";
/// "Errore: Non riesco ad aprire %s\n": the file to sort cannot be opened or read.
std::string cannot_open_sort_source(std::string_view path);
inline constexpr std::string_view run_write_failed =
    "Errore: Nella scrittura del file temporaneo\n";
inline constexpr std::string_view merge_failed = "Errore non riesco a creare il file temporaneo\n";
/// " Errore apertura %s", " Errore lettura %s", " Errore scrittura %s": placing the sorted
/// file failed; they follow "  ok" on its line.
std::string error_opening(std::string_view path);
std::string error_reading(std::string_view path);
std::string error_writing(std::string_view path);

// The dry run (-n).

/// "N\tREASON\tTEXT\n": line N of the route file (as grep -n counts, so both pieces of a long
/// line have its number), which a run would not carry into the new file, with the reason and
/// the line as read without its LF, shown by `append_shown_bytes`.
std::string dropped_line(int64_t number, std::string_view reason, std::string_view text);
/// "N\tREASON\t": the start of an entry whose TEXT follows in parts.
std::string dropped_line_start(int64_t number, std::string_view reason);
/// Which bytes `append_shown_bytes` shows as text.
enum class shown_as_text {
  controls_and_backslash,  // a route file line, a line of standard error
  controls,                // a path on the console: DOS paths keep their backslashes
};
/// Appends bytes so that they show as one line of one field, and none of them reaches the
/// console as a control: a tab as "\t", every other byte below 0x20 and 0x7F as "\xHH"
/// (lower-case hex), and unless `which` keeps it, the backslash as "\\"; the rest as they are.
void append_shown_bytes(std::string& to, std::string_view bytes,
                        shown_as_text which = shown_as_text::controls_and_backslash);
inline constexpr std::string_view reason_comment = "commento";
inline constexpr std::string_view reason_format = "formato";
inline constexpr std::string_view reason_dots = "punti";
inline constexpr std::string_view reason_callsign = "nominativo";
/// The lines from the Ctrl-Z that ended the route file's data on, which a run never reads.
inline constexpr std::string_view reason_after_end = "dopo Ctrl-Z";
/// "priorita M": the call sign's record keeps line M, which begins with "P ".
std::string reason_priority(int64_t kept_line);
/// "sostituito K": line K took the place of this line's text in its call sign's record.
std::string reason_replaced(int64_t by_line);
/// After the listing: the counts as the progress line shows them, ended by a line end.
std::string final_counts(int64_t total, int64_t discarded, int64_t duplicates);
/// The closing line of a dry run.
inline constexpr std::string_view nothing_changed =
    "Prova a vuoto: nessun file e' stato modificato.\n";
/// On standard error after a dry run: a place the run would write to and could not, and why.
std::string would_fail(std::string_view host_path, std::string_view what, int error_number);
inline constexpr std::string_view place_route_dir =
    "un'esecuzione non potrebbe scrivere nella directory di HROUTE.SYS";
inline constexpr std::string_view place_backup_dir =
    "un'esecuzione non potrebbe scrivere HROUTE.OLD in questa directory";
inline constexpr std::string_view place_backup = "un'esecuzione non potrebbe sostituire HROUTE.OLD";
inline constexpr std::string_view place_report_dir =
    "un'esecuzione non potrebbe scrivere il report in questa directory";
inline constexpr std::string_view place_report = "un'esecuzione non potrebbe sostituire il report";
inline constexpr std::string_view place_run_dir =
    "un'esecuzione con /S non potrebbe creare qui i file temporanei";

// The log (-q).

/// The first line of a log: the local date and time as ISO 8601, the version and the
/// configuration file of the run, so that the runs of one log can be told apart.
std::string log_start(std::time_t when, std::string_view config_path);

// What the program says of itself.

/// "vaskel --version".
std::string_view version();
/// "vaskel --help": plain ASCII, so it reads the same on any console and in any file.
std::string_view usage();
/// On standard error, for an option the program does not know: what it did not understand,
/// and where the usage is.
std::string usage_error(std::string_view option);
/// On standard error, for -s, -S or --sort: the same, and that the sort is asked by /S.
std::string usage_error_sort(std::string_view option);
/// On standard error, for an argument that is neither an option nor /S: the run goes on
/// and leaves it alone; the sort is asked by /S.
std::string ignored_argument(std::string_view argument);
/// On standard error, for a /S after the first argument that is not an option: the run goes
/// on without it.
std::string late_sort_switch(std::string_view argument);
/// On standard error, for -c or --config with no file after it.
std::string usage_lacks_file(std::string_view option);
/// On standard error, for -u or --user with no user after it.
std::string usage_lacks_user(std::string_view option);
/// On standard error, for -u naming a user the system does not know.
std::string unknown_user(std::string_view user);
/// On standard error, for -u naming another user, given by `running_as`, who is not root.
std::string only_root_switches(std::string_view user, std::string_view running_as);
/// On standard error: the system refused root the switch to the user of -u.
std::string user_switch_refused(std::string_view user, int error_number);

}  // namespace console::texts

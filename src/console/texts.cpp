/*
 * Builds the Italian texts the program shows and hands them back as strings or views; nothing here
 * writes to a stream. Texts for the console pass their paths through `on_console`, which leaves
 * the bytes alone until `show_paths_escaped` turns escaping on. Lines for standard error open with
 * "vaskel: " and pass paths, names and system answers through `on_error_line`, which escapes
 * whatever the flag says. Both rest on `append_shown_bytes`, and `joined` puts the pieces
 * together. The flag is the one piece of state that changes between calls, and it affects only
 * texts built after it is set.
 */
#include "console/texts.h"

#include <array>
#include <cstring>
#include <ctime>

#include "base/decimal.h"
#include "base/version.h"
#include "platform/clock.h"

namespace console::texts {

namespace {

// One row of the banner box: an edge byte, the inside, the edge again, a line end. Built by
// appending: GCC 12 at -O3 warns falsely (-Wrestrict) about chains of operator+.
std::string box_row(char edge, std::string_view inside) {
  std::string row(1, edge);
  row.append(inside);
  row += edge;
  row += '\n';
  return row;
}

// Takes up to five pieces, the missing ones being empty; a text with more pieces nests a second
// call as one of them. The strings made for the arguments live until the outer call has returned,
// so the views of them hold while the bytes are copied. The sizes are summed first so that the
// text is allocated once.
std::string joined(std::string_view a, std::string_view b, std::string_view c = {},
                   std::string_view d = {}, std::string_view e = {}) {
  std::string text;
  text.reserve(a.size() + b.size() + c.size() + d.size() + e.size());
  text.append(a).append(b).append(c).append(d).append(e);
  return text;
}

// Whether the console's texts show the control bytes of their paths as text.
bool paths_escaped = false;

// A path as the console's texts show it.
std::string on_console(std::string_view path) {
  // With the flag off the path goes out byte for byte. With it on, control bytes turn into text
  // while a backslash stays single, so a DOS path such as C:\FBB reads the same either way.
  if (!paths_escaped) return std::string(path);
  std::string shown;
  shown.reserve(path.size());
  append_shown_bytes(shown, path, shown_as_text::controls);
  return shown;
}

// A path, an option or the system's answer as a line of standard error shows it.
std::string on_error_line(std::string_view text) {
  // Escaping has to happen here, before the piece is joined into a line: `tell` takes a newline in
  // the finished line for a line end. A newline inside a path becomes \x0a here and cannot start a
  // line of its own.
  std::string shown;
  shown.reserve(text.size());
  append_shown_bytes(shown, text);
  return shown;
}

// The text `strerror` returns may be overwritten by a later call, so it is copied into a string of
// its own at once.
std::string answer(int error_number) {
  return on_error_line(std::strerror(error_number));
}

}  // namespace

// Built on the first call and kept until the program ends, so the view stays valid for callers
// that hold on to it. The same goes for `banner` and `version`.
std::string_view program_title() {
  static const std::string title = joined("VASKEL v ", base::kVersion, " Manutenzione hroute");
  return title;
}

// Four rows of 45 characters (43 inside, two edges), after an empty line. The title row is padded
// to 43 by hand, so a change of `kInside` needs that literal padded again or the right edge goes
// out of line. The edge and fill bytes are code page 437, not UTF-8, so they need translating for
// a terminal that expects UTF-8.
std::string_view banner() {
  static const std::string text = [] {
    constexpr size_t kInside = 43;
    std::string version_row(14, ' ');
    version_row.append("v").append(base::kVersion);
    // `resize` pads a short version with blanks and cuts a long one, so the right edge stays in
    // its column: 14 blanks and the "v" leave 28 characters for the version.
    version_row.resize(kInside, ' ');
    std::string rows(1, '\n');
    rows += box_row('\xDB', std::string(kInside, '\xDF'));
    rows += box_row('\xDB', "     - Manutenzione HROUTE per FBB -       ");
    rows += box_row('\xDB', version_row);
    rows += box_row('\xDB', std::string(kInside, '\xDC'));
    return rows;
  }();
  return text;
}

// Call it before building the texts it is meant for: a text or counter line already made keeps its
// path as it was then. The flag is a plain bool without a lock, so it must not change while
// another thread builds texts.
void show_paths_escaped(bool escaped) {
  paths_escaped = escaped;
}

std::string run_header(std::string_view report_path) {
  return joined("\n", program_title(), "\nFile di report: ", on_console(report_path), "\n");
}

// Opens a new line and leaves it unfinished, so whatever is shown next has to bring its own line
// end in front, as `cannot_rename` does.
std::string renaming(std::string_view from, std::string_view to) {
  return joined("\nRinomino ", on_console(from), " in ", on_console(to));
}

// The bell and the line end belong to the text and are added after the path has been through
// `on_console`, so escaping the path never removes them.
std::string cannot_open_config(std::string_view path) {
  return joined("Spiacente non riesco ad aprire ", on_console(path), "\a\n");
}

std::string cannot_read_route(std::string_view route_path) {
  return joined("\nNon riesco a leggere ", on_console(route_path));
}

std::string cannot_rename(std::string_view from, std::string_view to) {
  return joined("\nNon riesco a rinominare ", on_console(from), " in ", on_console(to), "\a");
}

std::string station_busy(std::string_view directory) {
  return joined("\nStazione occupata: un altro vaskel lavora in ", on_console(directory), "\a\n");
}

std::string route_changed(std::string_view route_path) {
  return joined("\n", on_console(route_path),
                " e' cambiato durante l'esecuzione: lo lascio com'e'\a\n");
}

// An empty path leaves out the path and its colon, giving "vaskel: answer". Both forms end in
// exactly one line end; `no_lock` and `under_unset_drive` count on that when they insert before
// the last character.
std::string system_answer(std::string_view host_path, int error_number) {
  if (host_path.empty()) return joined("vaskel: ", answer(error_number), "\n");
  return joined("vaskel: ", on_error_line(host_path), ": ", answer(error_number), "\n");
}

// Makes three lines, each with its own "vaskel: " in front: where INIT.SRV was looked for and why
// there, where fbb.conf was looked for, and what the operator can do. The two flags only choose
// the wording; `places` is listed in the order given.
std::string no_configuration(std::string_view init_srv, bool started_by_path,
                             std::string_view program, bool fbbconf_set,
                             const std::vector<std::string>& places) {
  std::string text = joined("vaskel: ", on_error_line(init_srv),
                            ": non esiste; INIT.SRV si cerca nella directory del programma, ");
  text += started_by_path ? "quella del nome con cui vaskel e' stato avviato\n"
                          : "quella del file eseguibile, perche' vaskel e' stato avviato con il "
                            "solo nome (dal PATH)\n";
  text += fbbconf_set ? "vaskel: fbb.conf: FBBCONF e' vuota, e non c'e' fbb.conf in "
                      : "vaskel: fbb.conf: FBBCONF non e' impostata, e non c'e' fbb.conf in ";
  if (places.empty()) text += "nessun altro posto";
  // The separator goes before each place but the first, so /a and /b read "/a, /b" and a single
  // place has no comma. An empty list skips the loop and keeps the words added just above.
  for (size_t i = 0; i < places.size(); ++i)
    text.append(i == 0 ? "" : ", ").append(on_error_line(places[i]));
  text += "\n";
  text += joined("vaskel: avvia vaskel da un link nella directory della stazione (ln -s ",
                 on_error_line(program),
                 " vaskel, poi ./vaskel), oppure indica INIT.SRV o fbb.conf con --config FILE\n");
  return text;
}

std::string empty_data_entry(std::string_view path) {
  return joined("vaskel: ", on_error_line(path),
                ": la voce data (la directory di hroute.sys) e' vuota\n");
}

// Extends the line of `system_answer` instead of adding a second one: "vaskel: /d: answer" becomes
// "vaskel: /d: answer, proseguo senza bloccare la directory". `size() - 1` cannot wrap, because
// that line is never empty.
std::string no_lock(std::string_view host_dir, int error_number) {
  std::string line = system_answer(host_dir, error_number);
  line.insert(line.size() - 1, ", proseguo senza bloccare la directory");  // before its line end
  return line;
}

// The minimum of 14 is part of the wording, and `usage` also speaks of the 14th meaningful line.
// If the configuration comes to need another number of lines, both texts must change with it.
std::string config_too_short(std::string_view host_path, int meaningful) {
  std::string count;
  base::append_decimal(count, meaningful);
  return joined("vaskel: ", on_error_line(host_path), ": ha ", count,
                " righe significative, ne servono almeno 14\n");
}

std::string route_written_meanwhile(std::string_view host_path) {
  return joined("vaskel: ", on_error_line(host_path),
                ": il programma della stazione ci ha scritto durante l'esecuzione; ripeti "
                "vaskel a BBS ferma\n");
}

std::string route_changed_meanwhile(std::string_view host_path) {
  return joined("vaskel: ", on_error_line(host_path),
                ": il programma della stazione l'ha cambiato mentre veniva sostituito; "
                "confronta HROUTE.OLD e ripeti vaskel a BBS ferma\n");
}

// `names` arrives as one text and is escaped as a whole, so the caller must separate the names
// with something printable: a newline between them would show as \x0a.
std::string unlocked_leftovers(std::string_view host_dir, std::string_view names) {
  return joined("vaskel: ", on_error_line(host_dir),
                ": forse lasciati da un vaskel interrotto, senza blocco non li cancello: ",
                on_error_line(names), "; cancellali tu quando nessun vaskel e' in corso\n");
}

std::string too_many_names(std::string_view host_path, int64_t names) {
  std::string count;
  base::append_decimal(count, names);
  return joined("vaskel: ", on_error_line(host_path), ": ha gia' ", count,
                " nomi (link fisici), quanti ne consente il suo file system, e HROUTE.OLD non "
                "puo' esserne un altro; togli quelli che non servono (find -samefile) e ripeti "
                "vaskel\n");
}

std::string lock_held(std::string_view host_dir) {
  return joined("vaskel: ", on_error_line(host_dir),
                ": un altro vaskel tiene bloccata questa directory\n");
}

// Adds the reason in brackets before the line end of `system_answer`. For the letter C it reads "
// (l'unita' C: e' / perche' VASKEL_DRIVE_C non e' impostata)".
std::string under_unset_drive(std::string_view host_path, int error_number, char letter) {
  std::string line = system_answer(host_path, error_number);
  // The closing zero makes the single letter a C string, which converts to the view `joined`
  // takes.
  const char drive[] = {letter, '\0'};
  line.insert(line.size() - 1, joined(" (l'unita' ", drive, ": e' / perche' VASKEL_DRIVE_", drive,
                                      " non e' impostata)"));
  return line;
}

std::string run_file_refused(std::string_view host_dir, std::string_view name, int error_number) {
  return joined("vaskel: ", on_error_line(host_dir),
                ": la directory corrente non accetta il file temporaneo ", on_error_line(name),
                joined(": ", answer(error_number),
                       "; esegui vaskel /S da una directory che accetti i file temporanei\n"));
}

std::string output_refused(int error_number) {
  return joined("vaskel: standard output: ", answer(error_number), "\n");
}

// Says who else can change a place and how to get on. `who_name` is used for an owner, a link's
// owner, an ACL user and a group; `error_number` only for `not_judged`. Both names are escaped
// once at the top and reused by the cases.
std::string others_may_change(std::string_view place_path, platform::other_writer who,
                              std::string_view who_name, int error_number) {
  const std::string place = on_error_line(place_path);
  const std::string name = on_error_line(who_name);
  // Starts with ";" and ends with ": " so that it fits between what was found and the advice.
  // `kStationUser` ends with a comma, so it needs an alternative after it, as the group and
  // everyone texts give.
  constexpr std::string_view kRootStops =
      "; vaskel come root non lavora dove altri possono cambiare le cose: ";
  constexpr std::string_view kStationUser = "avvialo con -u e l'utente della stazione, ";
  using platform::other_writer;
  // There is no default, so a compiler that checks switches over enums can point out a value added
  // later. Without a case of its own, such a value would get the text for everyone.
  switch (who) {
    // The advice is only to run as that user, not to take a write bit away: an owner can always
    // give the bit back to itself.
    case other_writer::owner:
      return joined("vaskel: ", place, ": e' dell'utente ", name,
                    joined(", che puo' cambiarlo", kRootStops, "avvialo con -u ", name, "\n"));
    case other_writer::link:
      return joined("vaskel: ", place, ": e' un link simbolico dell'utente ", name,
                    joined(kRootStops, "avvialo con -u ", name, "\n"));
    case other_writer::acl_user:
      // With an ACL the group's write bit is the ACL's mask: taking it away stops the
      // named users and groups too.
      return joined("vaskel: ", place, ": una ACL lascia scriverci l'utente ", name,
                    joined(kRootStops, "avvialo con -u ", name,
                           ", o togli la scrittura al gruppo (chmod g-w)\n"));
    // A group is no user to run as, so the advice names the station's user in general instead of
    // putting `name` after -u.
    case other_writer::group:
      return joined("vaskel: ", place, ": il gruppo ", name,
                    joined(" puo' scriverci", kRootStops, kStationUser,
                           "o togli la scrittura al gruppo (chmod g-w)\n"));
    case other_writer::not_judged:
      // "vaskel: %s: non so dire chi puo' cambiarlo (%s); vaskel come root non lavora dove
      // non sa chi puo' cambiare le cose: avvialo con -u e l'utente della stazione\n"
      return joined("vaskel: ", place, ": non so dire chi puo' cambiarlo (", answer(error_number),
                    joined("); vaskel come root non lavora dove non sa chi puo' cambiare le ",
                           "cose: avvialo con -u e l'utente della stazione\n"));
    // Both leave the switch for the text below, which says that anyone can write there; `none`
    // therefore gets that wording too.
    case other_writer::none:
    case other_writer::everyone:
      break;
  }
  return joined("vaskel: ", place, ": chiunque puo' scriverci",
                joined(kRootStops, kStationUser, "o togli la scrittura agli altri (chmod o-w)\n"));
}

std::string route_is_scratch(std::string_view route_host, std::string_view what) {
  return joined(
      "vaskel: ", on_error_line(route_host),
      ": il file delle rotte ha il nome di un file temporaneo di ",
      joined("vaskel (", on_error_line(what), "), che un'esecuzione cancella; lo lascio com'e'\n"));
}

std::string route_is_report(std::string_view route_host, std::string_view report_host) {
  return joined("vaskel: ", on_error_line(route_host), ": il file delle rotte e' anche il report ",
                on_error_line(report_host), "; lo lascio com'e'\n");
}

std::string route_is_config(std::string_view route_host, std::string_view config_host) {
  return joined("vaskel: ", on_error_line(route_host),
                ": il file delle rotte e' anche la configurazione ", on_error_line(config_host),
                "; lo lascio com'e'\n");
}

std::string route_not_judged(std::string_view place, int error_number) {
  return joined("vaskel: ", on_error_line(place),
                ": non so dire se il file delle rotte e' un file della stazione (",
                answer(error_number), ")\n");
}

// `what` goes in as it stands, unlike the path, so it is meant for the program's own wording and
// not for bytes taken from a file name.
std::string would_fail(std::string_view host_path, std::string_view what, int error_number) {
  return joined("vaskel: ", on_error_line(host_path), ": ", what,
                joined(": ", answer(error_number), "\n"));
}

// `strftime` writes the offset without a colon, so the stamp is cut two characters before its end
// and a colon put in between. With an offset of +0100 the stamp has 24 characters and `hours` is
// 22, which gives "+01", ":" and "00".
std::string log_start(std::time_t when, std::string_view config_path) {
  const std::tm local = platform::local_time(when);
  char stamp[40];
  // A result of 0 means the stamp did not fit and the buffer's contents are unspecified, so only
  // the first `n` bytes are ever used. The tests for `n >= 2` keep the subtraction from wrapping
  // and drop the colon along with the stamp.
  const size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
  // The offset as ISO 8601 writes it beside a time: +01:00.
  const size_t hours = n >= 2 ? n - 2 : n;
  return joined(std::string_view(stamp, hours), n >= 2 ? ":" : "",
                std::string_view(stamp + hours, n - hours), " vaskel ",
                joined(base::kVersion, " ", on_console(config_path), "\n"));
}

// Five texts enclose four fields, whose order must match the indices `set_pass_counts` uses. Each
// field has a width and whether it is padded on the right: {9, false} puts blanks before the
// number, {9, true} after it, and width 0 adds none. The closing CR sends the cursor back so that
// the next state overwrites this one, and `final_counts` relies on it being last.
counter_line pass_progress() {
  return counter_line({"Record validi: ", " su: ", "   scartati: ", "  doppi ", "\r"},
                      {{9, false}, {9, true}, {5, true}, {0, false}});
}

// The valid count is derived, not passed: a total of 100 with 7 discarded shows 93. `duplicates`
// is shown as given and takes no part in the subtraction.
void set_pass_counts(counter_line& progress, int64_t total, int64_t discarded, int64_t duplicates) {
  progress.set(kValid, total - discarded);
  progress.set(kTotal, total);
  progress.set(kDiscarded, discarded);
  progress.set(kDuplicates, duplicates);
}

// Unlike `pass_progress` this line has no CR of its own, so going back to its start is left to
// whoever shows it. The number is padded on the right to 7, which keeps " in " and the path in
// place up to 9999999.
counter_line record_progress(std::string_view route_path) {
  return counter_line({"Scrivo il record # ", joined(" in ", on_console(route_path))}, {{7, true}});
}

std::string creating_report(std::string_view report_path) {
  return joined("\nCreo il file di report ", on_console(report_path));
}

std::string cannot_open_report(std::string_view report_path) {
  return joined("\nNon riesco ad aprire ", on_console(report_path));
}

std::string writing_sorted(std::string_view path) {
  return joined("Scrivo ", on_console(path));
}

std::string cannot_open_sort_source(std::string_view path) {
  return joined("Errore: Non riesco ad aprire ", on_console(path), "\n");
}

// The blank in front and the missing line end let this text follow on a line already begun;
// `error_reading` and `error_writing` are made the same way.
std::string error_opening(std::string_view path) {
  return joined(" Errore apertura ", on_console(path));
}

std::string error_reading(std::string_view path) {
  return joined(" Errore lettura ", on_console(path));
}

std::string error_writing(std::string_view path) {
  return joined(" Errore scrittura ", on_console(path));
}

std::string_view version() {
  static const std::string text = joined("vaskel ", base::kVersion, "\n", program_title(), "\n");
  return text;
}

// Copies runs of plain bytes whole and replaces each other byte by an escape. Bytes from 0x80 up
// pass unchanged, so accented letters survive in UTF-8 and in code page 437. With `controls` a
// second pass changes nothing, because the escapes are printable and backslashes stay single;
// `tell` depends on this for lines already escaped. Otherwise a backslash is doubled, so that a
// real \x1b in the text cannot be taken for an escaped byte.
void append_shown_bytes(std::string& to, std::string_view bytes, shown_as_text which) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Whether a byte is shown as it is, with the backslash shown as text or not.
  static constexpr auto kPlain = [](bool backslash_plain) {
    // All entries start as false and the loop begins at 0x20, so the control bytes below it stay
    // marked for escaping without a test of their own.
    std::array<bool, 256> plain{};
    for (size_t b = 0x20; b < 256; ++b) plain[b] = b != 0x7F && (backslash_plain || b != '\\');
    return plain;
  };
  // Both tables are computed at compile time, so a call only picks one and looks bytes up in it.
  static constexpr std::array<bool, 256> kPlainBytes = kPlain(false);
  static constexpr std::array<bool, 256> kPlainInPaths = kPlain(true);
  const std::array<bool, 256>& plain =
      which == shown_as_text::controls ? kPlainInPaths : kPlainBytes;
  while (!bytes.empty()) {
    // The index is cast to `unsigned char` because `char` may be signed, and a byte from 0x80 up
    // would then index before the table.
    size_t run = 0;
    while (run < bytes.size() && plain[static_cast<unsigned char>(bytes[run])]) ++run;
    to.append(bytes.data(), run);
    // No byte is left to escape; without this stop the next line would read past the end of the
    // view.
    if (run == bytes.size()) break;
    const auto b = static_cast<unsigned char>(bytes[run]);
    // Reached only with the table that does not count the backslash as plain; with `controls` it
    // has already gone out as part of a run.
    if (b == '\\') {
      to += "\\\\";
    } else if (b == '\t') {
      to += "\\t";
    } else {
      // Two hex digits, high half first: 0x1B gives 1 and 11, shown as \x1b. The array has no
      // closing zero, hence the append with an explicit size.
      const char escaped[] = {'\\', 'x', kHex[b >> 4], kHex[b & 0xF]};
      to.append(escaped, sizeof escaped);
    }
    // Drops the run and the one byte just escaped. `run` is below the size here, so the count
    // never exceeds what is left.
    bytes.remove_prefix(run + 1);
  }
}

// Gives the number and reason columns only, for a caller that adds the text itself. `dropped_line`
// writes the same two columns, so a change of layout must be made in both.
std::string dropped_line_start(int64_t number, std::string_view reason) {
  std::string start;
  base::append_decimal(start, number);
  start.append("\t").append(reason).append("\t");
  return start;
}

std::string dropped_line(int64_t number, std::string_view reason, std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::string line;
  // The 3 stands for two tabs and the line end. Escapes can make the text longer than this
  // estimate; the string then simply grows.
  line.reserve(base::kMaxDecimal + reason.size() + text.size() + 3);
  base::append_decimal(line, number);
  line.append("\t").append(reason).append("\t");
  append_shown_bytes(line, text);
  line += '\n';
  return line;
}

// The number is that of the line the callsign keeps, not of the dropped one, which `dropped_line`
// puts in front. `usage` explains this reason as "priorita M" and that of `reason_replaced` as
// "sostituito K", so the words must stay the same there.
std::string reason_priority(int64_t kept_line) {
  std::string reason = "priorita ";
  base::append_decimal(reason, kept_line);
  return reason;
}

std::string reason_replaced(int64_t by_line) {
  std::string reason = "sostituito ";
  base::append_decimal(reason, by_line);
  return reason;
}

// Fills a fresh progress line so that the final counts have the very layout of the running ones,
// then turns the closing CR into a line end so that later output does not overwrite them.
std::string final_counts(int64_t total, int64_t discarded, int64_t duplicates) {
  counter_line counts = pass_progress();
  set_pass_counts(counts, total, discarded, duplicates);
  std::string line(counts.view());
  line.back() = '\n';  // its CR
  return line;
}

// One literal made of adjacent pieces, so each line must carry its own \n, and the view returned
// is valid for the whole run. Accents are written as apostrophes, which keeps the text plain ASCII
// and readable under any terminal encoding. It repeats facts fixed in code, such as options, exit
// codes and search places, and has to change along with them.
std::string_view usage() {
  return "Uso: vaskel [-n] [-q] [-c FILE] [-u UTENTE] [/S]\n"
         "     vaskel -h | --help | -V | --version\n"
         "\n"
         "Pulisce HROUTE.SYS, il file delle rotte della stazione FBB: toglie i commenti,\n"
         "le righe malformate e i nominativi di forma errata, e lascia un solo record per\n"
         "nominativo. Il file com'era prima resta come HROUTE.OLD, il resoconto\n"
         "dell'esecuzione va in VASKEL.RES.\n"
         "\n"
         "  /S             ordina anche i record, senza distinguere maiuscole e minuscole\n"
         "                 (/S o /s come primo argomento che non sia un'opzione)\n"
         "  -n, --dry-run  prova a vuoto: legge INIT.SRV e HROUTE.SYS come farebbe\n"
         "                 un'esecuzione normale, elenca le righe che toglierebbe e\n"
         "                 perche', e non crea, modifica, rinomina o cancella nessun file\n"
         "  -q, --quiet    per i log: una prima riga con data e ora, versione e file di\n"
         "                 configurazione, niente riquadro iniziale ne' righe vuote, ogni\n"
         "                 riga di avanzamento una volta sola, nel suo stato finale\n"
         "  -c, --config FILE\n"
         "                 la configurazione della stazione: INIT.SRV (se il nome e'\n"
         "                 INIT.SRV) o il fbb.conf del BBS per Linux\n"
         "  -u, --user UTENTE\n"
         "                 lavora come questo utente (nome o numero): root lo diventa,\n"
         "                 con i suoi gruppi e per sempre, prima di leggere qualunque\n"
         "                 file; chi non e' root puo' indicare solo se stesso\n"
         "  -h, --help     mostra questo testo\n"
         "  -V, --version  mostra la versione\n"
         "\n"
         "Le opzioni cominciano con - e valgono in qualunque posizione; -- chiude le\n"
         "opzioni. Le opzioni brevi si possono unire (-nq), le lunghe vanno scritte per\n"
         "intero. L'opzione /S conserva il suo significato DOS: ogni altro primo\n"
         "argomento che non sia un'opzione fa pulire il file senza ordinarlo. Ogni\n"
         "altro argomento che non sia un'opzione e' ignorato, con una riga sullo\n"
         "standard error. Con un'opzione sconosciuta (anche -s, -S o --sort: per\n"
         "ordinare si usa /S) vaskel non fa nulla: lo dice sullo standard error ed\n"
         "esce con 2.\n"
         "\n"
         "La prova a vuoto scrive una riga per ogni riga tolta: numero, tabulazione,\n"
         "motivo, tabulazione, testo. I motivi: commento; formato (meno di tre campi);\n"
         "punti (meno di due punti); nominativo (di forma errata); priorita M (il\n"
         "nominativo tiene la riga M, che comincia con \"P \"); sostituito K (la riga K\n"
         "ha preso il posto di questa); dopo Ctrl-Z (ogni riga da un Ctrl-Z in poi, che\n"
         "l'esecuzione non legge: un Ctrl-Z chiude i dati). Poi i conteggi\n"
         "e \"nessun file e' stato modificato\". Controlla anche ogni posto in cui\n"
         "un'esecuzione scriverebbe: per ognuno che non va scrive una riga sullo\n"
         "standard error, ed esce con 1.\n"
         "\n"
         "La stazione: vaskel legge INIT.SRV nella directory del nome con cui e' avviato\n"
         "se questo contiene una / (anche un link simbolico, come ./vaskel), altrimenti\n"
         "in quella del programma. La 5a riga significativa di INIT.SRV e' la directory\n"
         "di HROUTE.SYS e HROUTE.OLD (con la \\ finale), la 14a indica la directory di\n"
         "VASKEL.RES. Con /S i file temporanei %tmp0, %tmp1, ... vanno nella directory\n"
         "corrente (dove la directory non si puo' bloccare hanno nomi casuali, %tmp e\n"
         "sei lettere o cifre), e il primo e' creato prima di leggere HROUTE.SYS: se la\n"
         "directory non lo accetta, vaskel si ferma senza aver cambiato nulla. Con /S\n"
         "HROUTE.SYS cambia una volta sola, quando il file ordinato prende il suo posto:\n"
         "un'esecuzione con /S fallita, uccisa o interrotta lo lascia com'era o\n"
         "ordinato, mai pulito e non ordinato. In una directory che non si puo' bloccare\n"
         "vaskel non cancella i file lasciati da un'esecuzione interrotta: li nomina\n"
         "sullo standard error.\n"
         "\n"
         "Chi legge HROUTE.SYS: la BBS per DOS, anche sotto un emulatore su Linux (le sue\n"
         "unita' indicate con VASKEL_DRIVE_X), lo legge e lo aggiorna quando non tiene\n"
         "in memoria le White Pages (WPG assente dalla riga della cache in memoria di\n"
         "INIT.SRV). La BBS per Linux 7.0.x instrada con le White Pages e non legge\n"
         "hroute.sys; una stazione venuta dal DOS puo' averne ancora uno.\n"
         "\n"
         "Senza INIT.SRV accanto al programma vaskel legge il fbb.conf indicato da\n"
         "FBBCONF, o il primo che esiste fra /etc/ax25/fbb/fbb.conf,\n"
         "/usr/local/etc/ax25/fbb/fbb.conf, /etc/ax25/fbb.conf e\n"
         "/usr/local/etc/ax25/fbb.conf. Da fbb.conf: data e' la directory di hroute.sys\n"
         "e hroute.old, la directory di import (mail.in) riceve vaskel.res; i nomi sono\n"
         "minuscoli e i percorsi sono quelli di Linux.\n"
         "\n"
         "Le unita' DOS: un percorso C:\\... sta sotto la directory indicata dalla\n"
         "variabile VASKEL_DRIVE_C, e cosi' per ogni lettera (VASKEL_DRIVE_X); senza la\n"
         "variabile l'unita' e' la radice /. Maiuscole e minuscole dei nomi non contano.\n"
         "\n"
         "Eseguito da root, vaskel lavora solo dove nessun altro puo' cambiare le cose:\n"
         "se un altro utente (o un gruppo diverso da quello di root, o chiunque) puo'\n"
         "scrivere il file di configurazione o una directory in cui vaskel legge o\n"
         "scrive (anche quelle sopra, e i link simbolici fino a HROUTE.SYS), si ferma\n"
         "senza aver letto la stazione ne' cambiato nulla, esce con 1 e dice sullo\n"
         "standard error chi puo' scriverci; cosi' anche dove non riesce a giudicarlo\n"
         "(un link che non si legge, troppi link di fila, un file dove serve una\n"
         "directory), e dice perche'. Con -u e l'utente della stazione lavora\n"
         "come lui. Una directory con lo sticky bit (come /tmp) in cui altri possono\n"
         "scrivere vale solo come passaggio, per i file di root: dove vaskel crea nomi\n"
         "(la directory di HROUTE.SYS e HROUTE.OLD, quella di un file a cui punta\n"
         "HROUTE.SYS, quella del report e con /S quella corrente) e' rifiutata come\n"
         "ogni altra.\n"
         "\n"
         "Stato di uscita: 0 a esecuzione completa (e dopo una prova a vuoto senza\n"
         "ostacoli), 1 dopo un errore (anche quando il file ordinato non si puo' mettere\n"
         "al suo posto: HROUTE.SYS resta com'era), 2 per un'opzione sconosciuta\n"
         "(o -c senza il file, o -u con un utente sconosciuto o, per chi non e' root,\n"
         "diverso da se stesso), 128 + il numero del segnale dopo un'interruzione\n"
         "(Ctrl-C, SIGTERM, SIGHUP).\n"
         "\n"
         "Per tutti i dettagli: man vaskel\n";
}

std::string usage_lacks_file(std::string_view option) {
  return joined("vaskel: l'opzione ", on_error_line(option), " vuole il nome di un file\n",
                "Usa vaskel --help per l'uso del programma\n");
}

std::string usage_lacks_user(std::string_view option) {
  return joined("vaskel: l'opzione ", on_error_line(option),
                " vuole il nome (o il numero) di un utente\n",
                "Usa vaskel --help per l'uso del programma\n");
}

std::string unknown_user(std::string_view user) {
  return joined("vaskel: utente sconosciuto: ", on_error_line(user),
                "\nUsa vaskel --help per l'uso del programma\n");
}

// `running_as` is the user the process has now, shown beside the one asked for so that the
// operator sees both.
std::string only_root_switches(std::string_view user, std::string_view running_as) {
  return joined("vaskel: -u ", on_error_line(user),
                ": solo root puo' lavorare come un altro utente, e vaskel ",
                joined("gira come ", on_error_line(running_as),
                       "\nUsa vaskel --help per l'uso del programma\n"));
}

std::string user_switch_refused(std::string_view user, int error_number) {
  return joined("vaskel: -u ", on_error_line(user),
                ": non riesco a diventare questo utente: ", answer(error_number), "\n");
}

std::string usage_error(std::string_view option) {
  return joined("vaskel: opzione sconosciuta: ", on_error_line(option),
                "\nUsa vaskel --help per l'uso del programma\n");
}

// The form of `usage_error` for an option that looks like a request to sort, such as the -s, -S
// and --sort that `usage` mentions; it adds a pointer to /S.
std::string usage_error_sort(std::string_view option) {
  return joined("vaskel: opzione sconosciuta: ", on_error_line(option),
                " (per ordinare si usa /S)\nUsa vaskel --help per l'uso del programma\n");
}

std::string ignored_argument(std::string_view argument) {
  return joined("vaskel: argomento ignorato: ", on_error_line(argument),
                " (per ordinare si usa /S)\n");
}

// For a /S that comes after another non-option argument: the hint of `ignored_argument` to use /S
// would not help here, so this text explains the position instead.
std::string late_sort_switch(std::string_view argument) {
  return joined("vaskel: ", on_error_line(argument),
                " ignorato: /S deve essere il primo argomento che non sia un'opzione\n");
}

}  // namespace console::texts

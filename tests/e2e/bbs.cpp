/*
 * Plays the BBS around the maintenance script: it reads MAIL.IN as the importer would, predicts
 * how a text looks in a message body, and builds and runs the scratch station. The reading goes in
 * two passes: the bytes are cut into pieces first, then a small state machine sorts the pieces
 * into messages, refused headers and strays. The station's constructor must lay out the
 * directories before it writes files into them, and each script run then gets its environment from
 * the same paths.
 */
#include "e2e/bbs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace e2e {

namespace {

// Counts the line end too: 78 bytes of text and an LF fill a piece.
constexpr size_t kPiece = 79;
constexpr size_t kTitle = 60;
constexpr size_t kRecipient = 6;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// The words of a header line after its first one.
std::vector<std::string> words_after_first(std::string_view line) {
  std::vector<std::string> words;
  size_t at = 0;
  bool first = true;
  while (at < line.size()) {
    while (at < line.size() && is_blank(line[at])) ++at;
    const size_t start = at;
    while (at < line.size() && !is_blank(line[at])) ++at;
    if (at > start && !first) words.emplace_back(line.substr(start, at - start));
    first = false;
  }
  return words;
}

// The recipient of a header, or none when the importer refuses the header.
std::optional<std::string> recipient(std::string_view header) {
  std::vector<std::string> words = words_after_first(header);
  if (words.empty()) return std::nullopt;
  std::string to = words[0];
  // "TO@BBS" is the recipient and its @ field.
  std::vector<std::string> fields;
  if (const size_t at = to.find('@'); at != std::string::npos) {
    fields.push_back(to.substr(at));
    to.resize(at);
  }
  // Checked after the cut at the @, so "SYSOP@Q9BBS" counts as 5 characters and a dot in the @
  // field does no harm.
  if (to.empty() || to.size() > kRecipient || to.find('.') != std::string::npos)
    return std::nullopt;
  fields.insert(fields.end(), words.begin() + 1, words.end());
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string& f = fields[i];
    if (f[0] != '@' && f[0] != '<' && f[0] != '$') return std::nullopt;  // a second call
    // A lone mark takes the next word as its value, and the index steps over that word so that it
    // is not tested as a field: "SYSOP @ Q9BBS" passes, "SYSOP @" is refused.
    if (f.size() == 1 && ++i >= fields.size()) return std::nullopt;      // a field without value
  }
  return to;
}

}  // namespace

mail_in_reading import_mail_in(std::string_view bytes) {
  // The pieces, each without its line end.
  std::vector<std::string> pieces;
  bool ctrl_z = false;
  std::string piece;
  size_t length = 0;  // bytes of the piece as read, line end included
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1A') {
      ctrl_z = true;
      break;
    }
    if (c == '\n' || c == '\r') {
      const bool cr_lf = c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
      // The line end is read with the piece when it fits in its 79 bytes.
      if (length + (cr_lf ? 2 : 1) > kPiece && length > 0) {
        pieces.push_back(piece);
        piece.clear();
        length = 0;
      }
      if (cr_lf) ++i;
      pieces.push_back(piece);
      piece.clear();
      length = 0;
      continue;
    }
    // Cut only when a further byte arrives, so data ending after exactly 79 bytes leaves no empty
    // piece.
    if (length == kPiece) {
      pieces.push_back(piece);
      piece.clear();
      length = 0;
    }
    piece += c;
    ++length;
  }
  if (length > 0) pieces.push_back(piece);

  mail_in_reading reading;
  reading.ctrl_z = ctrl_z;
  std::optional<imported_message> open;
  bool wants_title = false;
  bool skipping = false;  // in a refused message, up to its /EX or /AB
  for (const std::string& p : pieces) {
    // Only the beginning counts, so "/EXIT" ends a message too, while the mixed case "/Ex" does
    // not.
    const bool ends = p.starts_with("/EX") || p.starts_with("/ex");
    const bool aborts = p.starts_with("/AB") || p.starts_with("/ab");
    // Tested before anything else, so that the body of a refused message is neither stray nor
    // taken for new headers.
    if (skipping) {
      if (ends || aborts) skipping = false;
      continue;
    }
    if (!open) {
      if (!p.empty() && p[0] == '#') continue;
      // The length test guards the look at columns 2 and 3; a bare "SP" is therefore a stray
      // piece.
      const bool starts = !p.empty() && (p[0] == 'S' || p[0] == 's') && p.size() > 2 &&
                          (p[1] == ' ' || p[2] == ' ');
      if (!starts) {
        reading.stray.push_back(p);
        continue;
      }
      const std::optional<std::string> to = recipient(p);
      if (!to) {
        reading.refused.push_back(p);
        skipping = true;
        continue;
      }
      open = imported_message{.header = p, .to = *to, .title = {}, .body = {}};
      wants_title = true;
      continue;
    }
    // Comes before the test for the end, so a "/EX" right after the header is the title and the
    // message stays open.
    if (wants_title) {
      open->title = p.substr(0, kTitle);
      wants_title = false;
      continue;
    }
    if (ends) {
      reading.messages.push_back(std::move(*open));
      open.reset();
    } else if (aborts) {
      ++reading.aborted;
      open.reset();
    } else {
      open->body.push_back(p);
    }
  }
  // A message still open is kept only when a Ctrl-Z closed it; at a plain end of file it is
  // dropped and just flagged.
  if (open) {
    if (ctrl_z)
      reading.messages.push_back(std::move(*open));
    else
      reading.open_at_end = true;
  }
  return reading;
}

// Dropping the control bytes comes first, so a CR and an LF with such a byte between them count as
// one line end. The cast keeps bytes above 0x7F, which are negative where char is signed.
std::vector<std::string> body_lines(std::string_view text) {
  std::string kept;
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') kept += c;
  std::vector<std::string> lines;
  std::string line;
  bool pending = false;
  const auto emit = [&] {
    std::string_view rest = line;
    // Runs at least once, so an empty line still gives a single blank. A line of 160 bytes gives
    // parts of 77, 77 and 6; with its blank and an LF a full part is 79 bytes, just one piece for
    // the importer.
    do {
      lines.push_back(" " + std::string(rest.substr(0, 77)));
      rest.remove_prefix(std::min<size_t>(rest.size(), 77));
    } while (!rest.empty());
    line.clear();
    pending = false;
  };
  for (size_t i = 0; i < kept.size(); ++i) {
    const char c = kept[i];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < kept.size() && kept[i + 1] == '\n') ++i;
      emit();
    } else {
      line += c;
      pending = true;
    }
  }
  // A last line without a line end still counts, but a final line end adds no empty line, and an
  // empty text gives none.
  if (pending) emit();
  return lines;
}

// The reason is filled in only when no user is returned.
std::optional<machine_user> unprivileged_user(const char* name, std::string& why_not) {
  if (::geteuid() != 0) {
    why_not = "the tests do not run as root";
    return std::nullopt;
  }
  const passwd* user = ::getpwnam(name);
  if (user == nullptr) {
    why_not = std::string("there is no user ") + name;
    return std::nullopt;
  }
  if (::access("/usr/bin/setpriv", X_OK) != 0) {
    why_not = "setpriv (util-linux) is not installed";
    return std::nullopt;
  }
  return machine_user{user->pw_uid, user->pw_gid};
}

bbs::bbs() {
  namespace fs = std::filesystem;
  for (const char* dir :
       {"etc/ax25/fbb/lang", "var/ax25/fbb/oldmail", "var/ax25/fbb/log", "var/ax25/fbb/sat",
        "var/ax25/fbb/wp", "var/ax25/fbb/fbbdos/yapp", "lib/fbb/pg", "lib/fbb/filter",
        "lib/fbb/server", "lib/fbb/tool", "lib/fbb/script/maintenance", "sbin", "doc", "private"})
    fs::create_directories(root_ / dir);
  for (const char* dir : {"mail", "binmail"})
    for (int n = 0; n < 10; ++n)
      fs::create_directories(root_ /
                             ("var/ax25/fbb/" + std::string(dir) + "/mail" + std::to_string(n)));
  // Reachable by the station's user in the runs as root over a station that user keeps.
  ::chmod(root_.path().c_str(), 0755);
  ::chmod(at("private").c_str(), 0700);
  // Its directory must exist by now; modes 0700 and 0600 then shut out other users at both levels.
  test_support::write_file(secret(), "root's own\n");
  ::chmod(secret().c_str(), 0600);
  test_support::write_file(at("etc/ax25/fbb/epurmess.ini"), "#\n");
  test_support::write_file(at("etc/ax25/fbb/port.sys"), "#\n");
  write_conf("data = ROOT/var/ax25/fbb\nimport = ROOT/var/ax25/fbb/mail/mail.in\n");
  // A copy, so that setting its mode leaves the source tree's script alone.
  fs::copy_file(std::string(VASKEL_SOURCE_DIR) + "/examples/linfbb/30_vaskel",
                lib() + "/script/maintenance/30_vaskel");
  ::chmod((lib() + "/script/maintenance/30_vaskel").c_str(), 0755);
  fs::create_symlink(VASKEL_BINARY, sbin("vaskel"));
  if (test_support::file_exists("/usr/sbin/fbbgetconf"))
    fs::create_symlink("/usr/sbin/fbbgetconf", sbin("fbbgetconf"));
}

std::string bbs::secret_state() const {
  // Looks at the name itself, so a symbolic link put in the secret's place shows in the mode.
  struct stat st {};
  if (::lstat(secret().c_str(), &st) != 0) return "gone";
  return test_support::read_file(secret()) + " size " + std::to_string(st.st_size) + " mode " +
         std::to_string(st.st_mode) + " links " + std::to_string(st.st_nlink) + " mtime " +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

void bbs::write_conf(std::string lines) const {
  // Works on the by-value copy, one ROOT at a time until none is left.
  for (size_t at; (at = lines.find("ROOT")) != std::string::npos;)
    lines.replace(at, 4, root_.path());
  test_support::write_file(conf(),
                           "# fbb.conf\ncallsign = Q9BBS.QLAZ.QI.QEU\nsysop = Q9SYS\n" + lines);
}

void bbs::write_program(const std::string& path, const std::string& text) const {
  test_support::write_file(path, text);
  ::chmod(path.c_str(), 0755);
}

std::vector<std::pair<std::string, std::string>> bbs::bbs_environment(
    const std::string& path) const {
  // An empty path means the default PATH; DATADIR and FBBDIR are the same directory.
  return {{"PATH", path.empty() ? bbs_path() : path},
          {"CONFDIR", conf_dir()},
          {"DATADIR", data()},
          {"FBBDIR", data()},
          {"LIBDIR", lib()},
          {"SBINDIR", sbin()},
          {"DOSDIR", data("fbbdos")},
          {"FBB", sbin("xfbbd")},
          {"MAILIN", data("mail/mail.in")},
          {"FBBLOG", "/dev/null"},
          {"TZ", "/etc/localtime"}};
}

run_result bbs::run_script(const std::vector<std::pair<std::string, std::string>>& more,
                           const std::string& path) const {
  run_options options;
  // Killed with everything it started, so that a script that blocks fails the test.
  options.args = {"-s", "KILL", "90", lib() + "/script/maintenance/30_vaskel"};
  options.argv0 = "timeout";
  options.env = bbs_environment(path);
  for (const auto& entry : more) options.env.push_back(entry);
  return run_program("/usr/bin/timeout", options, "", data(), at());
}

}  // namespace e2e

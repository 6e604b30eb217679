#include "platform/place_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/current_directory.h"

namespace platform {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;
// The longest path the kernel takes, with room to see that a link's text is longer.
constexpr size_t kLongestPath = 4096;

// The components of a path, in front of those still to walk.
void put_in_front(std::deque<std::string>& to_walk, std::string_view path) {
  std::deque<std::string> parts;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  to_walk.insert(to_walk.begin(), parts.begin(), parts.end());
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) about "/" + name.
std::string joined(const std::string& directory, const std::string& name) {
  std::string path = directory;
  if (path != "/") path += '/';
  path += name;
  return path;
}

file_id id_of(const struct stat& st) {
  return file_id{st.st_dev, st.st_ino};
}

// The walk's looks at an entry, each an operation of the fault seam: the entry `name` in the
// directory held by `dir` opened as a place only (O_PATH: nothing is read, no FIFO waited
// on, no device opened), never through a link there.
file_handle open_entry(disk& d, int dir, const std::string& name) {
  if (injected_fault(d)) return file_handle::failed(errno);
  int fd;
  do {
    fd = d.sys.openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
  } while (fd < 0 && errno == EINTR);
  return file_handle(fd);
}

bool stat_entry(disk& d, const file_handle& entry, struct stat& st) {
  if (injected_fault(d)) return false;
  return d.sys.fstatat(entry.fd(), "", &st, AT_EMPTY_PATH) == 0;
}

// The text of the link held by `entry`; -1 with errno set when it cannot be read whole.
ssize_t read_link(disk& d, const file_handle& entry, std::string& target) {
  if (injected_fault(d)) return -1;
  target.assign(kLongestPath, '\0');
  const ssize_t n = d.sys.readlinkat(entry.fd(), "", target.data(), target.size());
  if (n < 0) return -1;
  if (static_cast<size_t>(n) == target.size()) {
    errno = ENAMETOOLONG;
    return -1;
  }
  target.resize(static_cast<size_t>(n));
  return n;
}

// An access ACL as the kernel keeps it in "system.posix_acl_access": a version, then
// entries of a tag, the permissions and the user or group id.
constexpr const char* kAclName = "system.posix_acl_access";
constexpr uint32_t kAclVersion = 2;
constexpr uint16_t kAclNamedUser = 0x02;
constexpr uint16_t kAclNamedGroup = 0x08;
constexpr uint16_t kAclWrite = 0x02;
constexpr size_t kAclHeader = 4;
constexpr size_t kAclEntry = 8;

// A descriptor an extended attribute can be read through, for the directory or regular file
// held by `entry` (`name` in the directory `parent`): a place-only descriptor takes none.
file_handle readable(disk& d, const file_handle& entry, int parent, const std::string& name,
                     const struct stat& st) {
  if (injected_fault(d)) return file_handle::failed(errno);
  if (S_ISDIR(st.st_mode))
    return file_handle(d.sys.openat(entry.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  file_handle f(d.sys.openat(parent, name.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
  struct stat now;
  if (f.valid() && (d.sys.fstat(f.fd(), &now) != 0 || !(id_of(now) == id_of(st))))
    return file_handle::failed(ESTALE);  // another file took the name in between
  return f;
}

ssize_t read_acl(disk& d, const file_handle& f, void* data, size_t size) {
  if (injected_fault(d)) return -1;
  return d.sys.fgetxattr(f.fd(), kAclName, data, size);
}

// A user or group other than root that an access ACL of the entry lets write it. The mode's
// group bits are then the ACL's mask, so this is asked only when they let write.
others_writable acl_writer(disk& d, const file_handle& entry, int parent, const std::string& name,
                           const std::string& place, const struct stat& st) {
  const others_writable none;
  const file_handle f = readable(d, entry, parent, name, st);
  if (!f.valid()) return {other_writer::not_judged, place, st.st_uid, st.st_gid, f.error()};
  const ssize_t size = read_acl(d, f, nullptr, 0);
  if (size < 0 && (errno == ENODATA || errno == ENOTSUP)) return none;  // no ACL kept
  if (size < 0) return {other_writer::not_judged, place, st.st_uid, st.st_gid, errno};
  if (size == 0) return none;
  std::vector<unsigned char> acl(static_cast<size_t>(size));
  const ssize_t n = read_acl(d, f, acl.data(), acl.size());
  if (n < 0 && errno != ERANGE)
    return {other_writer::not_judged, place, st.st_uid, st.st_gid, errno};
  // An ACL that changed between the looks, or that reads otherwise than expected, is taken
  // as one that lets anyone write.
  const others_writable anyone{other_writer::everyone, place, st.st_uid, st.st_gid};
  if (n < static_cast<ssize_t>(kAclHeader) ||
      (static_cast<size_t>(n) - kAclHeader) % kAclEntry != 0)
    return anyone;
  uint32_t version = 0;
  std::memcpy(&version, acl.data(), sizeof version);
  if (version != kAclVersion) return anyone;
  for (size_t at = kAclHeader; at + kAclEntry <= static_cast<size_t>(n); at += kAclEntry) {
    uint16_t tag = 0, perm = 0;
    uint32_t id = 0;
    std::memcpy(&tag, acl.data() + at, sizeof tag);
    std::memcpy(&perm, acl.data() + at + 2, sizeof perm);
    std::memcpy(&id, acl.data() + at + 4, sizeof id);
    if ((perm & kAclWrite) == 0 || id == 0) continue;
    if (tag == kAclNamedUser) return {other_writer::acl_user, place, id, st.st_gid};
    if (tag == kAclNamedGroup) return {other_writer::group, place, st.st_uid, id};
  }
  return none;
}

// Who besides root may write the entry held by `entry` (`name` in `parent`), by its owner,
// its mode and its ACL.
others_writable writer_of(disk& d, const file_handle& entry, int parent, const std::string& name,
                          const std::string& place, const struct stat& st) {
  if (st.st_uid != 0) return {other_writer::owner, place, st.st_uid, st.st_gid};
  if ((st.st_mode & S_IWGRP) != 0 && st.st_gid != 0)
    return {other_writer::group, place, st.st_uid, st.st_gid};
  if ((st.st_mode & S_IWOTH) != 0) return {other_writer::everyone, place, st.st_uid, st.st_gid};
  if ((st.st_mode & S_IWGRP) != 0 && !S_ISLNK(st.st_mode))
    return acl_writer(d, entry, parent, name, place, st);
  return {};
}

others_writable found(other_writer who, const std::string& place, const struct stat& st) {
  return {who, place, st.st_uid, st.st_gid};
}

// A directory the walk stands in: held open, its path, and whether others may add entries
// to it (a sticky one of root's): then only root's own entries in it are root's alone, and
// a name missing there is anyone's to make.
struct directory_step {
  file_handle held;
  std::string path;
  struct stat st {};
  bool shared = false;
  others_writable shared_by;
};

// One walk, its state and what it found.
struct walk {
  disk& d;
  path_end end;
  bool judging;
  walked_place w;
  std::vector<directory_step> stack;
  bool named_set = false;
  bool final_set = false;

  // The first place someone besides root could change is the one the walk names.
  void note(others_writable who) {
    if (judging && w.judged.who == other_writer::none && who.who != other_writer::none)
      w.judged = std::move(who);
  }
  // A directory the walk reached, for `named_directory` and `final_directory`.
  link_target here() const { return {stack.back().path, 0, id_of(stack.back().st)}; }
  void set_named() {
    if (!named_set) w.named_directory = here();
    named_set = true;
  }
  void set_final() {
    set_named();
    w.final_directory = here();
    final_set = true;
  }
  // The walk cannot go on: what it had not reached yet is not to be had, for `error`; where
  // the walk could not look, the place is not judged either.
  walked_place& stop(int error, const std::string& place, bool unjudged, bool at_final_link) {
    if (unjudged) note({other_writer::not_judged, place, 0, 0, error});
    if (!named_set) w.named_directory = {place, error};
    if (!final_set) w.final_directory = {place, error};
    if (at_final_link) w.final_file.error = error;
    named_set = final_set = true;
    return w;
  }
  // Judges and enters the directory held by `entry`, `name` in the present one; `written`:
  // the run makes names in it. False when the walk had to stop there, unjudged.
  bool enter(file_handle entry, const std::string& name, const struct stat& st, bool written) {
    const std::string place = stack.empty() ? name : joined(stack.back().path, name);
    const int parent = stack.empty() ? AT_FDCWD : stack.back().held.fd();
    others_writable who =
        judging ? writer_of(d, entry, parent, name, place, st) : others_writable{};
    if (who.who == other_writer::not_judged) {
      stop(who.error, place, true, false);
      return false;
    }
    // A sticky directory of root's that others may write keeps root's entries root's, when
    // the path only passes through it; the root directory counts as a whole.
    const bool sticky_of_root = !stack.empty() && who.who != other_writer::owner &&
                                who.who != other_writer::not_judged &&
                                (st.st_mode & S_ISVTX) != 0 && !written;
    if (who.who != other_writer::none && !sticky_of_root) note(who);
    directory_step step{std::move(entry), place, st, who.who != other_writer::none, std::move(who)};
    stack.push_back(std::move(step));
    return true;
  }
};

// The directories from the root directory down to the current one, entered by names
// relative to it ("../..", "..", "."), for a current directory the system gives no path for
// (one deeper than the longest path). False when the walk had to stop.
bool enter_from_here(walk& k, bool here_written) {
  std::vector<std::pair<file_handle, struct stat>> up;
  std::vector<std::string> names;
  file_handle at = open_entry(k.d, AT_FDCWD, ".");
  for (std::string name = ".";; name = name == "." ? ".." : name + "/..") {
    struct stat st;
    if (!at.valid() || !stat_entry(k.d, at, st)) {
      // The current directory was removed: nothing can be made in it.
      const int error = at.valid() ? errno : at.error();
      k.stop(error, name, error != ENOENT, false);
      return false;
    }
    if (!up.empty() && id_of(up.back().second) == id_of(st)) break;  // the root directory
    file_handle parent = open_entry(k.d, at.fd(), "..");
    up.emplace_back(std::move(at), st);
    names.push_back(name);
    at = std::move(parent);
  }
  for (size_t i = up.size(); i-- > 0;) {
    // Entered from the top: a name relative to the current directory, judged as one whole
    // path's directory would be, the shared one above passing on its writers.
    const bool shared_above = !k.stack.empty() && k.stack.back().shared;
    if (shared_above && up[i].second.st_uid != 0)
      k.note(found(other_writer::owner, names[i], up[i].second));
    // Each directory here has a text of its own, not a name joined to the one above.
    const others_writable who =
        k.judging ? writer_of(k.d, up[i].first, AT_FDCWD, names[i], names[i], up[i].second)
                  : others_writable{};
    const bool sticky_of_root = i + 1 < up.size() && who.who != other_writer::owner &&
                                who.who != other_writer::not_judged &&
                                (up[i].second.st_mode & S_ISVTX) != 0 && !(i == 0 && here_written);
    if (who.who == other_writer::not_judged) {
      k.stop(who.error, names[i], true, false);
      return false;
    }
    if (who.who != other_writer::none && !sticky_of_root) k.note(who);
    k.stack.push_back(directory_step{std::move(up[i].first), names[i], up[i].second,
                                     who.who != other_writer::none, who});
  }
  return true;
}

}  // namespace

walked_place walk_place(disk& d, const std::string& path, path_end end, bool judging) {
  walk k{d, end, judging, {}, {}};
  k.w.final_file.path = path;
  std::deque<std::string> to_walk;
  put_in_front(to_walk, path);
  bool from_here = false;
  if (!path.starts_with('/')) {
    const std::string here = current_directory(d);
    if (here.starts_with('/'))
      put_in_front(to_walk, here);
    else
      from_here = true;
  }
  if (from_here) {
    if (!enter_from_here(k, to_walk.empty() && end == path_end::directory)) return k.w;
  } else {
    file_handle root = open_entry(d, AT_FDCWD, "/");
    struct stat st;
    if (!root.valid()) return k.stop(root.error(), "/", true, false);
    if (!stat_entry(d, root, st)) return k.stop(errno, "/", true, false);
    if (!k.enter(std::move(root), "/", st, false)) return k.w;
  }
  int links = 0;
  while (!to_walk.empty()) {
    const std::string name = std::move(to_walk.front());
    to_walk.pop_front();
    const bool last = to_walk.empty();
    const bool first_last = last && !k.named_set;
    if (first_last && end != path_end::directory) k.set_named();
    directory_step& at = k.stack.back();
    if (name == "..") {
      // The parent was judged on the way here; the root directory is its own parent.
      if (k.stack.size() > 1) k.stack.pop_back();
      continue;
    }
    const std::string next = joined(at.path, name);
    file_handle entry = open_entry(d, at.held.fd(), name);
    if (!entry.valid()) {
      const int error = entry.error();
      if (error != ENOENT) return k.stop(error, next, true, false);
      // Missing from a directory others may add to, the name could be made by them, a link
      // to anywhere, the moment after this look.
      if (at.shared) k.note(at.shared_by);
      if (!last) return k.stop(ENOENT, next, false, false);
      if (end != path_end::directory) {
        k.set_final();
        return k.w;  // nothing stands at the final name
      }
      return k.stop(ENOENT, next, false, false);
    }
    struct stat st;
    if (!stat_entry(d, entry, st)) return k.stop(errno, next, true, false);
    if (at.shared && st.st_uid != 0)
      k.note(found(S_ISLNK(st.st_mode) ? other_writer::link : other_writer::owner, next, st));
    // The route file's own directory, and the one holding the file a link there finally
    // names, take the run's new names: there a sticky directory others may write is theirs.
    // The directories of the links between only lead on.
    if (last && end == path_end::file_of_any_owner && at.shared &&
        (!S_ISLNK(st.st_mode) || first_last))
      k.note(at.shared_by);
    if (S_ISLNK(st.st_mode)) {
      if (st.st_uid != 0) k.note(found(other_writer::link, next, st));
      if (++links > kMostLinks) return k.stop(ELOOP, next, true, last);
      std::string target;
      if (read_link(d, entry, target) < 0) return k.stop(errno, next, true, last);
      if (last) {
        // The final file's name as the links give it, each relative one from the
        // directory of the link as written before it.
        std::string& written = k.w.final_file.path;
        written = target.starts_with('/') ? target : joined(parent_directory(written), target);
      }
      put_in_front(to_walk, target);
      if (target.starts_with('/')) {
        k.stack.resize(1);
        k.stack.front().path.assign(1, '/');  // not = "/": GCC 12 warns falsely (-Wrestrict)
      }
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (!last) return k.stop(ENOTDIR, next, true, false);
      // Only a regular file is read; anything else at the name fails its open.
      if (k.judging && end == path_end::file_written_by_root_alone && S_ISREG(st.st_mode)) {
        others_writable who = writer_of(d, entry, at.held.fd(), name, next, st);
        if (who.who == other_writer::not_judged) return k.stop(who.error, next, true, false);
        k.note(std::move(who));
      }
      k.w.final_file.id = id_of(st);
      k.set_final();
      return k.w;
    }
    if (last && end != path_end::directory) {
      // A directory at the file's name: its open fails.
      k.w.final_file.id = id_of(st);
      k.set_final();
      return k.w;
    }
    if (!k.enter(std::move(entry), name, st, last && end == path_end::directory)) return k.w;
  }
  if (end == path_end::directory) {
    // A directory the run makes names in counts whole: a sticky one others may write is
    // theirs, however the walk came to it.
    if (k.stack.back().shared) k.note(k.stack.back().shared_by);
    k.set_final();
  } else if (!k.final_set) {
    k.set_final();  // a path of no name ("/"): a directory at the file's name
  }
  return k.w;
}

}  // namespace platform

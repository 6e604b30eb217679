// Whether anyone but root could change what a path leads to: a directory on the way that
// another user may write (its entries could be swapped, links planted in it), a symbolic
// link of another user's on the way (a planted one), or a file another user may write. A
// run as root takes only places that root alone can change.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

/// What the path ends in, and so what of its last entry counts.
enum class path_end {
  file_written_by_root_alone,  // a file whose bytes steer root: no one else may write it
  file_of_any_owner,           // a file whose bytes are its owner's business (the route file), in a
                               // directory the run makes names in
  directory,                   // a directory root makes names in
};

/// Who besides root may change a place.
enum class other_writer {
  none,
  owner,     // the place belongs to another user
  group,     // its group, not root's, may write it
  everyone,  // anyone may write it
  link,      // a symbolic link of another user's, planted on the way
  acl_user,  // an ACL lets another user (`uid`) write it
};

/// The first place on the way that someone besides root could change, and who.
struct others_writable {
  other_writer who = other_writer::none;
  std::string place;  // the host path of that directory, link or file
  uid_t uid = 0;      // its owner, or the user an ACL lets write it
  gid_t gid = 0;      // its group, or the group an ACL lets write it
};

/// Walks `path` from the root directory (a relative path from the current directory) as the
/// kernel resolves it, following every symbolic link on the way and at the end, a relative
/// one from the directory that holds it, and judges each entry it passes: every directory
/// (the root directory too), every link, and the last entry as `end` says. A directory may be
/// written by someone besides root when it belongs to another user, when a group other than
/// root's may write it, when anyone may, or when its ACL lets a user or group other than
/// root's write it; a sticky one of root's that others may write still counts as root's
/// alone for the entries in it that are root's, since only their owner may remove or rename
/// them, while any other entry there counts as its owner's, and a name missing there counts
/// as the directory's writers', who could make it. That holds only for directories the path
/// passes through: where the run makes names (a `directory` at the end, the directory that
/// holds a `file_of_any_owner` and the one holding the file a link there finally names) a
/// sticky directory others may write counts as theirs, since a name they make first there
/// (a directory at HROUTE.OLD, a file at the report's name) would take the run's. A link
/// counts when another user owns it.
/// A current directory the system cannot name (one deeper than the longest path) is judged
/// all the same, from the root directory down, by names relative to it ("../..", "..").
/// The walk ends without a finding where the path leads to nothing (or cannot be
/// followed): the run's own steps then meet that.
others_writable find_others_writable(const std::string& path, path_end end);

}  // namespace platform

// The one walk over a path that a run reads through or writes in: it opens every entry on
// the way by descriptor (never again by the path's text), follows symbolic links itself, and
// judges at each step whether anyone but root could change what the path leads to: a
// directory on the way that another user may write (its entries could be swapped, links
// planted in it), a symbolic link of another user's on the way (a planted one), or a file
// another user may write. It also gives what the path resolves to: the directory that holds
// the path's own last name, the directory and the file the links there finally lead to. A
// run as root takes only places the walk judged root's alone; every run works on the
// directories the walk found.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/disk.h"
#include "platform/link_target.h"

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
  owner,       // the place belongs to another user
  group,       // its group, not root's, may write it
  everyone,    // anyone may write it
  link,        // a symbolic link of another user's, planted on the way
  acl_user,    // an ACL lets another user (`uid`) write it
  not_judged,  // the walk could not tell (`error` says why): taken as not root's alone
};

/// The first place on the way that someone besides root could change, and who; or the place
/// the walk could not judge, and why.
struct others_writable {
  other_writer who = other_writer::none;
  std::string place;  // the host path of that directory, link or file
  uid_t uid = 0;      // its owner, or the user an ACL lets write it
  gid_t gid = 0;      // its group, or the group an ACL lets write it
  int error = 0;      // not judged: the system's answer, or ELOOP for too long a chain
};

/// What one walk found.
struct walked_place {
  others_writable judged;
  /// The directory that holds the path's own last name (for a `directory` end, that
  /// directory itself), as a path with every link followed and "." and ".." taken, with its
  /// device and inode; or the system's answer where the walk could not reach it.
  link_target named_directory;
  /// The directory that holds the file the links at the last name finally lead to (for a
  /// `directory` end, the directory itself), as `named_directory`.
  link_target final_directory;
  /// The final file: the last link's target as written (a relative one joined to the
  /// directory of the link as written before it; the path itself where no link is at the
  /// end), with the file that stood there (all zero where nothing did). `error` is set where
  /// a link at the end could not be followed (ELOOP after 40 links, or the system's answer
  /// to its reading).
  link_target final_file;
};

/// Walks `path` from the root directory (a relative path from the current directory) as the
/// kernel resolves it, following every symbolic link on the way and at the end, a relative
/// one from the directory that holds it, and judges each entry it passes: every directory
/// (the root directory too), every link, and the last entry as `end` says. A directory may be
/// written by someone besides root when it belongs to another user, when a group other than
/// root's may write it, when anyone may, or when its ACL lets a user or group other than
/// root's write it. A sticky one of root's that others may write, when the path only passes
/// through it, still counts as root's alone for the entries in it that are root's, since only
/// their owner may remove or rename them, while any other entry there counts as its owner's,
/// and a name missing there counts as the directory's writers', who could make it. Where the
/// run makes names (a `directory` at the end, the directory that holds a `file_of_any_owner`
/// and the one holding the file a link there finally names) a sticky directory others may
/// write counts as theirs, since a name they make first there (a directory at HROUTE.OLD, a
/// file at the report's name) would take the run's. A link counts when another user owns it.
/// A current directory the system cannot name (one deeper than the longest path) is judged
/// all the same, from the root directory down, by names relative to it ("../..", "..").
/// A name missing from a directory only root may write is root's alone: nothing stands
/// there, and the run's own steps meet that. Whatever the walk cannot look at (an entry it
/// cannot open or stat, a link it cannot read, a chain of more than 40 links, a component on
/// the way that is no directory, an ACL it cannot read) is not judged, and the walk stops
/// there. Every open, stat, readlink and ACL read is an operation of the fault seam. Without
/// `judging` (a run that is not root's) the walk only resolves the path: `judged` stays
/// `none`, and no ACL is read.
walked_place walk_place(disk& d, const std::string& path, path_end end, bool judging);

}  // namespace platform

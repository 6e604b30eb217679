/*
 * Builds the expected refusals as whole lines, newline included, so that a test can compare all of
 * standard error with one string, and walks a path's parent directories to see whether they let
 * other users through.
 */
#include "e2e/root_refusals.h"

#include <sys/stat.h>

#include <cstring>

namespace e2e {

// Carries its own leading "; " and trailing ": ", so the builders join it without adding
// separators.
const std::string kRootStops =
    "; vaskel come root non lavora dove altri possono cambiare le cose: ";

std::string by_user(const std::string& place, const std::string& user) {
  return "vaskel: " + place + ": e' dell'utente " + user + ", che puo' cambiarlo" + kRootStops +
         "avvialo con -u " + user + "\n";
}

std::string by_link(const std::string& place, const std::string& user) {
  return "vaskel: " + place + ": e' un link simbolico dell'utente " + user + kRootStops +
         "avvialo con -u " + user + "\n";
}

std::string by_acl_user(const std::string& place, const std::string& user) {
  // chmod g-w helps against an ACL because, on a file that has one, the group bits are its mask,
  // which caps what named users get.
  return "vaskel: " + place + ": una ACL lascia scriverci l'utente " + user + kRootStops +
         "avvialo con -u " + user + ", o togli la scrittura al gruppo (chmod g-w)\n";
}

std::string by_group(const std::string& place, const std::string& group) {
  return "vaskel: " + place + ": il gruppo " + group + " puo' scriverci" + kRootStops +
         "avvialo con -u e l'utente della stazione, o togli la scrittura al gruppo (chmod g-w)\n";
}

std::string by_everyone(const std::string& place) {
  return "vaskel: " + place + ": chiunque puo' scriverci" + kRootStops +
         "avvialo con -u e l'utente della stazione, o togli la scrittura agli altri (chmod o-w)\n";
}

// `error` is an errno value, turned into text by strerror.
std::string not_judged(const std::string& place, int error) {
  return "vaskel: " + place + ": non so dire chi puo' cambiarlo (" + std::strerror(error) +
         "); vaskel come root non lavora dove non sa chi puo' cambiare le cose: avvialo con -u "
         "e l'utente della stazione\n";
}

bool others_may_reach(const std::filesystem::path& path) {
  // For /opt/bin/x this checks /opt/bin, /opt and /, but not x itself.
  for (std::filesystem::path p = std::filesystem::absolute(path).parent_path();;
       p = p.parent_path()) {
    struct stat st;
    // Only the search bit for others counts: a 0750 directory gives false even for a member of its
    // group. A failed stat also gives false.
    if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    // Tested after the root's own check; the root is its own parent, so without this the loop
    // would not end.
    if (p == p.root_path()) return true;
  }
}

}  // namespace e2e

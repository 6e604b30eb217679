// What the Linux BBS takes for a key its fbb.conf does not give, vaskel takes too: the data
// directory /var/ax25/fbb and the import file /var/ax25/fbb/mail/mail.in (under /usr/local for
// an fbb.conf in /usr/local/etc), the report beside that import file. The runs that reach
// those places run in a private mount namespace whose /var and /usr/local are the test's
// scratch directories, so no file of the machine is read or changed. And a route file named
// hroute.sys in another letter case is cleaned without a word on standard error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/station.h"

namespace e2e {
namespace {

using test_support::file_exists;
using test_support::read_file;
using test_support::write_file;

const std::string kRoute = dos("V Q1ABC.QA.QB\n# Q2DEF.QA.QB\nV Q3GHI.QA.QB\nV Q1ABC.QC.QD\n");
const std::string kVerdicts = "kxkd";
const std::string kCleaned = dos("V Q1ABC.QC.QD\nV Q3GHI.QA.QB\n");

std::string complete_linux_run(const std::string& dir, const std::string& report) {
  return run_header(false, report) + pass_progress(kVerdicts) +
         rename_and_write(2, dir + "hroute.sys", dir + "hroute.old") + report_and_end(report);
}

// A scratch root with var/ and usr/local/ to stand for the machine's /var and /usr/local.
class namespace_root {
 public:
  namespace_root() {
    for (const char* dir :
         {"var/ax25/fbb/mail", "usr/local/var/ax25/fbb/mail", "usr/local/etc/ax25/fbb", "etc"})
      std::filesystem::create_directories(root_ / dir);
  }
  std::string at(const std::string& relative) const { return root_ / relative; }
  // Where /var/... and /usr/local/... of the namespace lie for the test.
  std::string outside(const std::string& inside) const { return at(inside.substr(1)); }
  // Runs vaskel with /var and /usr/local bound to the scratch ones.
  run_result run(std::vector<std::string> args,
                 std::vector<std::pair<std::string, std::string>> env,
                 const std::string& cwd) const {
    run_options options;
    options.argv0 = "unshare";
    options.args = {"--mount",
                    "--propagation",
                    "private",
                    "/bin/sh",
                    "-c",
                    "mount --bind \"$1\" /var && mount --bind \"$2\" /usr/local && shift 2 && "
                    "exec \"$@\"",
                    "sh",
                    at("var"),
                    at("usr/local"),
                    VASKEL_BINARY};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.env = std::move(env);
    return run_program("/usr/bin/unshare", options, "", cwd, root_.path());
  }

 private:
  test_support::scratch_dir root_;
};

// Why the namespace cannot be had here, or empty.
std::string why_no_namespace(const namespace_root& r) {
  if (::geteuid() != 0) return "the tests do not run as root, which a private mount needs";
  if (!file_exists("/usr/bin/unshare")) return "unshare (util-linux) is not installed";
  for (const std::string& path : {r.at(""), std::string(VASKEL_BINARY)})
    if (path.starts_with("/var/") || path.starts_with("/usr/local/"))
      return path + " lies under /var or /usr/local, which the namespace hides";
  const run_result probe = r.run({"--version"}, {}, r.at(""));
  if (probe.status != 0) return "no private mount namespace: " + probe.errors;
  return {};
}

TEST(BbsDefaults, WhatFbbConfDoesNotGiveIsTheBbsOwnPlace) {
  struct default_case {
    const char* what;
    std::string conf;   // where fbb.conf lies, inside the namespace or under the root (ROOT)
    std::string lines;  // its keys
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::string data;    // the route file's directory, inside the namespace
    std::string report;  // the report, inside the namespace
  };
  const std::string var = "/var/ax25/fbb/";
  const std::string local = "/usr/local/var/ax25/fbb/";
  const default_case cases[] = {
      {"-c, no data, no import",
       "ROOT/etc/fbb.conf",
       "callsign = Q9BBS\n",
       {"-c", "CONF"},
       {},
       var,
       var + "mail/vaskel.res"},
      {"FBBCONF, no data, no import",
       "ROOT/etc/fbb.conf",
       "",
       {},
       {{"FBBCONF", "CONF"}},
       var,
       var + "mail/vaskel.res"},
      {"an /etc place, an empty import",
       "ROOT/etc/fbb.conf",
       "import =\n",
       {},
       {{"VASKEL_FBBCONF_PATH", "CONF"}},
       var,
       var + "mail/vaskel.res"},
      {"data but no import: the report beside the BBS's MAIL.IN, not under data",
       "ROOT/etc/fbb.conf",
       "data = /usr/local/var/ax25/fbb\n",
       {"-c", "CONF"},
       {},
       local,
       var + "mail/vaskel.res"},
      {"/usr/local/etc/ax25/fbb/fbb.conf, a usual place",
       "/usr/local/etc/ax25/fbb/fbb.conf",
       "",
       {},
       {{"VASKEL_FBBCONF_PATH", "CONF"}},
       local,
       local + "mail/vaskel.res"},
      {"/usr/local/etc/ax25/fbb.conf, a usual place",
       "/usr/local/etc/ax25/fbb.conf",
       "",
       {},
       {{"VASKEL_FBBCONF_PATH", "/nowhere/fbb.conf:CONF"}},
       local,
       local + "mail/vaskel.res"},
      {"/usr/local/etc/ax25/fbb.conf through -c",
       "/usr/local/etc/ax25/fbb.conf",
       "",
       {"-c", "CONF"},
       {},
       var,
       var + "mail/vaskel.res"},
  };
  for (const default_case& c : cases) {
    SCOPED_TRACE(c.what);
    const namespace_root r;
    if (const std::string why = why_no_namespace(r); !why.empty()) GTEST_SKIP() << why;
    const std::string conf =
        c.conf.starts_with("ROOT/") ? r.at(c.conf.substr(5)) : c.conf;  // as vaskel names it
    write_file(c.conf.starts_with("ROOT/") ? conf : r.outside(conf), c.lines);
    const auto named = [&](std::string text) {
      for (size_t at; (at = text.find("CONF")) != std::string::npos;) text.replace(at, 4, conf);
      return text;
    };
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(named(a));
    std::vector<std::pair<std::string, std::string>> env;
    for (const auto& [name, value] : c.env) env.emplace_back(name, named(value));
    write_file(r.outside(c.data + "hroute.sys"), kRoute);
    const run_result run = r.run(args, env, r.at(""));
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.out, complete_linux_run(c.data, c.report));
    EXPECT_EQ(read_file(r.outside(c.data + "hroute.sys")), kCleaned);
    EXPECT_EQ(read_file(r.outside(c.data + "hroute.old")), kRoute);
    EXPECT_TRUE(is_report(read_file(r.outside(c.report)), count(kVerdicts), run));
  }
}

// A route file found as HROUTE.SYS (or Hroute.Sys) is cleaned under its own name, and neither
// a run nor a dry run says anything about the name on standard error.
TEST(BbsDefaults, ARouteFileInAnotherLetterCaseIsCleanedWithoutAWord) {
  for (const char* name : {"HROUTE.SYS", "Hroute.Sys"}) {
    for (const bool dry : {false, true}) {
      SCOPED_TRACE(std::string(name) + (dry ? " dry run" : " run"));
      const test_support::scratch_dir root;
      std::filesystem::create_directories(root / "fbb/mail");
      write_file(root / "fbb.conf",
                 "data = " + (root / "fbb") + "\nimport = " + (root / "fbb/mail/mail.in") + "\n");
      write_file(root / ("fbb/" + std::string(name)), kRoute);
      run_options options;
      options.args = {dry ? "-n" : "-q", "-c", root / "fbb.conf"};
      const run_result r =
          run_program(VASKEL_BINARY, options, root / "vaskel", root.path(), root.path());
      EXPECT_EQ(r.status, 0);
      const std::string route = root / ("fbb/" + std::string(name));
      EXPECT_EQ(r.errors, "");
      EXPECT_EQ(read_file(route), dry ? kRoute : kCleaned);
      EXPECT_FALSE(file_exists(root / "fbb/hroute.sys"));
    }
  }
}

}  // namespace
}  // namespace e2e

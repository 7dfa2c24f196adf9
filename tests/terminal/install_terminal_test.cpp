// The programs as a user installs them: `cmake --install` into a staging
// folder, the manual pages as man shows them, and the Debian package checked
// by lintian, unpacked into a temporary root and run from there in a real
// terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "pc/version.h"
#include "tests/terminal/tmux_session.h"

namespace termtest {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kDocDir = "share/doc/quorlan-companions";
const std::string kGuide = "share/quorlan-companions/QL.DOC";

CommandResult Shell(const std::string& line) { return RunCommand({"sh", "-c", line}); }

std::vector<std::string> FilesUnder(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), root).string());
  std::sort(files.begin(), files.end());
  return files;
}

// The relative links of a Markdown file (those with no scheme), without any
// "#part".
std::vector<std::string> RelativeLinks(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> links;
  const std::regex link(R"(\]\(([^)#]+)[^)]*\))");
  const std::string all = text.str();
  for (auto it = std::sregex_iterator(all.begin(), all.end(), link); it != std::sregex_iterator(); ++it) {
    const std::string target = (*it)[1];
    if (target.find("://") == std::string::npos) links.push_back(target);
  }
  return links;
}

// The first screens as a new user sees them: qlsetup's warning that it made
// QL3.DAT and then its main menu; qldoc showing the user guide, named by
// its installed path as the manual page shows it. Both end with Esc and exit
// code 0.
void RunBothPrograms(const std::string& bin, const std::string& guide) {
  {
    SCOPED_TRACE("qlsetup");
    TmuxSession s(ShellQuote(bin + "/qlsetup"));
    ASSERT_TRUE(s.WaitForText(" Press any key to continue ", 5s)) << s.Screen();
    EXPECT_TRUE(fs::exists(s.WorkDir() + "/QL3.DAT"));
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForText("Quit To DOS", 5s)) << s.Screen();
    EXPECT_NE(s.Screen().find(std::string("Setup Program Version ") + pc::kVersion), std::string::npos) << s.Screen();
    s.SendKeys({"Escape"});
    EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
  }
  {
    SCOPED_TRACE("qldoc");
    TmuxSession s(ShellQuote(bin + "/qldoc") + " " + ShellQuote(guide));
    ASSERT_TRUE(s.WaitForText("Quorlan Documentation", 5s)) << s.Screen();
    EXPECT_TRUE(s.WaitForText("QUORLAN 3.10 COMPANION PROGRAMS", 5s)) << s.Screen();
    EXPECT_NE(s.Screen().find("Direction Keys to Change Location"), std::string::npos) << s.Screen();
    s.SendKeys({"Escape"});
    EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
  }
}

TEST(Install, LaysOutProgramsPagesAndDocumentsAndThePagesRenderWithoutWarnings) {
  Folder stage;
  CommandResult install = RunCommand({"cmake", "--install", QL_BINARY_DIR, "--prefix", stage.Path()});
  ASSERT_EQ(install.status, 0) << install.err;
  std::vector<std::string> expected = {
      "bin/qldoc",
      "bin/qlsetup",
      kDocDir + "/LICENSE",
      kDocDir + "/README.md",
      kDocDir + "/changelog.Debian.gz",
      kDocDir + "/changelog.gz",
      kDocDir + "/copyright",
      "share/man/man1/qldoc.1.gz",
      "share/man/man1/qlsetup.1.gz",
      kGuide,
  };
  // The README's pictures and documents come along, as in the source tree.
  for (const auto& entry : fs::directory_iterator(std::string(QL_SOURCE_DIR) + "/docs")) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".md" || ext == ".svg") expected.push_back(kDocDir + "/docs/" + entry.path().filename().string());
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesUnder(stage.Path()), expected);

  // Every link of the installed README reaches an installed file.
  const std::string doc_dir = stage.Path() + "/" + kDocDir;
  const std::vector<std::string> links = RelativeLinks(doc_dir + "/README.md");
  EXPECT_GE(links.size(), 10u);
  for (const std::string& link : links) EXPECT_TRUE(fs::is_regular_file(doc_dir + "/" + link)) << link;

  for (const char* page : {"qlsetup", "qldoc"}) {
    SCOPED_TRACE(page);
    const std::string path = ShellQuote(stage.Path() + "/share/man/man1/" + page + ".1.gz");
    CommandResult groff = Shell("zcat " + path + " | groff -man -ww -z");
    EXPECT_EQ(groff.status, 0);
    EXPECT_EQ(groff.err, "");
    CommandResult man = RunCommand({"man", "--warnings=w", "-l", stage.Path() + "/share/man/man1/" + page + ".1.gz"},
                                   {{"MANWIDTH", "80"}, {"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(man.err, "");
    EXPECT_NE(man.out.find("EXIT STATUS"), std::string::npos) << man.out;
    EXPECT_NE(man.out.find(std::string(page) + " " + pc::kVersion), std::string::npos) << "the version in the footer";
  }
}

TEST(Install, DebianPackagePassesLintianAndRunsFromATemporaryRoot) {
  if (QL_SANITIZED) GTEST_SKIP() << "the package is made from the optimised build";
  Folder out;
  CommandResult cpack = RunCommand({"cpack", "-G", "DEB", "-B", out.Path(), "--config",
                                    std::string(QL_BINARY_DIR) + "/CPackConfig.cmake"});
  ASSERT_EQ(cpack.status, 0) << cpack.out << cpack.err;
  const std::string deb = out.Path() + "/quorlan-companions_" + std::string(pc::kVersion) + "-1_" +
                          Shell("dpkg --print-architecture | tr -d '\\n'").out + ".deb";
  ASSERT_TRUE(fs::exists(deb)) << cpack.out;

  // No lintian error; the warnings left are listed in the README.
  CommandResult lintian = RunCommand({"lintian", deb});
  std::istringstream report(lintian.out);
  for (std::string line; std::getline(report, line);) EXPECT_NE(line.rfind("E: ", 0), 0u) << line;

  // Every file root's, programs 0755, the rest 0644.
  std::istringstream listing(RunCommand({"dpkg-deb", "-c", deb}).out);
  for (std::string line; std::getline(listing, line);) {
    SCOPED_TRACE(line);
    EXPECT_NE(line.find(" root/root "), std::string::npos);
    const bool program = line.find("./usr/bin/ql") != std::string::npos;
    const bool folder = line[0] == 'd';
    EXPECT_EQ(line.substr(0, 10), folder || program ? line[0] + std::string("rwxr-xr-x") : "-rw-r--r--");
  }
  CommandResult depends = RunCommand({"dpkg-deb", "-f", deb, "Depends"});
  EXPECT_NE(depends.out.find("libtinfo6"), std::string::npos) << "computed by shlibdeps: " << depends.out;

  Folder root;
  ASSERT_EQ(RunCommand({"dpkg", "-x", deb, root.Path()}).status, 0);
  RunBothPrograms(root.Path() + "/usr/bin", root.Path() + "/usr/" + kGuide);
}

}  // namespace
}  // namespace termtest

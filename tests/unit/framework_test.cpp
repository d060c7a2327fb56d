// The framework's part of a program: how arguments arrive and how a run ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/command_line_info.h"
#include "framework/win_app.h"
#include "framework/win_main.h"
#include "tests/fake/simulated_windows.h"
#include "tests/fake/test_text.h"

namespace {

struct Arrival {
  std::u16string param;
  bool isFlag;
  bool isLast;
  bool operator==(const Arrival& other) const {
    return param == other.param && isFlag == other.isFlag && isLast == other.isLast;
  }
};

void PrintTo(const Arrival& a, std::ostream* out) {
  *out << "{" << std::string(a.param.begin(), a.param.end()) << ", " << a.isFlag << ", " << a.isLast
       << "}";
}

class RecordingInfo : public CCommandLineInfo {
 public:
  using CCommandLineInfo::ParseParam;
  void ParseParam(const win::WCHAR* param, win::BOOL isFlag, win::BOOL isLast) override {
    arrivals.push_back({param, isFlag != FALSE, isLast != FALSE});
  }
  std::vector<Arrival> arrivals;
};

std::vector<Arrival> Arrivals(const std::u16string& commandLine) {
  SimulatedWindows os(u"C:\\p.exe", commandLine);
  CWinApp app(os);
  RecordingInfo info;
  app.ParseCommandLine(info);
  return info.arrivals;
}

TEST(ParseCommandLine, HandsOverEachArgumentAfterTheProgramName) {
  EXPECT_EQ(Arrivals(u"\"C:\\p.exe\" /install -x word \"/quoted flag\" \"\""),
            (std::vector<Arrival>{{u"install", true, false},
                                  {u"x", true, false},
                                  {u"word", false, false},
                                  {u"quoted flag", true, false},
                                  {u"", false, true}}));
}

TEST(ParseCommandLine, StripsOnlyTheFirstMark) {
  EXPECT_EQ(
      Arrivals(u"p.exe //a --b / -"),
      (std::vector<Arrival>{
          {u"/a", true, false}, {u"-b", true, false}, {u"", true, false}, {u"", true, true}}));
}

TEST(ParseCommandLine, HandsOverNothingWithoutArguments) {
  EXPECT_TRUE(Arrivals(u"\"C:\\p.exe\"   ").empty());
}

TEST(CommandLineInfo, KeepsTheFirstPlainArgumentAsTheFileToOpen) {
  CCommandLineInfo info;
  info.ParseParam(u"x", TRUE, FALSE);
  info.ParseParam(u"a.txt", FALSE, FALSE);
  info.ParseParam(u"b.txt", FALSE, TRUE);
  EXPECT_EQ(info.m_strFileName, u"a.txt");
  EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileOpen);
}

TEST(CommandLineInfo, WidensNarrowArguments) {
  RecordingInfo info;
  info.ParseParam("インストール", TRUE, TRUE);
  EXPECT_EQ(info.arrivals, (std::vector<Arrival>{{u"インストール", true, true}}));
}

class ScriptedApp : public CWinApp {
 public:
  ScriptedApp(WindowsApi& os, win::BOOL result, int exitCode)
      : CWinApp(os), result_(result), exitCode_(exitCode) {}
  win::BOOL InitInstance() override {
    ranInit = true;
    return result_;
  }
  int ExitInstance() override {
    ranExit = true;
    return exitCode_;
  }
  bool ranInit = false;
  bool ranExit = false;

 private:
  win::BOOL result_;
  int exitCode_;
};

TEST(AfxWinMain, EndsThroughExitInstanceWhenInitInstanceReturns) {
  for (win::BOOL result : {FALSE, TRUE}) {
    SimulatedWindows os(u"C:\\p.exe", u"p.exe");
    ScriptedApp app(os, result, 0);
    EXPECT_EQ(AfxWinMain(app), 0);
    EXPECT_TRUE(app.ranInit);
    EXPECT_TRUE(app.ranExit);
  }
}

TEST(AfxWinMain, RestrictsDllLoadingBeforeAnythingElse) {
  SimulatedWindows os(u"C:\\p.exe", u"p.exe");
  ScriptedApp app(os, FALSE, 0);
  AfxWinMain(app);
  ASSERT_FALSE(os.Calls().empty());
  EXPECT_EQ(os.Calls().front(), "SetDefaultDllDirectories");
  EXPECT_EQ(os.DllDirectoryFlags(), win::LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// before InitInstance, redirection trust (links a user made are not followed) and the system
// folder's images first, one word of flags each.
TEST(AfxWinMain, TurnsOnTheMitigationsAgainstPlantedLinksAndImages) {
  SimulatedWindows os(u"C:\\p.exe", u"p.exe");
  ScriptedApp app(os, FALSE, 0);
  AfxWinMain(app);
  ASSERT_EQ(os.Mitigations().size(), 2u);
  EXPECT_EQ(os.Mitigations()[0].policy, win::ProcessRedirectionTrustPolicy);
  EXPECT_EQ(os.Mitigations()[0].flags, 0x1u) << "EnforceRedirectionTrust";
  EXPECT_EQ(os.Mitigations()[1].policy, win::ProcessImageLoadPolicy);
  EXPECT_EQ(os.Mitigations()[1].flags, 0x4u) << "PreferSystem32Images alone";
  for (const SimMitigation& mitigation : os.Mitigations()) {
    EXPECT_EQ(mitigation.length, 4u);
  }
  const std::vector<std::string> start(os.Calls().begin(), os.Calls().begin() + 3);
  EXPECT_EQ(start,
            (std::vector<std::string>{"SetDefaultDllDirectories", "SetProcessMitigationPolicy",
                                      "SetProcessMitigationPolicy"}));
  EXPECT_TRUE(app.ranInit);
}

// A Windows without them (7, 8, early 10) refuses each call; the program starts all the same.
TEST(AfxWinMain, GoesOnWhereTheMitigationsAreMissing) {
  SimulatedWindows os(u"C:\\p.exe", u"p.exe");
  os.SetMitigationsMissing();
  ScriptedApp app(os, FALSE, 0);
  EXPECT_EQ(AfxWinMain(app), 0);
  EXPECT_TRUE(os.Mitigations().empty());
  EXPECT_TRUE(app.ranInit);
  EXPECT_TRUE(app.ranExit);
}

TEST(AfxWinMain, BaseInitInstanceSucceedsAndExitInstanceGivesZero) {
  SimulatedWindows os(u"C:\\p.exe", u"p.exe");
  CWinApp app(os);
  EXPECT_TRUE(app.InitInstance());
  EXPECT_EQ(AfxWinMain(app), 0);
}

TEST(RuntimeClass, KnowsItsAncestry) {
  SimulatedWindows os(u"C:\\p.exe", u"p.exe");
  CWinApp app(os);
  EXPECT_TRUE(app.IsKindOf(RUNTIME_CLASS(CCmdTarget)));
  EXPECT_TRUE(app.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(app.IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_STREQ(app.GetRuntimeClass()->m_lpszClassName, "CWinApp");
}

// Window procedures reach the program through its application object; a program run inside
// another's (as the simulated launcher runs inside the updater's world) hands it back when done.
TEST(AfxGetApp, IsTheApplicationObjectOfTheRunningProgram) {
  SimulatedWindows os(u"C:\\p.exe", u"p.exe");
  CWinApp outer(os);
  EXPECT_EQ(AfxGetApp(), &outer);
  {
    CWinApp inner(os);
    EXPECT_EQ(AfxGetApp(), &inner);
  }
  EXPECT_EQ(AfxGetApp(), &outer);
}

}  // namespace

// Stopping the running product: its main windows asked to close, the processes that hold its
// modules ended.
#include "updater/product_stopper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/fake/program_run.h"
#include "updater/updater_app.h"

namespace {

using win::BOOL;
using win::DWORD;

const std::u16string kUpdater = u"C:\\Users\\aki\\Downloads\\Zelquor 1.1.4\\ZelquorUpdater.exe";
const std::u16string kProductFolder = u"C:\\Program Files\\Zelquor\\";
const std::u16string kProduct = kProductFolder + u"Zelquor.exe";
const std::u16string kCore = kProductFolder + u"ZelquorCore.dll";
const std::u16string kSecondProduct = u"C:\\Program Files\\Zelquor\\ZelquorViewer.exe";
const std::u16string kHost = u"C:\\Windows\\System32\\rundll32.exe";
const std::u16string kSystemLibrary = u"C:\\Windows\\System32\\kernel32.dll";
const std::u16string kMainFrame = u"ZelquorMainFrameClass";
// A path longer than a 260-character buffer holds, in a folder of the product's.
const std::u16string kLongFolder = kProductFolder + std::u16string(250, u'x') + u"\\";

// A process already running when the updater starts.
struct Running {
  std::u16string image;
  std::vector<std::u16string> libraries = {};
  std::function<void(SimProgram&)> change = [](SimProgram&) {};
};

SimulatedWindows MakeWorld() { return SimulatedWindows(kUpdater, u"\"" + kUpdater + u"\""); }

DWORD AddRunning(SimulatedWindows& os, const Running& running) {
  SimProgram program;
  program.libraries = running.libraries;
  running.change(program);
  return os.AddRunningProcess(running.image, SimulatedWindows::kOwnProcessId, program);
}

std::multiset<std::u16string> TerminatedImages(const SimulatedWindows& os) {
  std::multiset<std::u16string> images;
  for (const SimEvent& event : os.Events()) {
    if (event.kind == SimEventKind::kTermination) {
      images.insert(os.FindProcess(event.processId)->imagePath);
    }
  }
  return images;
}

// ---- Ending the processes that hold the product's modules.

struct TerminateCase {
  const char* name;
  std::vector<Running> running;
  BOOL expectedResult;
  std::multiset<std::u16string> expectedTerminated;  // each at most once
  // Terminated, and still ending when the pass is over.
  std::set<std::u16string> expectedStillEnding = {};
};

void PrintTo(const TerminateCase& c, std::ostream* out) { *out << c.name; }

void Is64Bit(SimProgram& program) { program.is64Bit = true; }

// Terminated, the process takes this long to end; the updater waits up to 5 seconds.
std::function<void(SimProgram&)> EndsAfterTermination(std::uint64_t milliseconds) {
  return [milliseconds](SimProgram& program) { program.terminationDelayMs = milliseconds; };
}

const TerminateCase kTerminateCases[] = {
    {"nothing else runs: the updater survives, its own name contains the tag", {}, TRUE, {}},
    {"the product's executable", {{kProduct}}, TRUE, {kProduct}},
    {"the running installer",
     {{kProductFolder + u"ZelquorInstaller.exe"}},
     TRUE,
     {kProductFolder + u"ZelquorInstaller.exe"}},
    {"several product modules: one termination",
     {{kProduct, {kSystemLibrary, kCore, kProductFolder + u"ZelquorUi.dll"}}},
     TRUE,
     {kProduct}},
    {"a plain host that loaded a product library",
     {{kHost, {kSystemLibrary, kCore}}},
     TRUE,
     {kHost}},
    {"another copy of the updater, from another folder, survives",
     {{u"D:\\Old\\ZelquorUpdater.exe", {kSystemLibrary}}},
     TRUE,
     {}},
    {"another copy of the updater that loaded a product library",
     {{u"D:\\Old\\ZelquorUpdater.exe", {kCore}}},
     TRUE,
     {u"D:\\Old\\ZelquorUpdater.exe"}},
    {"the tag in other letter case does not match",
     {{u"C:\\Tools\\zelquor.exe", {u"C:\\Tools\\zelquor.dll", u"C:\\Tools\\ZELQUORCORE.DLL"}},
      {u"C:\\Tools\\ZelQuor.exe"}},
     TRUE,
     {}},
    {"unrelated programs survive",
     {{u"C:\\Windows\\explorer.exe", {kSystemLibrary}}, {u"C:\\Tools\\Pelmarin.exe"}},
     TRUE,
     {}},
    {"the tag only in the folder's name does not match",
     {{kProductFolder + u"helper.exe", {kProductFolder + u"core.dll"}}},
     TRUE,
     {}},
    {"a process that cannot be opened is passed over",
     {{kProduct, {}, [](SimProgram& p) { p.cannotBeOpened = true; }}, {kSecondProduct}},
     TRUE,
     {kSecondProduct}},
    // Ended at once, it is gone from the next pass's list: only this pass can tell the failure.
    {"the wait for a process's end fails: the pass fails",
     {{kProduct, {}, [](SimProgram& p) { p.waitFails = true; }}},
     FALSE,
     {kProduct}},
    {"a process that ends between listing and opening is passed over",
     {{kProduct, {}, [](SimProgram& p) { p.vanishesAfterListing = true; }}, {kSecondProduct}},
     TRUE,
     {kSecondProduct}},
    // 64-bit processes, seen from the 32-bit updater on 64-bit Windows: their module lists
    // cannot be read, so their executables' names decide, and the pass goes on.
    {"unreadable module list: the executable's name decides and the pass goes on",
     {{kProduct, {kCore}, Is64Bit},
      {u"C:\\Tools\\host64.exe", {kCore}, Is64Bit},
      {u"D:\\Old\\ZelquorUpdater.exe", {}, Is64Bit},
      {kSecondProduct}},
     FALSE,
     {kProduct, kSecondProduct}},
    {"unreadable module list and an executable path too long to read",
     {{kLongFolder + u"Zelquor.exe", {}, Is64Bit}, {kSecondProduct}},
     FALSE,
     {kSecondProduct}},
    {"a module path too long to read is passed over, the next module still counts",
     {{kHost, {kLongFolder + u"ZelquorCore.dll", kCore}},
      {u"C:\\Tools\\other.exe", {kLongFolder + u"ZelquorCore.dll"}}},
     TRUE,
     {kHost}},
    {"a refused termination fails the pass, which goes on",
     {{kProduct, {}, [](SimProgram& p) { p.terminationFails = true; }}, {kSecondProduct}},
     FALSE,
     {kSecondProduct}},
    // Ending takes time: the wait sees it through as long as it lasts up to 5 seconds.
    {"a process that takes 2 seconds to end after termination",
     {{kProduct, {}, EndsAfterTermination(2000)}, {kSecondProduct}},
     TRUE,
     {kProduct, kSecondProduct}},
    {"a process that ends as the 5 seconds run out",
     {{kProduct, {}, EndsAfterTermination(5000)}},
     TRUE,
     {kProduct}},
    {"a process still ending after the wait fails the pass, which goes on",
     {{kProduct, {}, EndsAfterTermination(5001)}, {kSecondProduct}},
     FALSE,
     {kProduct, kSecondProduct},
     {kProduct}},
    {"a process that takes longer than 5 seconds is passed over, the next one still ended",
     {{kHost, {kCore}, EndsAfterTermination(60000)},
      {kProduct, {}, EndsAfterTermination(1000)},
      {kSecondProduct, {}, EndsAfterTermination(60000)}},
     FALSE,
     {kHost, kProduct, kSecondProduct},
     {kHost, kSecondProduct}},
};

class TerminateProducts : public testing::TestWithParam<TerminateCase> {};

TEST_P(TerminateProducts, EndsExactlyTheProductsProcesses) {
  const TerminateCase& c = GetParam();
  SimulatedWindows os = MakeWorld();
  for (const Running& running : c.running) AddRunning(os, running);

  EXPECT_EQ(TerminateProductProcesses(os, u"Zelquor"), c.expectedResult);

  EXPECT_EQ(TerminatedImages(os), c.expectedTerminated);
  for (const Running& running : c.running) {
    const SimProcess* process = os.FindProcess(running.image);
    const bool ended = process->terminated || process->program.vanishesAfterListing;
    EXPECT_EQ(process->running, !ended || c.expectedStillEnding.count(running.image) > 0)
        << Utf16ToUtf8(running.image);
    if (process->terminated && !process->running) {
      EXPECT_EQ(process->exitCode, 0u);
    }
  }
  EXPECT_TRUE(os.FindProcess(SimulatedWindows::kOwnProcessId)->running);
  EXPECT_EQ(os.OpenHandleCount(), 0u);
  for (DWORD rights : os.OpenProcessRights()) EXPECT_EQ(rights, 0x100411u);
  EXPECT_EQ(os.UnknownModulesAsked(), 0) << "only the modules the list named are looked at";
  EXPECT_EQ(os.UnknownProcessesAsked(), 0) << "only the processes the list named are opened";
}

INSTANTIATE_TEST_SUITE_P(Processes, TerminateProducts, testing::ValuesIn(kTerminateCases));

// More processes than the first list holds (1024), more modules than the first module list holds
// (256 four-byte handles on the shipped 32-bit program, 128 eight-byte ones here): the lists grow
// until they are whole, so products at their ends are found.
TEST(TerminateProductProcesses, ReadsListsLongerThanTheFirstBuffers) {
  SimulatedWindows os = MakeWorld();
  for (int i = 0; i < 1100; ++i) {
    AddRunning(os, {u"C:\\Tools\\tool" + Utf8ToUtf16(std::to_string(i)) + u".exe"});
  }
  std::vector<std::u16string> libraries;
  for (int i = 0; i < 300; ++i) {
    libraries.push_back(u"C:\\Windows\\System32\\lib" + Utf8ToUtf16(std::to_string(i)) + u".dll");
  }
  libraries.push_back(kCore);
  AddRunning(os, {kHost, libraries});
  AddRunning(os, {kProduct});

  EXPECT_TRUE(TerminateProductProcesses(os, u"Zelquor"));
  EXPECT_EQ(TerminatedImages(os), (std::multiset<std::u16string>{kHost, kProduct}));
  EXPECT_EQ(os.OpenHandleCount(), 0u);
}

// The updater needs only its own file name, so it reads its path however long the folder is (up
// to the longest path Windows has), never cut; only a path it cannot read at all stops the pass
// before it lists any process.
struct OwnPathCase {
  const char* name;
  std::size_t length;  // of the updater's own path
  BOOL expectedResult;
};

void PrintTo(const OwnPathCase& c, std::ostream* out) { *out << c.name; }

const OwnPathCase kOwnPathCases[] = {
    {"259 characters: the 260-character buffer holds it", 259, TRUE},
    {"260 characters: no room for the NUL in 260", 260, TRUE},
    {"a thousand characters", 1000, TRUE},
    {"32,767 characters: the longest path Windows has", 32767, TRUE},
    {"32,768 characters: longer than any Windows path", 32768, FALSE},
};

class OwnPathLength : public testing::TestWithParam<OwnPathCase> {};

TEST_P(OwnPathLength, StopsTheProductFromAnyFolderWindowsAllows) {
  const OwnPathCase& c = GetParam();
  const std::u16string name = u"\\ZelquorUpdater.exe";
  const std::u16string self = u"C:\\" + std::u16string(c.length - 3 - name.size(), u'u') + name;
  ASSERT_EQ(self.size(), c.length);
  SimulatedWindows os(self, u"\"" + self + u"\"");
  AddRunning(os, {kProduct});
  AddRunning(os, {u"D:\\Old\\ZelquorUpdater.exe"});

  EXPECT_EQ(TerminateProductProcesses(os, u"Zelquor"), c.expectedResult);
  EXPECT_EQ(os.Called("EnumProcesses"), c.expectedResult == TRUE);
  EXPECT_EQ(TerminatedImages(os).count(kProduct), c.expectedResult == TRUE ? 1u : 0u);
  EXPECT_TRUE(os.FindProcess(SimulatedWindows::kOwnProcessId)->running);
  EXPECT_TRUE(os.FindProcess(u"D:\\Old\\ZelquorUpdater.exe")->running)
      << "another copy of the updater";
}

INSTANTIATE_TEST_SUITE_P(Lengths, OwnPathLength, testing::ValuesIn(kOwnPathCases));

TEST(TerminateProductProcesses, FailsAtOnceWithoutItsOwnNameOrTheProcessList) {
  {
    SimulatedWindows os = MakeWorld();
    AddRunning(os, {kProduct});
    os.SetOwnPathUnreadable();
    EXPECT_FALSE(TerminateProductProcesses(os, u"Zelquor"));
    EXPECT_FALSE(os.Called("EnumProcesses"));
  }
  {
    SimulatedWindows os = MakeWorld();
    AddRunning(os, {kProduct});
    os.FailCallAt(2);  // the own name, its file name, then the process list
    EXPECT_FALSE(TerminateProductProcesses(os, u"Zelquor"));
    EXPECT_EQ(os.Calls()[2], "EnumProcesses");
    EXPECT_FALSE(os.Called("OpenProcess"));
  }
}

// Memory that runs out as a list or the own path grows. The pass cannot look at every process, so
// it reports failure: without the process list or its own name it ends nothing; a process whose
// module list cannot grow is judged by its executable's name, and the pass goes on. Sizes in
// bytes: the own path starts at 260 characters, the process list at 4096, a module list at 1024
// (eight-byte handles here); each doubles.
struct MemoryCase {
  const char* name;
  std::size_t ownPathLength;  // 0: the usual path
  int otherProcesses;         // unrelated tools running beside the product
  int hostLibraries;          // a host holding a product library after this many others
  std::size_t availableMemory;
  std::multiset<std::u16string> expectedTerminated;
};

void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.name; }

const MemoryCase kMemoryCases[] = {
    {"the process list cannot grow", 0, 1100, 0, 520 + 4096, {}},
    {"no memory for the first process list", 0, 0, 0, 520 + 4095, {}},
    {"a module list cannot grow: its process is judged by its executable",
     0,
     0,
     300,
     520 + 4096 + 2048,
     {kProduct}},
    {"the own path cannot grow", 1000, 0, 0, 520, {}},
};

class OutOfMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(OutOfMemory, ReportsFailureAndFreesWhatItHeld) {
  const MemoryCase& c = GetParam();
  const std::u16string name = u"\\ZelquorUpdater.exe";
  const std::u16string self =
      c.ownPathLength == 0
          ? kUpdater
          : u"C:\\" + std::u16string(c.ownPathLength - 3 - name.size(), u'u') + name;
  SimulatedWindows os(self, u"\"" + self + u"\"");
  for (int i = 0; i < c.otherProcesses; ++i) {
    AddRunning(os, {u"C:\\Tools\\tool" + Utf8ToUtf16(std::to_string(i)) + u".exe"});
  }
  if (c.hostLibraries > 0) {
    std::vector<std::u16string> libraries;
    for (int i = 0; i < c.hostLibraries; ++i) {
      libraries.push_back(u"C:\\Windows\\System32\\lib" + Utf8ToUtf16(std::to_string(i)) + u".dll");
    }
    libraries.push_back(kCore);
    AddRunning(os, {kHost, libraries});
  }
  AddRunning(os, {kProduct});
  os.SetAvailableMemory(c.availableMemory);

  EXPECT_FALSE(TerminateProductProcesses(os, u"Zelquor"));
  EXPECT_EQ(TerminatedImages(os), c.expectedTerminated);
  EXPECT_EQ(os.LiveMemoryBlocks(), 0u);
  EXPECT_EQ(os.OpenHandleCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Growth, OutOfMemory, testing::ValuesIn(kMemoryCases));

// ---- Closing the product's main windows.

void CloseMainWindowsForTest(SimulatedWindows& os) {
  ClosedProcesses closed(os);
  EXPECT_TRUE(CloseMainWindows(os, kMainFrame.c_str(), &closed));
}

struct Window {
  std::u16string className;
  SimCloseAnswer answer;
  int expectedCloseMessages;
};

struct CloseCase {
  const char* name;
  std::vector<Window> windows;  // each of a process of its own
  int expectedPasses;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

const SimCloseAnswer kCloses = SimCloseAnswer::kClosesAndEnds;
const SimCloseAnswer kIgnores = SimCloseAnswer::kIgnores;
const SimCloseAnswer kLingers = SimCloseAnswer::kClosesAndLingers;

const CloseCase kCloseCases[] = {
    {"no product window", {{u"Notepad", kCloses, 0}}, 0},
    {"the main window closes", {{kMainFrame, kCloses, 1}, {u"Notepad", kCloses, 0}}, 1},
    {"a main window that takes a while to end its process", {{kMainFrame, kLingers, 1}}, 1},
    {"a main window that ignores WM_CLOSE gets three", {{kMainFrame, kIgnores, 3}}, 3},
    {"two main windows", {{kMainFrame, kCloses, 1}, {kMainFrame, kIgnores, 3}}, 3},
    {"a class that only contains the main class: nothing without a main window",
     {{u"ZelquorMainFrameClassEx", kCloses, 0}, {u"AfxZelquorMainFrameClass", kIgnores, 0}},
     0},
    {"a class that only contains the main class closes beside a main window",
     {{u"AfxZelquorMainFrameClass:1", kIgnores, 1}, {kMainFrame, kCloses, 1}},
     1},
    {"the main class in other letter case: found, so three passes, but never sent a message",
     {{u"zelquorMainFrameClass", kIgnores, 0}},
     3},
};

class CloseWindows : public testing::TestWithParam<CloseCase> {};

TEST_P(CloseWindows, SendsWmCloseToTheMatchingWindows) {
  const CloseCase& c = GetParam();
  SimulatedWindows os = MakeWorld();
  std::vector<DWORD> owners;
  for (const Window& window : c.windows) {
    owners.push_back(AddRunning(os, {u"C:\\Tools\\program.exe"}));
    os.AddTopLevelWindow(owners.back(), window.className, window.answer);
  }

  ClosedProcesses closed(os);
  EXPECT_TRUE(CloseMainWindows(os, kMainFrame.c_str(), &closed));

  for (std::size_t i = 0; i < c.windows.size(); ++i) {
    EXPECT_EQ(os.CloseMessagesTo(owners[i]), c.windows[i].expectedCloseMessages)
        << Utf16ToUtf8(c.windows[i].className);
  }
  for (const SimMessage& message : os.SentMessages()) {
    EXPECT_EQ(message.message, win::WM_CLOSE);
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_EQ(message.lParam, 0);
  }
  EXPECT_EQ(std::count(os.Calls().begin(), os.Calls().end(), "EnumWindows"), c.expectedPasses);
  EXPECT_FALSE(os.Called("TerminateProcess")) << "closing ends no process";
}

INSTANTIATE_TEST_SUITE_P(Windows, CloseWindows, testing::ValuesIn(kCloseCases));

// A class name that cannot be read says nothing about the window: it gets no WM_CLOSE.
TEST(CloseMainWindows, SendsNothingWhereTheClassNameCannotBeRead) {
  SimulatedWindows os = MakeWorld();
  os.AddTopLevelWindow(AddRunning(os, {kProduct}), kMainFrame, kIgnores);
  os.FailCallsNamed("GetClassNameW");
  ClosedProcesses closed(os);
  EXPECT_TRUE(CloseMainWindows(os, kMainFrame.c_str(), &closed));
  EXPECT_TRUE(os.SentMessages().empty());
}

TEST(CloseMainWindows, FailsWhenTheWindowsCannotBeListed) {
  SimulatedWindows os = MakeWorld();
  os.AddTopLevelWindow(AddRunning(os, {kProduct}), kMainFrame, kCloses);
  os.FailCallAt(1);  // FindWindowW, then EnumWindows
  ClosedProcesses closed(os);
  EXPECT_FALSE(CloseMainWindows(os, kMainFrame.c_str(), &closed));
  EXPECT_EQ(os.Calls()[1], "EnumWindows");
  EXPECT_TRUE(os.SentMessages().empty());
}

// ---- The product's own exit: the processes of the windows sent WM_CLOSE get one bounded time
// in all to end by themselves before the termination pass.

struct ClosingProduct {
  SimCloseAnswer answer;
  // Its exit path after its window closed takes this long (unset: it never ends by itself).
  std::optional<std::uint64_t> exitMs = std::nullopt;
  bool cannotBeOpened = false;
  bool expectedTerminated = false;
};

struct ExitCase {
  const char* name;
  std::vector<ClosingProduct> products;
  DWORD expectedWaitMs;  // from the first WM_CLOSE to the termination pass
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

ClosingProduct Exits(std::uint64_t milliseconds, bool terminated = false) {
  return {kLingers, milliseconds, false, terminated};
}

const ClosingProduct kNeverEnds = {kLingers, std::nullopt, false, true};

const ExitCase kExitCases[] = {
    {"ends at once on WM_CLOSE: no wait", {{kCloses}}, 0},
    {"needs part of the bound: waited for, not terminated", {Exits(2000)}, 2000},
    {"needs more than the bound: terminated when it has passed", {Exits(8000, true)}, 5000},
    {"closes its window and never ends", {kNeverEnds}, 5000},
    {"ignores WM_CLOSE: it was asked, so it is waited for, then terminated",
     {{kIgnores, std::nullopt, false, true}},
     5000},
    {"one bound for all: the last to end decides", {Exits(3000), Exits(4000), Exits(1000)}, 4000},
    {"one bound for all, not one each", {Exits(4000), Exits(8000, true), kNeverEnds}, 5000},
    {"at once, and part of the bound", {{kCloses}, Exits(2500)}, 2500},
    // Not waited for; nor can the pass open it to end it: it ends when it ends.
    {"its process cannot be opened: no wait", {{kLingers, 2000, true, false}}, 0},
};

class ProductExit : public testing::TestWithParam<ExitCase> {};

TEST_P(ProductExit, IsWaitedForUpToTheBound) {
  const ExitCase& c = GetParam();
  SimulatedWindows os = MakeWorld();
  std::vector<DWORD> ids;
  for (const ClosingProduct& product : c.products) {
    ids.push_back(AddRunning(os, {kProduct, {kCore}, [&product](SimProgram& program) {
                                    program.endsAfterCloseMs = product.exitMs;
                                    program.cannotBeOpened = product.cannotBeOpened;
                                  }}));
    os.AddTopLevelWindow(ids.back(), kMainFrame, product.answer);
  }
  const DWORD start = os.GetTickCount();

  StopProduct(os, kMainFrame.c_str(), u"Zelquor");

  EXPECT_EQ(os.GetTickCount() - start, c.expectedWaitMs);
  EXPECT_EQ(os.UnknownHandlesUsed(), 0) << "a handle waited for or closed that is not open";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const SimProcess* process = os.FindProcess(ids[i]);
    EXPECT_EQ(process->terminated, c.products[i].expectedTerminated) << "product " << i;
    if (!c.products[i].cannotBeOpened) {
      EXPECT_FALSE(process->running) << "product " << i;
    }
  }
  EXPECT_EQ(os.OpenHandleCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Products, ProductExit, testing::ValuesIn(kExitCases));

// Without a window closed there is nothing to wait for: the pass follows at once.
TEST(ProductExit, NoWaitWithoutAWindowClosed) {
  SimulatedWindows os = MakeWorld();
  const DWORD host = AddRunning(os, {kHost, {kCore}});
  const DWORD start = os.GetTickCount();
  StopProduct(os, kMainFrame.c_str(), u"Zelquor");
  EXPECT_EQ(os.GetTickCount() - start, 0u);
  EXPECT_TRUE(os.FindProcess(host)->terminated);
  EXPECT_EQ(
      std::count(os.OpenProcessRights().begin(), os.OpenProcessRights().end(), win::SYNCHRONIZE),
      0);
}

// A process with several main windows is opened once, while its first window still stands.
TEST(ProductExit, OpensEachProcessOnce) {
  SimulatedWindows os = MakeWorld();
  const DWORD product = AddRunning(os, {kProduct, {kCore}});
  os.AddTopLevelWindow(product, kMainFrame, kIgnores);
  os.AddTopLevelWindow(product, u"AfxZelquorMainFrameClass:0", kIgnores);
  StopProduct(os, kMainFrame.c_str(), u"Zelquor");
  EXPECT_EQ(
      std::count(os.OpenProcessRights().begin(), os.OpenProcessRights().end(), win::SYNCHRONIZE),
      1);
  EXPECT_EQ(os.CloseMessagesTo(product), 6);
  EXPECT_TRUE(os.FindProcess(product)->terminated);
}

// Windows' tick count wraps after 49.7 days; a wait that spans the wrap keeps its bound.
TEST(ProductExit, KeepsItsBoundAcrossTheTickCountsWrap) {
  SimulatedWindows os = MakeWorld();
  os.PassTime(0x100000000ull - os.GetTickCount() - 1000);
  const DWORD saves = AddRunning(
      os, {kProduct, {kCore}, [](SimProgram& program) { program.endsAfterCloseMs = 3000; }});
  os.AddTopLevelWindow(saves, kMainFrame, kLingers);
  const DWORD never = AddRunning(os, {kSecondProduct, {kCore}});
  os.AddTopLevelWindow(never, kMainFrame, kLingers);
  const DWORD start = os.GetTickCount();
  StopProduct(os, kMainFrame.c_str(), u"Zelquor");
  EXPECT_LT(os.GetTickCount(), start) << "the tick count wrapped";
  EXPECT_EQ(os.GetTickCount() - start, 5000u);
  EXPECT_FALSE(os.FindProcess(saves)->terminated);
  EXPECT_TRUE(os.FindProcess(never)->terminated);
}

// ---- A window whose thread answers late or not at all: one that answers is waited for as long
// as it handles WM_CLOSE; one that does not retrieve its messages for Windows' hung-window time is
// given up, sent nothing more, and its process ended after the bounded wait.

struct ThreadCase {
  const char* name;
  SimThread thread;
  std::uint64_t threadMs;  // kAnswers: how long WM_CLOSE takes; kStopped: since it stopped
  SimCloseAnswer answer;
  std::optional<std::uint64_t> exitMs;  // its exit path once its window closed
  DWORD expectedStopMs;                 // from the first WM_CLOSE to the end of the stopping
  int expectedSent;
  int expectedHandled;
  bool expectedTerminated;
};

void PrintTo(const ThreadCase& c, std::ostream* out) { *out << c.name; }

constexpr std::uint64_t kMinute = 60000;

const ThreadCase kThreadCases[] = {
    {"answers at once and ends", SimThread::kAnswers, 0, kCloses, std::nullopt, 0, 1, 1, false},
    {"a box inside WM_CLOSE, answered after a minute: waited for, then on at once",
     SimThread::kAnswers, kMinute, kCloses, std::nullopt, kMinute, 1, 1, false},
    {"a box, then its exit path saves for two seconds", SimThread::kAnswers, kMinute, kLingers,
     2000, kMinute + 2000, 1, 1, false},
    {"the person cancels the box each time: three passes, then the bounded wait",
     SimThread::kAnswers, kMinute, kIgnores, std::nullopt, 3 * kMinute + 5000, 3, 3, true},
    {"stops answering just before the message: given up after the hung-window time",
     SimThread::kStopped, 0, kCloses, std::nullopt, 5000 + 5000, 1, 0, true},
    {"stopped two seconds before: given up three seconds after the message", SimThread::kStopped,
     2000, kCloses, std::nullopt, 3000 + 5000, 1, 0, true},
    {"long hung already: given up at once, only the bounded wait", SimThread::kStopped, kMinute,
     kCloses, std::nullopt, 5000, 1, 0, true},
    {"stops answering inside WM_CLOSE", SimThread::kStopsInClose, 0, kCloses, std::nullopt,
     5000 + 5000, 1, 1, true},
};

class WindowThread : public testing::TestWithParam<ThreadCase> {};

TEST_P(WindowThread, IsWaitedForWhileItAnswers) {
  const ThreadCase& c = GetParam();
  SimulatedWindows os = MakeWorld();
  const DWORD product = AddRunning(
      os, {kProduct, {kCore}, [&c](SimProgram& program) { program.endsAfterCloseMs = c.exitMs; }});
  const win::HWND window = os.AddTopLevelWindow(product, kMainFrame, c.answer);
  os.SetWindowThread(window, c.thread, c.threadMs);
  const DWORD start = os.GetTickCount();

  StopProduct(os, kMainFrame.c_str(), u"Zelquor");

  EXPECT_EQ(os.GetTickCount() - start, c.expectedStopMs);
  EXPECT_EQ(os.SentMessages().size(), static_cast<std::size_t>(c.expectedSent));
  EXPECT_EQ(os.CloseMessagesTo(product), c.expectedHandled);
  EXPECT_EQ(os.FindProcess(product)->terminated, c.expectedTerminated);
  EXPECT_FALSE(os.FindProcess(product)->running);
  EXPECT_EQ(os.UnknownHandlesUsed(), 0);
  EXPECT_EQ(os.OpenHandleCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Threads, WindowThread, testing::ValuesIn(kThreadCases));

// A hung window stays, so the passes go on while it does, but it is sent nothing more; the
// product's other windows are still closed and waited for.
TEST(WindowThread, AHungWindowIsSentNothingMoreAndHoldsNoOtherWindow) {
  SimulatedWindows os = MakeWorld();
  const DWORD hung = AddRunning(os, {kProduct, {kCore}});
  const win::HWND hungWindow = os.AddTopLevelWindow(hung, kMainFrame, kCloses);
  os.SetWindowThread(hungWindow, SimThread::kStopped, kMinute);
  const DWORD viewer = AddRunning(os, {kSecondProduct, {kCore}});
  const win::HWND viewerWindow = os.AddTopLevelWindow(viewer, kMainFrame, kIgnores);
  os.SetWindowThread(viewerWindow, SimThread::kAnswers, 1000);

  StopProduct(os, kMainFrame.c_str(), u"Zelquor");

  const auto sentTo = [&os](win::HWND window) {
    return std::count_if(os.SentMessages().begin(), os.SentMessages().end(),
                         [window](const SimMessage& m) { return m.window == window; });
  };
  EXPECT_EQ(sentTo(hungWindow), 1);
  EXPECT_EQ(sentTo(viewerWindow), 3);
  EXPECT_EQ(os.CloseMessagesTo(viewer), 3);
  EXPECT_TRUE(os.FindProcess(hung)->terminated);
  EXPECT_TRUE(os.FindProcess(viewer)->terminated);
}

// A thread given up may come back and answer while another window is waited for: that answer is
// not the other window's, which is still waited for until it has handled its own message.
// The same whether the other window's process could be opened to wait for its end or not.
TEST(WindowThread, AnAnswerOfAWindowGivenUpEndsNoOtherWait) {
  for (const bool cannotBeOpened : {false, true}) {
    SimulatedWindows os = MakeWorld();
    const DWORD comesBack = AddRunning(os, {kProduct, {kCore}});
    const win::HWND first = os.AddTopLevelWindow(comesBack, kMainFrame, kIgnores);
    os.SetWindowThread(first, SimThread::kStopped, kMinute, 2000);
    const DWORD viewer = AddRunning(os, {kSecondProduct, {kCore}, [&](SimProgram& program) {
                                           program.cannotBeOpened = cannotBeOpened;
                                         }});
    const win::HWND second = os.AddTopLevelWindow(viewer, kMainFrame, kCloses);
    os.SetWindowThread(second, SimThread::kAnswers, 3000);
    const DWORD start = os.GetTickCount();

    CloseMainWindowsForTest(os);

    EXPECT_EQ(os.CloseMessagesTo(comesBack), 1) << "it came back and handled its one message";
    EXPECT_FALSE(os.FindProcess(viewer)->running) << "waited for until it had handled its own";
    EXPECT_EQ(os.CloseMessagesTo(viewer), 1) << "not sent a second while it handled the first";
    EXPECT_EQ(os.GetTickCount() - start, 3000u);
  }
}

// More hung windows than the pass remembers: those past the list are sent WM_CLOSE again in every
// pass, and given up again at once, since their threads are hung already.
TEST(WindowThread, HungWindowsPastTheListAreGivenUpEachPass) {
  SimulatedWindows os = MakeWorld();
  const DWORD product = AddRunning(os, {kProduct, {kCore}});
  const int windows = ClosedProcesses::kMost + 1;
  for (int i = 0; i < windows; ++i) {
    os.SetWindowThread(os.AddTopLevelWindow(product, kMainFrame, kIgnores), SimThread::kStopped,
                       kMinute);
  }
  const DWORD start = os.GetTickCount();
  CloseMainWindowsForTest(os);
  EXPECT_EQ(os.SentMessages().size(), static_cast<std::size_t>(windows + 2));
  EXPECT_EQ(os.SentMessages().back().window, os.TopLevelWindows().back().handle);
  EXPECT_EQ(os.GetTickCount() - start, 0u);
}

// A message that cannot be sent says nothing about the window's thread: it is not given up, and
// the next pass sends it again.
TEST(WindowThread, AFailedSendGivesNothingUp) {
  std::size_t firstSend = 0;
  for (const bool sendFails : {false, true}) {
    SimulatedWindows os = MakeWorld();
    const DWORD product = AddRunning(os, {kProduct, {kCore}});
    os.AddTopLevelWindow(product, kMainFrame, kIgnores);
    if (sendFails) os.FailCallAt(firstSend);
    CloseMainWindowsForTest(os);
    if (!sendFails) {
      firstSend = static_cast<std::size_t>(
          std::find(os.Calls().begin(), os.Calls().end(), "SendMessageCallbackW") -
          os.Calls().begin());
      continue;
    }
    EXPECT_EQ(os.SentMessages().size(), 2u);
    EXPECT_EQ(os.CloseMessagesTo(product), 2);
  }
}

// ---- Watchdogs: the termination pass is made again while it ends something, three at most.

struct WatchdogCase {
  const char* name;
  std::u16string watcher;
  std::vector<std::u16string> watcherLibraries;
  std::uint64_t restartsAfterMs;
  int expectedPasses;
  bool expectedProductAfter;  // a Zelquor.exe runs a second after the pass
};

void PrintTo(const WatchdogCase& c, std::ostream* out) { *out << c.name; }

const WatchdogCase kWatchdogCases[] = {
    {"an agent with the product's library restarts it at once: ended too, no product left",
     kProductFolder + u"ZelquorAgent.exe",
     {kCore},
     0,
     3,
     false},
    {"a guard without the product's modules restarting it at once: three passes, then it is back",
     u"C:\\Tools\\guard.exe",
     {},
     0,
     3,
     true},
    // The passes are over before it restarts: only the product's own tag on the guard helps.
    {"a guard that restarts it a tenth of a second later",
     u"C:\\Tools\\guard.exe",
     {},
     100,
     2,
     true},
};

class Watchdog : public testing::TestWithParam<WatchdogCase> {};

TEST_P(Watchdog, IsMetByRepeatedPasses) {
  const WatchdogCase& c = GetParam();
  SimulatedWindows os = MakeWorld();
  AddRunning(os, {kProduct, {kCore}});
  const DWORD watcher = AddRunning(os, {c.watcher, c.watcherLibraries});
  SimProgram restarted;
  restarted.libraries = {kCore};
  restarted.lifetimeMs = 10 * kMinute;
  SimulatedWindows::SimLaterStart start;
  start.path = kProduct;
  start.commandLine = u"\"" + kProduct + u"\"";
  start.program = restarted;
  start.afterEndOf = kProduct;
  start.afterMs = c.restartsAfterMs;
  start.watcher = watcher;
  os.StartLater(start);

  TerminateProductProcesses(os, u"Zelquor");
  const int passes =
      static_cast<int>(std::count(os.Calls().begin(), os.Calls().end(), "EnumProcesses"));
  os.PassTime(1000);

  EXPECT_EQ(passes, c.expectedPasses);
  bool productRuns = false;
  for (DWORD id : os.LaterStarted()) productRuns = productRuns || os.FindProcess(id)->running;
  EXPECT_EQ(productRuns, c.expectedProductAfter);
}

INSTANTIATE_TEST_SUITE_P(Watchdogs, Watchdog, testing::ValuesIn(kWatchdogCases));

// A pass that finds a process still ending from the pass before does not count it again: the
// termination's wait is not made three times.
TEST(Watchdog, AProcessStillEndingIsNotEndedAgain) {
  SimulatedWindows os = MakeWorld();
  const DWORD slow = AddRunning(os, {kProduct, {kCore}, EndsAfterTermination(8000)});
  const DWORD start = os.GetTickCount();
  EXPECT_FALSE(TerminateProductProcesses(os, u"Zelquor"));
  EXPECT_EQ(os.GetTickCount() - start, 5000u);
  EXPECT_EQ(std::count(os.Calls().begin(), os.Calls().end(), "EnumProcesses"), 2);
  EXPECT_TRUE(os.FindProcess(slow)->running);
}

// ---- In the update run.

SimProgram Ends(DWORD code) {
  SimProgram program;
  program.exitCode = code;
  return program;
}

// Every close comes before any termination, and both before the installer starts; the installer's
// exit code is the run's whatever the stopping achieved.
TEST(UpdateRunStopsTheProduct, BeforeItInstalls) {
  const std::u16string installer = u"C:\\Users\\aki\\Downloads\\Zelquor 1.1.4\\setup.exe";
  SimulatedWindows os(kUpdater, u"\"" + kUpdater + u"\" /install \"" + installer + u"\"");
  os.AddProgram(installer, Ends(5));
  const DWORD closes = AddRunning(os, {kProduct, {kCore}});
  os.AddTopLevelWindow(closes, kMainFrame, kCloses);
  const DWORD ignores = AddRunning(os, {kSecondProduct, {kCore}});
  os.AddTopLevelWindow(ignores, kMainFrame, kIgnores);
  const DWORD lingers = AddRunning(os, {kProductFolder + u"ZelquorTray.exe"});
  os.AddTopLevelWindow(lingers, kMainFrame, kLingers);
  const DWORD host = AddRunning(os, {kHost, {kCore}});
  const DWORD stuck = AddRunning(
      os, {u"C:\\Tools\\stuck.exe", {kCore}, [](SimProgram& p) { p.terminationFails = true; }});
  const DWORD slow =
      AddRunning(os, {kProductFolder + u"ZelquorSync.exe", {}, EndsAfterTermination(2000)});

  const ProgramRun run = RunProgram<CPelmarinUpdaterApp>(os);

  EXPECT_EQ(run.exitCode, 5u);
  std::vector<SimEventKind> kinds;
  for (const SimEvent& event : os.Events()) kinds.push_back(event.kind);
  const std::vector<SimEventKind> expected = {
      SimEventKind::kCloseMessage, SimEventKind::kCloseMessage, SimEventKind::kCloseMessage,
      SimEventKind::kCloseMessage, SimEventKind::kCloseMessage, SimEventKind::kTermination,
      SimEventKind::kTermination,  SimEventKind::kTermination,  SimEventKind::kTermination,
      SimEventKind::kShellStart};
  EXPECT_EQ(kinds, expected);
  // The installer starts once the slow process has ended, not while it still holds its files.
  EXPECT_FALSE(os.FindProcess(slow)->running);
  EXPECT_LE(os.FindProcess(slow)->endedAt, os.Events().back().at);
  EXPECT_EQ(os.CloseMessagesTo(closes), 1);
  EXPECT_EQ(os.CloseMessagesTo(ignores), 3);
  EXPECT_EQ(os.CloseMessagesTo(lingers), 1);
  EXPECT_TRUE(os.FindProcess(ignores)->terminated);
  EXPECT_TRUE(os.FindProcess(lingers)->terminated);
  EXPECT_TRUE(os.FindProcess(host)->terminated);
  EXPECT_TRUE(os.FindProcess(stuck)->running);
  EXPECT_EQ(os.OpenHandleCount(), 0u);
}

// Where long paths are enabled, the updater may lie in a folder whose path does not fit 260
// characters. Given its installer, it still stops the product before installing.
TEST(UpdateRunStopsTheProduct, FromAFolderTooLongFor260Characters) {
  const std::u16string folder = u"C:\\Users\\aki\\Downloads\\" + std::u16string(300, u'z') + u"\\";
  const std::u16string updater = folder + u"ZelquorUpdater.exe";
  const std::u16string installer = u"C:\\Temp\\setup.exe";
  SimulatedWindows os(updater, u"\"" + updater + u"\" /install \"" + installer + u"\"");
  os.AddProgram(installer, Ends(5));
  const DWORD product = AddRunning(os, {kProduct, {kCore}});

  const ProgramRun run = RunProgram<CPelmarinUpdaterApp>(os);

  EXPECT_EQ(run.exitCode, 5u);
  EXPECT_TRUE(os.FindProcess(product)->terminated);
  EXPECT_FALSE(os.FindProcess(product)->running);
  EXPECT_TRUE(os.FindProcess(SimulatedWindows::kOwnProcessId)->running);
  std::vector<SimEventKind> kinds;
  for (const SimEvent& event : os.Events()) kinds.push_back(event.kind);
  EXPECT_EQ(kinds,
            (std::vector<SimEventKind>{SimEventKind::kTermination, SimEventKind::kShellStart}));
}

}  // namespace

// The machine's update lock: taken, held by another update run, taken over from one that ended,
// and not counted when a program of the user's took its name or it cannot be made.
#include "updater/update_lock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/fake/simulated_windows.h"
#include "updater/updater_names.h"

namespace {

using win::DWORD;

const std::u16string kUpdater = u"C:\\Users\\aki\\Downloads\\Zelquor 1.1.4\\ZelquorUpdater.exe";
const std::u16string kOtherUpdater = u"C:\\Users\\aki\\Desktop\\ZelquorUpdater.exe";
const std::u16string kUsersProgram = u"C:\\Users\\aki\\AppData\\Local\\squat.exe";
const std::u16string kLock = kUpdateLockName;
constexpr DWORD kSelf = SimulatedWindows::kOwnProcessId;

// Who holds the lock's mutex when the updater comes to it.
enum class Holder { kNone, kOwn, kRunningProcess, kEndedProcess };

struct LockCase {
  const char* name;
  std::function<void(SimulatedWindows&)> world;
  bool expectedFree;     // TakeUnlessHeld: no other update run holds it
  Holder expectedAfter;  // who holds the mutex after the take, if it still exists
};

void PrintTo(const LockCase& c, std::ostream* out) { *out << c.name; }

DWORD Running(SimulatedWindows& os, const std::u16string& path) {
  return os.AddRunningProcess(path, 4);
}

DWORD Ended(SimulatedWindows& os, const std::u16string& path) {
  SimProgram endsAtOnce;
  endsAtOnce.lifetimeMs = 0;
  return os.AddRunningProcess(path, 4, endsAtOnce);
}

const LockCase kLockCases[] = {
    {"no lock on the machine: made and held", [](SimulatedWindows&) {}, true, Holder::kOwn},
    {"held by another update run",
     [](SimulatedWindows& os) {
       os.AddMutex(kLock, SimOwner::kAdministrators, Running(os, kOtherUpdater));
     },
     false, Holder::kRunningProcess},
    {"held by an update run of SYSTEM's",
     [](SimulatedWindows& os) {
       os.AddMutex(kLock, SimOwner::kSystem, Running(os, kOtherUpdater));
     },
     false, Holder::kRunningProcess},
    {"its holder ended without letting go: taken over",
     [](SimulatedWindows& os) {
       os.AddMutex(kLock, SimOwner::kAdministrators, Ended(os, kOtherUpdater));
     },
     true, Holder::kOwn},
    {"let go of, while another updater's handle keeps it: taken",
     [](SimulatedWindows& os) { os.AddMutex(kLock, SimOwner::kAdministrators, 0); }, true,
     Holder::kOwn},
    {"the name taken by a program of the user's: does not count, not held",
     [](SimulatedWindows& os) { os.AddMutex(kLock, SimOwner::kUser, Running(os, kUsersProgram)); },
     true, Holder::kRunningProcess},
    {"the name taken by a user's program that shuts administrators out: does not count",
     [](SimulatedWindows& os) {
       os.AddMutex(kLock, SimOwner::kUser, Running(os, kUsersProgram), false);
     },
     true, Holder::kRunningProcess},
    {"its owner cannot be read: does not count",
     [](SimulatedWindows& os) {
       os.AddMutex(kLock, SimOwner::kAdministrators, Running(os, kOtherUpdater));
       os.FailCallsNamed("GetSecurityInfo");
     },
     true, Holder::kRunningProcess},
    {"the wait for it fails: does not count",
     [](SimulatedWindows& os) {
       os.AddMutex(kLock, SimOwner::kAdministrators, Running(os, kOtherUpdater));
       os.FailCallsNamed("WaitForSingleObject");
     },
     true, Holder::kRunningProcess},
    {"a new one cannot be made: the run goes on without",
     [](SimulatedWindows& os) { os.SetMutexCreationRefused(); }, true, Holder::kNone},
    {"its security cannot be written: nothing is made",
     [](SimulatedWindows& os) {
       os.FailCallsNamed("ConvertStringSecurityDescriptorToSecurityDescriptorW");
     },
     true, Holder::kNone},
};

Holder HolderOf(SimulatedWindows& os) {
  const SimulatedWindows::SimMutex* mutex = os.FindMutex(kLock);
  if (mutex == nullptr || mutex->holderId == 0) return Holder::kNone;
  if (mutex->holderId == kSelf) return Holder::kOwn;
  const SimProcess* holder = os.FindProcess(mutex->holderId);
  return holder != nullptr && holder->running ? Holder::kRunningProcess : Holder::kEndedProcess;
}

class TakeTheLock : public testing::TestWithParam<LockCase> {};

TEST_P(TakeTheLock, OnlyAnotherUpdateRunHoldsItOff) {
  const LockCase& c = GetParam();
  SimulatedWindows os(kUpdater, u"\"" + kUpdater + u"\"");
  c.world(os);
  UpdateLock lock(os);

  EXPECT_EQ(lock.TakeUnlessHeld(), c.expectedFree);
  EXPECT_EQ(HolderOf(os), c.expectedAfter);
  EXPECT_EQ(os.LiveSecurityDescriptors(), 0);
  // A lock that is not ours is not kept open either: its holder's, or a user's program's.
  if (c.expectedAfter != Holder::kOwn) {
    EXPECT_EQ(os.OpenHandleCount(), 0u);
  }

  lock.Release();
  // Let go of before the program ends, never left to be abandoned; nothing of another's touched.
  EXPECT_NE(HolderOf(os), Holder::kOwn);
  if (c.expectedAfter == Holder::kRunningProcess) {
    EXPECT_EQ(HolderOf(os), Holder::kRunningProcess);
  }
  EXPECT_EQ(os.OpenHandleCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Machines, TakeTheLock, testing::ValuesIn(kLockCases));

// Made in the global namespace, which every session shares, so that an updater of another user
// finds it; only Administrators and SYSTEM may open it, and Administrators own it.
TEST(UpdateLock, IsMadeForTheWholeMachineAndOnlyForAdministrators) {
  SimulatedWindows os(kUpdater, u"\"" + kUpdater + u"\"");
  UpdateLock lock(os);
  ASSERT_TRUE(lock.TakeUnlessHeld());
  const SimulatedWindows::SimMutex* mutex = os.FindMutex(u"Global\\ZelquorUpdateLock");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(mutex->security, u"O:BAD:(A;;GA;;;BA)(A;;GA;;;SY)");
  EXPECT_EQ(mutex->owner, SimOwner::kAdministrators);
  lock.Release();
  EXPECT_EQ(os.FindMutex(kLock), nullptr) << "the last handle closed, the mutex is gone";
}

}  // namespace

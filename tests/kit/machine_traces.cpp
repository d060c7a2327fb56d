#include "tests/kit/machine_traces.h"

#include <windows.h>

#include "tests/kit/kit_windows.h"

#include <algorithm>
#include <iterator>

namespace fs = std::filesystem;

namespace {

void AddEntries(const fs::path& folder, const fs::path& leftOut, std::set<std::string>* into) {
  std::error_code error;
  for (auto entry = fs::directory_iterator(folder, error);
       !error && entry != fs::directory_iterator(); entry.increment(error)) {
    if (entry->path() != leftOut) into->insert(Utf8(entry->path().wstring()));
  }
}

void AddProducts(REGSAM view, std::set<std::string>* into) {
  HKEY uninstall = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                    0, KEY_READ | view, &uninstall) != ERROR_SUCCESS) {
    return;
  }
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (RegEnumKeyExW(uninstall, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    wchar_t shown[512] = {};
    DWORD size = sizeof(shown) - sizeof(wchar_t);
    const bool named = RegGetValueW(uninstall, name, L"DisplayName", RRF_RT_REG_SZ, nullptr, shown,
                                    &size) == ERROR_SUCCESS;
    into->insert("product " + Utf8(named ? std::wstring(shown) + L" " + name : std::wstring(name)));
  }
  RegCloseKey(uninstall);
}

}  // namespace

MachineTraces ReadMachineTraces(const fs::path& temp, const fs::path& scratch) {
  MachineTraces traces;
  for (const wchar_t* variable : {L"ProgramW6432", L"ProgramFiles", L"ProgramFiles(x86)"}) {
    const std::wstring folder = Environment(variable);
    if (!folder.empty()) AddEntries(folder, fs::path(), &traces.installed);
  }
  AddProducts(KEY_WOW64_64KEY, &traces.installed);
  AddProducts(KEY_WOW64_32KEY, &traces.installed);
  AddEntries(temp, scratch, &traces.inTemp);
  return traces;
}

std::vector<std::string> Added(const std::set<std::string>& before,
                               const std::set<std::string>& after) {
  std::vector<std::string> added;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                      std::back_inserter(added));
  return added;
}

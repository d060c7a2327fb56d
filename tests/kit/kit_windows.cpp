#include "tests/kit/kit_windows.h"

#include "tests/kit/kit_choice.h"
#include "tests/kit/process_watch.h"

#include <windows.h>

#include <msi.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <wincrypt.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

std::wstring Lower(std::wstring text) {
  if (!text.empty()) CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

std::wstring ProgramOf(DWORD processId) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process == nullptr) return L"";
  wchar_t path[32768];
  DWORD size = 32768;
  const BOOL known = QueryFullProcessImageNameW(process, 0, path, &size);
  CloseHandle(process);
  return known ? std::wstring(path, size) : L"";
}

bool IsUnder(const std::wstring& path, const fs::path& folder) {
  const std::wstring prefix = Lower(folder.wstring() + L"\\");
  return Lower(path).compare(0, prefix.size(), prefix) == 0;
}

// Ends the processes whose program lies under `folder`; true when there were any.
bool EndProcessesUnder(const fs::path& folder) {
  bool found = false;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) continue;
    if (!IsUnder(ProgramOf(entry.th32ProcessID), folder)) continue;
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
    if (process == nullptr) continue;
    found = true;
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return found;
}

}  // namespace

std::wstring Environment(const wchar_t* name) {
  wchar_t value[32768];
  const DWORD length = GetEnvironmentVariableW(name, value, 32768);
  return length > 0 && length < 32768 ? std::wstring(value, length) : L"";
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return "";
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size,
                      nullptr, nullptr);
  return out;
}

bool RunsAsAdministrator() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation = {};
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD size = 0;
  const bool elevated =
      GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) &&
      elevation.TokenIsElevated != 0;
  if (!GetTokenInformation(token, TokenElevationType, &type, sizeof(type), &size)) {
    type = TokenElevationTypeDefault;
  }
  CloseHandle(token);
  // CheckTokenMembership asks of the thread's effective token: with UAC on, a limited token's
  // Administrators group is for denying only, and does not count.
  BOOL member = FALSE;
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                               0, 0, 0, 0, 0, 0, &administrators)) {
    if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
    FreeSid(administrators);
  }
  const Elevation elevationType = type == TokenElevationTypeFull      ? Elevation::kFull
                                  : type == TokenElevationTypeLimited ? Elevation::kLimited
                                                                      : Elevation::kDefault;
  return RunsAsTheProgramsNeed(elevated, elevationType, member != FALSE);
}

std::string RealZelquorFound() {
  for (const wchar_t* variable : {L"ProgramW6432", L"ProgramFiles"}) {
    const std::wstring programFiles = Environment(variable);
    if (programFiles.empty()) continue;
    const fs::path installed = fs::path(programFiles) / L"Zelquor";
    if (GetFileAttributesW(installed.c_str()) != INVALID_FILE_ATTRIBUTES) {
      return "Zelquor is installed in " + installed.string();
    }
  }
  if (FindWindowW(L"ZelquorMainFrameClass", nullptr) != nullptr) return "Zelquor is running";
  return "";
}

fs::path TempFolder() {
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, path);
  wchar_t longPath[32768];
  const DWORD longLength = GetLongPathNameW(path, longPath, 32768);
  const fs::path folder = longLength > 0 && longLength < 32768
                              ? fs::path(longPath)
                              : fs::path(std::wstring(path, length));
  return folder.has_filename() ? folder : folder.parent_path();
}

fs::path AppDataFolder() {
  wchar_t path[MAX_PATH];
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path) != S_OK) {
    return {};
  }
  return path;
}

// The debug output's shared buffer, which every process of the session writes to while someone
// holds it: a process id, then the text in the ANSI code page.
struct DebugOutput::State {
  fs::path folder;
  HANDLE bufferReady = nullptr;
  HANDLE dataReady = nullptr;
  HANDLE mapping = nullptr;
  const char* view = nullptr;
  HANDLE reader = nullptr;
  std::atomic<bool> stop{false};
  std::vector<std::u16string> lines;
  std::map<DWORD, bool> ours;  // by process id: its program lies under the folder

  static DWORD WINAPI ReadAll(void* state) {
    static_cast<State*>(state)->Read();
    return 0;
  }

  void Read() {
    while (!stop) {
      if (WaitForSingleObject(dataReady, 100) != WAIT_OBJECT_0) continue;
      DWORD processId = 0;
      memcpy(&processId, view, sizeof(processId));
      const char* text = view + sizeof(DWORD);
      const int length = static_cast<int>(strnlen(text, 4096 - sizeof(DWORD)));
      auto known = ours.find(processId);
      if (known == ours.end()) {
        known = ours.emplace(processId, IsUnder(ProgramOf(processId), folder)).first;
      }
      if (known->second) {
        std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
        wide.resize(static_cast<std::size_t>(
            MultiByteToWideChar(CP_ACP, 0, text, length, &wide[0], static_cast<int>(wide.size()))));
        lines.emplace_back(wide.begin(), wide.end());
      }
      SetEvent(bufferReady);
    }
  }
};

DebugOutput::DebugOutput(fs::path folder) : state_(new State) { state_->folder = folder; }

DebugOutput::~DebugOutput() {
  if (state_->reader != nullptr) Stop();
  if (state_->view != nullptr) UnmapViewOfFile(state_->view);
  for (HANDLE handle : {state_->bufferReady, state_->dataReady, state_->mapping}) {
    if (handle != nullptr) CloseHandle(handle);
  }
}

bool DebugOutput::Start() {
  State& s = *state_;
  s.bufferReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
  if (s.bufferReady == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return false;
  s.dataReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
  s.mapping =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"DBWIN_BUFFER");
  if (s.dataReady == nullptr || s.mapping == nullptr) return false;
  s.view = static_cast<const char*>(MapViewOfFile(s.mapping, FILE_MAP_READ, 0, 0, 4096));
  if (s.view == nullptr) return false;
  s.stop = false;
  s.reader = CreateThread(nullptr, 0, State::ReadAll, &s, 0, nullptr);
  if (s.reader == nullptr) return false;
  SetEvent(s.bufferReady);
  return true;
}

std::vector<std::u16string> DebugOutput::Stop() {
  state_->stop = true;
  if (state_->reader != nullptr) {
    WaitForSingleObject(state_->reader, INFINITE);
    CloseHandle(state_->reader);
    state_->reader = nullptr;
  }
  return state_->lines;
}

RunEnd RunAndEndEverything(const fs::path& program, const fs::path& folder, const fs::path& temp,
                           unsigned timeoutMs, unsigned drainMs) {
  // A scenario judges the boxes and windows its programs leave: none is closed for it.
  WatchLimits limits;
  limits.timeoutMs = timeoutMs;
  limits.settleMs = 0;
  limits.drainMs = drainMs;
  limits.closeBoxes = false;
  // The runner's job names every process of the run and wakes the watch as each starts or ends:
  // the tree is looked at seldom otherwise, so as to take little from the scenario's programs.
  limits.pollMs = 250;
  ProcessWatch watch(ProcessWatch::Start::kDirectly);
  const RecordedRun run = watch.Run({program, folder, temp}, limits);
  RunEnd end;
  end.started = !run.processes.empty();
  if (!end.started) {
    end.startError = run.startError;
    return end;
  }
  end.timedOut = run.timedOut;
  end.exitCode = run.processes[0].exitCode;
  for (const WatchedProcess& process : run.processes) end.leftProcesses |= !process.ended;
  // What neither the job nor the tree showed (a Windows that takes no job inside another, a
  // process whose parent had already gone) is known by its folder.
  if (EndProcessesUnder(folder)) end.leftProcesses = true;
  return end;
}

namespace {

// The machine's own roots in the registry, where an administrator's certificate goes: Wine's
// system store takes a root in but lets none out.
HCERTSTORE MachineRoots() {
  return CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE,
                       L"Root");
}

// The machine's root store's copy of the certificate, or nullptr.
PCCERT_CONTEXT FindRoot(HCERTSTORE roots, const std::vector<unsigned char>& certificate) {
  PCCERT_CONTEXT wanted = CertCreateCertificateContext(X509_ASN_ENCODING, certificate.data(),
                                                       static_cast<DWORD>(certificate.size()));
  if (wanted == nullptr) return nullptr;
  PCCERT_CONTEXT found =
      CertFindCertificateInStore(roots, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr);
  CertFreeCertificateContext(wanted);
  return found;
}

}  // namespace

TrustedRootForTheRun::TrustedRootForTheRun(const fs::path& certificate) {
  std::ifstream file(certificate, std::ios::binary);
  certificate_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (certificate_.empty()) return;
  HCERTSTORE roots = MachineRoots();
  if (roots == nullptr) return;
  if (PCCERT_CONTEXT found = FindRoot(roots, certificate_)) {
    CertFreeCertificateContext(found);
    trusted_ = true;
  } else {
    added_ = CertAddEncodedCertificateToStore(roots, X509_ASN_ENCODING, certificate_.data(),
                                              static_cast<DWORD>(certificate_.size()),
                                              CERT_STORE_ADD_NEW, nullptr) != 0;
    trusted_ = added_;
  }
  CertCloseStore(roots, 0);
}

TrustedRootForTheRun::~TrustedRootForTheRun() {
  if (!added_) return;
  HCERTSTORE roots = MachineRoots();
  if (roots == nullptr) return;
  if (PCCERT_CONTEXT found = FindRoot(roots, certificate_)) CertDeleteCertificateFromStore(found);
  CertCloseStore(roots, 0);
}

void RemoveTestInstallations() {
  // The upgrade code of the scenarios' product (tests/e2e/setups/product.wxs).
  const wchar_t kUpgradeCode[] = L"{6F1C5F0E-2B7A-4F43-9C1D-0A5E8D3B7C21}";
  MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
  std::vector<std::wstring> products;
  wchar_t product[39];
  for (DWORD i = 0; MsiEnumRelatedProductsW(kUpgradeCode, 0, i, product) == ERROR_SUCCESS; ++i) {
    products.push_back(product);
  }
  for (const std::wstring& code : products) {
    MsiConfigureProductExW(code.c_str(), INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT,
                           L"REBOOT=ReallySuppress");
  }
  for (const wchar_t* variable : {L"ProgramW6432", L"ProgramFiles"}) {
    const std::wstring programFiles = Environment(variable);
    if (programFiles.empty()) continue;
    std::error_code ignored;
    fs::remove_all(fs::path(programFiles) / L"Zelquor", ignored);
  }
}

struct WindowWatch::State {
  std::set<HWND> before;
  std::string seen;
  HANDLE poller = nullptr;
  std::atomic<bool> stop{false};
  // For the reader of a failure: when each window was first seen, how often the watch looked and
  // for how long.
  DWORD startedAt = 0;
  DWORD stoppedAt = 0;
  unsigned looks = 0;
  std::set<HWND> recorded;
  std::string record;

  static BOOL CALLBACK Visible(HWND window, LPARAM windows) {
    if (IsWindowVisible(window)) reinterpret_cast<std::set<HWND>*>(windows)->insert(window);
    return TRUE;
  }

  static std::set<HWND> VisibleWindows() {
    std::set<HWND> windows;
    EnumWindows(Visible, reinterpret_cast<LPARAM>(&windows));
    return windows;
  }

  static DWORD WINAPI PollAll(void* state) {
    static_cast<State*>(state)->Poll();
    return 0;
  }

  void Poll() {
    while (!stop) {
      ++looks;
      for (HWND window : VisibleWindows()) {
        if (before.count(window) != 0) continue;
        wchar_t title[512] = {};
        GetWindowTextW(window, title, 512);
        char narrow[2048] = {};
        WideCharToMultiByte(CP_UTF8, 0, title, -1, narrow, sizeof(narrow), nullptr, nullptr);
        const std::string line =
            std::to_string(reinterpret_cast<std::uintptr_t>(window)) + " " + narrow + "\n";
        seen += line;
        if (recorded.insert(window).second) {
          record += "  " + std::to_string(GetTickCount() - startedAt) + " ms  seen " + line;
        }
      }
      Sleep(20);
    }
  }
};

WindowWatch::WindowWatch() : state_(new State) {}

WindowWatch::~WindowWatch() {
  if (state_->poller != nullptr) Stop();
}

bool WindowWatch::Start() {
  state_->startedAt = GetTickCount();
  state_->before = State::VisibleWindows();
  state_->stop = false;
  state_->poller = CreateThread(nullptr, 0, State::PollAll, state_.get(), 0, nullptr);
  return state_->poller != nullptr;
}

std::string WindowWatch::Stop() {
  state_->stop = true;
  if (state_->poller != nullptr) {
    WaitForSingleObject(state_->poller, INFINITE);
    CloseHandle(state_->poller);
    state_->poller = nullptr;
    state_->stoppedAt = GetTickCount();
  }
  return state_->seen;
}

std::string WindowWatch::Record() const {
  return state_->record + "  looked " + std::to_string(state_->stoppedAt - state_->startedAt) +
         " ms, " + std::to_string(state_->looks) + " times; " +
         std::to_string(state_->before.size()) + " windows there before it looked\n";
}

bool WindowWatchSeesAWindow() {
  const wchar_t kTitle[] = L"UpdaterTestKit window watch";
  WindowWatch watch;
  if (!watch.Start()) return false;
  HWND window = CreateWindowExW(0, L"STATIC", kTitle, WS_POPUP | WS_VISIBLE, 0, 0, 200, 50, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  for (int i = 0; i < 20; ++i) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(20);
  }
  if (window != nullptr) DestroyWindow(window);
  return watch.Stop().find("UpdaterTestKit window watch") != std::string::npos;
}

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

namespace {

// A registry value that decides whether a crash brings up a dialog, and the data that shows none.
struct CrashSetting {
  const char* root;  // "HKLM" (the native view, whatever the kit's bitness) or "HKCU"
  const char* key;
  const char* value;
  DWORD quiet;
  const char* what;
};

std::vector<CrashSetting> CrashSettings() {
  // Windows Error Reporting reads the machine's and the user's settings; either may show it.
  std::vector<CrashSetting> settings = {
      {"HKLM", "SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting", "DontShowUI", 1,
       "Windows Error Reporting's DontShowUI for the machine"},
      {"HKCU", "Software\\Microsoft\\Windows\\Windows Error Reporting", "DontShowUI", 1,
       "Windows Error Reporting's DontShowUI for the user"},
  };
  if (UnderWine()) {
    settings.push_back({"HKCU", "Software\\Wine\\WineDbg", "ShowCrashDialog", 0,
                        "Wine's debugger's ShowCrashDialog"});
  }
  return settings;
}

struct RegistryData {
  bool present = false;
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
};

HKEY RootOf(const std::string& root, REGSAM* view) {
  *view = root == "HKLM" ? KEY_WOW64_64KEY : 0;
  return root == "HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

RegistryData ReadValue(const std::string& root, const std::string& key, const std::string& value) {
  RegistryData data;
  REGSAM view = 0;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(RootOf(root, &view), Wide(key).c_str(), 0, KEY_QUERY_VALUE | view, &opened) !=
      ERROR_SUCCESS) {
    return data;
  }
  DWORD size = 0;
  if (RegQueryValueExW(opened, Wide(value).c_str(), nullptr, &data.type, nullptr, &size) ==
      ERROR_SUCCESS) {
    data.bytes.resize(size);
    data.present = RegQueryValueExW(opened, Wide(value).c_str(), nullptr, &data.type,
                                    data.bytes.data(), &size) == ERROR_SUCCESS;
    data.bytes.resize(size);
  }
  RegCloseKey(opened);
  return data;
}

LSTATUS WriteValue(const std::string& root, const std::string& key, const std::string& value,
                   const RegistryData& data) {
  REGSAM view = 0;
  HKEY opened = nullptr;
  LSTATUS status = RegCreateKeyExW(RootOf(root, &view), Wide(key).c_str(), 0, nullptr, 0,
                                   KEY_SET_VALUE | view, nullptr, &opened, nullptr);
  if (status != ERROR_SUCCESS) return status;
  if (data.present) {
    status = RegSetValueExW(opened, Wide(value).c_str(), 0, data.type, data.bytes.data(),
                            static_cast<DWORD>(data.bytes.size()));
  } else {
    status = RegDeleteValueW(opened, Wide(value).c_str());
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  }
  RegCloseKey(opened);
  return status;
}

bool IsQuiet(const RegistryData& data, DWORD quiet) {
  DWORD number = 0;
  if (!data.present || data.type != REG_DWORD || data.bytes.size() != sizeof(number)) return false;
  memcpy(&number, data.bytes.data(), sizeof(number));
  return number == quiet;
}

std::string Described(const RegistryData& data) {
  if (!data.present) return "absent";
  if (data.type == REG_DWORD && data.bytes.size() == sizeof(DWORD)) {
    DWORD number = 0;
    memcpy(&number, data.bytes.data(), sizeof(number));
    return std::to_string(number);
  }
  return "of type " + std::to_string(data.type);
}

// A line of the record: ROOT, KEY, VALUE, then "-" for an absent value or its type and bytes in
// hexadecimal, separated by tabs.
std::string RecordLine(const CrashSetting& setting, const RegistryData& data) {
  std::string line = std::string(setting.root) + "\t" + setting.key + "\t" + setting.value + "\t";
  if (!data.present) return line + "-";
  line += std::to_string(data.type) + "\t";
  static const char kHex[] = "0123456789abcdef";
  for (BYTE byte : data.bytes) {
    line += kHex[byte >> 4];
    line += kHex[byte & 15];
  }
  return line;
}

// Puts back every value of the record; false when one could not be put back.
bool PutBack(const fs::path& record) {
  std::ifstream file(record, std::ios::binary);
  bool all = true;
  for (std::string line; std::getline(file, line);) {
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
      const std::size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields.size() < 4) continue;
    RegistryData data;
    if (fields[3] != "-" && fields.size() == 5) {
      data.present = true;
      data.type = static_cast<DWORD>(std::stoul(fields[3]));
      for (std::size_t i = 0; i + 1 < fields[4].size(); i += 2) {
        data.bytes.push_back(static_cast<BYTE>(std::stoul(fields[4].substr(i, 2), nullptr, 16)));
      }
    }
    all = WriteValue(fields[0], fields[1], fields[2], data) == ERROR_SUCCESS && all;
  }
  return all;
}

}  // namespace

CrashDialogsOffForTheRun::CrashDialogsOffForTheRun(fs::path record) : record_(std::move(record)) {
  std::error_code ignored;
  if (fs::exists(record_, ignored)) {
    said_.push_back(PutBack(record_)
                        ? "crash dialogs: a run cut short had changed the settings below; put back"
                        : "crash dialogs: a run cut short had changed the settings below; NOT all "
                          "put back");
    fs::remove(record_, ignored);
  }
  std::vector<std::pair<CrashSetting, RegistryData>> toChange;
  for (const CrashSetting& setting : CrashSettings()) {
    const RegistryData found = ReadValue(setting.root, setting.key, setting.value);
    const std::string where = std::string(setting.what) + " (" + setting.root + "\\" + setting.key +
                              "\\" + setting.value + ")";
    if (IsQuiet(found, setting.quiet)) {
      said_.push_back("crash dialogs: " + where + " is " + Described(found) +
                      " already: no dialog; left as it is");
    } else {
      toChange.emplace_back(setting, found);
    }
  }
  if (toChange.empty()) return;
  // The record first: whatever ends the kit from here on, the next start finds it.
  {
    std::ofstream file(record_, std::ios::binary);
    for (const auto& [setting, found] : toChange) file << RecordLine(setting, found) << "\n";
    file.flush();
    if (!file) {
      off_ = false;
      said_.push_back(
          "crash dialogs: NOT changed: the record of the settings cannot be written to " +
          record_.string());
      file.close();
      fs::remove(record_, ignored);
      return;
    }
  }
  for (const auto& [setting, found] : toChange) {
    RegistryData quiet;
    quiet.present = true;
    quiet.type = REG_DWORD;
    quiet.bytes.resize(sizeof(DWORD));
    memcpy(quiet.bytes.data(), &setting.quiet, sizeof(DWORD));
    const std::string where = std::string(setting.what) + " (" + setting.root + "\\" + setting.key +
                              "\\" + setting.value + ")";
    const LSTATUS status = WriteValue(setting.root, setting.key, setting.value, quiet);
    if (status == ERROR_SUCCESS) {
      said_.push_back("crash dialogs: " + where + " was " + Described(found) +
                      " (a crash may show a dialog); set to " + std::to_string(setting.quiet) +
                      " for the run, put back after it");
    } else {
      off_ = false;
      said_.push_back("crash dialogs: " + where + " is " + Described(found) +
                      " and could NOT be set (error " + std::to_string(status) +
                      "): a crash may show a dialog");
    }
  }
}

CrashDialogsOffForTheRun::~CrashDialogsOffForTheRun() {
  std::error_code ignored;
  if (!fs::exists(record_, ignored)) return;
  // A record that could not be put back whole stays, for the next start to try again.
  if (PutBack(record_)) fs::remove(record_, ignored);
}

// The simulated Windows' libraries loaded at run time, Authenticode signatures (wintrust and
// crypt32) and process mitigations.
#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "tests/fake/simulated_windows.h"

using namespace win;

namespace {

// Wintrust's verdicts.
constexpr LONG kNoSignature = static_cast<LONG>(0x800B0100);      // TRUST_E_NOSIGNATURE
constexpr LONG kBadDigest = static_cast<LONG>(0x80096010);        // TRUST_E_BAD_DIGEST
constexpr LONG kUntrustedRoot = static_cast<LONG>(0x800B0109);    // CERT_E_UNTRUSTEDROOT
constexpr LONG kUnknownAction = static_cast<LONG>(0x800B0002);    // TRUST_E_ACTION_UNKNOWN
constexpr LONG kNoProvider = static_cast<LONG>(0x800B0001);       // TRUST_E_PROVIDER_UNKNOWN
constexpr LONG kInvalidArgument = static_cast<LONG>(0x80070057);  // E_INVALIDARG
constexpr DWORD kUntrustedRootStatus = 0x20;                      // CERT_TRUST_IS_UNTRUSTED_ROOT

std::u16string Folded(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return text;
}

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

}  // namespace

void SimulatedWindows::SetSignature(const std::u16string& path, const SimSignature& signature) {
  auto found = files_.find(Folded(path));
  if (found == files_.end()) throw std::logic_error("no such file to sign");
  found->second.signature = signature;
}

void SimulatedWindows::ReplaceAfterCheck(const std::u16string& path, const SimProgram& replacement,
                                         const SimSignature& signature) {
  replaceAfterCheck_ = Folded(path);
  replacement_ = replacement;
  replacementSignature_ = signature;
}

int SimulatedWindows::LoadedLibraryCount() const { return static_cast<int>(libraries_.size()); }

bool SimulatedWindows::LibraryLoaded(const char16_t* name) const {
  const std::u16string wanted = Folded(name);
  for (const auto& [module, loaded] : libraries_) {
    if (loaded == wanted) return true;
  }
  // wintrust imports crypt32, so Windows loads crypt32 with it, whether or not it was loaded by
  // name too.
  return wanted == u"CRYPT32.DLL" && LibraryLoaded(u"WINTRUST.DLL");
}

UINT SimulatedWindows::GetSystemDirectoryW(LPWSTR buffer, UINT size) {
  if (Record("GetSystemDirectoryW")) return 0;
  const UINT length = static_cast<UINT>(systemFolder_.size());
  if (length + 1 > size) return length + 1;  // the size it needs, the buffer untouched
  CopyWhole(buffer, size, systemFolder_.c_str());
  return length;
}

HMODULE SimulatedWindows::LoadLibraryExW(LPCWSTR path, HANDLE, DWORD flags) {
  const bool fails = Record("LoadLibraryExW");
  libraryLoads_.push_back({path, flags, false});
  if (fails) return nullptr;
  const std::u16string folded = Folded(path);
  // The Common Controls by their name: the program's activation context gives the system's
  // version 6. It stays loaded until the program ends.
  if (folded == u"COMCTL32.DLL") {
    commonControlsLoaded_ = true;
    libraryLoads_.back().loaded = true;
    return reinterpret_cast<HMODULE>(std::uintptr_t{0x5F000});
  }
  // Only the system folder holds the two others; a bare name or another folder finds neither.
  const std::u16string folder = Folded(systemFolder_) + u"\\";
  if (folded.compare(0, folder.size(), folder) != 0) return nullptr;
  const std::u16string name = folded.substr(folder.size());
  if (name != u"WINTRUST.DLL" && name != u"CRYPT32.DLL") return nullptr;
  const std::uintptr_t module = nextLibrary_;
  nextLibrary_ += 0x1000;
  libraries_[module] = name;
  libraryLoads_.back().loaded = true;
  return reinterpret_cast<HMODULE>(module);
}

BOOL SimulatedWindows::FreeLibrary(HMODULE module) {
  // A failing free still lets the library go, as CloseHandle does here.
  const bool fails = Record("FreeLibrary");
  const bool freed = libraries_.erase(reinterpret_cast<std::uintptr_t>(module)) == 1;
  return freed && !fails;
}

SimulatedWindows::TrustState* SimulatedWindows::StateOf(HANDLE state) {
  const auto found = trustStates_.find(reinterpret_cast<std::uintptr_t>(state));
  return found != trustStates_.end() ? found->second.get() : nullptr;
}

LONG SimulatedWindows::WinVerifyTrust(HWND window, const GUID* action, WINTRUST_DATA* data) {
  const bool fails = Record("WinVerifyTrust");
  if (data != nullptr && data->dwStateAction == WTD_STATEACTION_CLOSE) {
    // A failing close still lets go of the state, as CloseHandle does here: the program has no
    // other way to free it.
    const auto found = trustStates_.find(reinterpret_cast<std::uintptr_t>(data->hWVTStateData));
    if (found != trustStates_.end()) {
      trustStates_.erase(found);
      handles_.erase(reinterpret_cast<std::uintptr_t>(data->hWVTStateData));
    }
    data->hWVTStateData = nullptr;
    return fails ? kNoProvider : 0;
  }
  if (fails || !LibraryLoaded(u"WINTRUST.DLL")) return kNoProvider;
  if (!SameGuid(*action, WINTRUST_ACTION_GENERIC_VERIFY_V2)) return kUnknownAction;
  if (data == nullptr || data->cbStruct != sizeof(WINTRUST_DATA)) return kInvalidArgument;
  if (data->dwUnionChoice != WTD_CHOICE_FILE || data->pFile == nullptr ||
      data->pFile->cbStruct != sizeof(WINTRUST_FILE_INFO)) {
    return kInvalidArgument;
  }
  // The file is read through the handle when one is given, else opened by its path.
  const Handle* held = FindHandle(data->pFile->hFile, Handle::Kind::kFile);
  const std::u16string path = held != nullptr ? held->path : data->pFile->pcwszFilePath;
  trustChecks_.push_back({path, held != nullptr, data->dwUIChoice, data->fdwRevocationChecks,
                          data->dwProvFlags, data->dwUIContext,
                          window == reinterpret_cast<HWND>(INVALID_HANDLE_VALUE)});
  const File* file = FindFile(path);
  const SimSignature signature = file != nullptr ? file->signature : SimSignature{};

  auto state = std::make_unique<TrustState>();
  LONG verdict = 0;
  if (signature.trust == SimTrust::kUnsigned) {
    verdict = kNoSignature;
  } else {
    state->hasSigner = true;
    state->subject = signature.subject;
    state->info.Subject = {static_cast<DWORD>(state->subject.size()), state->subject.data()};
    state->context.dwCertEncodingType = X509_ASN_ENCODING;
    state->context.pCertInfo = &state->info;
    state->certificate.cbStruct = sizeof(CRYPT_PROVIDER_CERT);
    state->certificate.pCert = &state->context;
    state->chain.cbSize = sizeof(CERT_CHAIN_CONTEXT);
    state->signer.cbStruct = sizeof(CRYPT_PROVIDER_SGNR);
    state->signer.csCertChain = 1;
    state->signer.pasCertChain = &state->certificate;
    state->signer.pChainContext = &state->chain;
    if (signature.trust == SimTrust::kBadDigest) verdict = kBadDigest;
    if (signature.trust == SimTrust::kUntrustedRoot) {
      state->chain.TrustStatus.dwErrorStatus = kUntrustedRootStatus;
      verdict = verdictIgnoresTheChain_ ? 0 : kUntrustedRoot;
    }
  }
  // Wintrust keeps its state until it is asked to close it, whatever the verdict.
  Handle stateHandle = Handle::Snapshot();
  stateHandle.kind = Handle::Kind::kTrustState;
  data->hWVTStateData = NewHandle(std::move(stateHandle));
  trustStates_[reinterpret_cast<std::uintptr_t>(data->hWVTStateData)] = std::move(state);

  // A program of the user's tries to put another file in its place now, between the check and
  // the start.
  if (!replaceAfterCheck_.empty() && Folded(path) == replaceAfterCheck_ && !replaced_) {
    const DWORD everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (SharingAllows(replaceAfterCheck_, 0x40000000 /* GENERIC_WRITE */ | DELETE, everything)) {
      File& replaced = files_[replaceAfterCheck_];
      replaced.program = true;
      replaced.behaviour = replacement_;
      replaced.signature = replacementSignature_;
      replaced_ = true;
    } else {
      replacementRefused_ = true;
    }
  }
  return verdict;
}

CRYPT_PROVIDER_DATA* SimulatedWindows::WTHelperProvDataFromStateData(HANDLE stateData) {
  if (Record("WTHelperProvDataFromStateData")) return nullptr;
  return reinterpret_cast<CRYPT_PROVIDER_DATA*>(StateOf(stateData));
}

CRYPT_PROVIDER_SGNR* SimulatedWindows::WTHelperGetProvSignerFromChain(CRYPT_PROVIDER_DATA* data,
                                                                      DWORD signer, BOOL, DWORD) {
  if (Record("WTHelperGetProvSignerFromChain")) return nullptr;
  for (auto& [handle, state] : trustStates_) {
    if (reinterpret_cast<CRYPT_PROVIDER_DATA*>(state.get()) != data) continue;
    return state->hasSigner && signer == 0 ? &state->signer : nullptr;
  }
  return nullptr;
}

CRYPT_PROVIDER_CERT* SimulatedWindows::WTHelperGetProvCertFromChain(CRYPT_PROVIDER_SGNR* signer,
                                                                    DWORD certificate) {
  if (Record("WTHelperGetProvCertFromChain")) return nullptr;
  for (auto& [handle, state] : trustStates_) {
    if (&state->signer != signer) continue;
    return certificate == 0 ? &state->certificate : nullptr;
  }
  return nullptr;
}

BOOL SimulatedWindows::CertCompareCertificateName(DWORD encoding, CERT_NAME_BLOB* first,
                                                  CERT_NAME_BLOB* second) {
  if (Record("CertCompareCertificateName")) return FALSE;
  if (!LibraryLoaded(u"CRYPT32.DLL") || encoding != X509_ASN_ENCODING) return FALSE;
  return first->cbData == second->cbData &&
         (first->cbData == 0 || std::memcmp(first->pbData, second->pbData, first->cbData) == 0);
}

BOOL SimulatedWindows::SetProcessMitigationPolicy(PROCESS_MITIGATION_POLICY policy, void* buffer,
                                                  std::size_t length) {
  if (Record("SetProcessMitigationPolicy")) return FALSE;
  if (mitigationsMissing_ || buffer == nullptr || length != sizeof(DWORD)) return FALSE;
  DWORD flags = 0;
  std::memcpy(&flags, buffer, sizeof(flags));
  mitigations_.push_back({policy, flags, length});
  return TRUE;
}

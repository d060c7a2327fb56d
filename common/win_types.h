// Windows types and constants as the programs' logic sees them.
//
// The logic is compiled for Windows and for the Linux host, where it runs against a simulated
// Windows. Characters are 16-bit UTF-16 units on both (char16_t), so that a 260-character buffer
// holds the same text everywhere; the real layer converts pointer types at the Windows boundary.
// Everything lives in namespace win so that <windows.h> and this header can meet in one file (the
// real layer includes this header first: <windows.h> turns many of these names into macros).
#pragma once

#include <cstdint>

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct HWND__;
struct HINSTANCE__;
// Handles of the restart prompt's drawing: the same types as <windows.h> gives them.
struct HDC__;
struct HBITMAP__;
struct HBRUSH__;
struct HFONT__;
struct HICON__;

// Windows calls our callbacks (window enumeration, dialog procedures) with its own calling
// convention, which differs from the compiler's default only on 32-bit x86.
#if defined(_WIN32) && defined(__i386__)
#define ZQ_CALLBACK __attribute__((stdcall))
#else
#define ZQ_CALLBACK
#endif

namespace win {

typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef int BOOL;
typedef unsigned int UINT;
#ifdef _WIN32
typedef unsigned long DWORD;  // same type as Windows' own, so the real layer passes it straight on
typedef long LONG;
#else
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
#endif
typedef LONG HRESULT;
typedef void* HANDLE;
typedef HWND__* HWND;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef void (*FARPROC)();
typedef struct ItemIdList* LPITEMIDLIST;  // opaque: only handed back to the shell
typedef std::intptr_t LPARAM;
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LRESULT;
typedef std::intptr_t INT_PTR;

constexpr DWORD MAX_PATH = 260;
constexpr UINT LMEM_FIXED = 0;
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD STILL_ACTIVE = 0x103;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Access rights.
constexpr DWORD PROCESS_ALL_ACCESS = 0x1FFFFF;

// Shell.
constexpr DWORD SEE_MASK_NOCLOSEPROCESS = 0x40;
constexpr DWORD SEE_MASK_FLAG_NO_UI = 0x400;
constexpr int SW_SHOWNORMAL = 1;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_FLAG_CREATE = 0x8000;

// Tool help.
constexpr DWORD TH32CS_SNAPPROCESS = 0x2;

// Common controls.
constexpr DWORD ICC_WIN95_CLASSES = 0xFF;

// Library loading.
constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800;

// Exception codes that end a process (a crashed installer ends with one of these).
constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005;

struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  DWORD fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  HANDLE hProcess;
};

struct PROCESSENTRY32W {
  DWORD dwSize;
  DWORD th32ProcessID;
  DWORD th32ParentProcessID;
  WCHAR szExeFile[MAX_PATH];
};

struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};

// Windows of other programs and their processes: closing the product's windows, ending its
// processes.
typedef BOOL(ZQ_CALLBACK* WNDENUMPROC)(HWND window, LPARAM lParam);
constexpr UINT WM_CLOSE = 0x0010;
constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_VM_READ = 0x0010;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD WAIT_TIMEOUT = 0x102;

// The machine's update lock: a named mutex, and what a wait for it, or its creation, may tell.
constexpr DWORD WAIT_ABANDONED = 0x80;       // its holder ended without letting go
constexpr DWORD ERROR_ALREADY_EXISTS = 183;  // the name was taken: the existing one opened
constexpr DWORD ERROR_INSTALL_ALREADY_RUNNING = 1618;  // "another installation is in progress"
constexpr DWORD SDDL_REVISION_1 = 1;

// Files and folders: attributes, listings and the shell's file operations.
typedef unsigned short WORD;
typedef WORD FILEOP_FLAGS;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;  // junctions, symbolic links, mount points
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD ERROR_NO_MORE_FILES = 18;  // a listing's regular end

constexpr UINT FO_COPY = 2;
constexpr FILEOP_FLAGS FOF_SILENT = 0x4;
constexpr FILEOP_FLAGS FOF_NOCONFIRMATION = 0x10;
constexpr FILEOP_FLAGS FOF_NOCONFIRMMKDIR = 0x200;
constexpr FILEOP_FLAGS FOF_NOERRORUI = 0x400;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  void* lpSecurityDescriptor;
  BOOL bInheritHandle;
};

// Process and file times: 100-nanosecond steps since 1601, split in two halves.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};

// The fields in Windows' order. On 32-bit Windows the shell packs this structure to one byte (no
// gap after fFlags); the real layer copies it field by field into the shell's own declaration.
struct SHFILEOPSTRUCTW {
  HWND hwnd;
  UINT wFunc;
  LPCWSTR pFrom;  // double-NUL-terminated list
  LPCWSTR pTo;    // double-NUL-terminated list
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  void* hNameMappings;
  LPCWSTR lpszProgressTitle;
};

// Windows, dialogs and drawing (the restart prompt).
typedef unsigned char BYTE;
typedef std::intptr_t LONG_PTR;
typedef DWORD COLORREF;
typedef HDC__* HDC;
typedef void* HGDIOBJ;
typedef HBITMAP__* HBITMAP;
typedef HBRUSH__* HBRUSH;
typedef HFONT__* HFONT;
typedef HICON__* HICON;
typedef HICON HCURSOR;
typedef INT_PTR(ZQ_CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

inline WORD LOWORD(WPARAM value) { return static_cast<WORD>(value & 0xFFFF); }
inline WORD HIWORD(WPARAM value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
inline WPARAM MAKEWPARAM(WORD low, WORD high) { return low | (static_cast<WPARAM>(high) << 16); }
// A resource named by its number.
inline LPCWSTR MAKEINTRESOURCEW(WORD id) {
  return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(id));
}
constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) {
  return red | (green << 8) | (static_cast<COLORREF>(blue) << 16);
}

constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_ENDSESSION = 0x0016;
constexpr UINT WM_CTLCOLOR = 0x0019;  // the message maps' name for the WM_CTLCOLOR* family
constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT DM_GETDEFID = 0x0400;
constexpr UINT CTLCOLOR_STATIC = 6;
constexpr WORD BN_CLICKED = 0;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;
constexpr WORD DC_HASDEFID = 0x534B;

// Window and control styles.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_ETCHEDHORZ = 0x10;
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_TYPEMASK = 0xF;

// Window data of a dialog: the result slot, the procedure, then one pointer for the program.
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = DWLP_MSGRESULT + sizeof(LRESULT);
constexpr int DWLP_USER = DWLP_DLGPROC + sizeof(DLGPROC);

constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;

// Drawing.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr int LOGPIXELSY = 90;
constexpr int BLACKONWHITE = 1;
constexpr int HALFTONE = 4;
constexpr int USER_DEFAULT_SCREEN_DPI = 96;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr LONG FW_BOLD = 700;
constexpr BYTE CLEARTYPE_NATURAL_QUALITY = 6;
constexpr int LF_FACESIZE = 32;

struct POINT {
  LONG x;
  LONG y;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

struct LOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};

// Privileges and restart.
constexpr DWORD TOKEN_QUERY = 0x0008;
constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
constexpr DWORD SE_PRIVILEGE_ENABLED = 0x2;
inline constexpr WCHAR SE_SHUTDOWN_NAME[] = u"SeShutdownPrivilege";
constexpr UINT EWX_REBOOT = 0x2;

struct LUID {
  DWORD LowPart;
  LONG HighPart;
};

struct LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
};

struct TOKEN_PRIVILEGES {
  DWORD PrivilegeCount;
  LUID_AND_ATTRIBUTES Privileges[1];
};

// Files opened by handle: held against replacement, or looked at without following a link.
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD READ_CONTROL = 0x00020000;
constexpr DWORD DELETE = 0x00010000;
constexpr DWORD FILE_READ_ATTRIBUTES = 0x0080;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;    // opens a folder
constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000;  // the link itself, not its target

struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};

// Owners of files and of the update lock: security identifiers, read through a handle.
typedef void* PSID;
typedef void* PACL;
typedef void* PSECURITY_DESCRIPTOR;
typedef void* HLOCAL;
typedef DWORD SECURITY_INFORMATION;
enum SE_OBJECT_TYPE { SE_UNKNOWN_OBJECT_TYPE = 0, SE_FILE_OBJECT = 1, SE_KERNEL_OBJECT = 6 };
constexpr SECURITY_INFORMATION OWNER_SECURITY_INFORMATION = 0x1;
constexpr DWORD ERROR_SUCCESS = 0;

// A security identifier as Windows lays it out, with room for the six parts of the longest one
// the programs name (TrustedInstaller's).
struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
struct SID6 {
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  DWORD SubAuthority[6];
};

// Libraries loaded at run time by their whole path in the system folder; their own dependencies
// are looked for there first.
constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x8;

// Authenticode: wintrust's verdict on a file, and the signer's certificate it found.
struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
struct WINTRUST_FILE_INFO {
  DWORD cbStruct;
  LPCWSTR pcwszFilePath;
  HANDLE hFile;
  const GUID* pgKnownSubject;
};
// The fields the programs use, in Windows' order; the real layer copies them into Windows' own
// structure.
struct WINTRUST_DATA {
  DWORD cbStruct;
  void* pPolicyCallbackData;
  void* pSIPClientData;
  DWORD dwUIChoice;
  DWORD fdwRevocationChecks;
  DWORD dwUnionChoice;
  WINTRUST_FILE_INFO* pFile;
  DWORD dwStateAction;
  HANDLE hWVTStateData;
  WCHAR* pwszURLReference;
  DWORD dwProvFlags;
  DWORD dwUIContext;
};
// WINTRUST_ACTION_GENERIC_VERIFY_V2: the Authenticode policy.
inline constexpr GUID WINTRUST_ACTION_GENERIC_VERIFY_V2 = {
    0x00AAC56B, 0xCD44, 0x11D0, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};
constexpr DWORD WTD_UI_NONE = 2;
constexpr DWORD WTD_REVOKE_NONE = 0;
constexpr DWORD WTD_CHOICE_FILE = 1;
constexpr DWORD WTD_STATEACTION_VERIFY = 1;
constexpr DWORD WTD_STATEACTION_CLOSE = 2;
constexpr DWORD WTD_REVOCATION_CHECK_NONE = 0x10;
constexpr DWORD WTD_CACHE_ONLY_URL_RETRIEVAL = 0x1000;
constexpr DWORD WTD_UICONTEXT_EXECUTE = 0;
constexpr DWORD X509_ASN_ENCODING = 0x1;
constexpr DWORD CERT_TRUST_NO_ERROR = 0;

// Crypt32's blobs and certificates, as far as the programs read them (Windows' layout; the real
// layer checks it).
struct CRYPT_DATA_BLOB {
  DWORD cbData;
  BYTE* pbData;
};
typedef CRYPT_DATA_BLOB CERT_NAME_BLOB;
struct CRYPT_ALGORITHM_IDENTIFIER {
  char* pszObjId;
  CRYPT_DATA_BLOB Parameters;
};
struct CERT_INFO {
  DWORD dwVersion;
  CRYPT_DATA_BLOB SerialNumber;
  CRYPT_ALGORITHM_IDENTIFIER SignatureAlgorithm;
  CERT_NAME_BLOB Issuer;
  FILETIME NotBefore;
  FILETIME NotAfter;
  CERT_NAME_BLOB Subject;
};
struct CERT_CONTEXT {
  DWORD dwCertEncodingType;
  BYTE* pbCertEncoded;
  DWORD cbCertEncoded;
  CERT_INFO* pCertInfo;
  void* hCertStore;
};
struct CERT_TRUST_STATUS {
  DWORD dwErrorStatus;
  DWORD dwInfoStatus;
};
struct CERT_CHAIN_CONTEXT {
  DWORD cbSize;
  CERT_TRUST_STATUS TrustStatus;
};
struct CRYPT_PROVIDER_CERT {
  DWORD cbStruct;
  const CERT_CONTEXT* pCert;
};
struct CRYPT_PROVIDER_SGNR {
  DWORD cbStruct;
  FILETIME sftVerifyAsOf;
  DWORD csCertChain;
  CRYPT_PROVIDER_CERT* pasCertChain;
  DWORD dwSignerType;
  void* psSigner;
  DWORD dwError;
  DWORD csCounterSigners;
  CRYPT_PROVIDER_SGNR* pasCounterSigners;
  const CERT_CHAIN_CONTEXT* pChainContext;
};
struct CRYPT_PROVIDER_DATA;  // only handed back to wintrust

// Process mitigations (Windows 8 and later; these two, Windows 10).
enum PROCESS_MITIGATION_POLICY { ProcessImageLoadPolicy = 10, ProcessRedirectionTrustPolicy = 16 };
// The policies' flags: one 32-bit word each.
constexpr DWORD kImageLoadPreferSystem32Images = 0x4;  // bit 2 of the image load policy
constexpr DWORD kRedirectionTrustEnforce = 0x1;        // bit 0 of the redirection trust policy

// Waiting for a window of another program to handle a message: the reply comes back to a callback
// while the waiting thread retrieves its own messages, and the callback posts a message of ours.
typedef std::uintptr_t ULONG_PTR;
typedef void(ZQ_CALLBACK* SENDASYNCPROC)(HWND window, UINT message, ULONG_PTR data, LRESULT result);
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
constexpr UINT WM_APP = 0x8000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr DWORD QS_ALLINPUT = 0x04FF;

}  // namespace win

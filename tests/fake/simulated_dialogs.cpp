// The dialog manager of the simulated Windows: a modal dialog made from a template among the
// program's resources, its controls, the messages it sends to the dialog procedure, and the person
// who answers it. Member definitions of SimulatedWindows.
#include <algorithm>
#include <stdexcept>

#include "common/text.h"
#include "tests/fake/simulated_windows.h"

using namespace win;

namespace {

HMODULE const kOwnModule = reinterpret_cast<HMODULE>(std::uintptr_t{0x400000});
// Loaded icons are shared and never destroyed: only their identity matters.
constexpr std::uintptr_t kIconBase = 0x9000;
// A person presses again when nothing happened, and Windows paints again what is still invalid;
// after this many tries the program would wait for ever.
constexpr int kPresses = 3;

bool IsResourceNumber(LPCWSTR name) { return reinterpret_cast<std::uintptr_t>(name) <= 0xFFFF; }
int ResourceNumber(LPCWSTR name) {
  return static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
}

LONG Scale(int units, int base, int per) { return (units * base + per / 2) / per; }

bool IsPushButton(const SimDialogWindow& window) {
  const DWORD type = window.style & BS_TYPEMASK;
  return window.windowClass == u"Button" && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

bool CanBePressed(const SimDialogWindow& window) {
  return window.alive && (window.style & WS_VISIBLE) && !(window.style & WS_DISABLED);
}

}  // namespace

HMODULE SimulatedWindows::OwnModule() { return kOwnModule; }

const SimDialogWindow* SimulatedWindows::WindowById(int id) const {
  const SimDialogWindow* found =
      nullptr;  // the most recent one: a second dialog replaces the first
  for (const SimDialogWindow& window : dialogWindows_) {
    if (window.id == id) found = &window;
  }
  return found;
}

std::size_t SimulatedWindows::LiveWindowCount() const {
  return std::count_if(dialogWindows_.begin(), dialogWindows_.end(),
                       [](const SimDialogWindow& window) { return window.alive; });
}

SimDialogWindow* SimulatedWindows::DialogWindowOf(HWND window) {
  for (SimDialogWindow& candidate : dialogWindows_) {
    if (candidate.handle == window && candidate.alive) return &candidate;
  }
  return nullptr;
}

SimulatedWindows::RunningDialog* SimulatedWindows::FindRunningDialog(HWND window) {
  for (RunningDialog& dialog : runningDialogs_) {
    if (dialog.window == window) return &dialog;
  }
  return nullptr;
}

POINT SimulatedWindows::ClientOrigin(const SimDialogWindow& window) const {
  if (window.parent == nullptr || !(window.style & WS_CHILD)) {
    return {window.rect.left + screen_.frameX, window.rect.top + screen_.frameTop};
  }
  for (const SimDialogWindow& parent : dialogWindows_) {
    if (parent.handle == window.parent && parent.alive) {
      const POINT origin = ClientOrigin(parent);
      return {origin.x + window.rect.left, origin.y + window.rect.top};
    }
  }
  return {0, 0};
}

HWND SimulatedWindows::CreateDialogWindows(const SimDialogTemplate& dialog, HWND parent) {
  const auto newHandle = [this] {
    const HWND handle = reinterpret_cast<HWND>(nextWindow_);
    nextWindow_ += 4;
    return handle;
  };
  SimGdiObject font = {};
  font.kind = SimGdiObject::Kind::kDialogFont;
  font.font.lfHeight = -Scale(dialog.pointSize, 96, 72);
  font.font.lfWeight = dialog.weight;
  font.font.lfItalic = dialog.italic ? 1 : 0;
  font.font.lfCharSet = static_cast<BYTE>(dialog.charset);
  CopyWhole(font.font.lfFaceName, LF_FACESIZE, dialog.typeface.c_str());
  const HFONT dialogFont =
      (dialog.style & DS_SETFONT) ? static_cast<HFONT>(NewGdiObject(font, false)) : nullptr;

  // The template's position is the client area's; the frame lies around it.
  const LONG left = Scale(dialog.x, screen_.baseUnitX, 4);
  const LONG top = Scale(dialog.y, screen_.baseUnitY, 8);
  const RECT window = {
      left, top, left + Scale(dialog.width, screen_.baseUnitX, 4) + 2 * screen_.frameX,
      top + Scale(dialog.height, screen_.baseUnitY, 8) + screen_.frameTop + screen_.frameBottom};
  const HWND handle = newHandle();
  dialogWindows_.push_back({handle, parent, 0, u"#32770", dialog.caption, dialog.style,
                            dialog.exStyle, window, dialogFont, false, nullptr, nullptr, true});
  for (const SimControlTemplate& control : dialog.controls) {
    const LONG x = Scale(control.x, screen_.baseUnitX, 4);
    const LONG y = Scale(control.y, screen_.baseUnitY, 8);
    const RECT rect = {x, y, x + Scale(control.width, screen_.baseUnitX, 4),
                       y + Scale(control.height, screen_.baseUnitY, 8)};
    dialogWindows_.push_back({newHandle(), handle, control.id, control.windowClass, control.text,
                              control.style, 0, rect, dialogFont, false, nullptr, nullptr, true});
  }
  return handle;
}

INT_PTR SimulatedWindows::DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent,
                                          DLGPROC dialogProc, LPARAM initParam) {
  if (Record("DialogBoxParamW")) return -1;
  const SimAnswer answer = firstAnswer_.value_or(answer_);
  firstAnswer_.reset();
  if (answer == SimAnswer::kNoDialog || instance != kOwnModule || !IsResourceNumber(templateName))
    return -1;
  auto found = dialogResources_.find(ResourceNumber(templateName));
  if (found == dialogResources_.end() || dialogProc == nullptr) return -1;

  const HWND window = CreateDialogWindows(found->second, parent);
  runningDialogs_.push_back({window, dialogProc, false, 0});
  const auto running = [this, window] { return FindRunningDialog(window); };
  if (found->second.style & DS_SETFONT) {
    dialogProc(window, WM_SETFONT, reinterpret_cast<WPARAM>(DialogWindowOf(window)->font), FALSE);
  }
  HWND firstTabStop = nullptr;
  for (const SimDialogWindow& control : dialogWindows_) {
    if (control.parent == window && control.alive && (control.style & WS_TABSTOP) &&
        CanBePressed(control)) {
      firstTabStop = control.handle;
      break;
    }
  }
  dialogProc(window, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTabStop), initParam);
  if (!running()->ended) {
    ++dialogsShown_;
    PaintDialog(*running());
    AskColours(*running());
    StartWhatAPromptStarts();
    if (answer == SimAnswer::kEndsTheProgram) {
      // Its process is gone, and its windows with it; what its code would have done next, it
      // never does.
      SimProcess* self = ProcessById(currentProcessId_);
      self->terminated = true;
      self->endCode = 1;
      self->endsAt = clock_;
      for (SimDialogWindow& dialogWindow : dialogWindows_) {
        if (dialogWindow.handle == window || dialogWindow.parent == window) {
          dialogWindow.alive = false;
        }
      }
      runningDialogs_.pop_back();
      throw ProcessExit{1};
    }
    if (dialogMinimised_) {
      dragIconReply_ = dialogProc(window, WM_QUERYDRAGICON, 0, 0);
    }
    for (int press = 0; press < kPresses && !running()->ended; ++press) {
      Answer(*running(), answer);
    }
    if (!running()->ended) {
      throw std::logic_error("the dialog stayed open after every answer: the program would hang");
    }
  }
  RunningDialog ended = *running();
  DestroyDialog(ended);
  return ended.result;
}

// Windows sends WM_PAINT again while the window stays invalid; a handler that never begins
// painting would be sent it for ever.
void SimulatedWindows::PaintDialog(RunningDialog& dialog) {
  for (int attempt = 0; attempt < kPresses; ++attempt) {
    paintValidated_ = false;
    if (!dialog.procedure(dialog.window, WM_PAINT, 0, 0)) {
      ++defaultPaints_;  // the dialog manager paints what is left to paint
      return;
    }
    if (paintValidated_) return;
  }
  throw std::logic_error("WM_PAINT handled without BeginPaint: Windows would send it for ever");
}

void SimulatedWindows::AskColours(RunningDialog& dialog) {
  std::vector<SimDialogWindow> asked;
  for (const SimDialogWindow& window : dialogWindows_) {
    if (window.alive && (window.handle == dialog.window || window.parent == dialog.window))
      asked.push_back(window);
  }
  for (const SimDialogWindow& window : asked) {
    UINT message = WM_CTLCOLORDLG;
    if (window.windowClass == u"Static") message = WM_CTLCOLORSTATIC;
    if (window.windowClass == u"Button") message = WM_CTLCOLORBTN;
    SimGdiObject context = {};
    context.kind = SimGdiObject::Kind::kControlDc;
    context.backgroundMode = OPAQUE;
    context.backgroundColour = RGB(240, 240, 240);
    const HGDIOBJ dc = NewGdiObject(context, false);
    const INT_PTR brush = dialog.procedure(dialog.window, message, reinterpret_cast<WPARAM>(dc),
                                           reinterpret_cast<LPARAM>(window.handle));
    const SimGdiObject& after = gdiObjects_.at(reinterpret_cast<std::uintptr_t>(dc)).object;
    const SimGdiObject* replied = FindGdiObject(reinterpret_cast<HGDIOBJ>(brush));
    const bool isBrush = replied != nullptr && replied->kind == SimGdiObject::Kind::kBrush;
    colourReplies_.push_back({message, window.id, brush, isBrush ? replied->colour : CLR_INVALID,
                              after.backgroundMode, after.backgroundColour});
    gdiObjects_.erase(reinterpret_cast<std::uintptr_t>(dc));
  }
}

void SimulatedWindows::Answer(RunningDialog& dialog, SimAnswer answer) {
  dialogSeen_.clear();
  for (const SimDialogWindow& window : dialogWindows_) {
    if (window.alive && (window.handle == dialog.window || window.parent == dialog.window))
      dialogSeen_.push_back(window);
  }
  int pressed = 0;
  if (answer == SimAnswer::kRestartNow) pressed = IDOK;
  if (answer == SimAnswer::kRestartLater) pressed = 3;
  if (answer == SimAnswer::kEnter) {
    // Enter presses the default button: the one the dialog names, else the one whose style says
    // so, else IDOK. The focus starts on the first tab stop, which is that button here.
    const INT_PTR named = dialog.procedure(dialog.window, DM_GETDEFID, 0, 0);
    pressed = IDOK;
    if (HIWORD(static_cast<WPARAM>(named)) == DC_HASDEFID) {
      pressed = LOWORD(static_cast<WPARAM>(named));
    } else {
      for (const SimDialogWindow& window : dialogSeen_) {
        if (window.parent == dialog.window && IsPushButton(window) &&
            (window.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
          pressed = window.id;
          break;
        }
      }
    }
  }
  // A button that cannot be pressed does nothing (Windows beeps).
  for (const SimDialogWindow& window : dialogSeen_) {
    if (window.parent == dialog.window && window.id == pressed && CanBePressed(window)) {
      dialog.procedure(dialog.window, WM_COMMAND,
                       MAKEWPARAM(static_cast<WORD>(pressed), BN_CLICKED),
                       reinterpret_cast<LPARAM>(window.handle));
      return;
    }
  }
}

void SimulatedWindows::DestroyDialog(RunningDialog& dialog) {
  dialog.procedure(dialog.window, WM_DESTROY, 0, 0);
  dialog.procedure(dialog.window, WM_NCDESTROY, 0, 0);
  for (SimDialogWindow& window : dialogWindows_) {
    if (window.handle != dialog.window && window.parent != dialog.window) continue;
    window.alive = false;
    windowData_.erase(reinterpret_cast<std::uintptr_t>(window.handle));
  }
  // The font the dialog manager made from the template goes with the dialog.
  for (auto entry = gdiObjects_.begin(); entry != gdiObjects_.end();) {
    const bool dialogFont = entry->second.object.kind == SimGdiObject::Kind::kDialogFont;
    entry = dialogFont ? gdiObjects_.erase(entry) : std::next(entry);
  }
  runningDialogs_.erase(
      std::remove_if(runningDialogs_.begin(), runningDialogs_.end(),
                     [&](const RunningDialog& running) { return running.window == dialog.window; }),
      runningDialogs_.end());
}

BOOL SimulatedWindows::EndDialog(HWND dialog, INT_PTR result) {
  if (Record("EndDialog")) return FALSE;
  RunningDialog* running = FindRunningDialog(dialog);
  if (running == nullptr) return FALSE;
  running->ended = true;
  running->result = result;
  return TRUE;
}

HWND SimulatedWindows::GetDlgItem(HWND dialog, int id) {
  if (Record("GetDlgItem")) return nullptr;
  for (const SimDialogWindow& window : dialogWindows_) {
    if (window.alive && window.parent == dialog && window.id == id && dialog != nullptr)
      return window.handle;
  }
  return nullptr;
}

int SimulatedWindows::GetDlgCtrlID(HWND window) {
  if (Record("GetDlgCtrlID")) return 0;
  const SimDialogWindow* found = DialogWindowOf(window);
  return found != nullptr && (found->style & WS_CHILD) ? found->id : 0;
}

LRESULT SimulatedWindows::SendToDialogWindow(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  // A dialog's messages go to its procedure first; what it leaves goes to the default handling.
  if (RunningDialog* dialog = FindRunningDialog(window)) {
    const DLGPROC procedure = dialog->procedure;
    if (procedure(window, message, wParam, lParam)) {
      return windowData_[reinterpret_cast<std::uintptr_t>(window)][DWLP_MSGRESULT];
    }
  }
  SimDialogWindow* target = DialogWindowOf(window);
  return target != nullptr ? DefaultWindowProc(*target, message, wParam, lParam) : 0;
}

LRESULT SimulatedWindows::DefaultWindowProc(SimDialogWindow& window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  switch (message) {
    case WM_SETICON: {
      HICON& slot = wParam == ICON_BIG ? window.bigIcon : window.smallIcon;
      const HICON previous = slot;
      slot = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(window.font);
    case WM_SETFONT:
      window.font = reinterpret_cast<HFONT>(wParam);
      window.fontRedrawn = lParam != 0;
      return 0;
    case WM_ICONERASEBKGND:
      ++iconBackgroundsErased_;
      return TRUE;
    default:
      return 0;
  }
}

BOOL SimulatedWindows::SetWindowTextW(HWND window, LPCWSTR text) {
  if (Record("SetWindowTextW")) return FALSE;
  SimDialogWindow* found = DialogWindowOf(window);
  if (found == nullptr || text == nullptr) return FALSE;
  found->text = text;
  return TRUE;
}

BOOL SimulatedWindows::GetWindowRect(HWND window, RECT* rect) {
  if (Record("GetWindowRect")) return FALSE;
  const SimDialogWindow* found = DialogWindowOf(window);
  if (found == nullptr) return FALSE;
  if (!(found->style & WS_CHILD)) {
    *rect = found->rect;
    return TRUE;
  }
  const POINT origin = ClientOrigin(*found);
  *rect = {origin.x, origin.y, origin.x + found->rect.right - found->rect.left,
           origin.y + found->rect.bottom - found->rect.top};
  return TRUE;
}

BOOL SimulatedWindows::GetClientRect(HWND window, RECT* rect) {
  if (Record("GetClientRect")) return FALSE;
  const SimDialogWindow* found = DialogWindowOf(window);
  if (found == nullptr) return FALSE;
  LONG width = found->rect.right - found->rect.left;
  LONG height = found->rect.bottom - found->rect.top;
  if (!(found->style & WS_CHILD)) {
    width -= 2 * screen_.frameX;
    height -= screen_.frameTop + screen_.frameBottom;
  }
  *rect = {0, 0, width, height};
  return TRUE;
}

BOOL SimulatedWindows::ScreenToClient(HWND window, POINT* point) {
  if (Record("ScreenToClient")) return FALSE;
  const SimDialogWindow* found = DialogWindowOf(window);
  if (found == nullptr) return FALSE;
  const POINT origin = ClientOrigin(*found);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

BOOL SimulatedWindows::MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  if (Record("MoveWindow")) return FALSE;
  SimDialogWindow* found = DialogWindowOf(window);
  if (found == nullptr) return FALSE;
  found->rect = {x, y, x + width, y + height};
  moves_.push_back({found->id, found->rect, repaint != FALSE});
  return TRUE;
}

LONG_PTR SimulatedWindows::SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  if (Record("SetWindowLongPtrW")) return 0;
  if (FindRunningDialog(window) == nullptr) return 0;  // only dialogs here have window data
  LONG_PTR& slot = windowData_[reinterpret_cast<std::uintptr_t>(window)][index];
  const LONG_PTR previous = slot;
  slot = value;
  return previous;
}

LONG_PTR SimulatedWindows::GetWindowLongPtrW(HWND window, int index) {
  if (Record("GetWindowLongPtrW")) return 0;
  if (FindRunningDialog(window) == nullptr) return 0;
  return windowData_[reinterpret_cast<std::uintptr_t>(window)][index];
}

BOOL SimulatedWindows::IsIconic(HWND window) {
  if (Record("IsIconic")) return FALSE;
  return dialogMinimised_ && FindRunningDialog(window) != nullptr;
}

int SimulatedWindows::GetSystemMetrics(int index) {
  if (Record("GetSystemMetrics")) return 0;
  return (index == SM_CXICON || index == SM_CYICON) ? screen_.iconSize : 0;
}

BOOL SimulatedWindows::SystemParametersInfoW(UINT action, UINT, void* pvParam, UINT) {
  if (Record("SystemParametersInfoW")) return FALSE;
  if (action != SPI_GETWORKAREA || pvParam == nullptr) return FALSE;
  *static_cast<RECT*>(pvParam) = screen_.workArea;
  return TRUE;
}

HICON SimulatedWindows::LoadIconW(HINSTANCE instance, LPCWSTR name) {
  if (Record("LoadIconW")) return nullptr;
  if (instance != kOwnModule || !IsResourceNumber(name)) return nullptr;
  const int id = ResourceNumber(name);
  return iconResources_.count(id) ? reinterpret_cast<HICON>(kIconBase + id) : nullptr;
}

BOOL SimulatedWindows::DrawIcon(HDC dc, int x, int y, HICON icon) {
  if (Record("DrawIcon")) return FALSE;
  if (FindGdiObject(dc) == nullptr || icon == nullptr) return FALSE;
  iconDraws_.push_back({x, y, icon});
  return TRUE;
}

HDC SimulatedWindows::BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (Record("BeginPaint")) return nullptr;
  if (DialogWindowOf(window) == nullptr) return nullptr;
  SimGdiObject context = {};
  context.kind = SimGdiObject::Kind::kPaintDc;
  context.backgroundMode = OPAQUE;
  *paint = {};
  paint->hdc = static_cast<HDC>(NewGdiObject(context, true));
  GetClientRect(window, &paint->rcPaint);
  paintValidated_ = true;
  return paint->hdc;
}

BOOL SimulatedWindows::EndPaint(HWND window, const PAINTSTRUCT* paint) {
  // A failing release still lets go, as CloseHandle does here: the program has no other way to
  // free the object.
  const bool fails = Record("EndPaint");
  SimGdiObject* context = FindGdiObject(paint->hdc);
  if (DialogWindowOf(window) == nullptr || context == nullptr ||
      context->kind != SimGdiObject::Kind::kPaintDc) {
    return FALSE;
  }
  gdiObjects_.erase(reinterpret_cast<std::uintptr_t>(paint->hdc));
  return !fails;
}

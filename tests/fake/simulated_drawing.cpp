// Drawing objects and device contexts of the simulated Windows: counted handles, so that an object
// the program forgets to delete shows. Member definitions of SimulatedWindows.
#include <cstdint>
#include <cstring>

#include "tests/fake/simulated_windows.h"

using namespace win;

namespace {

// What a new memory context holds before anything is selected into it: a stock 1 x 1 bitmap.
HGDIOBJ const kStockBitmap = reinterpret_cast<HGDIOBJ>(std::uintptr_t{0x8000});

}  // namespace

void SimulatedWindows::AddBitmapResource(int id, int width, int height, int bitsPerPixel) {
  SimGdiObject bitmap = {};
  bitmap.kind = SimGdiObject::Kind::kBitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.bitsPerPixel = bitsPerPixel;
  bitmapResources_[id] = bitmap;
}

HGDIOBJ SimulatedWindows::NewGdiObject(const SimGdiObject& object, bool ours) {
  const std::uintptr_t value = nextGdiObject_;
  nextGdiObject_ += 4;
  gdiObjects_[value] = {object, ours};
  return reinterpret_cast<HGDIOBJ>(value);
}

SimGdiObject* SimulatedWindows::FindGdiObject(HGDIOBJ object) {
  auto found = gdiObjects_.find(reinterpret_cast<std::uintptr_t>(object));
  return found != gdiObjects_.end() ? &found->second.object : nullptr;
}

const SimGdiObject* SimulatedWindows::GdiObject(HGDIOBJ object) const {
  auto found = gdiObjects_.find(reinterpret_cast<std::uintptr_t>(object));
  return found != gdiObjects_.end() ? &found->second.object : nullptr;
}

std::vector<SimGdiObject> SimulatedWindows::LiveGdiObjects() const {
  std::vector<SimGdiObject> live;
  for (const auto& entry : gdiObjects_) {
    if (entry.second.ours) live.push_back(entry.second.object);
  }
  return live;
}

bool SimulatedWindows::IsSelectedSomewhere(HGDIOBJ object) const {
  for (const auto& entry : gdiObjects_) {
    if (entry.second.object.selectedBitmap == object) return true;
  }
  return false;
}

HBITMAP SimulatedWindows::LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  if (Record("LoadBitmapW")) return nullptr;
  const auto number = reinterpret_cast<std::uintptr_t>(name);
  if (instance != OwnModule() || number > 0xFFFF) return nullptr;
  auto found = bitmapResources_.find(static_cast<int>(number));
  if (found == bitmapResources_.end()) return nullptr;
  return static_cast<HBITMAP>(NewGdiObject(found->second, true));
}

HBRUSH SimulatedWindows::CreateSolidBrush(COLORREF color) {
  if (Record("CreateSolidBrush")) return nullptr;
  SimGdiObject brush = {};
  brush.kind = SimGdiObject::Kind::kBrush;
  brush.colour = color;
  return static_cast<HBRUSH>(NewGdiObject(brush, true));
}

HFONT SimulatedWindows::CreateFontIndirectW(const LOGFONTW* font) {
  if (Record("CreateFontIndirectW")) return nullptr;
  if (font == nullptr) return nullptr;
  SimGdiObject made = {};
  made.kind = SimGdiObject::Kind::kFont;
  made.font = *font;
  return static_cast<HFONT>(NewGdiObject(made, true));
}

int SimulatedWindows::GetObjectW(HGDIOBJ object, int size, void* buffer) {
  if (Record("GetObjectW")) return 0;
  const SimGdiObject* found = FindGdiObject(object);
  if (found == nullptr || buffer == nullptr) return 0;
  switch (found->kind) {
    case SimGdiObject::Kind::kBitmap: {
      if (size < static_cast<int>(sizeof(BITMAP))) return 0;
      BITMAP bitmap = {};
      bitmap.bmWidth = found->width;
      bitmap.bmHeight = found->height;
      bitmap.bmWidthBytes = (found->width * found->bitsPerPixel + 15) / 16 * 2;
      bitmap.bmPlanes = 1;
      bitmap.bmBitsPixel = static_cast<WORD>(found->bitsPerPixel);
      std::memcpy(buffer, &bitmap, sizeof(bitmap));
      return sizeof(bitmap);
    }
    case SimGdiObject::Kind::kFont:
    case SimGdiObject::Kind::kDialogFont:
      if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
      std::memcpy(buffer, &found->font, sizeof(LOGFONTW));
      return sizeof(LOGFONTW);
    default:
      return 0;
  }
}

BOOL SimulatedWindows::DeleteObject(HGDIOBJ object) {
  // A failing release still lets go, as CloseHandle does here: the program has no other way to
  // free the object.
  const bool fails = Record("DeleteObject");
  const SimGdiObject* found = FindGdiObject(object);
  if (found == nullptr) return FALSE;
  const SimGdiObject::Kind kind = found->kind;
  if (kind != SimGdiObject::Kind::kBrush && kind != SimGdiObject::Kind::kBitmap &&
      kind != SimGdiObject::Kind::kFont) {
    return FALSE;
  }
  // A bitmap still selected into a context cannot go.
  if (IsSelectedSomewhere(object)) return FALSE;
  gdiObjects_.erase(reinterpret_cast<std::uintptr_t>(object));
  return !fails;
}

HDC SimulatedWindows::CreateCompatibleDC(HDC dc) {
  if (Record("CreateCompatibleDC")) return nullptr;
  if (dc != nullptr && FindGdiObject(dc) == nullptr) return nullptr;
  SimGdiObject context = {};
  context.kind = SimGdiObject::Kind::kMemoryDc;
  context.selectedBitmap = kStockBitmap;
  context.backgroundMode = OPAQUE;
  return static_cast<HDC>(NewGdiObject(context, true));
}

BOOL SimulatedWindows::DeleteDC(HDC dc) {
  // A failing release still lets go, as CloseHandle does here: the program has no other way to
  // free the object.
  const bool fails = Record("DeleteDC");
  const SimGdiObject* found = FindGdiObject(dc);
  if (found == nullptr || found->kind != SimGdiObject::Kind::kMemoryDc) return FALSE;
  gdiObjects_.erase(reinterpret_cast<std::uintptr_t>(dc));
  return !fails;
}

HGDIOBJ SimulatedWindows::SelectObject(HDC dc, HGDIOBJ object) {
  if (Record("SelectObject")) return nullptr;
  SimGdiObject* context = FindGdiObject(dc);
  if (context == nullptr) return nullptr;
  const SimGdiObject* selected = FindGdiObject(object);
  const bool bitmap = object == kStockBitmap ||
                      (selected != nullptr && selected->kind == SimGdiObject::Kind::kBitmap);
  // Only memory contexts take bitmaps, and a bitmap goes into one context at a time.
  if (!bitmap || context->kind != SimGdiObject::Kind::kMemoryDc) return nullptr;
  if (object != kStockBitmap && IsSelectedSomewhere(object)) return nullptr;
  const HGDIOBJ previous = context->selectedBitmap;
  context->selectedBitmap = object;
  return previous;
}

BOOL SimulatedWindows::BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int sourceX,
                              int sourceY, DWORD rop) {
  if (Record("BitBlt")) return FALSE;
  const SimGdiObject* target = FindGdiObject(dc);
  const SimGdiObject* from = FindGdiObject(source);
  if (target == nullptr || from == nullptr || from->kind != SimGdiObject::Kind::kMemoryDc) {
    return FALSE;
  }
  blits_.push_back({dc, target->kind == SimGdiObject::Kind::kPaintDc,
                    RECT{x, y, x + width, y + height}, from->selectedBitmap, sourceX, sourceY, rop,
                    width, height, false, target->stretchMode, target->brushOrigin,
                    target->brushAligned});
  return TRUE;
}

BOOL SimulatedWindows::StretchBlt(HDC dc, int x, int y, int width, int height, HDC source,
                                  int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                                  DWORD rop) {
  if (Record("StretchBlt")) return FALSE;
  const SimGdiObject* target = FindGdiObject(dc);
  const SimGdiObject* from = FindGdiObject(source);
  if (target == nullptr || from == nullptr || from->kind != SimGdiObject::Kind::kMemoryDc) {
    return FALSE;
  }
  blits_.push_back({dc, target->kind == SimGdiObject::Kind::kPaintDc,
                    RECT{x, y, x + width, y + height}, from->selectedBitmap, sourceX, sourceY, rop,
                    sourceWidth, sourceHeight, true, target->stretchMode, target->brushOrigin,
                    target->brushAligned});
  return TRUE;
}

int SimulatedWindows::SetStretchBltMode(HDC dc, int mode) {
  if (Record("SetStretchBltMode")) return 0;
  SimGdiObject* context = FindGdiObject(dc);
  if (context == nullptr || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  const int previous = context->stretchMode;
  context->stretchMode = mode;
  if (mode == HALFTONE) context->brushAligned = false;
  return previous;
}

BOOL SimulatedWindows::SetBrushOrgEx(HDC dc, int x, int y, POINT* previous) {
  if (Record("SetBrushOrgEx")) return FALSE;
  SimGdiObject* context = FindGdiObject(dc);
  if (context == nullptr) return FALSE;
  if (previous != nullptr) *previous = context->brushOrigin;
  context->brushOrigin = {x, y};
  context->brushAligned = true;
  return TRUE;
}

// The screen's context: one per GetDC, counted until it is released.
HDC SimulatedWindows::GetDC(HWND window) {
  if (Record("GetDC")) return nullptr;
  if (window != nullptr) return nullptr;  // the programs ask only for the screen's
  SimGdiObject context = {};
  context.kind = SimGdiObject::Kind::kScreenDc;
  context.backgroundMode = OPAQUE;
  return static_cast<HDC>(NewGdiObject(context, true));
}

int SimulatedWindows::ReleaseDC(HWND window, HDC dc) {
  // A failing release still lets go, as CloseHandle does here.
  const bool fails = Record("ReleaseDC");
  const SimGdiObject* found = FindGdiObject(dc);
  if (window != nullptr || found == nullptr || found->kind != SimGdiObject::Kind::kScreenDc) {
    return 0;
  }
  gdiObjects_.erase(reinterpret_cast<std::uintptr_t>(dc));
  return fails ? 0 : 1;
}

int SimulatedWindows::GetDeviceCaps(HDC dc, int index) {
  if (Record("GetDeviceCaps")) return 0;
  if (FindGdiObject(dc) == nullptr) return 0;
  // The system's scaling, the same in every context of the screen and in both directions.
  return index == LOGPIXELSY ? screen_.dpi : 0;
}

// Fails only as Windows documents: on overflow or a zero denominator.
int SimulatedWindows::MulDiv(int number, int numerator, int denominator) {
  if (Record("MulDiv") || denominator == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
  // Rounded half away from zero.
  const std::int64_t half = (denominator < 0 ? -denominator : denominator) / 2;
  const bool negative = (product < 0) != (denominator < 0);
  const std::int64_t magnitude =
      ((product < 0 ? -product : product) + half) / (denominator < 0 ? -denominator : denominator);
  const std::int64_t result = negative ? -magnitude : magnitude;
  if (result > INT32_MAX || result < INT32_MIN) return -1;
  return static_cast<int>(result);
}

int SimulatedWindows::SetBkMode(HDC dc, int mode) {
  if (Record("SetBkMode")) return 0;
  SimGdiObject* context = FindGdiObject(dc);
  if (context == nullptr || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
  const int previous = context->backgroundMode;
  context->backgroundMode = mode;
  return previous;
}

COLORREF SimulatedWindows::SetBkColor(HDC dc, COLORREF color) {
  if (Record("SetBkColor")) return CLR_INVALID;
  SimGdiObject* context = FindGdiObject(dc);
  if (context == nullptr) return CLR_INVALID;
  const COLORREF previous = context->backgroundColour;
  context->backgroundColour = color;
  return previous;
}

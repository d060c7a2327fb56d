// Drawing objects (brushes, bitmaps, fonts), each deleted with the object that owns it.
#pragma once

#include "common/win_types.h"
#include "common/windows_api.h"

class CGdiObject {
 public:
  explicit CGdiObject(WindowsApi& os) : m_os(os) {}
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  ~CGdiObject() { DeleteObject(); }

  win::BOOL DeleteObject();
  // Gives up the object without deleting it; it then lives until the program ends.
  win::HGDIOBJ Detach();
  int GetObject(int size, void* buffer) const;

  win::HGDIOBJ m_hObject = nullptr;

 protected:
  WindowsApi& m_os;
};

class CBrush : public CGdiObject {
 public:
  using CGdiObject::CGdiObject;
  win::BOOL CreateSolidBrush(win::COLORREF color);
  operator win::HBRUSH() const { return static_cast<win::HBRUSH>(m_hObject); }  // NOLINT: as MFC's
};

class CBitmap : public CGdiObject {
 public:
  using CGdiObject::CGdiObject;
  // Loads bitmap `id` from the program's resources.
  win::BOOL LoadBitmap(win::UINT id);
  int GetBitmap(win::BITMAP* bitmap) const { return GetObject(sizeof(*bitmap), bitmap); }
};

class CFont : public CGdiObject {
 public:
  using CGdiObject::CGdiObject;
  win::BOOL CreateFontIndirect(const win::LOGFONTW* font);
};

#include "framework/gdi_object.h"

#include "framework/win_app.h"

using namespace win;

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  const BOOL deleted = m_os.DeleteObject(m_hObject);
  m_hObject = nullptr;
  return deleted;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ object = m_hObject;
  m_hObject = nullptr;
  return object;
}

int CGdiObject::GetObject(int size, void* buffer) const {
  return m_os.GetObjectW(m_hObject, size, buffer);
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  m_hObject = m_os.CreateSolidBrush(color);
  return m_hObject != nullptr;
}

BOOL CBitmap::LoadBitmap(UINT id) {
  m_hObject = m_os.LoadBitmapW(AfxGetResourceHandle(m_os), MAKEINTRESOURCEW(static_cast<WORD>(id)));
  return m_hObject != nullptr;
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* font) {
  m_hObject = m_os.CreateFontIndirectW(font);
  return m_hObject != nullptr;
}

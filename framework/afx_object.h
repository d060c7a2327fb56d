// Run-time class information and message maps, the parts of MFC's object model the programs use.
#pragma once

#include "common/win_types.h"

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  const CRuntimeClass* m_pBaseClass;

  bool IsDerivedFrom(const CRuntimeClass* base) const;
};

class CObject {
 public:
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;

  bool IsKindOf(const CRuntimeClass* runtimeClass) const;

  static const CRuntimeClass classCObject;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)             \
 public:                                        \
  static const CRuntimeClass class##class_name; \
  const CRuntimeClass* GetRuntimeClass() const override;

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                  \
  const CRuntimeClass class_name::class##class_name = {#class_name, sizeof(class_name), \
                                                       RUNTIME_CLASS(base_class_name)}; \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

class CCmdTarget;

// A message handler as a map entry calls it: a small function made by the entry's macro, which
// turns the message's parameters into the handler's and its result into the message's.
typedef win::LRESULT (*AFX_PMSG)(CCmdTarget* target, win::UINT message, win::WPARAM wParam,
                                 win::LPARAM lParam);

// A message map entry: the message, for WM_COMMAND also the notification code and the control id,
// and the handler.
struct AFX_MSGMAP_ENTRY {
  win::UINT nMessage;
  win::UINT nCode;
  win::UINT nID;
  AFX_PMSG pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* pBaseMap;
  const AFX_MSGMAP_ENTRY* lpEntries;
};

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  virtual const AFX_MSGMAP* GetMessageMap() const;
  static const AFX_MSGMAP* GetThisMessageMap();
};

#define DECLARE_MESSAGE_MAP()                   \
 public:                                        \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

// The map is built on first use inside GetThisMessageMap, chained to the base class's map.
#define BEGIN_MESSAGE_MAP(the_class, base_class)                                     \
  const AFX_MSGMAP* the_class::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* the_class::GetThisMessageMap() {                                 \
    typedef the_class ThisClass [[maybe_unused]];                                    \
    typedef base_class TheBaseClass;                                                 \
    static const AFX_MSGMAP_ENTRY messageEntries[] = {
#define END_MESSAGE_MAP()                                                                   \
  { 0, 0, 0, nullptr }                                                                      \
  }                                                                                         \
  ;                                                                                         \
  static const AFX_MSGMAP messageMap = {TheBaseClass::GetThisMessageMap(), messageEntries}; \
  return &messageMap;                                                                       \
  }

// Run-time class information and message maps, the parts of MFC's object model the programs use.
#pragma once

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

// A message map entry. The programs' maps are empty or hold few entries; dispatch comes with the
// first window class that needs it.
struct AFX_MSGMAP_ENTRY {
  unsigned int nMessage;
  unsigned int nID;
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
    typedef base_class TheBaseClass;                                                 \
    static const AFX_MSGMAP_ENTRY messageEntries[] = {
#define END_MESSAGE_MAP()                                                                   \
  { 0, 0 }                                                                                  \
  }                                                                                         \
  ;                                                                                         \
  static const AFX_MSGMAP messageMap = {TheBaseClass::GetThisMessageMap(), messageEntries}; \
  return &messageMap;                                                                       \
  }

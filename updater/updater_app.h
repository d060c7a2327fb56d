// ZelquorUpdater's application object: the whole update run.
#pragma once

#include "framework/afx_string.h"
#include "framework/win_app.h"

// The window class of the product's main window, closed before the installer runs.
extern const CString g_strMainFrameClass;

class CPelmarinUpdaterApp : public CWinApp {
  DECLARE_DYNAMIC(CPelmarinUpdaterApp)
 public:
  explicit CPelmarinUpdaterApp(WindowsApi& os);
  ~CPelmarinUpdaterApp() override = default;
  DECLARE_MESSAGE_MAP()

 public:
  // Parses the arguments, stops the product, backs up its data, runs the installer, offers a
  // restart after a successful installation and ends the process with the installer's exit code.
  // Returns FALSE only for a rejected command line, which ends the program with exit code 0.
  win::BOOL InitInstance() override;

  // The tag by which the product's processes are recognised: the product name, blanks as "_".
  CString m_strProductTag;

 private:
  // Shows the restart prompt as the program's main window; restarts Windows if the person chooses
  // to restart now.
  void OfferRestart();
};

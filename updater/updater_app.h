// ZelquorUpdater's application object: the whole update run.
#pragma once

#include "common/signature_check.h"
#include "framework/afx_string.h"
#include "framework/win_app.h"

class CPmUpdaterCommandLineInfo;

// The window class of the product's main window, closed before the installer runs.
extern const CString g_strMainFrameClass;

class CPelmarinUpdaterApp : public CWinApp {
  DECLARE_DYNAMIC(CPelmarinUpdaterApp)
 public:
  // `signer`: the signer the release expects of the installer it runs; none in an unsigned build.
  explicit CPelmarinUpdaterApp(WindowsApi& os, SignerName signer = {});
  ~CPelmarinUpdaterApp() override = default;
  DECLARE_MESSAGE_MAP()

 public:
  // Parses the arguments, takes the machine's update lock, stops the product, backs up its data,
  // runs the installer, offers a restart after a successful installation and ends the process with
  // the installer's exit code. Ends with 1618 (ERROR_INSTALL_ALREADY_RUNNING), having done nothing,
  // when another update run holds the lock (see updater/update_lock.h). Returns FALSE only for a
  // rejected command line, or a ".local" redirection beside the updater (see
  // common/common_controls.h), which end the program with exit code 0 and nothing done. A signed
  // release runs only an installer of its own signer (see common/signature_check.h).
  win::BOOL InitInstance() override;

  // The tag by which the product's processes are recognised: the product name, blanks as "_".
  CString m_strProductTag;
  // The signer whose signature the installer must carry; empty: it is not checked.
  const SignerName m_expectedSigner;

 private:
  // Stops the product, backs up its data, runs the installer and offers the restart after a
  // successful installation; returns the exit code the run ends with.
  win::DWORD Update(CPmUpdaterCommandLineInfo& commandLine);
  // Shows the restart prompt as the program's main window; restarts Windows if the person chooses
  // to restart now.
  void OfferRestart();
};

// Resource identifiers of ZelquorUpdater.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_RESTART_PROMPT 129
#define IDB_BANNER 130

// Controls of the restart prompt, beside IDOK (restart now) and IDCANCEL.
#define IDC_RESTART_LATER 3
#define IDC_MESSAGE 1001
#define IDC_RULE_TOP 1006
#define IDC_RULE_BOTTOM 1007
#define IDC_TITLE 1011

; Waits for Windows Installer with its own restart suppressed, and ends with 0 when the package
; asked for a restart (3010): ZelquorUpdater then asks the person whether to restart.
!include "${__FILEDIR__}/setup.nsh"
OutFile "suppresses_the_restart.exe"

Section
  ClearErrors
  ExecWait '"$SYSDIR\msiexec.exe" /qn /i "$EXEDIR\product.msi" REBOOT=ReallySuppress' $0
  IfErrors 0 +2
    StrCpy $0 1603
  IntCmp $0 3010 0 +2 +2
    StrCpy $0 0
  SetErrorLevel $0
SectionEnd

; Waits for Windows Installer and ends with its code (1603 when msiexec cannot be started).
!include "${__FILEDIR__}/setup.nsh"
OutFile "waits_and_passes_the_code.exe"

Section
  ClearErrors
  ExecWait '${MSIEXEC}' $0
  IfErrors 0 +2
    StrCpy $0 1603
  SetErrorLevel $0
SectionEnd

; Waits for Windows Installer but ends with 0 whatever it returned: a failed installation looks
; like a successful one.
!include "${__FILEDIR__}/setup.nsh"
OutFile "waits_without_passing_the_code.exe"

Section
  ExecWait '${MSIEXEC}'
SectionEnd

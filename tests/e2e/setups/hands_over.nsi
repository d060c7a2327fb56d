; Hands the package to Windows Installer and ends at once. ZelquorInstaller follows msiexec, its
; one child, and passes msiexec's code on.
!include "${__FILEDIR__}/setup.nsh"
OutFile "hands_over.exe"

Section
  Exec '${MSIEXEC}'
SectionEnd

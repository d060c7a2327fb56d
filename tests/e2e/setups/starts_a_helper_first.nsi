; Starts a helper of its own (helper.exe beside it) before it hands the package to Windows
; Installer, then ends: its first child is the helper, not msiexec.
!include "${__FILEDIR__}/setup.nsh"
OutFile "starts_a_helper_first.exe"

Section
  Exec '"$EXEDIR\helper.exe"'
  Exec '${MSIEXEC}'
SectionEnd

; Waits for Windows Installer, and after a successful installation starts the product it has just
; installed before it ends with the installation's code.
!include "${__FILEDIR__}/setup.nsh"
OutFile "starts_the_product.exe"

Section
  ClearErrors
  ExecWait '${MSIEXEC}' $0
  IfErrors 0 +2
    StrCpy $0 1603
  SetErrorLevel $0
  IntCmp $0 0 0 done done
    Exec '"$PROGRAMFILES64\Zelquor\Zelquor.exe"'
  done:
SectionEnd

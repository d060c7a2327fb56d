; The first of two stages: unpacks the second stage (hands_over.exe, made first) and the package
; into the temporary folder, starts the second stage there and ends. The second stage hands the
; package to Windows Installer and ends too.
!include "${__FILEDIR__}/setup.nsh"
OutFile "two_stages.exe"

Section
  SetOutPath "$TEMP\ZelquorSetup"
  File "hands_over.exe"
  CopyFiles /SILENT "$EXEDIR\product.msi" "$TEMP\ZelquorSetup"
  Exec '"$TEMP\ZelquorSetup\hands_over.exe"'
SectionEnd

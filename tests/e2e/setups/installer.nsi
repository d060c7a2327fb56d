; An installer that does the whole installation itself: copies the payload ${PAYLOAD} into
; "C:\Program Files\Zelquor" and ends with 0. With FAILS defined, its last step fails: it removes
; what it copied and ends with 1603, as Windows Installer does.
!include "${__FILEDIR__}/setup.nsh"
InstallDir "$PROGRAMFILES64\Zelquor"
!ifdef FAILS
OutFile "installer_fails.exe"
!else
OutFile "installer.exe"
!endif

Section
  SetOutPath "$INSTDIR"
  File /r "${PAYLOAD}/*"
!ifdef FAILS
  ; The settings folder was never made, so the settings cannot be written.
  ClearErrors
  FileOpen $0 "$INSTDIR\settings\zelquor.ini" w
  IfErrors 0 written
    SetOutPath "$TEMP"
    RMDir /r "$INSTDIR"
    SetErrorLevel 1603
    Quit
  written:
  FileClose $0
!endif
SectionEnd

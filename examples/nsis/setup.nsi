; setupX64.exe for ZelquorInstaller: an NSIS installer that does the whole installation itself.
;   makensis -DPAYLOAD=FOLDER setup.nsi          setupX64.exe, 64-bit
;   makensis -DPAYLOAD=FOLDER -DX86 setup.nsi    setupX86.exe, 32-bit
; It copies FOLDER into "C:\Program Files\Zelquor" and ends with 0, or with 1603 (Windows
; Installer's "fatal error") when any file cannot be written, having removed what it copied.
Unicode true
!ifdef X86
Target x86-unicode
OutFile "setupX86.exe"
InstallDir "$PROGRAMFILES32\Zelquor"
!else
; Under 64-bit Windows ZelquorInstaller runs setupX64.exe: it must be a 64-bit program.
Target amd64-unicode
OutFile "setupX64.exe"
InstallDir "$PROGRAMFILES64\Zelquor"
!endif
Name "Zelquor"
; A GUI program that shows no window and asks nothing: it runs unattended, elevated with the
; updater's rights.
RequestExecutionLevel admin
SilentInstall silent

Section
  ClearErrors
  SetOutPath "$INSTDIR"
  ; Payload files are embedded at build time; nothing is read from the current folder.
  File /r "${PAYLOAD}\*"
  IfErrors 0 done
    ; Out of the folder first, so that it can be removed.
    SetOutPath "$TEMP"
    RMDir /r "$INSTDIR"
    SetErrorLevel 1603
    Quit
  done:
  ; The exit code is the report: 0, and the updater asks for the restart.
  SetErrorLevel 0
SectionEnd

; setupX64.exe for ZelquorInstaller: starts Windows Installer on the package beside it, waits for
; it and ends with its code.
;   makensis setup.nsi          setupX64.exe, 64-bit, beside product.msi
;   makensis -DX86 setup.nsi    setupX86.exe, 32-bit
Unicode true
!ifdef X86
Target x86-unicode
OutFile "setupX86.exe"
!else
; Under 64-bit Windows ZelquorInstaller runs setupX64.exe: it must be a 64-bit program.
Target amd64-unicode
OutFile "setupX64.exe"
!endif
Name "Zelquor"
RequestExecutionLevel admin
SilentInstall silent

Section
  ClearErrors
  ; The package by its full path ($EXEDIR, this program's folder): the current folder is the
  ; updater's, not this one's. No interface, and no restart of Windows' own: the updater asks.
  ExecWait '"$SYSDIR\msiexec.exe" /qn /norestart /i "$EXEDIR\product.msi"' $0
  ; msiexec could not be started: a fatal error, as Windows Installer names it.
  IfErrors 0 +2
    StrCpy $0 1603
  ; Done but a restart is needed: 0 makes the updater ask the person to restart.
  StrCmp $0 3010 0 +2
    StrCpy $0 0
  SetErrorLevel $0
SectionEnd

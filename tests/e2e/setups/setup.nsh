; What every NSIS test setup program shares: a Unicode program that asks for administrator rights
; and shows no window of its own (run without arguments, as ZelquorInstaller runs it). TARGET is
; amd64-unicode (setupX64.exe) or x86-unicode (setupX86.exe).
Unicode true
!ifndef TARGET
!define TARGET amd64-unicode
!endif
Target ${TARGET}
Name "Zelquor"
RequestExecutionLevel admin
SilentInstall silent

; Windows Installer, without its interface, on the package beside the setup program.
!define MSIEXEC '"$SYSDIR\msiexec.exe" /qn /i "$EXEDIR\product.msi"'

; What every NSIS test setup program shares: a 64-bit Unicode program that asks for administrator
; rights and shows no window of its own (run without arguments, as ZelquorInstaller runs it).
Unicode true
Target amd64-unicode
Name "Zelquor"
RequestExecutionLevel admin
SilentInstall silent

; Windows Installer, without its interface, on the package beside the setup program.
!define MSIEXEC '"$SYSDIR\msiexec.exe" /qn /i "$EXEDIR\product.msi"'

; orbelane-setup.exe: puts orbelane.scr where Windows looks for screen
; savers, makes it the current one, and registers an uninstaller that puts
; things back. Built by windows/CMakeLists.txt with makensis, which passes
; VERSION (such as 1.1.0), SCR (the .scr to install), LICENSE and OUTFILE.
; `orbelane-setup.exe /S` does it all without a window.
Unicode true
; A 64-bit installer for a 64-bit .scr: it sees the real System32 and the
; registry's 64-bit view without asking, and will not start on 32-bit
; Windows, where the .scr could not run either.
Target amd64-unicode
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define UNINSTALL_KEY \
  "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orbelane"
!define DESKTOP_KEY "Control Panel\Desktop"
; What the installer found set as the screen saver before it, so that the
; uninstaller can give it back.
!define SETUP_KEY "Software\Orbelane\Setup"

; A running orbelane.scr (the saver full screen, or its preview in the
; settings) holds its file, which can then be neither replaced nor removed:
; it is ended first (TerminateProcess), and the file waited for; the installer and the
; uninstaller then check that the file was put or removed, and otherwise
; say so, end with status 2 and leave the rest as it was.
!macro EndRunningSaver un
  Function ${un}endRunningSaver
    ; Every process of that name, from a snapshot of them all (no console
    ; program is run for it: under Wine one leaves its console's defaults
    ; in the registry). PROCESSENTRY32W: its size, then the process ID at
    ; 8 (and 4 bytes of padding after it) and the file's name at 44, 568
    ; bytes in all on 64-bit Windows.
    System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r0'
    ${If} $0 P<> -1
      System::Call '*(i 568, &v564) p .r1'
      System::Call 'kernel32::Process32FirstW(p r0, p r1) i .r2'
      ${DoWhile} $2 <> 0
        System::Call '*$1(i, i, i .r3, &v4, p, i, i, i, i, i, &w260 .r4)'
        ${If} $4 == "orbelane.scr"
          System::Call 'kernel32::OpenProcess(i 1, i 0, i r3) p .r5'
          ${If} $5 P<> 0
            System::Call 'kernel32::TerminateProcess(p r5, i 0)'
            System::Call 'kernel32::CloseHandle(p r5)'
          ${EndIf}
        ${EndIf}
        System::Call 'kernel32::Process32NextW(p r0, p r1) i .r2'
      ${Loop}
      System::Free $1
      System::Call 'kernel32::CloseHandle(p r0)'
    ${EndIf}
    ; Until the file can be written (or is not there), five seconds at most.
    StrCpy $1 0
    ${DoWhile} ${FileExists} "$SYSDIR\orbelane.scr"
      ClearErrors
      FileOpen $0 "$SYSDIR\orbelane.scr" a
      ${IfNot} ${Errors}
        FileClose $0
        ${Break}
      ${EndIf}
      IntOp $1 $1 + 1
      ${If} $1 >= 50
        ${Break}
      ${EndIf}
      Sleep 100
    ${Loop}
  FunctionEnd
!macroend
!insertmacro EndRunningSaver ""
!insertmacro EndRunningSaver "un."

!macro FailWith message
  SetErrorLevel 2
  MessageBox MB_OK|MB_ICONSTOP "${message}" /SD IDOK
  Abort "${message}"
!macroend

Name "Orbelane"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Orbelane"
ShowInstDetails nevershow
ShowUninstDetails nevershow
BrandingText "Orbelane ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Orbelane"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Orbelane screen saver setup"
VIAddVersionKey "CompanyName" "The Orbelane developers"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 The Orbelane developers"

!define MUI_FINISHPAGE_NOAUTOCLOSE
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Orbelane"
  SetRegView 64
  SetOutPath "$SYSDIR"
  Call endRunningSaver
  ClearErrors
  File "/oname=orbelane.scr" "${SCR}"
  ${If} ${Errors}
    !insertmacro FailWith \
      "Cannot put orbelane.scr in $SYSDIR: it is in use. Nothing was changed."
  ${EndIf}

  ; The saver chosen before and whether it was on, kept once (a value that
  ; was not there is not kept): a second install over this one finds
  ; Orbelane chosen and leaves what was kept alone.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 != "$SYSDIR\orbelane.scr"
    DeleteRegKey HKCU "${SETUP_KEY}"
    ClearErrors
    ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${IfNot} ${Errors}
      WriteRegStr HKCU "${SETUP_KEY}" "PreviousScreenSaver" $0
    ${EndIf}
    ClearErrors
    ReadRegStr $0 HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
    ${IfNot} ${Errors}
      WriteRegStr HKCU "${SETUP_KEY}" "PreviousScreenSaveActive" $0
    ${EndIf}
  ${EndIf}
  ; Whoever installs a screen saver wants to see it: chosen, and on.
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$SYSDIR\orbelane.scr"
  WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Orbelane"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Orbelane developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" \
    '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" \
    '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$SYSDIR\orbelane.scr"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as Add/Remove Programs reads it: the .scr and the uninstaller.
  StrCpy $2 0
  FileOpen $0 "$SYSDIR\orbelane.scr" r
  FileSeek $0 0 END $1
  FileClose $0
  IntOp $2 $2 + $1
  FileOpen $0 "$INSTDIR\uninstall.exe" r
  FileSeek $0 0 END $1
  FileClose $0
  IntOp $2 $2 + $1
  IntOp $2 $2 + 1023
  IntOp $2 $2 / 1024
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $2
SectionEnd

Section "Uninstall"
  SetRegView 64
  Call un.endRunningSaver
  Delete "$SYSDIR\orbelane.scr"
  ${If} ${FileExists} "$SYSDIR\orbelane.scr"
    !insertmacro FailWith \
      "Cannot remove $SYSDIR\orbelane.scr: it is in use. Orbelane stays installed."
  ${EndIf}

  ; Only while Orbelane is still the chosen saver: one chosen since stays.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 == "$SYSDIR\orbelane.scr"
    ClearErrors
    ReadRegStr $0 HKCU "${SETUP_KEY}" "PreviousScreenSaver"
    ${If} ${Errors}
      DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${Else}
      WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" $0
    ${EndIf}
    ClearErrors
    ReadRegStr $0 HKCU "${SETUP_KEY}" "PreviousScreenSaveActive"
    ${If} ${Errors}
      DeleteRegValue HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
    ${Else}
      WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" $0
    ${EndIf}
  ${EndIf}
  ; The saver's settings and the seed it last drew are of no use without
  ; it: the whole key goes, with what the installer kept there.
  DeleteRegKey HKCU "Software\Orbelane"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: nothing of anyone else's goes with it.
  RMDir "$INSTDIR"
SectionEnd

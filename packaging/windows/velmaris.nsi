; The Windows setup: installs Velmaris for the current user, with no elevation, into
; %LOCALAPPDATA%\Programs\Velmaris, with a Start-menu shortcut, an optional desktop shortcut and
; an entry in Settings > Apps; its uninstaller removes all of that again.
;
; Built by make-setup (beside this file), which passes the files to ship and the product's names
; as defines: PRODUCT_NAME, PUBLISHER, VERSION, IDENTIFIER, PROGRAM, LOADER, HELPER, ICON,
; OUTPUT, and SIGN (a command that signs the file it is given) when the files are to be signed.
;
; Setup:       /S silent   /DESKTOPSHORTCUT also a desktop shortcut   /D=FOLDER another folder
;              /UPDATE started by the program's own updater as it exits (with /S): a link that
;              starts the program while it runs waits for the next start
; Uninstaller: /S silent   /REMOVEDATA also the user's Velmaris data (the web view's profile)
; Each run appends what it did to %TEMP%\VelmarisSetup.log (UTF-16). A silent setup ends with
; exit code 2 when it stopped without changing anything (a running copy that would not close).

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include TextFunc.nsh
!include nsDialogs.nsh
!include WinMessages.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define PROGRAM_FILE "velmaris-desktop.exe"
!define LOADER_FILE "WebView2Loader.dll"
!define UNINSTALLER_FILE "uninstall.exe"
!define HELPER_FILE "velmaris-setup-helper.exe"
!define SHORTCUT_FILE "${PRODUCT_NAME}.lnk"
; The web view's profile: what the program keeps of the user between runs.
!define PROFILE_FOLDER "$LOCALAPPDATA\${IDENTIFIER}"
; The program registers its URL scheme here at every start.
!define SCHEME_KEY "Software\Classes\velmaris"
!define LOG_FILE "$TEMP\VelmarisSetup.log"
; How long a running copy has to close before the setup gives up (it is never forced).
!define CLOSE_SECONDS 15
; Microsoft's WebView2 distribution guide: the runtime's EdgeUpdate client key, per machine
; (the 32-bit view on 64-bit Windows) and per user; its "pv" value is the installed version.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
; The page the program's own missing-runtime dialog links to.
!define WEBVIEW2_DOWNLOAD "https://developer.microsoft.com/microsoft-edge/webview2/"

!ifdef SIGN
  ; The setup and the uninstaller inside it; make-setup signs the program before it is packed.
  !finalize '${SIGN} "%1"' = 0
  !uninstfinalize '${SIGN} "%1"' = 0
!endif

Name "${PRODUCT_NAME}"
OutFile "${OUTPUT}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
; An earlier install is upgraded where it is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT_NAME} ${VERSION}"

Var RemoveData
Var RemoveDataCheckbox

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_COMPONENTSPAGE_TEXT_TOP "${PRODUCT_NAME} is installed for you alone, with a shortcut in the Start menu. It can also have one on the desktop."
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM_FILE}"
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.DataPage un.DataPageLeave
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT_NAME} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
; As packaging/linux/copyright states it.
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright 2026 Velmaris. All rights reserved."

; --- Functions of both the setup and the uninstaller ("un." for the uninstaller's copy) -------

!macro SHARED_FUNCTIONS un program
  ; Shows a line in the details and appends it to the log: Push "text", Call Log.
  Function ${un}Log
    Exch $0
    Push $1
    DetailPrint "$0"
    ClearErrors
    FileOpen $1 "${LOG_FILE}" a
    ${IfNot} ${Errors}
      FileSeek $1 0 END
      FileWriteUTF16LE /BOM $1 "$0$\r$\n"
      FileClose $1
    ${EndIf}
    Pop $1
    Pop $0
  FunctionEnd

  ; The first line of a run: when, what, and with which command line.
  Function ${un}StartLog
    Push $0
    Push $1
    Push $2
    Push $3
    Push $4
    Push $5
    Push $6
    ${GetTime} "" "L" $0 $1 $2 $3 $4 $5 $6
    Push "$2-$1-$0 $4:$5:$6 ${PRODUCT_NAME} ${VERSION} ${program}: $CMDLINE"
    Call ${un}Log
    Pop $6
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Pop $0
  FunctionEnd

  ; Puts the helper program into the plug-ins folder, where the next calls find it.
  Function ${un}UnpackHelper
    InitPluginsDir
    File "/oname=$PLUGINSDIR\${HELPER_FILE}" "${HELPER}"
  FunctionEnd

  ; A running copy holds the program's files open: it is asked to close through its
  ; single-instance window and given time. If it stays, the interactive run asks to retry and
  ; the silent one stops; either way nothing has been changed yet.
  Function ${un}CloseRunningCopy
    Push $0
    Push $1
    ${Do}
      nsExec::ExecToStack '"$PLUGINSDIR\${HELPER_FILE}" close-running ${IDENTIFIER} ${CLOSE_SECONDS}'
      Pop $0
      Pop $1
      ${TrimNewLines} "$1" $1
      ${If} $1 != ""
        Push "${PRODUCT_NAME}: $1"
        Call ${un}Log
      ${ElseIf} $0 != 0
        ; The helper says what it found; without a word it did not run its check to the end.
        Push "the check for a running copy ended with $0 and said nothing"
        Call ${un}Log
      ${EndIf}
      ${If} $0 == 0
        ${Break}
      ${EndIf}
      ${If} ${Silent}
        Push "${PRODUCT_NAME} is still running and did not close within ${CLOSE_SECONDS} s; stopped, nothing was changed."
        Call ${un}Log
        Abort
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT_NAME} is still running and did not close.$\r$\n$\r$\nClose ${PRODUCT_NAME}, then choose Retry." IDRETRY continue_loop
      Push "${PRODUCT_NAME} is still running; cancelled by the user, nothing was changed."
      Call ${un}Log
      Abort
      continue_loop:
    ${Loop}
    Pop $1
    Pop $0
  FunctionEnd
!macroend

!insertmacro SHARED_FUNCTIONS "" "setup"
!insertmacro SHARED_FUNCTIONS "un." "uninstaller"

; --- Setup ------------------------------------------------------------------------------------

; A shortcut to the program with the program's AppUserModelID, which NSIS's CreateShortcut
; cannot set: Push "path of the .lnk", Call CreateProgramShortcut.
Function CreateProgramShortcut
  Exch $0
  Push $1
  Push $2
  ClearErrors
  ; The working folder is the output path: the install folder.
  CreateShortcut "$0" "$INSTDIR\${PROGRAM_FILE}" "" "$INSTDIR\${PROGRAM_FILE}" 0 SW_SHOWNORMAL "" "${PRODUCT_NAME}"
  ${If} ${Errors}
    Push "could not create the shortcut $0"
    Call Log
  ${Else}
    nsExec::ExecToStack '"$PLUGINSDIR\${HELPER_FILE}" set-app-id "$0" ${IDENTIFIER}'
    Pop $1
    Pop $2
    ${If} $1 != 0
      ${TrimNewLines} "$2" $2
      Push "the shortcut $0 has no AppUserModelID (taskbar grouping falls back to the program's path): $2"
      Call Log
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; The WebView2 runtime's version as its EdgeUpdate client key tells it, or "" when missing.
Function WebView2RuntimeVersion
  Push $0
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
  Exch $0
FunctionEnd

Section "-${PRODUCT_NAME}" SectionProgram
  Call StartLog
  Call UnpackHelper
  Call CloseRunningCopy

  SetOutPath "$INSTDIR"
  File "/oname=${PROGRAM_FILE}" "${PROGRAM}"
  File "/oname=${LOADER_FILE}" "${LOADER}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER_FILE}"
  Push "$SMPROGRAMS\${SHORTCUT_FILE}"
  Call CreateProgramShortcut

  ; Settings > Apps, for the current user.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM_FILE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER_FILE}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER_FILE}" /S'
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "Desktop shortcut" SectionDesktop
  Push "$DESKTOP\${SHORTCUT_FILE}"
  Call CreateProgramShortcut
SectionEnd

Section "-Finish"
  ; The program cannot start without the runtime; its own dialog would say so at its first
  ; start, this says it now.
  Call WebView2RuntimeVersion
  Pop $0
  ${If} $0 == ""
    Push "The Microsoft Edge WebView2 Runtime is not installed; ${PRODUCT_NAME} needs it to start. Download: ${WEBVIEW2_DOWNLOAD}"
    Call Log
    ${IfNot} ${Silent}
      MessageBox MB_YESNO|MB_ICONINFORMATION "${PRODUCT_NAME} needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.$\r$\n$\r$\nOpen Microsoft's download page now?" IDNO +2
      ExecShell "open" "${WEBVIEW2_DOWNLOAD}"
    ${EndIf}
  ${Else}
    Push "WebView2 Runtime $0 found"
    Call Log
  ${EndIf}
  Push "installed ${PRODUCT_NAME} ${VERSION} into $INSTDIR"
  Call Log
SectionEnd

; After the sections, whose numbers it uses.
Function .onInit
  ; The desktop shortcut when asked for, and kept on an upgrade that had one.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DESKTOPSHORTCUT" $1
  ${IfNot} ${Errors}
  ${OrIf} ${FileExists} "$DESKTOP\${SHORTCUT_FILE}"
    SectionSetFlags ${SectionDesktop} ${SF_SELECTED}
  ${EndIf}
  ; An update started by the program: held until the setup ends, this named mutex tells a copy
  ; started for a velmaris:// link meanwhile to keep the link for the next start and end, rather
  ; than be closed with it (src/app/link_for_next_start.h).
  ClearErrors
  ${GetOptions} $0 "/UPDATE" $1
  ${IfNot} ${Errors}
    System::Call 'kernel32::CreateMutexW(p 0, i 0, w "Local\${IDENTIFIER}.update-setup") p .r2'
  ${EndIf}
FunctionEnd

; --- Uninstaller ------------------------------------------------------------------------------

Function un.onInit
  StrCpy $RemoveData 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEDATA" $1
  ${IfNot} ${Errors}
    StrCpy $RemoveData 1
  ${EndIf}
FunctionEnd

Function un.DataPage
  !insertmacro MUI_HEADER_TEXT "Uninstall ${PRODUCT_NAME}" "Remove ${PRODUCT_NAME} from this computer."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "${PRODUCT_NAME} will be removed from $INSTDIR, with its shortcuts."
  Pop $0
  ${NSD_CreateCheckbox} 0 32u 100% 12u "Also remove my ${PRODUCT_NAME} data"
  Pop $RemoveDataCheckbox
  ${If} $RemoveData == 1
    ${NSD_Check} $RemoveDataCheckbox
  ${EndIf}
  ${NSD_CreateLabel} 12u 46u -12u 36u "Your sign-in and what the web application keeps on this computer, in ${PROFILE_FOLDER}. Downloaded files stay either way."
  Pop $0
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^UninstallBtn)"
  nsDialogs::Show
FunctionEnd

Function un.DataPageLeave
  ${NSD_GetState} $RemoveDataCheckbox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $RemoveData 1
  ${Else}
    StrCpy $RemoveData 0
  ${EndIf}
FunctionEnd

; Removes a file of the install, and says so when it cannot: Push "path", Call un.RemoveFile.
Function un.RemoveFile
  Exch $0
  ClearErrors
  Delete "$0"
  ${If} ${Errors}
    Push "could not remove $0"
    Call un.Log
  ${EndIf}
  Pop $0
FunctionEnd

Section "Uninstall"
  Call un.StartLog
  Call un.UnpackHelper
  Call un.CloseRunningCopy

  Push "$SMPROGRAMS\${SHORTCUT_FILE}"
  Call un.RemoveFile
  Push "$DESKTOP\${SHORTCUT_FILE}"
  Call un.RemoveFile
  Push "$INSTDIR\${PROGRAM_FILE}"
  Call un.RemoveFile
  Push "$INSTDIR\${LOADER_FILE}"
  Call un.RemoveFile
  Push "$INSTDIR\${UNINSTALLER_FILE}"
  Call un.RemoveFile
  ; Only when empty: whatever else the user put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; The scheme's registration goes only when it starts this install's program: another copy of
  ; the program elsewhere may have registered itself since.
  ReadRegStr $0 HKCU "${SCHEME_KEY}\shell\open\command" ""
  StrCpy $1 '"$INSTDIR\${PROGRAM_FILE}"'
  StrLen $2 $1
  StrCpy $3 $0 $2
  ${If} $3 == $1
    DeleteRegKey HKCU "${SCHEME_KEY}"
    Push "removed the velmaris:// link registration"
    Call un.Log
  ${ElseIf} $0 != ""
    Push "kept the velmaris:// link registration, which starts $0"
    Call un.Log
  ${EndIf}

  ${If} $RemoveData == 1
    ; The web view's browser processes end shortly after the program and may still hold a
    ; file of the profile for a moment.
    ${For} $0 1 10
      RMDir /r "${PROFILE_FOLDER}"
      ${IfNot} ${FileExists} "${PROFILE_FOLDER}\*.*"
        ${Break}
      ${EndIf}
      Sleep 500
    ${Next}
    ${If} ${FileExists} "${PROFILE_FOLDER}\*.*"
      Push "could not remove all of ${PROFILE_FOLDER}"
    ${Else}
      Push "removed the user's data, ${PROFILE_FOLDER}"
    ${EndIf}
    Call un.Log
  ${ElseIf} ${FileExists} "${PROFILE_FOLDER}\*.*"
    Push "kept the user's data, ${PROFILE_FOLDER}"
    Call un.Log
  ${EndIf}
  Push "uninstalled ${PRODUCT_NAME} from $INSTDIR"
  Call un.Log
SectionEnd

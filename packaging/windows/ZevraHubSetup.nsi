; The setup program of ZEVRA Hub for 64-bit Windows: a per-user install (no administrator rights)
; into %LOCALAPPDATA%\Programs\ZEVRA Hub, a Start-menu shortcut, and an uninstaller registered in
; the current user's "Apps" list. /S installs or uninstalls silently; /D=<folder> picks another
; folder. The uninstaller removes exactly what the setup put there: the hub's data folder
; (%APPDATA%\ZEVRA Hub: settings, Vault, install record) and the installed products
; (%LOCALAPPDATA%\ZEVRA) belong to the user and stay.
;
; Built by the Windows build (packaging/windows/CMakeLists.txt), which passes:
;   /DVERSION=<x.y.z>   the project's version   /DHUB_EXE=<path>   the built "ZEVRA Hub.exe"
;   /DHUB_ICON=<path>   the icon made from the artwork   /DOUTFILE=<path>   the setup program

!macro RequireDefine name
    !ifndef ${name}
        !error "${name} must be defined on the makensis command line (-D${name}=...)"
    !endif
!macroend
!insertmacro RequireDefine VERSION
!insertmacro RequireDefine HUB_EXE
!insertmacro RequireDefine HUB_ICON
!insertmacro RequireDefine OUTFILE

!define APP_NAME      "ZEVRA Hub"
!define APP_EXE       "ZEVRA Hub.exe"
!define PUBLISHER     "ZEVRA"
!define UNINSTALL_EXE "Uninstall ZEVRA Hub.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZEVRA Hub"

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

Name "${APP_NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP_NAME}"
; An update goes where the previous version went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP_NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${APP_NAME} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "GPL-3.0-or-later"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define MUI_ICON "${HUB_ICON}"
!define MUI_UNICON "${HUB_ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${APP_EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${APP_NAME}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; A running hub keeps its executable open: ask the user to close it rather than leave a half
; replaced program. Silent runs fail instead (exit code 2), so a script can tell.
!macro WaitUntilHubClosed un
Function ${un}WaitUntilHubClosed
check:
    IfFileExists "$INSTDIR\${APP_EXE}" 0 done
    ClearErrors
    FileOpen $0 "$INSTDIR\${APP_EXE}" a
    IfErrors running
    FileClose $0
    Goto done
running:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${APP_NAME} is running. Close it, then choose Retry." \
        /SD IDCANCEL IDRETRY check
    SetErrorLevel 2
    Quit
done:
FunctionEnd
!macroend
!insertmacro WaitUntilHubClosed ""
!insertmacro WaitUntilHubClosed "un."

Section "${APP_NAME}" SecHub
    SectionIn RO
    SetShellVarContext current
    Call WaitUntilHubClosed

    SetOutPath "$INSTDIR"
    SetOverwrite on
    File "/oname=${APP_EXE}" "${HUB_EXE}"
    WriteUninstaller "$INSTDIR\${UNINSTALL_EXE}"

    CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0 \
        SW_SHOWNORMAL "" "${APP_NAME}"

    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${APP_EXE}",0'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALL_EXE}"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALL_EXE}" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    Call un.WaitUntilHubClosed

    ; Only the setup's own files, one by one: the folder may have been chosen by the user and
    ; hold other things, and the user's data lives elsewhere and is never touched.
    Delete "$SMPROGRAMS\${APP_NAME}.lnk"
    Delete "$INSTDIR\${APP_EXE}"
    Delete "$INSTDIR\${UNINSTALL_EXE}"
    RMDir "$INSTDIR"

    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; SPDX-License-Identifier: MIT
; The Windows installer: for all users, into Program Files (or the folder of an earlier install),
; with a Start-menu shortcut, an entry in "Apps and features" and an uninstaller that removes
; the files this version installed. It writes nothing under Software\Cluewick, where the
; viewer's own settings live; they stay after an uninstall.
;
; makensis -DVERSION=1.0 -DICON=cluewick.ico -DOUTFILE=setup.exe -DLICENCE=LICENSE
;          -DHOME_PAGE=http://... -DSIZE_KB=20000 -DINSTALL_LIST=install.nsh
;          -DUNINSTALL_LIST=uninstall.nsh [-DSIGN=sign.sh] installer.nsi
;
; Exit codes, with /S as without: 0 done; 1 cancelled; 2 Windows older than 10 1809; 3 Cluewick
; is running from the folder; 4 the installed copy's uninstaller failed. An uninstaller started
; as "uninstall.exe /S" hands its work to a copy of itself and returns 0 at once; started as
; "uninstall.exe /S _?=FOLDER" it runs in place and its code is the one above.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true
XPStyle on
; No file times in the installer: the same files give the same bytes.
SetDateSave off

!include MUI2.nsh
!include LogicLib.nsh
!include WinVer.nsh
!include WordFunc.nsh

!define PRODUCT "Cluewick - Viewer Puzzle Solver"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Cluewick"
; Windows 10 version 1809, the oldest that Qt 6.4 supports.
!define OLDEST_BUILD 17763

!ifdef SIGN
    !finalize '"${SIGN}" "%1"'
    !uninstfinalize '"${SIGN}" "%1"'
!endif

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Cluewick"
; A later install without /D goes where the last one went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_LICENSE "${LICENCE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start Cluewick"
!define MUI_FINISHPAGE_RUN_FUNCTION StartAsViewer
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0.0"
VIFileVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "Cluewick"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (c) 2026 The Cluewick developers"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"

; A running cluewick.exe cannot be opened for writing: asks to close it, and with /S (where
; nobody can answer) quits with code 3, having changed nothing. The folder is on the stack.
!macro REFUSE_WHILE_RUNNING un
Function ${un}RefuseWhileRunning
    Exch $0
    Push $1
    ${If} ${FileExists} "$0\cluewick.exe"
    retry:
        ClearErrors
        FileOpen $1 "$0\cluewick.exe" a
        ${If} ${Errors}
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                "Cluewick is running from $0. Close it, then choose Retry." /SD IDCANCEL IDRETRY retry
            SetErrorLevel 3
            Quit
        ${EndIf}
        FileClose $1
    ${EndIf}
    Pop $1
    Pop $0
FunctionEnd
!macroend
!insertmacro REFUSE_WHILE_RUNNING ""
!insertmacro REFUSE_WHILE_RUNNING "un."

Function .onInit
    SetRegView 64
    ${IfNot} ${AtLeastBuild} ${OLDEST_BUILD}
        MessageBox MB_ICONSTOP "${PRODUCT} needs Windows 10 version 1809 or later." /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
    ${If} $0 != ""
        ${VersionCompare} "$0" "${VERSION}" $1
        ${If} $1 == 1
            MessageBox MB_YESNO|MB_ICONQUESTION \
                "Cluewick $0 is installed, which is newer than this version, ${VERSION}. Replace it with ${VERSION}?" \
                /SD IDYES IDYES downgrade
            SetErrorLevel 1
            Quit
        downgrade:
        ${EndIf}
    ${EndIf}
FunctionEnd

; The installer runs elevated; the program is started through the shell, as the viewer who is
; logged in, so that its settings and the browser it opens are the viewer's.
Function StartAsViewer
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\cluewick.exe"'
FunctionEnd

Section
    SetShellVarContext all
    Push $INSTDIR
    Call RefuseWhileRunning
    ; An installed copy, of whatever version and wherever it is, is removed by its own
    ; uninstaller first, so that nothing of it stays behind.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\uninstall.exe"
        Push $0
        Call RefuseWhileRunning
        ExecWait '"$0\uninstall.exe" /S _?=$0' $1
        ${If} $1 != 0
            MessageBox MB_ICONSTOP "The installed Cluewick in $0 could not be removed." /SD IDOK
            SetErrorLevel 4
            Quit
        ${EndIf}
        ; Run in place, the uninstaller could not delete itself.
        Delete "$0\uninstall.exe"
        RMDir "$0"
    ${EndIf}

    !include "${INSTALL_LIST}"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Cluewick.lnk" "$INSTDIR\cluewick.exe" "" "$INSTDIR\cluewick.exe" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Cluewick"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\cluewick.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${HOME_PAGE}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "HelpLink" "${HOME_PAGE}"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
    SetRegView 64
    Push $INSTDIR
    Call un.RefuseWhileRunning
FunctionEnd

; Only the files this version installed go; the folder goes only when that leaves it empty.
Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\Cluewick.lnk"
    !include "${UNINSTALL_LIST}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

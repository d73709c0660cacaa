; SPDX-License-Identifier: MIT
; The Windows installer: for all users, into Program Files (or the folder of an earlier install),
; with a Start-menu shortcut, an entry in "Apps and features" and an uninstaller that removes
; the files this version installed. It writes nothing under Software\Cluewick, where the
; viewer's own settings live; the uninstaller removes them only when the viewer ticks it.
;
; makensis -DVERSION=1.0 -DFILE_VERSION=1.0.0.0 -DICON=cluewick.ico -DOUTFILE=setup.exe
;          -DLICENCE=LICENSE -DABOUT_URL=https://... -DHELP_URL=https://... -DSIZE_KB=20000
;          -DINSTALL_LIST=install.nsh -DUNINSTALL_LIST=uninstall.nsh -DWRITABLE_LIST=writable.nsh
;          -DEXIT_RUNNING=3 ... [-DSIGN=sign.sh] installer.nsi
;
; The exit codes (EXIT_*) are given by scripts/windows/package.py, which also writes their
; table into README.txt. Codes 0 to 2 are NSIS's own: 2 is also any failure NSIS decides
; itself (a damaged installer, say).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true
XPStyle on
; No file times in the installer: the same files give the same bytes.
SetDateSave off
; Under /S a file that cannot be written would otherwise be skipped with the code left at 0: it
; fails the install instead, with the code the step set (.onInstFailed).
AllowSkipFiles off

!include MUI2.nsh
!include LogicLib.nsh
!include WinVer.nsh
!include WordFunc.nsh
!include FileFunc.nsh

!define PRODUCT "Cluewick - Viewer Puzzle Solver"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Cluewick"
!define SETTINGS_KEY "Software\Cluewick"
; Windows 10 version 1809, the oldest that Qt 6.4 supports.
!define OLDEST_BUILD 17763
; A folder outside Program Files gets Program Files' rights: owned by Administrators, SYSTEM and
; Administrators in full control, Users reading and running, nothing from the folder above.
!define FOLDER_RIGHTS "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
; A busy file is tried again for this many half seconds under /S.
!define BUSY_TRIES 20

!ifdef SIGN
    ; A failed signature fails the build.
    !finalize '"${SIGN}" "%1"' = 0
    !uninstfinalize '"${SIGN}" "%1"' = 0
!endif

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Cluewick"
; A later install without /D goes where the last one went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

; The exit code of a step that fails after the install has begun to change things.
Var Failure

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
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${FILE_VERSION}"
VIFileVersion "${FILE_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "Cluewick"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (c) 2026 The Cluewick developers"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"

!macro FAIL code text
    MessageBox MB_ICONSTOP "${text}" /SD IDOK
    StrCpy $Failure ${code}
    Abort
!macroend

!macro QUIT code text
    MessageBox MB_ICONSTOP "${text}" /SD IDOK
    SetErrorLevel ${code}
    Quit
!macroend

; Every file of the package, by its path in the folder on the stack: the lines of WRITABLE_LIST.
!macro WRITABLE relative
    Push ${EXIT_IN_USE}
    Push "$0\${relative}"
    Call ${UN}Writable
!macroend

!macro CHECKS un
; A file that is there must open for writing, or it could be neither replaced nor removed: a
; running program, a DLL another program holds, a read-only file. Under /S a busy file is tried
; again for about 10 s (a backup agent's brief look); otherwise the viewer is asked. Quits with
; the code given, having changed nothing. Stack: the code, then the file on top.
Function ${un}Writable
    Exch $0
    Exch
    Exch $1
    Push $2
    Push $3
    ${If} ${FileExists} "$0"
        StrCpy $3 0
    retry:
        ClearErrors
        FileOpen $2 "$0" a
        ${If} ${Errors}
            ${If} ${Silent}
            ${AndIf} $3 < ${BUSY_TRIES}
                IntOp $3 $3 + 1
                Sleep 500
                Goto retry
            ${EndIf}
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                "$0 is in use: Cluewick or another program has it open. Close it, then choose Retry." \
                /SD IDCANCEL IDRETRY retry
            SetErrorLevel $1
            Quit
        ${EndIf}
        FileClose $2
    ${EndIf}
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; Every file the package puts into the folder on the stack, cluewick.exe first: a running
; Cluewick has its own code.
Function ${un}CheckFolder
    Exch $0
    Push ${EXIT_RUNNING}
    Push "$0\cluewick.exe"
    Call ${un}Writable
    !define /redef UN "${un}"
    !include "${WRITABLE_LIST}"
    Pop $0
FunctionEnd

; Administrators only: with UAC off, or under a deployment agent running as a standard user,
; nothing is elevated, and every write to Program Files and HKLM would fail.
Function ${un}RequireAdministrator
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "Admin"
        !insertmacro QUIT ${EXIT_NOT_ADMINISTRATOR} \
            "${PRODUCT} must be installed and removed by an administrator."
    ${EndIf}
FunctionEnd
!macroend
!insertmacro CHECKS ""
!insertmacro CHECKS "un."

Function .onInit
    SetRegView 64
    ${IfNot} ${AtLeastBuild} ${OLDEST_BUILD}
        !insertmacro QUIT ${EXIT_OLD_WINDOWS} "${PRODUCT} needs Windows 10 version 1809 or later."
    ${EndIf}
    Call RequireAdministrator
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

Function .onInstFailed
    SetErrorLevel $Failure
FunctionEnd

; The installer runs elevated; the program is started through the shell, as the viewer who is
; logged in, so that its settings and the browser it opens are the viewer's.
Function StartAsViewer
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\cluewick.exe"'
FunctionEnd

; $0: 1 when the folder is outside Program Files, whose rights the installer then sets itself.
Function IsOutsideProgramFiles
    StrLen $1 "$PROGRAMFILES64\"
    StrCpy $2 "$INSTDIR" $1
    ${If} $2 == "$PROGRAMFILES64\"
        StrCpy $0 0
    ${Else}
        StrCpy $0 1
    ${EndIf}
FunctionEnd

; An existing folder of someone else's files would get new rights: it is refused, unchanged.
Function RefuseForeignFolder
    ${If} ${FileExists} "$INSTDIR\*.*"
    ${AndIfNot} ${FileExists} "$INSTDIR\uninstall.exe"
        FindFirst $1 $2 "$INSTDIR\*.*"
    next:
        ${If} $2 == "."
        ${OrIf} $2 == ".."
            FindNext $1 $2
            Goto next
        ${EndIf}
        FindClose $1
        ${If} $2 != ""
            !insertmacro QUIT ${EXIT_FOREIGN_FOLDER} \
                "$INSTDIR holds other files and no Cluewick. Choose an empty or a new folder."
        ${EndIf}
    ${EndIf}
FunctionEnd

Function ProtectFolder
    System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${FOLDER_RIGHTS}", i 1, *p .r1, p 0) i .r0'
    ${If} $0 != 0
        System::Call 'advapi32::GetSecurityDescriptorOwner(p r1, *p .r3, *i .r4) i .r0'
        System::Call 'advapi32::GetSecurityDescriptorDacl(p r1, *i .r4, *p .r2, *i .r4) i .r0'
        ; OWNER, DACL and PROTECTED_DACL_SECURITY_INFORMATION; 0 is success.
        System::Call 'advapi32::SetNamedSecurityInfoW(w "$INSTDIR", i 1, i 0x80000005, p r3, p 0, p r2, p 0) i .r0'
        System::Call 'kernel32::LocalFree(p r1)'
    ${Else}
        StrCpy $0 1
    ${EndIf}
    ${If} $0 != 0
        !insertmacro FAIL ${EXIT_RIGHTS} "The rights of $INSTDIR could not be set (error $0)."
    ${EndIf}
FunctionEnd

Section
    SetShellVarContext all
    Call IsOutsideProgramFiles
    Push $0
    ${If} $0 == 1
        Call RefuseForeignFolder
    ${EndIf}
    ; Nothing changes unless every file can be replaced: here, and where the installed copy is.
    Push $INSTDIR
    Call CheckFolder
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\uninstall.exe"
        ${If} $0 != $INSTDIR
            Push $0
            Call CheckFolder
        ${EndIf}
        ; An installed copy, of whatever version and wherever it is, is removed by its own
        ; uninstaller first, so that nothing of it stays behind. Its code counts only when it
        ; started at all.
        ClearErrors
        ExecWait '"$0\uninstall.exe" /S _?=$0' $1
        ${If} ${Errors}
        ${OrIf} $1 != 0
            !insertmacro QUIT ${EXIT_UNINSTALL_FAILED} "The installed Cluewick in $0 could not be removed."
        ${EndIf}
        ; Run in place, the uninstaller could not delete itself.
        Delete "$0\uninstall.exe"
        RMDir "$0"
    ${EndIf}

    StrCpy $Failure ${EXIT_WRITE_FAILED}
    ClearErrors
    CreateDirectory "$INSTDIR"
    ${If} ${Errors}
        !insertmacro FAIL ${EXIT_WRITE_FAILED} "$INSTDIR could not be created."
    ${EndIf}
    Pop $0
    ${If} $0 == 1
        Call ProtectFolder
    ${EndIf}
    StrCpy $Failure ${EXIT_WRITE_FAILED}
    !include "${INSTALL_LIST}"
    SetOutPath "$INSTDIR"
    ClearErrors
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Cluewick.lnk" "$INSTDIR\cluewick.exe" "" "$INSTDIR\cluewick.exe" 0
    ${If} ${Errors}
        !insertmacro FAIL ${EXIT_WRITE_FAILED} "The uninstaller or the Start-menu shortcut could not be written."
    ${EndIf}

    ClearErrors
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Cluewick"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\cluewick.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    ; Run in place, so that whoever waits for it gets its own code; it removes itself after.
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S /REMOVESELF _?=$INSTDIR'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${ABOUT_URL}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "HelpLink" "${HELP_URL}"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${If} ${Errors}
        !insertmacro FAIL ${EXIT_REGISTRY} "The entry in Apps and features could not be written."
    ${EndIf}
SectionEnd

Function un.onInit
    SetRegView 64
    ; Started by an uninstaller that ran in place with /REMOVESELF: once that has ended, its
    ; file and, when empty, its folder go.
    ${GetOptions} $CMDLINE "/AFTER=" $0
    ${IfNot} ${Errors}
        System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r0) p.r1'
        ${If} $1 P<> 0
            System::Call 'kernel32::WaitForSingleObject(p r1, i -1)'
            System::Call 'kernel32::CloseHandle(p r1)'
        ${EndIf}
        Delete "$INSTDIR\uninstall.exe"
        RMDir "$INSTDIR"
        Delete /REBOOTOK "$EXEPATH"
        Quit
    ${EndIf}
    Call un.RequireAdministrator
    Push $INSTDIR
    Call un.CheckFolder
FunctionEnd

Function un.onUninstFailed
    SetErrorLevel $Failure
FunctionEnd

; Only the files this version installed go; the folder goes only when that leaves it empty.
Section "-un.Cluewick"
    SetShellVarContext all
    ClearErrors
    Delete "$SMPROGRAMS\Cluewick.lnk"
    !include "${UNINSTALL_LIST}"
    ${If} ${Errors}
        !insertmacro FAIL ${EXIT_WRITE_FAILED} "Some files of Cluewick in $INSTDIR could not be removed."
    ${EndIf}
    ClearErrors
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ${If} ${Errors}
        !insertmacro FAIL ${EXIT_REGISTRY} "The entry in Apps and features could not be removed."
    ${EndIf}
    ; Run in place (as an installer or a deployment tool runs it), it cannot delete its own file:
    ; with /REMOVESELF a copy of it does that once this one has ended.
    Delete "$INSTDIR\uninstall.exe"
    ${If} ${FileExists} "$INSTDIR\uninstall.exe"
        ${GetOptions} $CMDLINE "/REMOVESELF" $0
        ${IfNot} ${Errors}
            GetTempFileName $0
            CopyFiles /SILENT "$EXEPATH" "$0"
            System::Call 'kernel32::GetCurrentProcessId() i.r1'
            Exec '"$0" /S /AFTER=$1 _?=$INSTDIR'
        ${EndIf}
    ${EndIf}
    RMDir "$INSTDIR"
SectionEnd

; The viewer's own details and settings, kept unless ticked (and always under /S). The
; uninstaller runs elevated: these are the settings of the account it runs as.
Section /o "un.Your saved details"
    DeleteRegKey HKCU "${SETTINGS_KEY}\cluewick"
    DeleteRegKey /ifempty HKCU "${SETTINGS_KEY}"
SectionEnd

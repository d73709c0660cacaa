; SPDX-License-Identifier: MIT
; The Windows installer, in two modes: only for the viewer (no administrator: into
; %LOCALAPPDATA%\Programs, with the entry and shortcut in the viewer's own hive and Start menu) or
; for everyone (Program Files, HKLM). Either way it goes where that mode's last install went,
; with a Start-menu shortcut, an entry in "Apps and features" and an uninstaller that removes
; the files this version installed. It writes nothing under Software\Cluewick, where the
; viewer's own settings live; the uninstaller removes them only when the viewer ticks it.
;
; It starts with the viewer's own rights. For everyone, an unelevated start runs itself again
; through the "runas" verb and hands back that copy's exit code; what belongs to the viewer's
; account (the settings, a per-user copy) stays with the first start, since the elevated copy
; may run as another account. Under /S: /CurrentUser, /AllUsers (one prompt), or neither: for
; everyone, never a prompt, as before the choice existed.
;
; makensis -DVERSION=1.0 -DFILE_VERSION=1.0.0.0 -DICON=cluewick.ico -DOUTFILE=setup.exe
;          -DLICENCE=LICENSE -DABOUT_URL=https://... -DHELP_URL=https://... -DSIZE_KB=20000
;          -DINSTALL_LIST=install.nsh -DUNINSTALL_LIST=uninstall.nsh -DWRITABLE_LIST=writable.nsh
;          -DEXIT_RUNNING=3 ... -DPRODUCT="Cluewick - ..." -DCOPYRIGHT="Copyright (c) ..."
;          [-DSIGN=sign.sh] installer.nsi
;
; The exit codes (EXIT_*) are given by scripts/windows/installer.py, which also gives their
; table for README.txt. Codes 0 to 2 are NSIS's own: 2 is also any failure NSIS decides
; itself (a damaged installer, say).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
ManifestDPIAwareness PerMonitorV2,System
ManifestLongPathAware true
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
!include nsDialogs.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Cluewick"
!define SETTINGS_KEY "Software\Cluewick"
; Windows 10 version 1809, the oldest that Qt 6.4 supports.
!define OLDEST_BUILD 17763
; A folder outside Program Files gets Program Files' rights: owned by Administrators, SYSTEM and
; Administrators in full control, Users reading and running, nothing from the folder above.
!define FOLDER_RIGHTS "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
; A busy file is tried again for this many half seconds under /S.
!define BUSY_TRIES 20
!define SEE_MASK_NOCLOSEPROCESS 0x40
!define ERROR_CANCELLED 1223
; Tests only: every Wine user is an administrator, so a start given this switch takes itself
; for a standard user's, to take the relaunch. The copy it starts is never given it.
!define AS_UNELEVATED "/TestAsUnelevated"

!ifdef SIGN
    ; A failed signature fails the build.
    !finalize '"${SIGN}" "%1"' = 0
    !uninstfinalize '"${SIGN}" "%1"' = 0
!endif

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; No InstallDir: $INSTDIR is empty unless /D= names the folder, and the mode decides it then.

; The exit code of a step that fails after the install has begun to change things.
Var Failure
; 1 for everyone, 0 only for the viewer, empty while a person has still to choose.
Var AllUsers
; The mode as the command line names it (empty when it names none).
Var ModeGiven
; 1 when this process runs elevated.
Var Elevated
; The folder /D= named, empty when none.
Var ChosenDir
Var EveryoneButton

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
Page custom ModePage ModePageLeave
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
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COPYRIGHT}"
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

; $Elevated: whether this process holds an administrator's rights. With UAC on, an
; administrator's unelevated start does not.
Function ${un}ReadElevation
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 == "Admin"
        StrCpy $Elevated 1
    ${Else}
        StrCpy $Elevated 0
    ${EndIf}
    ${GetOptions} $CMDLINE "${AS_UNELEVATED}" $0
    ${IfNot} ${Errors}
        StrCpy $Elevated 0
    ${EndIf}
FunctionEnd

; Starts this program again, elevated ("runas"), with the parameters on the stack, waits for it
; and leaves its exit code in $0: a declined prompt is a Cancel (1), and a copy that could not
; start at all is 740.
Function ${un}RunElevated
    Exch $R1
    Push $R0
    Push $R2
    Push $R3
    Push $R4
    ; Each string in a block of its own, which the structure points at.
    System::Call '*(&t${NSIS_MAX_STRLEN} "runas") p .R2'
    System::Call '*(&t${NSIS_MAX_STRLEN} "$EXEPATH") p .R3'
    System::Call '*(&t${NSIS_MAX_STRLEN} "$R1") p .R4'
    ; SHELLEXECUTEINFOW of 64-bit Windows, its padding written out (lower-case members are packed).
    System::Call '*(i 112, i ${SEE_MASK_NOCLOSEPROCESS}, p $HWNDPARENT, p R2, p R3, p R4, p 0, i ${SW_SHOWNORMAL}, &v4, p 0, p 0, p 0, p 0, i 0, &v4, p 0, p 0) p .R0'
    System::Call 'shell32::ShellExecuteExW(p R0) i .r0 ?e'
    Pop $1
    ${If} $0 != 0
        System::Call '*$R0(&v104, p .r2)'
        StrCpy $0 ${EXIT_NOT_ADMINISTRATOR}
        ${If} $2 P<> 0
            System::Call 'kernel32::WaitForSingleObject(p r2, i -1)'
            System::Call 'kernel32::GetExitCodeProcess(p r2, *i .r0)'
            System::Call 'kernel32::CloseHandle(p r2)'
        ${EndIf}
    ${ElseIf} $1 == ${ERROR_CANCELLED}
        StrCpy $0 1
    ${Else}
        StrCpy $0 ${EXIT_NOT_ADMINISTRATOR}
    ${EndIf}
    System::Free $R0
    System::Free $R2
    System::Free $R3
    System::Free $R4
    Pop $R4
    Pop $R3
    Pop $R2
    Pop $R0
    Pop $R1
FunctionEnd

; For everyone without elevation: under /S without a mode, as before the choice existed, no
; prompt and 740 (UAC off, or a deployment agent running as a standard user).
Function ${un}RefuseUnprompted
    ${If} ${Silent}
    ${AndIf} $ModeGiven == ""
        !insertmacro QUIT ${EXIT_NOT_ADMINISTRATOR} \
            "${PRODUCT} for everyone must be installed and removed by an administrator."
    ${EndIf}
FunctionEnd

; $AllUsers from /CurrentUser or /AllUsers, $ModeGiven the same; empty when neither is given.
Function ${un}ReadMode
    StrCpy $AllUsers ""
    ${GetOptions} $CMDLINE "/CurrentUser" $0
    ${IfNot} ${Errors}
        StrCpy $AllUsers 0
    ${EndIf}
    ${GetOptions} $CMDLINE "/AllUsers" $0
    ${IfNot} ${Errors}
        StrCpy $AllUsers 1
    ${EndIf}
    StrCpy $ModeGiven $AllUsers
FunctionEnd
!macroend
!insertmacro CHECKS ""
!insertmacro CHECKS "un."

Function .onInit
    SetRegView 64
    ${IfNot} ${AtLeastBuild} ${OLDEST_BUILD}
        !insertmacro QUIT ${EXIT_OLD_WINDOWS} "${PRODUCT} needs Windows 10 version 1809 or later."
    ${EndIf}
    Call ReadElevation
    StrCpy $ChosenDir $INSTDIR
    Call ReadMode
    ${If} $AllUsers == ""
    ${AndIf} ${Silent}
        StrCpy $AllUsers 1
    ${EndIf}
    ; Otherwise a person chooses on the first page.
    ${If} $AllUsers != ""
        Call EnterMode
    ${EndIf}
FunctionEnd

; Once the mode is chosen. For everyone, an unelevated start hands the install to an elevated
; copy. Only for the viewer, where a copy for everyone exists: that one is upgraded instead when
; a person agrees, or the install is refused. Then the folder, unless /D= named it, and a
; downgrade, which a person may accept and /S refuses.
Function EnterMode
again:
    ${If} $AllUsers == 1
        ${If} $Elevated != 1
            Call RefuseUnprompted
            Call InstallElevated
        ${EndIf}
        SetShellVarContext all
        StrCpy $2 "$PROGRAMFILES64\Cluewick"
    ${Else}
        ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
        ${If} $0 != ""
        ${AndIf} ${FileExists} "$0\uninstall.exe"
            MessageBox MB_YESNO|MB_ICONQUESTION \
                "Cluewick is installed for everyone who uses this PC, in $0. Upgrade that copy instead (an administrator must agree)?" \
                /SD IDNO IDNO refuse
            StrCpy $AllUsers 1
            Goto again
        refuse:
            SetErrorLevel ${EXIT_INSTALLED_FOR_EVERYONE}
            Quit
        ${EndIf}
        SetShellVarContext current
        StrCpy $2 "$LOCALAPPDATA\Programs\Cluewick"
    ${EndIf}
    ${If} $ChosenDir == ""
        ; A later install goes where that mode's last one went.
        ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
        ${If} $0 == ""
            StrCpy $0 $2
        ${EndIf}
        StrCpy $INSTDIR $0
    ${EndIf}
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "DisplayVersion"
    ${If} $0 != ""
        ${VersionCompare} "$0" "${VERSION}" $1
        ${If} $1 == 1
            MessageBox MB_YESNO|MB_ICONQUESTION \
                "Cluewick $0 is installed, which is newer than this version, ${VERSION}. Replace it with ${VERSION}?" \
                /SD IDNO IDYES downgrade
            ${If} ${Silent}
                SetErrorLevel ${EXIT_DOWNGRADE}
            ${Else}
                SetErrorLevel 1
            ${EndIf}
            Quit
        downgrade:
        ${EndIf}
    ${EndIf}
FunctionEnd

; Runs the install for everyone in an elevated copy (the mode, /S when given, and the folder
; /D= named, last) and quits with its code. Once that copy has installed, the viewer's own
; per-user copy goes: the elevated copy may have run as another account.
Function InstallElevated
    StrCpy $0 "/AllUsers"
    ${If} ${Silent}
        StrCpy $0 "/S $0"
    ${EndIf}
    ${If} $ChosenDir != ""
        StrCpy $0 "$0 /D=$ChosenDir"
    ${EndIf}
    HideWindow
    Push $0
    Call RunElevated
    ${If} $0 == 0
        Call RemoveUserCopy
    ${EndIf}
    SetErrorLevel $0
    Quit
FunctionEnd

; The first page, for a person: only for them, or for everyone.
Function ModePage
    ${If} $ModeGiven != ""
        Abort
    ${EndIf}
    !insertmacro MUI_HEADER_TEXT "Choose who Cluewick is for" \
        "Install it only for you, or for everyone who uses this PC."
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateRadioButton} 0 0 100% 24u "Only for &me: no administrator is needed"
    Pop $1
    ${NSD_CreateRadioButton} 0 30u 100% 24u "For &everyone who uses this PC: an administrator must agree"
    Pop $EveryoneButton
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $AllUsers == 1
    ${OrIf} $0 != ""
        ${NSD_Check} $EveryoneButton
    ${Else}
        ${NSD_Check} $1
    ${EndIf}
    nsDialogs::Show
FunctionEnd

Function ModePageLeave
    ${NSD_GetState} $EveryoneButton $0
    ${If} $0 == ${BST_CHECKED}
        StrCpy $AllUsers 1
    ${Else}
        StrCpy $AllUsers 0
    ${EndIf}
    Call EnterMode
FunctionEnd

Function .onInstFailed
    SetErrorLevel $Failure
FunctionEnd

; The installer may run elevated; the program is started through the shell, as the viewer who
; is logged in, so that its settings and the browser it opens are the viewer's.
Function StartAsViewer
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\cluewick.exe"'
FunctionEnd

; $0: 1 when the folder is for everyone and outside Program Files, whose rights the installer
; then sets itself. A per-user folder keeps what it inherits: those rights would lock its owner
; out. The folder is resolved first: "C:\Program Files\..\Elsewhere" is not in Program Files.
Function NeedsOwnRights
    System::Call 'kernel32::GetFullPathNameW(w "$INSTDIR", i ${NSIS_MAX_STRLEN}, w .r0, p 0) i .r1'
    ${If} $1 != 0
        StrCpy $INSTDIR $0
    ${EndIf}
    StrLen $1 "$PROGRAMFILES64\"
    StrCpy $2 "$INSTDIR" $1
    ${If} $2 == "$PROGRAMFILES64\"
    ${OrIf} $AllUsers != 1
        StrCpy $0 0
    ${Else}
        StrCpy $0 1
    ${EndIf}
FunctionEnd

; Removes an installed copy with its own uninstaller, in place, so that nothing of it stays
; behind; its code counts only when it started at all. Stack: the mode's switch, then the
; folder on top.
Function RemoveCopy
    Exch $0
    Exch
    Exch $1
    Push $2
    ClearErrors
    ExecWait '"$0\uninstall.exe" /S $1 _?=$0' $2
    ${If} ${Errors}
    ${OrIf} $2 != 0
        !insertmacro QUIT ${EXIT_UNINSTALL_FAILED} "The installed Cluewick in $0 could not be removed."
    ${EndIf}
    ; Run in place, the uninstaller could not delete itself.
    Delete "$0\uninstall.exe"
    RMDir "$0"
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; $0: the folder of the copy that the entry under root names, when its uninstaller is there;
; empty otherwise.
!macro INSTALLED_COPY root
    ReadRegStr $0 ${root} "${UNINSTALL_KEY}" "InstallLocation"
    ${IfNot} ${FileExists} "$0\uninstall.exe"
        StrCpy $0 ""
    ${EndIf}
!macroend

; The per-user copy of the account this runs as, which an install for everyone replaces.
Function RemoveUserCopy
    !insertmacro INSTALLED_COPY HKCU
    ${If} $0 != ""
    ${AndIf} $0 != $INSTDIR
        Push $0
        Call CheckFolder
        Push "/CurrentUser"
        Push $0
        Call RemoveCopy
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
    Call NeedsOwnRights
    Push $0
    ${If} $0 == 1
        Call RefuseForeignFolder
    ${EndIf}
    ${If} $AllUsers == 1
        StrCpy $R7 "/AllUsers"
    ${Else}
        StrCpy $R7 "/CurrentUser"
    ${EndIf}
    ; Nothing changes unless every file can be replaced: here, where this mode's installed copy
    ; is, and, for everyone, where this account's per-user copy is.
    Push $INSTDIR
    Call CheckFolder
    !insertmacro INSTALLED_COPY SHCTX
    ${If} $0 != ""
    ${AndIf} $0 != $INSTDIR
        Push $0
        Call CheckFolder
    ${EndIf}
    StrCpy $R6 $0
    ${If} $AllUsers == 1
        !insertmacro INSTALLED_COPY HKCU
        ${If} $0 != ""
        ${AndIf} $0 != $INSTDIR
            Push $0
            Call CheckFolder
        ${EndIf}
    ${EndIf}
    ; This mode's installed copy, of whatever version and wherever it is, goes first.
    ${If} $R6 != ""
        Push $R7
        Push $R6
        Call RemoveCopy
    ${EndIf}
    ${If} $AllUsers == 1
        Call RemoveUserCopy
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
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Cluewick"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\cluewick.exe,0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" $R7'
    ; Run in place, so that whoever waits for it gets its own code; it removes itself after.
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S $R7 /REMOVESELF _?=$INSTDIR'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${ABOUT_URL}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "HelpLink" "${HELP_URL}"
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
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
    Call un.ReadElevation
    Call un.ReadMode
    ${If} $AllUsers == ""
        ; Started without its mode (uninstall.exe from the folder): the mode whose entry names
        ; this folder.
        ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
        ${If} $0 == $INSTDIR
            StrCpy $AllUsers 0
        ${Else}
            StrCpy $AllUsers 1
        ${EndIf}
    ${EndIf}
    ${If} $AllUsers == 1
        SetShellVarContext all
        ${If} $Elevated != 1
            ; The removal goes to an elevated copy (see the first section), which checks the files.
            Call un.RefuseUnprompted
            Return
        ${EndIf}
    ${Else}
        SetShellVarContext current
    ${EndIf}
    Push $INSTDIR
    Call un.CheckFolder
FunctionEnd

Function un.onUninstFailed
    SetErrorLevel $Failure
FunctionEnd

; Only the files this version installed go; the folder goes only when that leaves it empty.
Section "-un.Cluewick"
    ${If} $AllUsers == 1
    ${AndIf} $Elevated != 1
        ; An elevated copy, silent and in place, removes the files and the entry; the viewer's
        ; details, when ticked, are this start's (the next section).
        StrCpy $0 "/S /AllUsers"
        ${GetOptions} $CMDLINE "/REMOVESELF" $1
        ${IfNot} ${Errors}
            StrCpy $0 "$0 /REMOVESELF"
        ${EndIf}
        Push "$0 _?=$INSTDIR"
        Call un.RunElevated
        ${If} $0 != 0
            StrCpy $Failure $0
            Abort
        ${EndIf}
        Return
    ${EndIf}
    ClearErrors
    Delete "$SMPROGRAMS\Cluewick.lnk"
    !include "${UNINSTALL_LIST}"
    ${If} ${Errors}
        !insertmacro FAIL ${EXIT_WRITE_FAILED} "Some files of Cluewick in $INSTDIR could not be removed."
    ${EndIf}
    ClearErrors
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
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

; The viewer's own details and settings, kept unless ticked (and always under /S): those of the
; account this start runs as, which for everyone is never the elevated copy's.
Section /o "un.Your saved details"
    DeleteRegKey HKCU "${SETTINGS_KEY}\cluewick"
    DeleteRegKey /ifempty HKCU "${SETTINGS_KEY}"
SectionEnd

; Windows installer of the OnStep mount plug-in: puts the 64-bit and the
; 32-bit DLL, each with its form, where that edition of the planetarium
; program looks for mount plug-ins, and the hardware list file under both of
; its names; registers an uninstaller that removes exactly those files.
;
;   makensis -DVERSION=1.2.0 -DDLL64=... -DDLL32=... -DFORM=... -DLISTFILE=... -DOUTFILE=... setup.nsi
;
; Silent: setup.exe /S [/D=FOLDER] (FOLDER last, unquoted). Exit status 0
; when installed, 2 when refused (no program folder, no plug-in folder, a
; folder not writable, another plug-in's list file of our name).

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user  ; the program's folder decides: see CheckHostFolder

!include MUI2.nsh
!include LogicLib.nsh

!define PRODUCT "OnStep mount plug-in"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\OnStepMount"
!define OWN_DIR "$LOCALAPPDATA\OnStepMount"
!define PATH_FILE "TheSkyXInstallPath.txt"
!define COMMON "Resources\Common"
!define PLUGINS64 "Resources\Common\PlugIns64\MountPlugIns"
!define PLUGINS32 "Resources\Common\PlugIns\MountPlugIns"
!define LISTS "Resources\Common\Miscellaneous Files"
!define LIST_NAME "mountlist OnStepMount.txt"
!define LIST64_NAME "mountlist64 OnStepMount.txt"
!define LIBRARY "libOnStepMount"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir ""
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "OnStep mount plug-in authors"

Var FoundBy    ; how the folder was found, for the details
Var DirReason  ; why the directory page is shown
Var Installed64
Var Installed32

!define MUI_WELCOMEPAGE_TITLE "${PRODUCT} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "This puts the OnStep mount plug-in into the planetarium program: the 64-bit and the 32-bit plug-in, each where that edition of the program keeps its mount plug-ins, and the list file that names the mount in the program's list.$\r$\n$\r$\nClose the planetarium program before you go on."
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE DirectoryPre
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!define MUI_PAGE_HEADER_TEXT "The planetarium program's folder"
!define MUI_PAGE_HEADER_SUBTEXT "Where is the planetarium program installed?"
!define MUI_DIRECTORYPAGE_TEXT_TOP "$DirReason"
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "The planetarium program's install folder (it holds Resources\Common)"
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_FINISHPAGE_NOAUTOCLOSE  ; the details name the folder and each file
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "The plug-in is installed"
!define MUI_FINISHPAGE_TEXT "Start the planetarium program again (it reads its list of mounts when it starts), then choose OnStep, $\"OnStep (serial or network)$\", as the mount.$\r$\n$\r$\nTo remove the plug-in, use the system's list of installed programs."
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; ---- Finding the program's folder.

; $R0: a file -> $R1: its first line without line end or trailing blanks.
Function FirstLine
    StrCpy $R1 ""
    ClearErrors
    FileOpen $R2 $R0 r
    ${IfNot} ${Errors}
        FileRead $R2 $R1
        FileClose $R2
    ${EndIf}
    ${Do}
        StrCpy $R2 $R1 1 -1
        ${If} $R2 == "$\r"
        ${OrIf} $R2 == "$\n"
        ${OrIf} $R2 == " "
        ${OrIf} $R2 == "\"
            StrCpy $R1 $R1 -1
        ${Else}
            ${ExitDo}
        ${EndIf}
    ${Loop}
FunctionEnd

; The install-path file of either edition, in the user's Documents folder.
Function FindHostFolder
    StrCpy $DirReason "No $\"${PATH_FILE}$\" was found in your Documents folder (Software Bisque\TheSkyX Professional Edition or Software Bisque\TheSky Professional Edition 64). Choose the planetarium program's install folder."
    ${ForEach} $R3 1 2 + 1
        ${If} $R3 == 1
            StrCpy $R0 "$DOCUMENTS\Software Bisque\TheSkyX Professional Edition\${PATH_FILE}"
        ${Else}
            StrCpy $R0 "$DOCUMENTS\Software Bisque\TheSky Professional Edition 64\${PATH_FILE}"
        ${EndIf}
        ${If} ${FileExists} $R0
            Call FirstLine
            ${If} ${FileExists} "$R1\${COMMON}\*.*"
                StrCpy $INSTDIR $R1
                StrCpy $FoundBy "named by $R0"
                Return
            ${EndIf}
            StrCpy $DirReason "$\"$R0$\" names $\"$R1$\", which holds no ${COMMON}. Choose the planetarium program's install folder."
        ${EndIf}
    ${Next}
FunctionEnd

; $R0: a list file -> $R1: 1 when one of its entries names our library.
Function NamesOurLibrary
    StrCpy $R1 0
    ClearErrors
    FileOpen $R2 $R0 r
    ${If} ${Errors}
        Return
    ${EndIf}
    StrLen $R5 "|${LIBRARY}|"
    ${Do}
        ClearErrors
        FileRead $R2 $R3
        ${If} ${Errors}
            ${ExitDo}
        ${EndIf}
        StrCpy $R4 0
        ${Do}
            StrCpy $R6 $R3 $R5 $R4
            ${If} $R6 == ""
                ${ExitDo}
            ${EndIf}
            ${If} $R6 S== "|${LIBRARY}|"
                StrCpy $R1 1
                ${ExitDo}
            ${EndIf}
            IntOp $R4 $R4 + 1
        ${Loop}
    ${LoopUntil} $R1 == 1
    FileClose $R2
FunctionEnd

; $R0: a folder -> $R1: 1 when this user may create a file in it.
Function Writable
    StrCpy $R1 0
    ClearErrors
    FileOpen $R2 "$R0\OnStepMount-setup.tmp" w
    ${IfNot} ${Errors}
        FileClose $R2
        Delete "$R0\OnStepMount-setup.tmp"
        StrCpy $R1 1
    ${EndIf}
FunctionEnd

; Everything that must hold before a file is written -> $0: "" or why not,
; and $1: "rights" when only administrator rights are missing. The installer
; runs with the user's rights; where the folders are not writable for this
; user it writes nothing, and offers to start again as administrator.
Function CheckHostFolder
    StrCpy $0 ""
    StrCpy $1 ""
    ${If} $INSTDIR == ""
        StrCpy $0 "No planetarium program folder: no $\"${PATH_FILE}$\" names one, and none was given."
        Return
    ${EndIf}
    ${IfNot} ${FileExists} "$INSTDIR\${COMMON}\*.*"
        StrCpy $0 "$\"$INSTDIR$\" is not the planetarium program's folder: it holds no ${COMMON}."
        Return
    ${EndIf}
    ${IfNot} ${FileExists} "$INSTDIR\${LISTS}\*.*"
        StrCpy $0 "$\"$INSTDIR$\" is not the planetarium program's folder: it holds no ${LISTS}."
        Return
    ${EndIf}
    ${IfNot} ${FileExists} "$INSTDIR\${PLUGINS64}\*.*"
    ${AndIfNot} ${FileExists} "$INSTDIR\${PLUGINS32}\*.*"
        StrCpy $0 "$\"$INSTDIR$\" holds neither ${PLUGINS64} nor ${PLUGINS32}: no edition of the planetarium program to install into."
        Return
    ${EndIf}
    ${ForEach} $R7 1 2 + 1
        ${If} $R7 == 1
            StrCpy $R0 "$INSTDIR\${LISTS}\${LIST_NAME}"
        ${Else}
            StrCpy $R0 "$INSTDIR\${LISTS}\${LIST64_NAME}"
        ${EndIf}
        ${If} ${FileExists} $R0
            Call NamesOurLibrary
            ${If} $R1 != 1
                StrCpy $0 "$\"$R0$\" is another plug-in's list file (it names no ${LIBRARY}): it is left as it is, and nothing was installed."
                Return
            ${EndIf}
        ${EndIf}
    ${Next}
    ${ForEach} $R7 1 3 + 1
        ${If} $R7 == 1
            StrCpy $R0 "$INSTDIR\${LISTS}"
        ${ElseIf} $R7 == 2
            StrCpy $R0 "$INSTDIR\${PLUGINS64}"
        ${Else}
            StrCpy $R0 "$INSTDIR\${PLUGINS32}"
        ${EndIf}
        ${If} ${FileExists} "$R0\*.*"
            Call Writable
            ${If} $R1 != 1
                StrCpy $0 "You may not write into $\"$R0$\". Run this installer again as an administrator (right-click it, then Run as administrator), or as the user who installed the planetarium program."
                StrCpy $1 "rights"
                Return
            ${EndIf}
        ${EndIf}
    ${Next}
FunctionEnd

Function .onInit
    ${If} $INSTDIR != ""
        StrCpy $FoundBy "given"
    ${Else}
        Call FindHostFolder
    ${EndIf}
    ${If} ${Silent}
        Call CheckHostFolder
        ${If} $0 != ""
            SetErrorLevel 2
            Quit
        ${EndIf}
    ${EndIf}
FunctionEnd

Function DirectoryPre
    ${If} $FoundBy != ""
        Abort  ; found: no need to ask
    ${EndIf}
FunctionEnd

; Where only administrator rights are missing: the user may start this
; installer again elevated (the system asks for the rights), for the same
; folder; this one then ends.
Function OfferElevation
    ${If} $1 == "rights"
    ${AndIfNot} ${Silent}
        MessageBox MB_YESNO|MB_ICONQUESTION "You may not write into the planetarium program's folder $\"$INSTDIR$\" with your rights.$\r$\n$\r$\nStart the installer again with administrator rights?" IDNO done
        ExecShell "runas" "$EXEPATH" "/D=$INSTDIR"
        Quit
    done:
    ${EndIf}
FunctionEnd

Function DirectoryLeave
    Call CheckHostFolder
    ${If} $0 != ""
        Call OfferElevation
        MessageBox MB_OK|MB_ICONEXCLAMATION $0
        Abort  ; stays on the page
    ${EndIf}
    StrCpy $FoundBy "chosen"
FunctionEnd

; ---- Installing.

Section "Install"
    Call CheckHostFolder
    ${If} $0 != ""
        Call OfferElevation
        DetailPrint $0
        MessageBox MB_OK|MB_ICONSTOP $0 /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}
    DetailPrint "Planetarium program folder: $INSTDIR ($FoundBy)"
    SetOverwrite on
    StrCpy $Installed64 0
    StrCpy $Installed32 0
    ${If} ${FileExists} "$INSTDIR\${PLUGINS64}\*.*"
        SetOutPath "$INSTDIR\${PLUGINS64}"
        File "/oname=${LIBRARY}.dll" "${DLL64}"
        File "/oname=OnStep.ui" "${FORM}"
        StrCpy $Installed64 1
    ${Else}
        DetailPrint "No ${PLUGINS64}: the 64-bit edition is not installed, its plug-in is left out."
    ${EndIf}
    ${If} ${FileExists} "$INSTDIR\${PLUGINS32}\*.*"
        SetOutPath "$INSTDIR\${PLUGINS32}"
        File "/oname=${LIBRARY}.dll" "${DLL32}"
        File "/oname=OnStep.ui" "${FORM}"
        StrCpy $Installed32 1
    ${Else}
        DetailPrint "No ${PLUGINS32}: the 32-bit edition is not installed, its plug-in is left out."
    ${EndIf}
    SetOutPath "$INSTDIR\${LISTS}"
    File "/oname=${LIST_NAME}" "${LISTFILE}"
    File "/oname=${LIST64_NAME}" "${LISTFILE}"

    ; The uninstaller stays outside the program's folder, which thus holds
    ; our files alone.
    SetOutPath "${OWN_DIR}"
    WriteUninstaller "${OWN_DIR}\uninstall.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "OnStep mount plug-in authors"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"${OWN_DIR}\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"${OWN_DIR}\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "Installed64" $Installed64
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "Installed32" $Installed32
    SetOutPath "$INSTDIR"
    DetailPrint "Restart the planetarium program: it reads its list of mounts when it starts."
SectionEnd

; ---- Removing: exactly the files the install wrote.

Section "Uninstall"
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegDWORD $1 HKCU "${UNINSTALL_KEY}" "Installed64"
    ReadRegDWORD $2 HKCU "${UNINSTALL_KEY}" "Installed32"
    ${If} $0 != ""
        ${If} $1 == 1
            Delete "$0\${PLUGINS64}\${LIBRARY}.dll"
            Delete "$0\${PLUGINS64}\OnStep.ui"
        ${EndIf}
        ${If} $2 == 1
            Delete "$0\${PLUGINS32}\${LIBRARY}.dll"
            Delete "$0\${PLUGINS32}\OnStep.ui"
        ${EndIf}
        Delete "$0\${LISTS}\${LIST_NAME}"
        Delete "$0\${LISTS}\${LIST64_NAME}"
    ${EndIf}
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
SectionEnd

; The Windows installer: makensis -DVERSION=x.y.z -DSTAGE=folder -DOUTFILE=setup.exe installer.nsi
; STAGE holds Corvane.exe, corvane-render.exe and the Corvane.vst3 bundle; -DCLAP=file adds a CLAP
; plug-in (%CommonProgramFiles%\CLAP\Corvane.clap). Installs for all users:
; the VST3 where every host looks (%CommonProgramFiles%\VST3), the programs in
; %ProgramFiles%\Corvane with a Start-menu entry, and an uninstaller under Add/Remove Programs
; that removes exactly these files. /S installs and uninstalls silently.
; A 64-bit installer for 64-bit files; it also runs where no 32-bit layer is installed.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "MUI2.nsh"
!include "x64.nsh"
!include "LogicLib.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvane"
!define BUNDLE "$COMMONFILES64\VST3\Corvane.vst3"

Name "Corvane ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Corvane"
RequestExecutionLevel admin
BrandingText "Corvane ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Corvane"
VIAddVersionKey "CompanyName" "Tarn"
VIAddVersionKey "FileDescription" "Corvane ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Tarn"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Corvane.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Corvane"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "Corvane needs 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Corvane"
    SetOutPath "$INSTDIR"
    File "${STAGE}\Corvane.exe"
    File "${STAGE}\corvane-render.exe"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    ; A folder shows its desktop.ini icon only when it is read-only or a system folder.
    ${If} ${FileExists} "${BUNDLE}\*.*"
        SetFileAttributes "${BUNDLE}" NORMAL
    ${EndIf}
    SetOutPath "${BUNDLE}\Contents\x86_64-win"
    File "${STAGE}\Corvane.vst3\Contents\x86_64-win\Corvane.vst3"
    SetOutPath "${BUNDLE}\Contents\Resources"
    File "${STAGE}\Corvane.vst3\Contents\Resources\moduleinfo.json"
    SetOutPath "${BUNDLE}"
    File "${STAGE}\Corvane.vst3\Plugin.ico"
    File "${STAGE}\Corvane.vst3\desktop.ini"
    SetFileAttributes "${BUNDLE}\desktop.ini" HIDDEN|SYSTEM
    SetFileAttributes "${BUNDLE}\Plugin.ico" HIDDEN
    SetFileAttributes "${BUNDLE}" READONLY

!ifdef CLAP
    ; A CLAP build goes where CLAP hosts look.
    SetOutPath "$COMMONFILES64\CLAP"
    File "/oname=Corvane.clap" "${CLAP}"
!endif

    SetOutPath "$INSTDIR"
    CreateShortcut "$SMPROGRAMS\Corvane.lnk" "$INSTDIR\Corvane.exe" "" "$INSTDIR\Corvane.exe" 0 SW_SHOWNORMAL "" "Corvane vocal chain"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Corvane"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tarn"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Corvane.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\Corvane.lnk"

    SetFileAttributes "${BUNDLE}" NORMAL
    SetFileAttributes "${BUNDLE}\desktop.ini" NORMAL
    SetFileAttributes "${BUNDLE}\Plugin.ico" NORMAL
    Delete "${BUNDLE}\Contents\x86_64-win\Corvane.vst3"
    Delete "${BUNDLE}\Contents\Resources\moduleinfo.json"
    Delete "${BUNDLE}\Plugin.ico"
    Delete "${BUNDLE}\desktop.ini"
    RMDir "${BUNDLE}\Contents\x86_64-win"
    RMDir "${BUNDLE}\Contents\Resources"
    RMDir "${BUNDLE}\Contents"
    RMDir "${BUNDLE}"
    ; Other plug-ins may live there; an empty folder goes.
    RMDir "$COMMONFILES64\VST3"

!ifdef CLAP
    Delete "$COMMONFILES64\CLAP\Corvane.clap"
    RMDir "$COMMONFILES64\CLAP"
!endif

    Delete "$INSTDIR\Corvane.exe"
    Delete "$INSTDIR\corvane-render.exe"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

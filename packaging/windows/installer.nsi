; The Windows installer of VESKARO, built by makensis (Debian's nsis) from
; the release folder that the zip holds too (stage-release.sh).
;
;   makensis -DVERSION=V -DFILE_VERSION=A.B.C.D -DPUBLISHER=P -DSTAGE=FOLDER
;            -DICON=ICO -DFILES=NSH -DOUTFILE=SETUP.EXE installer.nsi
;
; It installs for the player who runs it, without administrator rights,
; under the player's own programs folder, with a Start-menu entry, a desktop
; shortcut if wanted, and an uninstaller listed in "Apps & features" that
; takes away all it made. /S installs (and the uninstaller's /S removes)
; without a question.

Unicode true
; The game is a 64-bit program: so is its installer.
Target amd64-unicode
SetCompressor /SOLID lzma
; Installed files keep no build time: two builds give the same installer.
SetDateSave off
ManifestDPIAware true
ManifestSupportedOS all
RequestExecutionLevel user

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
; VESKARO_INSTALL_FILES and VESKARO_REMOVE_FILES: one line a file of the
; release folder.
!include "${FILES}"

!define GAME_EXE "veskaro.exe"
!define UNINSTALLER "uninstall.exe"
!define SHORTCUT "VESKARO.lnk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VESKARO"
; The outermost folder the installer made for the game's folder (the
; player's programs folder itself, when it was not there yet).
!define FOLDERS_MADE "VeskaroFoldersMadeFrom"

Name "VESKARO"
OutFile "${OUTFILE}"
BrandingText "VESKARO ${VERSION}"
InstallDir "$LOCALAPPDATA\Programs\VESKARO"
; A new version goes where the last one is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${FILE_VERSION}"
VIFileVersion "${FILE_VERSION}"
VIAddVersionKey ProductName "VESKARO"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey FileDescription "VESKARO ${VERSION} setup"
VIAddVersionKey CompanyName "${PUBLISHER}"
VIAddVersionKey LegalCopyright "${COPYRIGHT}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${GAME_EXE}"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The outermost of the folders down to the game's that are not there yet;
; the game's folder itself when the rest are.
Var FirstFolderMade
Function FirstFolderToMake
  StrCpy $FirstFolderMade "$INSTDIR"
  ${Do}
    ${GetParent} "$FirstFolderMade" $1
    ${If} $1 == ""
    ${OrIf} ${FileExists} "$1\*.*"
      ${Break}
    ${EndIf}
    StrCpy $FirstFolderMade $1
  ${Loop}
FunctionEnd

Section "VESKARO" game
  SectionIn RO
  Call FirstFolderToMake
  ; A shortcut starts in the folder that is current when it is made.
  SetOutPath "$INSTDIR"
  !insertmacro VESKARO_INSTALL_FILES
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\${GAME_EXE}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "VESKARO"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${GAME_EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; Kept from the first install: a new version finds the folders there.
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "${FOLDERS_MADE}"
  ${If} $1 == ""
    WriteRegStr HKCU "${UNINSTALL_KEY}" "${FOLDERS_MADE}" "$FirstFolderMade"
  ${EndIf}
  ; In KiB, as "Apps & features" reads it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Desktop shortcut" desktop
  SetOutPath "$INSTDIR"
  CreateShortcut "$DESKTOP\${SHORTCUT}" "$INSTDIR\${GAME_EXE}"
SectionEnd

LangString DESC_game ${LANG_ENGLISH} "The game, its pictures and sounds, and a Start-menu entry."
LangString DESC_desktop ${LANG_ENGLISH} "A shortcut to the game on the desktop."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${game} $(DESC_game)
  !insertmacro MUI_DESCRIPTION_TEXT ${desktop} $(DESC_desktop)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; Only what the installer made: a file the player put in the game's folder
; stays, and so does the folder then (RMDir takes only empty ones).
Section "Uninstall"
  Delete "$DESKTOP\${SHORTCUT}"
  Delete "$SMPROGRAMS\${SHORTCUT}"
  !insertmacro VESKARO_REMOVE_FILES
  Delete "$INSTDIR\${UNINSTALLER}"
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "${FOLDERS_MADE}"
  StrCpy $1 "$INSTDIR"
  ${Do}
    RMDir "$1"
    ${If} $0 == ""
    ${OrIf} $1 == $0
      ${Break}
    ${EndIf}
    ${GetParent} "$1" $1
  ${LoopUntil} $1 == ""
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

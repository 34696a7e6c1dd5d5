; The Windows installer of VESKARO, built by makensis (Debian's nsis) from
; the release folder that the zip holds too (stage-release.sh).
;
;   makensis -DVERSION=V -DFILE_VERSION=A.B.C.D -DPUBLISHER=P -DSTAGE=FOLDER
;            -DICON=ICO -DFILES=NSH -DLICENCE=TXT -DPICTURE=BMP
;            -DHOME=URL -DOUTFILE=SETUP.EXE [-DSIGN=COMMAND]
;            -DUNINSTALLER_OUT=EXE | -DUNINSTALLER_IN=EXE installer.nsi
;
; LICENCE is the licence with its paragraphs unwrapped, for the licence
; page's box; PICTURE the welcome and finish pages' picture (164x314);
; SIGN, when given, signs the uninstaller and the installer (sign.sh).
; UNINSTALLER_OUT and UNINSTALLER_IN: the two passes of make-installer
; (below, at the version block).
;
; It installs for the player who runs it, without administrator rights,
; under the player's own programs folder, with a Start-menu entry, a desktop
; shortcut if wanted, and an uninstaller listed in "Apps & features" that
; takes away all it made. /S installs (and the uninstaller's /S removes)
; without a question.
;
; A running game is never half removed or half replaced: both ask the
; player to close it first (with /S they wait a while, then fail), an
; update removes the older install whole before it installs, and an
; uninstall that could not remove a file says so and keeps its entry.

Unicode true
; The game is a 64-bit program: so is its installer.
Target amd64-unicode
SetCompressor /SOLID lzma
; Installed files keep no build time: two builds give the same installer.
SetDateSave off
ManifestDPIAware true
ManifestSupportedOS all
RequestExecutionLevel user
; A file that cannot be written stops the install rather than leaving the
; old one beside the new files.
AllowSkipFiles off

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
; VESKARO_INSTALL_FILES and VESKARO_REMOVE_FILES: one line a file of the
; release folder, the game's own first.
!include "${FILES}"

!define GAME_EXE "veskaro.exe"
!define UNINSTALLER "uninstall.exe"
!define SHORTCUT "VESKARO.lnk"
!define SHORTCUT_DESCRIPTION "Play VESKARO, a puzzle game of joined gems"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VESKARO"
; The outermost folder the installer made for the game's folder (the
; player's programs folder itself, when it was not there yet).
!define FOLDERS_MADE "VeskaroFoldersMadeFrom"
; The game's window: the library's window class, and the caption's start
; that every version of the game shares ("VESKARO | ver. ...").
!define GAME_WINDOW_CLASS "AllegroWindow"
!define GAME_CAPTION_START "VESKARO |"
; How long /S waits for the game to end, in steps of half a second.
!define SILENT_WAIT_STEPS 20
; The exit code of an install or uninstall that could not be done.
!define FAILED 2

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
VIAddVersionKey CompanyName "${PUBLISHER}"
VIAddVersionKey LegalCopyright "${COPYRIGHT}"
; makensis writes the uninstaller with the installer's version block, and
; its integrity check forbids changing that afterwards. So make-installer
; runs makensis twice: the first pass (UNINSTALLER_OUT) keeps only its
; uninstaller, described as such; the second (UNINSTALLER_IN) packs that
; one in place of its own.
!ifdef UNINSTALLER_OUT
  VIAddVersionKey FileDescription "VESKARO ${VERSION} uninstaller"
  !ifdef SIGN
    !uninstfinalize '"${SIGN}" "%1"' = 0
  !endif
  !uninstfinalize 'cp "%1" "${UNINSTALLER_OUT}"' = 0
!else
  VIAddVersionKey FileDescription "VESKARO ${VERSION} setup"
  !uninstfinalize 'cp "${UNINSTALLER_IN}" "%1"' = 0
  !ifdef SIGN
    !finalize '"${SIGN}" "%1"' = 0
  !endif
!endif

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TITLE "VESKARO ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "This installs VESKARO, a puzzle game played with the mouse, for you alone: in your own programs folder, with an entry in the Start menu. It needs no administrator rights.$\r$\n$\r$\nAn older VESKARO installed here is replaced whole.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_HEADER_TEXT "Licence"
!define MUI_PAGE_HEADER_SUBTEXT "The terms under which VESKARO may be used and shared."
!define MUI_LICENSEPAGE_TEXT_TOP "The licence of VESKARO, its code, pictures and sounds:"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "The licence asks nothing of you to play the game. Click Next to continue."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${LICENCE}"
!define MUI_COMPONENTSPAGE_TEXT_TOP "Tick a desktop shortcut if you want one. Click Next to continue."
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "VESKARO is installed: the Start menu holds it. With the box below ticked, it starts now.$\r$\n$\r$\nClick Finish to close Setup."
!define MUI_FINISHPAGE_RUN "$INSTDIR\${GAME_EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Play VESKARO"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; $R0 is 1 when a window of the game is open, of any version; else 0.
!macro GAME_WINDOW_OPEN un
Function ${un}GameWindowOpen
  Push $0
  Push $1
  StrCpy $R0 0
  StrCpy $0 0
  ${Do}
    FindWindow $0 "${GAME_WINDOW_CLASS}" "" 0 $0
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    System::Call "user32::GetWindowTextW(p r0, w .r1, i ${NSIS_MAX_STRLEN}) i"
    StrLen $R1 "${GAME_CAPTION_START}"
    StrCpy $1 $1 $R1
    ${If} $1 == "${GAME_CAPTION_START}"
      StrCpy $R0 1
      ${Break}
    ${EndIf}
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro GAME_WINDOW_OPEN ""
!insertmacro GAME_WINDOW_OPEN "un."

; $R0 is 1 when the game runs: its window is open, or the game's exe in
; $INSTDIR cannot be written (Windows keeps a running program's exe so).
!macro GAME_RUNNING un
Function ${un}GameRunning
  Call ${un}GameWindowOpen
  ${If} $R0 == 0
  ${AndIf} ${FileExists} "$INSTDIR\${GAME_EXE}"
    ClearErrors
    FileOpen $R1 "$INSTDIR\${GAME_EXE}" a
    ${If} ${Errors}
      StrCpy $R0 1
    ${Else}
      FileClose $R1
    ${EndIf}
  ${EndIf}
FunctionEnd
!macroend
!insertmacro GAME_RUNNING ""
!insertmacro GAME_RUNNING "un."

; Returns once the game is not running. While it runs the player is asked
; to close it, with Retry and Cancel; /S waits SILENT_WAIT_STEPS. Cancel, or
; the end of the wait, fails the whole run with FAILED before anything is
; changed.
!macro WAIT_FOR_THE_GAME un
Function ${un}WaitForTheGame
  StrCpy $R2 0
  ${Do}
    Call ${un}GameRunning
    ${If} $R0 == 0
      Return
    ${EndIf}
    ${If} ${Silent}
      ${If} $R2 >= ${SILENT_WAIT_STEPS}
        SetErrorLevel ${FAILED}
        Quit
      ${EndIf}
      IntOp $R2 $R2 + 1
      Sleep 500
    ${Else}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "VESKARO is running. Close the game, then click Retry.$\r$\n$\r$\nCancel leaves VESKARO as it is." IDRETRY +3
      SetErrorLevel ${FAILED}
      Quit
    ${EndIf}
  ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_FOR_THE_GAME ""
!insertmacro WAIT_FOR_THE_GAME "un."

Function .onInit
  Call WaitForTheGame
FunctionEnd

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

; Removes the folders from $0 up to $1, each only when empty.
!macro REMOVE_FOLDERS un
Function ${un}RemoveFolders
  ${Do}
    RMDir "$0"
    ${If} $1 == ""
    ${OrIf} $0 == $1
      ${Break}
    ${EndIf}
    ${GetParent} "$0" $0
  ${LoopUntil} $0 == ""
FunctionEnd
!macroend
!insertmacro REMOVE_FOLDERS ""
!insertmacro REMOVE_FOLDERS "un."

; The install there is (any version, this one too: then it is a repair),
; removed whole by its own uninstaller: every file and shortcut it made.
; Its folders are kept for this install when it goes to the same place.
Var OldFoldersMade
Function RemoveOldInstall
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $OldFoldersMade HKCU "${UNINSTALL_KEY}" "${FOLDERS_MADE}"
  ${If} $0 == ""
  ${OrIfNot} ${FileExists} "$0\${UNINSTALLER}"
    StrCpy $OldFoldersMade ""
    Return
  ${EndIf}
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  DetailPrint "Removing VESKARO $1 from $0"
  ; In place (_?=), so that it can be waited for; it cannot remove itself.
  ClearErrors
  ExecWait '"$0\${UNINSTALLER}" /S _?=$0' $2
  ${If} ${Errors}
  ${OrIf} $2 != 0
    MessageBox MB_OK|MB_ICONSTOP "VESKARO $1 in $0 could not be removed: it stays as it is. Close the game if it runs, and run Setup again." /SD IDOK
    SetErrorLevel ${FAILED}
    Abort
  ${EndIf}
  Delete "$0\${UNINSTALLER}"
  ${If} $0 != $INSTDIR
    StrCpy $1 $OldFoldersMade
    StrCpy $OldFoldersMade ""
    Call RemoveFolders
  ${EndIf}
FunctionEnd

Section "VESKARO" game
  SectionIn RO
  ; The game may have been started while the pages showed.
  Call WaitForTheGame
  Call RemoveOldInstall
  Call FirstFolderToMake
  ${If} $OldFoldersMade != ""
    StrCpy $FirstFolderMade $OldFoldersMade
  ${EndIf}
  ; A shortcut starts in the folder that is current when it is made.
  SetOutPath "$INSTDIR"
  !insertmacro VESKARO_INSTALL_FILES
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\${GAME_EXE}" "" "" "" "" "" "${SHORTCUT_DESCRIPTION}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "VESKARO"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${GAME_EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLUpdateInfo" "${HOME}/releases"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "HelpLink" "${HOME}/issues"
  ; YYYYMMDD, as "Apps & features" reads it.
  ${GetTime} "" "L" $0 $1 $2 $3 $4 $5 $6
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallDate" "$2$1$0"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegStr HKCU "${UNINSTALL_KEY}" "${FOLDERS_MADE}" "$FirstFolderMade"
  ; In KiB, as "Apps & features" reads it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Desktop shortcut" desktop
  SetOutPath "$INSTDIR"
  CreateShortcut "$DESKTOP\${SHORTCUT}" "$INSTDIR\${GAME_EXE}" "" "" "" "" "" "${SHORTCUT_DESCRIPTION}"
SectionEnd

LangString DESC_game ${LANG_ENGLISH} "The game, its pictures and sounds, and a Start-menu entry."
LangString DESC_desktop ${LANG_ENGLISH} "A shortcut to the game on the desktop."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${game} $(DESC_game)
  !insertmacro MUI_DESCRIPTION_TEXT ${desktop} $(DESC_desktop)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function un.onInit
  Call un.WaitForTheGame
FunctionEnd

; A file of the install removed, or counted in $R3 (and named in $R4) when
; it could not be.
!macro VESKARO_REMOVE path
  Delete "${path}"
  ${If} ${FileExists} "${path}"
    DetailPrint "Could not remove ${path}"
    IntOp $R3 $R3 + 1
    StrCpy $R4 "${path}"
  ${EndIf}
!macroend

; Only what the installer made: a file the player put in the game's folder
; stays, and so does the folder then (RMDir takes only empty ones). Should
; a file stay that the installer made, the entry, the shortcuts and the
; uninstaller stay too, to try again; and the game's exe, which a running
; game keeps, goes first: while it cannot go, nothing else does.
Section "Uninstall"
  Call un.WaitForTheGame
  StrCpy $R3 0
  !insertmacro VESKARO_REMOVE "$INSTDIR\${GAME_EXE}"
  ${If} $R3 == 0
    !insertmacro VESKARO_REMOVE_FILES
  ${EndIf}
  ${If} $R3 != 0
    MessageBox MB_OK|MB_ICONSTOP "$R3 file(s) of VESKARO could not be removed, among them $R4. VESKARO stays listed in Apps & features: close the game if it runs, and uninstall it again." /SD IDOK
    SetErrorLevel ${FAILED}
    Abort
  ${EndIf}
  Delete "$DESKTOP\${SHORTCUT}"
  Delete "$SMPROGRAMS\${SHORTCUT}"
  ; An uninstaller run in place (by a newer installer) cannot remove
  ; itself; that installer does.
  Delete "$INSTDIR\${UNINSTALLER}"
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "${FOLDERS_MADE}"
  StrCpy $0 "$INSTDIR"
  Call un.RemoveFolders
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

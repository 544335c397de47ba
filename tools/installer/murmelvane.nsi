; The Murmelvane installer: per user, without elevation, into the local application data
; folder's Programs\<product>. Built by make-installer.mjs, which defines the product's
; values and the files in a generated defines.nsh (see there).
;
; Command line (besides NSIS's own /S and /D=dir):
;   /P         passive: progress only, no questions
;   /R         start the program when done (with the arguments after /ARGS)
;   /UPDATE    update of an installed copy: keep the install folder, the Start-menu shortcut
;              choice and the login item as they are
;   /ARGS ...  everything after it, quoting kept, is handed to the restarted program
; The updater passes "/P /R /UPDATE /ARGS <the shell's own arguments> /D=<the running copy's
; folder>": each argument of the shell that needs quotes is quoted without a quote inside and
; without a leading "/", so that none can read as a switch. An update of a copy in a folder
; other than the installed one replaces that copy's files and leaves the installed copy's
; registrations (protocol, uninstall entry, shortcut) alone.
;
; The WebView2 runtime is checked for: when it is missing, an interactive install says so and
; offers Microsoft's download page; a silent or passive one writes the fact to install.log in
; the install folder and goes on.
;
; Uninstaller: /S silent; /PURGE also deletes the user's data folder.
; Exit codes: 0 done, 1 cancelled, 2 failed (the program still ran, or a file could not be written).
;
; Only built-in instructions and Modern UI pages that need no plug-in DLL are used.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "${DEFINES}"
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
!define EXE_NAME "murmelvane.exe"
!define LOADER_NAME "WebView2Loader.dll"
!define LOG_NAME "install.log"
; The WebView2 runtime (Evergreen): its client key, per machine (32- and 64-bit views) or per user.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_DOWNLOAD "https://developer.microsoft.com/microsoft-edge/webview2/"
; How long an installer waits for the running program to end before it gives up: 120 × 250 ms.
!define WAIT_TRIES 120

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

Var Passive     ; 1 with /P
Var Restart     ; 1 with /R
Var Update      ; 1 with /UPDATE
Var LaunchArgs  ; the text after /ARGS, as given
Var Foreign     ; 1 for an update of a copy outside the installed copy's folder

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessAsking
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessAsking
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"

; ---------------------------------------------------------------------------------------------
; The command line

; Finds the token $R1 in the text $R0: at the start or after a space, and followed by a space
; or the end; case is ignored. Leaves its offset in $R2, or -1.
!macro FIND_TOKEN UN
Function ${UN}FindToken
  Push $R3
  Push $R4
  Push $R5
  StrLen $R3 $R1
  StrLen $R4 $R0
  StrCpy $R2 0
  ${Do}
    ${If} $R2 > $R4
      StrCpy $R2 -1
      ${Break}
    ${EndIf}
    StrCpy $R5 $R0 $R3 $R2
    ${If} $R5 == $R1
      StrCpy $R5 " "
      ${If} $R2 > 0
        IntOp $R5 $R2 - 1
        StrCpy $R5 $R0 1 $R5
      ${EndIf}
      ${If} $R5 == " "
        IntOp $R5 $R2 + $R3
        StrCpy $R5 $R0 1 $R5
        ${If} $R5 == " "
        ${OrIf} $R5 == ""
          ${Break}
        ${EndIf}
      ${EndIf}
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
  Pop $R5
  Pop $R4
  Pop $R3
FunctionEnd
!macroend
!insertmacro FIND_TOKEN ""
!insertmacro FIND_TOKEN "un."

; Reads /P /R /UPDATE from the parameters before /ARGS, and keeps what follows /ARGS as it is.
Function ReadCommandLine
  ${GetParameters} $R0
  StrCpy $R1 "/ARGS"
  Call FindToken
  ${If} $R2 >= 0
    IntOp $R3 $R2 + 6
    StrCpy $LaunchArgs $R0 "" $R3
    StrCpy $R0 $R0 $R2
  ${EndIf}
  StrCpy $R1 "/P"
  Call FindToken
  ${If} $R2 >= 0
    StrCpy $Passive 1
  ${EndIf}
  StrCpy $R1 "/R"
  Call FindToken
  ${If} $R2 >= 0
    StrCpy $Restart 1
  ${EndIf}
  StrCpy $R1 "/UPDATE"
  Call FindToken
  ${If} $R2 >= 0
    StrCpy $Update 1
  ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------------------------
; The running program

; Waits until $INSTDIR's program and loader can be opened for writing: Windows refuses that
; while a process runs them, so nothing is ever written over a running executable. The updater
; ends the program right after starting the installer, so a short wait is the normal case.
; Asks the user to close it after the wait when there is a user to ask; fails otherwise.
!macro WAIT_FOR_PROGRAM UN
Function ${UN}WaitForProgram
  Push $R0
  Push $R1
  Push $R2
  StrCpy $R1 0
  ${Do}
    StrCpy $R2 ""
    ${If} ${FileExists} "$INSTDIR\${EXE_NAME}"
      ClearErrors
      FileOpen $R0 "$INSTDIR\${EXE_NAME}" a
      ${If} ${Errors}
        StrCpy $R2 busy
      ${Else}
        FileClose $R0
      ${EndIf}
    ${EndIf}
    ${If} ${FileExists} "$INSTDIR\${LOADER_NAME}"
      ClearErrors
      FileOpen $R0 "$INSTDIR\${LOADER_NAME}" a
      ${If} ${Errors}
        StrCpy $R2 busy
      ${Else}
        FileClose $R0
      ${EndIf}
    ${EndIf}
    ${If} $R2 == ""
      ${Break}
    ${EndIf}
    ${If} $R1 == 0
      DetailPrint "等待 ${PRODUCT} 退出…"
    ${EndIf}
    IntOp $R1 $R1 + 1
    ${If} $R1 >= ${WAIT_TRIES}
      ${If} ${Silent}
      ${OrIf} $Passive == 1
        DetailPrint "${PRODUCT} 仍在运行，无法替换其文件。"
        SetErrorLevel 2
        Pop $R2
        Pop $R1
        Pop $R0
        Abort "${PRODUCT} 仍在运行，无法替换其文件。"
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} 正在运行。请先退出 ${PRODUCT}（包括托盘中的图标），然后点击“重试”。" IDRETRY retry
      SetErrorLevel 1
      Quit
      retry:
      StrCpy $R1 0
    ${Else}
      Sleep 250
    ${EndIf}
  ${Loop}
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd
!macroend
!insertmacro WAIT_FOR_PROGRAM ""
!insertmacro WAIT_FOR_PROGRAM "un."

; ---------------------------------------------------------------------------------------------
; The WebView2 runtime

; $R0: 1 when a WebView2 runtime is installed (a client key whose version "pv" is set and not 0.0.0.0).
!macro READ_WEBVIEW2_VERSION ROOT KEY
  ${If} $R0 == 0
    ReadRegStr $R1 ${ROOT} "${KEY}" "pv"
    ${If} $R1 != ""
    ${AndIf} $R1 != "0.0.0.0"
      StrCpy $R0 1
    ${EndIf}
  ${EndIf}
!macroend
Function FindWebView2
  Push $R1
  StrCpy $R0 0
  !insertmacro READ_WEBVIEW2_VERSION HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}"
  !insertmacro READ_WEBVIEW2_VERSION HKLM "SOFTWARE\${WEBVIEW2_CLIENT}"
  !insertmacro READ_WEBVIEW2_VERSION HKCU "SOFTWARE\${WEBVIEW2_CLIENT}"
  Pop $R1
FunctionEnd

; Without the runtime the program cannot show its window: the user is told what to install and
; where; an install without questions notes it in its log and goes on.
Function CheckWebView2
  Push $R0
  Push $R1
  Call FindWebView2
  ${If} $R0 == 0
    DetailPrint "未检测到 Microsoft Edge WebView2 运行时：${PRODUCT} 需要它才能显示窗口。下载：${WEBVIEW2_DOWNLOAD}"
    ${If} ${Silent}
    ${OrIf} $Passive == 1
      ClearErrors
      FileOpen $R1 "$INSTDIR\${LOG_NAME}" a
      ${IfNot} ${Errors}
        FileSeek $R1 0 END
        FileWriteUTF16LE /BOM $R1 "未检测到 Microsoft Edge WebView2 运行时（${WEBVIEW2_DOWNLOAD}）$\r$\n"
        FileClose $R1
      ${EndIf}
    ${Else}
      MessageBox MB_YESNO|MB_ICONEXCLAMATION "${PRODUCT} 需要 Microsoft Edge WebView2 运行时才能显示窗口，本机尚未安装。$\r$\n$\r$\n请从微软官网下载并安装“常青版（Evergreen）”运行时：$\r$\n${WEBVIEW2_DOWNLOAD}$\r$\n$\r$\n现在打开下载页面吗？" IDNO done
      ExecShell "open" "${WEBVIEW2_DOWNLOAD}"
      done:
    ${EndIf}
  ${EndIf}
  Pop $R1
  Pop $R0
FunctionEnd

; ---------------------------------------------------------------------------------------------
; Install

Section "${PRODUCT}" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  Call WaitForProgram
  SetOverwrite on
  File "/oname=${EXE_NAME}" "${EXE}"
  File "/oname=${LOADER_NAME}" "${LOADER}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  Call CheckWebView2

  ; The registrations belong to the installed copy: an update of another copy leaves them.
  ${If} $Foreign != 1
  ; The URL protocol, as the program itself registers it at every start.
  !macro WRITE_SCHEME SCHEME
    WriteRegStr HKCU "Software\Classes\${SCHEME}" "" "URL:${IDENTIFIER} protocol"
    WriteRegStr HKCU "Software\Classes\${SCHEME}" "URL Protocol" ""
    WriteRegStr HKCU "Software\Classes\${SCHEME}\DefaultIcon" "" "$INSTDIR\${EXE_NAME},0"
    WriteRegStr HKCU "Software\Classes\${SCHEME}\shell\open\command" "" '"$INSTDIR\${EXE_NAME}" "%1"'
  !macroend
  !insertmacro MVN_FOR_EACH_SCHEME WRITE_SCHEME

  ; The program's identity for toasts (its application user model ID).
  WriteRegStr HKCU "Software\Classes\AppUserModelId\${IDENTIFIER}" "DisplayName" "${PRODUCT}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $R0 $R1 $R2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$R0"
  ${EndIf}
SectionEnd

Section "开始菜单快捷方式" SecShortcut
  ${If} $Foreign != 1
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0
    WriteRegStr HKCU "${UNINSTALL_KEY}" "StartMenuShortcut" "$SMPROGRAMS\${PRODUCT}.lnk"
  ${EndIf}
SectionEnd

Section /o "登录时启动" SecLogin
  ; An update leaves the login item as the user set it (also through the tray or the system).
  ${If} $Update != 1
    ReadRegStr $R0 HKCU "${RUN_KEY}" "${PRODUCT}"
    WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${EXE_NAME}" --autostart'
    ${If} $R0 == ""
      WriteRegBin HKCU "${APPROVED_KEY}" "${PRODUCT}" 020000000000000000000000
    ${EndIf}
  ${EndIf}
SectionEnd

Section "-unchosen"
  ${If} $Update != 1
    ${IfNot} ${SectionIsSelected} ${SecShortcut}
      Delete "$SMPROGRAMS\${PRODUCT}.lnk"
      WriteRegStr HKCU "${UNINSTALL_KEY}" "StartMenuShortcut" ""
    ${EndIf}
    ${IfNot} ${SectionIsSelected} ${SecLogin}
      DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
      DeleteRegValue HKCU "${APPROVED_KEY}" "${PRODUCT}"
    ${EndIf}
  ${ElseIf} $Foreign != 1
    ${IfNot} ${SectionIsSelected} ${SecShortcut}
      WriteRegStr HKCU "${UNINSTALL_KEY}" "StartMenuShortcut" ""
    ${EndIf}
  ${EndIf}
SectionEnd

Function .onInit
  StrCpy $Passive 0
  StrCpy $Restart 0
  StrCpy $Update 0
  StrCpy $LaunchArgs ""
  StrCpy $Foreign 0
  Call ReadCommandLine
  ${If} $Passive == 1
    SetAutoClose true
  ${EndIf}

  ; /D= (read by NSIS before this) names the folder of the copy being updated.
  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $Update == 1
  ${AndIf} $R0 != ""
  ${AndIf} $R0 != $INSTDIR
    StrCpy $Foreign 1
  ${EndIf}

  ; The Start-menu shortcut: on by default; an installed copy keeps what was chosen then.
  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 != ""
    ReadRegStr $R1 HKCU "${UNINSTALL_KEY}" "StartMenuShortcut"
    ${If} $R1 == ""
    ${OrIfNot} ${FileExists} "$R1"
      !insertmacro UnselectSection ${SecShortcut}
    ${EndIf}
  ${EndIf}
  ; The login item: shown as it is now.
  ReadRegStr $R0 HKCU "${RUN_KEY}" "${PRODUCT}"
  ${If} $R0 != ""
    !insertmacro SelectSection ${SecLogin}
  ${EndIf}
FunctionEnd

; Pages with questions are shown only to a user who is asked: not silent, not passive, not an update.
Function SkipUnlessAsking
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    Abort
  ${EndIf}
FunctionEnd

Function StartProgram
  Exec '"$INSTDIR\${EXE_NAME}" $LaunchArgs'
FunctionEnd

Function .onInstSuccess
  ${If} $Restart == 1
    Call StartProgram
  ${ElseIfNot} ${Silent}
  ${AndIf} $Passive != 1
    MessageBox MB_YESNO|MB_ICONQUESTION "${PRODUCT} 已安装。现在启动吗？" IDNO done
    Call StartProgram
    done:
  ${EndIf}
FunctionEnd

; An update that could not replace the program still brings the user's program back.
Function .onInstFailed
  ${If} $Restart == 1
  ${AndIf} ${FileExists} "$INSTDIR\${EXE_NAME}"
    Call StartProgram
  ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------------------------
; Uninstall

; Deletes the value $R1 under HKCU key $R0 when its text starts with the quoted program path:
; entries that another copy of the program wrote are left to it.
Function un.DeleteOwnValue
  ReadRegStr $R2 HKCU $R0 $R1
  StrLen $R3 '"$INSTDIR\${EXE_NAME}"'
  StrCpy $R2 $R2 $R3
  ${If} $R2 == '"$INSTDIR\${EXE_NAME}"'
    DeleteRegValue HKCU $R0 $R1
    StrCpy $R2 1
  ${Else}
    StrCpy $R2 0
  ${EndIf}
FunctionEnd

Section "un.${PRODUCT}" SecUnMain
  SectionIn RO
  Call un.WaitForProgram

  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "StartMenuShortcut"
  ${If} $R0 != ""
    Delete "$R0"
  ${EndIf}

  StrCpy $R0 "${RUN_KEY}"
  StrCpy $R1 "${PRODUCT}"
  Call un.DeleteOwnValue
  ${If} $R2 == 1
    DeleteRegValue HKCU "${APPROVED_KEY}" "${PRODUCT}"
  ${EndIf}

  !macro DELETE_SCHEME SCHEME
    StrCpy $R0 "Software\Classes\${SCHEME}\shell\open\command"
    StrCpy $R1 ""
    Call un.DeleteOwnValue
    ${If} $R2 == 1
      DeleteRegKey HKCU "Software\Classes\${SCHEME}"
    ${EndIf}
  !macroend
  !insertmacro MVN_FOR_EACH_SCHEME DELETE_SCHEME

  DeleteRegKey HKCU "Software\Classes\AppUserModelId\${IDENTIFIER}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  Delete "$INSTDIR\${EXE_NAME}"
  Delete "$INSTDIR\${LOADER_NAME}"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$INSTDIR\${LOG_NAME}"
  ; Only an emptied folder goes: whatever else the user put there stays.
  RMDir "$INSTDIR"
SectionEnd

Section /o "un.删除用户数据（设置与日志）" SecPurge
  RMDir /r "$APPDATA\${IDENTIFIER}"
  RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
SectionEnd

Function un.onInit
  ${GetParameters} $R0
  StrCpy $R1 "/PURGE"
  Call un.FindToken
  ${If} $R2 >= 0
    !insertmacro SelectSection ${SecPurge}
  ${EndIf}
FunctionEnd

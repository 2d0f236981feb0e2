; Kestrix's Windows installer: the program folder of the zip, for the current user
; without administrator rights, with the handheld maker's JavaLoader.exe put in.
; makensis -DVERSION=1.2.0 -DOUTFILE=... -DICON=... -DLICENSE=... -DHELPER=...
;          -DFILES=install.nsh -DUNFILES=uninstall.nsh -DSIZE_KB=... kestrix.nsi
; Silent: setup.exe /S [/LOADER=C:\path\JavaLoader.exe] [/DESKTOP] [/D=folder]

Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include TextFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrix"
; The installer's own key; the program keeps its settings in SOFTWARE\kestrix.
!define SETUP_KEY "Software\Kestrix Setup"
!define PUBLISHER "the Kestrix authors"

Name "Kestrix"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kestrix"
InstallDirRegKey HKCU "${SETUP_KEY}" "InstallDir"
BrandingText "Kestrix ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

Var Previous      ; the loader an earlier install carried, extracted; "" when none
Var PreviousPath  ; where that loader came from, as the earlier install remembered
Var Choice        ; "simulated", "previous" or "file"
Var Chosen        ; the loader file when Choice is "file"
Var Searched
Var LoaderList
Var LoaderFound

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
; NSIS's own welcome speaks of system files and restarts: none of that happens here.
!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "$(LicenseBottom)"
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_COMPONENTS
Page custom LoaderPage LoaderPageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION RunKestrix
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one for systems whose language is neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Kestrix"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Kestrix ${VERSION} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (c) 2026 the Kestrix authors. MIT License."

LangString WelcomeText ${LANG_ENGLISH} "This installs Kestrix ${VERSION}, the BlackBerry screenshot tool, for you alone: no administrator rights are needed.$\r$\n$\r$\nKestrix captures the handheld's screen through the maker's JavaLoader.exe, which you choose on the way; without it, you can try Kestrix with a simulated handheld.$\r$\n$\r$\nIf Kestrix is running, close it first. Click Next to continue."
LangString WelcomeText ${LANG_SIMPCHINESE} "本程序为您（当前用户）安装 BlackBerry 屏幕抓图工具 Kestrix ${VERSION}，无需管理员权限。$\r$\n$\r$\nKestrix 通过设备厂商的 JavaLoader.exe 抓取手持设备的屏幕，安装中可以选择它；没有它也可以先用模拟手持设备试用。$\r$\n$\r$\n如果 Kestrix 正在运行，请先关闭它。点“下一步”继续。"
LangString LicenseBottom ${LANG_ENGLISH} "Kestrix is free software under the MIT licence: nothing to accept. Click Next to go on."
LangString LicenseBottom ${LANG_SIMPCHINESE} "Kestrix 是以 MIT 许可证发布的自由软件，无需接受任何条款。点“下一步”继续。"
LangString SecProgram ${LANG_ENGLISH} "Kestrix and its Start menu shortcut"
LangString SecProgram ${LANG_SIMPCHINESE} "Kestrix 和“开始”菜单快捷方式"
LangString SecDesktop ${LANG_ENGLISH} "Desktop shortcut"
LangString SecDesktop ${LANG_SIMPCHINESE} "桌面快捷方式"
LangString LoaderTitle ${LANG_ENGLISH} "The handheld's loader"
LangString LoaderTitle ${LANG_SIMPCHINESE} "手持设备的装载程序"
LangString LoaderSubtitle ${LANG_ENGLISH} "Kestrix captures the screen through BlackBerry's JavaLoader.exe."
LangString LoaderSubtitle ${LANG_SIMPCHINESE} "Kestrix 通过 BlackBerry 的 JavaLoader.exe 抓取设备屏幕。"
LangString LoaderIntroFound ${LANG_ENGLISH} "These JavaLoader.exe were found (newest first). Choose the one to use, or Browse to another:"
LangString LoaderIntroFound ${LANG_SIMPCHINESE} "找到了下列 JavaLoader.exe（最新的在前）。请选择要用的一个，或点“浏览”找到另一个："
LangString LoaderIntroNone ${LANG_ENGLISH} "No JavaLoader.exe was found where the BlackBerry JDE or its Eclipse plug-in installs it, nor on PATH. Browse to it, or keep the simulated handheld:"
LangString LoaderIntroNone ${LANG_SIMPCHINESE} "在 BlackBerry JDE 及其 Eclipse 插件的安装位置和 PATH 中都没有找到 JavaLoader.exe。请点“浏览”找到它，或保留模拟手持设备："
LangString LoaderPrevious ${LANG_ENGLISH} "Keep the loader of the installed Kestrix"
LangString LoaderPrevious ${LANG_SIMPCHINESE} "保留已安装的 Kestrix 中的装载程序"
LangString LoaderSimulated ${LANG_ENGLISH} "No device: keep the simulated handheld (a demonstration)"
LangString LoaderSimulated ${LANG_SIMPCHINESE} "不连接设备：保留模拟手持设备（演示）"
LangString LoaderBrowse ${LANG_ENGLISH} "&Browse..."
LangString LoaderBrowse ${LANG_SIMPCHINESE} "浏览(&B)..."
LangString LoaderPrograms ${LANG_ENGLISH} "Programs"
LangString LoaderPrograms ${LANG_SIMPCHINESE} "程序"
LangString LoaderNote ${LANG_ENGLISH} "The loader is written into kestrix.exe with kestrix-embed.exe at the end of the installation. To change it later, run this installer again."
LangString LoaderNote ${LANG_SIMPCHINESE} "安装的最后一步由 kestrix-embed.exe 把装载程序写入 kestrix.exe。以后想更换，再运行一次本安装程序即可。"
LangString LoaderNotProgram ${LANG_ENGLISH} "is not a file that can be read."
LangString LoaderNotProgram ${LANG_SIMPCHINESE} "不是可以读取的文件。"
LangString Embedding ${LANG_ENGLISH} "Putting the loader into kestrix.exe:"
LangString Embedding ${LANG_SIMPCHINESE} "正在把装载程序写入 kestrix.exe："
LangString KeptSimulated ${LANG_ENGLISH} "Kestrix keeps the simulated handheld: its captures are made up, and its window says so."
LangString KeptSimulated ${LANG_SIMPCHINESE} "Kestrix 保留模拟手持设备：抓到的是模拟画面，窗口上会注明。"
LangString EmbedFailed ${LANG_ENGLISH} "The loader could not be put into kestrix.exe. Kestrix is installed and works with the simulated handheld; run this installer again to try another loader. kestrix-embed said:"
LangString EmbedFailed ${LANG_SIMPCHINESE} "无法把装载程序写入 kestrix.exe。Kestrix 已经安装，可以用模拟手持设备；可再运行一次本安装程序换一个装载程序。kestrix-embed 的说明："

; Simplified Chinese on every Chinese system, English elsewhere.
!macro ChooseLanguage
    System::Call 'kernel32::GetUserDefaultUILanguage() i .r0'
    IntOp $0 $0 & 0x3FF
    ${If} $0 = 4
        StrCpy $LANGUAGE ${LANG_SIMPCHINESE}
    ${Else}
        StrCpy $LANGUAGE ${LANG_ENGLISH}
    ${EndIf}
!macroend

Section "!$(SecProgram)" SecProgram
    SectionIn RO
    !include "${FILES}"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; Kestrix's first save folder is its current folder: start it in the Pictures folder.
    SetOutPath "$PICTURES"
    CreateShortcut "$SMPROGRAMS\Kestrix.lnk" "$INSTDIR\kestrix.exe" "" "$INSTDIR\kestrix.exe" 0

    WriteRegStr HKCU "${SETUP_KEY}" "InstallDir" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kestrix"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrix.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "$(SecDesktop)" SecDesktop
    SetOutPath "$PICTURES"
    CreateShortcut "$DESKTOP\Kestrix.lnk" "$INSTDIR\kestrix.exe" "" "$INSTDIR\kestrix.exe" 0
    ; The uninstaller removes a desktop shortcut only if it was made here, not one of the user's.
    WriteRegDWORD HKCU "${SETUP_KEY}" "Desktop" 1
SectionEnd

; Last, so that a failure leaves a whole Kestrix with the simulated handheld.
Section "-Loader"
    ${If} $Choice == "file"
        StrCpy $1 $Chosen
        StrCpy $2 $Chosen
    ${ElseIf} $Choice == "previous"
        StrCpy $1 $Previous
        StrCpy $2 $PreviousPath
    ${Else}
        WriteRegStr HKCU "${SETUP_KEY}" "Loader" ""
        DetailPrint "$(KeptSimulated)"
        Return
    ${EndIf}
    DetailPrint "$(Embedding) $2"
    Delete "$PLUGINSDIR\embed.txt"
    nsExec::Exec '"$PLUGINSDIR\kestrix-setup-helper.exe" embed "$INSTDIR\kestrix-embed.exe" "$1" "$INSTDIR\kestrix.exe" "$PLUGINSDIR\embed.txt"'
    Pop $0
    StrCpy $3 ""
    ClearErrors
    FileOpen $4 "$PLUGINSDIR\embed.txt" r
    ${IfNot} ${Errors}
        ${Do}
            ClearErrors
            FileReadUTF16LE $4 $5
            ${If} ${Errors}
                ${Break}
            ${EndIf}
            StrCpy $3 "$3$5"
            ${TrimNewLines} $5 $5
            DetailPrint "  $5"
        ${Loop}
        FileClose $4
    ${EndIf}
    ${If} $0 == 0
        WriteRegStr HKCU "${SETUP_KEY}" "Loader" "$2"
    ${Else}
        WriteRegStr HKCU "${SETUP_KEY}" "Loader" ""
        DetailPrint "$(EmbedFailed)"
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(EmbedFailed)$\r$\n$\r$\n$3" /SD IDOK
        SetErrorLevel 2
    ${EndIf}
SectionEnd

Function .onInit
    !insertmacro ChooseLanguage
    InitPluginsDir
    File "/oname=$PLUGINSDIR\kestrix-setup-helper.exe" "${HELPER}"

    ; An earlier install's loader is carried over unless another is chosen.
    StrCpy $Previous ""
    StrCpy $Choice "simulated"
    ${If} ${FileExists} "$INSTDIR\kestrix.exe"
        nsExec::Exec '"$PLUGINSDIR\kestrix-setup-helper.exe" loader "$INSTDIR\kestrix.exe" "$PLUGINSDIR\previous-loader.exe"'
        Pop $0
        ${If} $0 == 0
            StrCpy $Previous "$PLUGINSDIR\previous-loader.exe"
            ReadRegStr $PreviousPath HKCU "${SETUP_KEY}" "Loader"
            StrCpy $Choice "previous"
        ${EndIf}
    ${EndIf}

    ${GetParameters} $R0
    Call LoaderOption
    ${If} $R1 != ""
        StrCpy $Choice "file"
        StrCpy $Chosen $R1
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/DESKTOP" $R1
    ${IfNot} ${Errors}
        SectionSetFlags ${SecDesktop} ${SF_SELECTED}
    ${EndIf}
FunctionEnd

; /LOADER=path from the parameters in $R0 into $R1 ("" when absent), whether the path
; is quoted (/LOADER="C:\a b\JavaLoader.exe"), the whole option is ("/LOADER=C:\a b\..."),
; or neither, when it ends at the next " /".
Function LoaderOption
    StrCpy $R1 ""
    StrLen $1 $R0
    StrCpy $2 0
    ${Do}
        ${If} $2 >= $1
            Return
        ${EndIf}
        StrCpy $3 $R0 8 $2
        ${If} $3 == "/LOADER="
            ${Break}
        ${EndIf}
        IntOp $2 $2 + 1
    ${Loop}
    StrCpy $4 ""
    ${If} $2 > 0
        IntOp $5 $2 - 1
        StrCpy $4 $R0 1 $5
    ${EndIf}
    IntOp $2 $2 + 8
    StrCpy $R1 $R0 "" $2
    StrCpy $5 $R1 1
    ${If} $5 == '"'
        StrCpy $R1 $R1 "" 1
        StrCpy $4 '"'
    ${EndIf}
    ; The value ends at the closing quote, else at " /".
    StrLen $1 $R1
    StrCpy $2 0
    ${Do}
        ${If} $2 >= $1
            ${Break}
        ${EndIf}
        StrCpy $3 $R1 1 $2
        ${If} $4 == '"'
            ${If} $3 == '"'
                ${Break}
            ${EndIf}
        ${Else}
            StrCpy $3 $R1 2 $2
            ${If} $3 == " /"
                ${Break}
            ${EndIf}
        ${EndIf}
        IntOp $2 $2 + 1
    ${Loop}
    StrCpy $R1 $R1 $2
FunctionEnd

Function LoaderPage
    !insertmacro MUI_HEADER_TEXT "$(LoaderTitle)" "$(LoaderSubtitle)"
    nsDialogs::Create 1018
    Pop $0
    ${If} $Searched != "1"
        nsExec::Exec '"$PLUGINSDIR\kestrix-setup-helper.exe" find "$PLUGINSDIR\loaders.txt"'
        Pop $0
        StrCpy $Searched "1"
    ${EndIf}

    ; The loaders found, read first: the text above the list depends on them.
    StrCpy $LoaderFound ""
    ClearErrors
    FileOpen $1 "$PLUGINSDIR\loaders.txt" r
    ${IfNot} ${Errors}
        ${Do}
            ClearErrors
            FileReadUTF16LE $1 $2
            ${If} ${Errors}
                ${Break}
            ${EndIf}
            ${TrimNewLines} $2 $2
            ${If} $2 != ""
                StrCpy $LoaderFound "$LoaderFound$2|"
            ${EndIf}
        ${Loop}
        FileClose $1
    ${EndIf}

    ${If} $LoaderFound == ""
        ${NSD_CreateLabel} 0 0 100% 26u "$(LoaderIntroNone)"
    ${Else}
        ${NSD_CreateLabel} 0 0 100% 26u "$(LoaderIntroFound)"
    ${EndIf}
    Pop $0
    ${NSD_CreateListBox} 0 28u 100% 66u ""
    Pop $LoaderList
    ${If} $Previous != ""
        ${If} $PreviousPath != ""
            ${NSD_LB_AddString} $LoaderList "$(LoaderPrevious): $PreviousPath"
        ${Else}
            ${NSD_LB_AddString} $LoaderList "$(LoaderPrevious)"
        ${EndIf}
    ${EndIf}
    StrCpy $3 $LoaderFound
    ${Do}
        ${If} $3 == ""
            ${Break}
        ${EndIf}
        ; Up to the next "|": one path.
        StrCpy $4 0
        ${Do}
            StrCpy $5 $3 1 $4
            ${If} $5 == "|"
                ${Break}
            ${EndIf}
            IntOp $4 $4 + 1
        ${Loop}
        StrCpy $5 $3 $4
        IntOp $4 $4 + 1
        StrCpy $3 $3 "" $4
        ${NSD_LB_AddString} $LoaderList $5
    ${Loop}
    ${If} $Choice == "file"
        SendMessage $LoaderList ${LB_FINDSTRINGEXACT} -1 "STR:$Chosen" $0
        ${If} $0 == ${LB_ERR}
            SendMessage $LoaderList ${LB_INSERTSTRING} 0 "STR:$Chosen"
        ${EndIf}
        ${NSD_LB_SelectString} $LoaderList $Chosen
    ${EndIf}
    ${NSD_LB_AddString} $LoaderList "$(LoaderSimulated)"
    ; Selected: the earlier install's loader, else the newest found, else the simulated handheld.
    ${If} $Choice != "file"
        ${If} $Choice == "simulated"
        ${AndIf} $LoaderFound == ""
            ${NSD_LB_SelectString} $LoaderList "$(LoaderSimulated)"
        ${Else}
            SendMessage $LoaderList ${LB_SETCURSEL} 0 0
        ${EndIf}
    ${EndIf}

    ${NSD_CreateButton} 0 98u 70u 14u "$(LoaderBrowse)"
    Pop $0
    ${NSD_OnClick} $0 LoaderBrowse
    ${NSD_CreateLabel} 0 118u 100% 24u "$(LoaderNote)"
    Pop $0
    nsDialogs::Show
FunctionEnd

Function LoaderBrowse
    nsDialogs::SelectFileDialog open "JavaLoader.exe" "JavaLoader.exe|JavaLoader.exe|$(LoaderPrograms) (*.exe)|*.exe"
    Pop $0
    ${If} $0 == ""
        Return
    ${EndIf}
    ${IfNot} ${FileExists} $0
        MessageBox MB_OK|MB_ICONEXCLAMATION "$0 $(LoaderNotProgram)"
        Return
    ${EndIf}
    SendMessage $LoaderList ${LB_FINDSTRINGEXACT} -1 "STR:$0" $1
    ${If} $1 == ${LB_ERR}
        SendMessage $LoaderList ${LB_INSERTSTRING} 0 "STR:$0"
    ${EndIf}
    ${NSD_LB_SelectString} $LoaderList $0
FunctionEnd

Function LoaderPageLeave
    ${NSD_LB_GetSelection} $LoaderList $0
    ${If} $0 == ""
    ${OrIf} $0 == "$(LoaderSimulated)"
        StrCpy $Choice "simulated"
    ${ElseIf} $Previous != ""
    ${AndIf} $0 == "$(LoaderPrevious): $PreviousPath"
        StrCpy $Choice "previous"
    ${ElseIf} $Previous != ""
    ${AndIf} $0 == "$(LoaderPrevious)"
        StrCpy $Choice "previous"
    ${Else}
        StrCpy $Choice "file"
        StrCpy $Chosen $0
    ${EndIf}
FunctionEnd

Function RunKestrix
    SetOutPath "$PICTURES"
    Exec '"$INSTDIR\kestrix.exe"'
FunctionEnd

Function un.onInit
    !insertmacro ChooseLanguage
FunctionEnd

; Only what the installer put there: a screenshot saved in the program folder stays,
; and so does the folder then.
Section "Uninstall"
    !include "${UNFILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Kestrix.lnk"
    ReadRegDWORD $0 HKCU "${SETUP_KEY}" "Desktop"
    ${If} $0 == 1
        Delete "$DESKTOP\Kestrix.lnk"
    ${EndIf}
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DeleteRegKey HKCU "${SETUP_KEY}"
SectionEnd

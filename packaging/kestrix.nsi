; Kestrix's Windows installer: the program folder of the zip, for the current user
; without administrator rights, with the handheld maker's JavaLoader.exe put in.
; makensis -DVERSION=1.2.0 -DOUTFILE=... -DICON=... -DLICENSE=... -DHELPER=... -DFILELIST=files.txt
;          -DPROGRAM=program-folder -DFILES=install.nsh -DUNFILES=uninstall.nsh -DSIZE_KB=... -DSTAGED_KB=... kestrix.nsi
; Silent: setup.exe /S [/LOADER=C:\path\JavaLoader.exe] [/DESKTOP] [/D=folder]
; Exit status: 0 done; 2 the loader was refused (a first install keeps the simulated
; handheld, an upgrade changes nothing); 3 Kestrix runs from the folder or a file of it
; is in use (nothing changed); 5 Kestrix is installed in another folder (nothing changed).
; The uninstaller: 3 likewise, 4 files could not be deleted (the uninstaller and its entry
; are kept).

Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; A file that cannot be written is never skipped: half an upgrade is no Kestrix.
AllowSkipFiles off

!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include Sections.nsh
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
Var PreviousFor   ; the folder Previous was read from
Var Choice        ; "simulated", "previous" or "file"
Var Chosen        ; the loader file when Choice is "file"
Var Picked        ; "1" once the user (or /LOADER=) chose the loader
Var StagedFor     ; the choice the unpacked kestrix.exe carries, "" when none is unpacked
Var EmbedStatus   ; kestrix-embed's exit status for it (0: the loader is in)
Var EmbedText     ; and what it said
Var LoaderFrom    ; where that loader came from, to show and remember
Var UnTitle
Var UnText
Var Searched
Var LoaderList
Var LoaderFound
Var Installed     ; the folder of the Kestrix installed elsewhere; "" when none
Var Made          ; the folders this install makes, deepest first, each ended by "|"
Var TypedFolder   ; the folder page's text as typed, "" until it is typed in
Var FolderShown   ; "1" while the folder page shows what the user typed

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
!define MUI_DIRECTORYPAGE_TEXT_TOP "$(FolderText)"
; Next stays enabled for any folder: one that cannot be is told why on leaving, never
; greyed out without a word (a drive that is not there).
!define MUI_DIRECTORYPAGE_VERIFYONLEAVE
!define MUI_PAGE_CUSTOMFUNCTION_PRE FolderPre
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FolderShow
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE FolderLeave
!insertmacro MUI_PAGE_DIRECTORY
Page custom LoaderPage LoaderPageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION RunKestrix
!insertmacro MUI_PAGE_FINISH
!define MUI_UNCONFIRMPAGE_TEXT_TOP "$(UnConfirmText)"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "$UnTitle"
!define MUI_FINISHPAGE_TEXT "$UnText"
!insertmacro MUI_UNPAGE_FINISH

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

LangString WelcomeText ${LANG_ENGLISH} "This installs Kestrix ${VERSION}, the BlackBerry screenshot tool, for you alone: no administrator rights are needed.$\r$\n$\r$\nPlease note: Kestrix's own window is in Simplified Chinese only. These setup pages are in English; the program is not.$\r$\n$\r$\nKestrix captures the handheld's screen through the maker's JavaLoader.exe, which you choose on the way; without it, you can try Kestrix with a simulated handheld.$\r$\n$\r$\nIf Kestrix is running, you will be asked to close it. Click Next to continue."
LangString WelcomeText ${LANG_SIMPCHINESE} "本程序为您（当前用户）安装 BlackBerry 屏幕抓图工具 Kestrix ${VERSION}，无需管理员权限。$\r$\n$\r$\nKestrix 通过设备厂商的 JavaLoader.exe 抓取手持设备的屏幕，安装中可以选择它；没有它也可以先用模拟手持设备试用。$\r$\n$\r$\n如果 Kestrix 正在运行，安装程序会请您关闭它。点“下一步”继续。"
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
LangString LoaderIntroKept ${LANG_ENGLISH} "The loader of the installed Kestrix is kept unless you choose otherwise. No other JavaLoader.exe was found where the BlackBerry JDE or its Eclipse plug-in installs it, nor on PATH; Browse to one, or choose:"
LangString LoaderIntroKept ${LANG_SIMPCHINESE} "除非您另选，已安装的 Kestrix 中的装载程序会保留。在 BlackBerry JDE 及其 Eclipse 插件的安装位置和 PATH 中没有找到别的 JavaLoader.exe；可以点“浏览”找一个，或在下面选择："
LangString LoaderPrevious ${LANG_ENGLISH} "Keep the loader of the installed Kestrix"
LangString LoaderPrevious ${LANG_SIMPCHINESE} "保留已安装的 Kestrix 中的装载程序"
LangString LoaderSimulated ${LANG_ENGLISH} "No device: keep the simulated handheld (a demonstration)"
LangString LoaderSimulated ${LANG_SIMPCHINESE} "不连接设备：保留模拟手持设备（演示）"
LangString LoaderBrowse ${LANG_ENGLISH} "&Browse..."
LangString LoaderBrowse ${LANG_SIMPCHINESE} "浏览(&B)..."
LangString LoaderPrograms ${LANG_ENGLISH} "Programs"
LangString LoaderPrograms ${LANG_SIMPCHINESE} "程序"
LangString LoaderNote ${LANG_ENGLISH} "Clicking Install puts the loader into kestrix.exe with kestrix-embed.exe first; one it refuses is shown here, before anything is installed. To change it later, run this installer again."
LangString LoaderNote ${LANG_SIMPCHINESE} "点“安装”后，先由 kestrix-embed.exe 把装载程序写入 kestrix.exe；它不接受的装载程序会在这里说明，什么都不会安装。以后想更换，再运行一次本安装程序即可。"
LangString LoaderNotProgram ${LANG_ENGLISH} "is not a file that can be read."
LangString LoaderNotProgram ${LANG_SIMPCHINESE} "不是可以读取的文件。"
LangString Embedding ${LANG_ENGLISH} "Putting the loader into kestrix.exe:"
LangString Embedding ${LANG_SIMPCHINESE} "正在把装载程序写入 kestrix.exe："
LangString KeptSimulated ${LANG_ENGLISH} "Kestrix keeps the simulated handheld: its captures are made up, and its window says so."
LangString KeptSimulated ${LANG_SIMPCHINESE} "Kestrix 保留模拟手持设备：抓到的是模拟画面，窗口上会注明。"
LangString FolderText ${LANG_ENGLISH} "Kestrix will be installed in the folder below, for you alone and without administrator rights: choose a folder you can write to. If Kestrix is installed already, its folder is shown, and installing there upgrades it."
LangString FolderText ${LANG_SIMPCHINESE} "Kestrix 将安装到下面的文件夹，只供您使用，无需管理员权限：请选择您可以写入的文件夹。如果已经安装了 Kestrix，这里显示的是它的文件夹，安装到这里即升级。"
LangString FolderInstalled ${LANG_ENGLISH} "Kestrix is installed already, in $Installed. There is one Kestrix for each user: install it there to upgrade it (its loader is kept), or uninstall it first to install it elsewhere."
LangString FolderInstalled ${LANG_SIMPCHINESE} "Kestrix 已经安装在 $Installed。每个用户只有一份 Kestrix：安装到那里即升级（保留它的装载程序），或者先卸载它，再安装到别处。"
LangString FolderCharacter ${LANG_ENGLISH} "A folder's name cannot hold the character $\"$R9$\" (nor any of : * ? $\" < > |, a colon only after the drive letter, as in C:\). Type the folder again without it."
LangString FolderCharacter ${LANG_SIMPCHINESE} "文件夹名不能含有字符“$R9”（也不能含有 : * ? $\" < > | 中的任何一个，冒号只能跟在盘符后面，如 C:\）。请去掉它，重新输入文件夹。"
LangString FolderNoDrive ${LANG_ENGLISH} "Kestrix cannot be installed there: the drive $R9 is not there (or not plugged in). Choose a folder on a drive of this computer."
LangString FolderNoDrive ${LANG_SIMPCHINESE} "无法安装到该位置：驱动器 $R9 不存在（或没有插上）。请选择这台电脑上的驱动器中的文件夹。"
LangString FolderNotWritable ${LANG_ENGLISH} "Kestrix cannot be installed there: you may not write in that folder. Choose another one, for example in your own folders."
LangString FolderNotWritable ${LANG_SIMPCHINESE} "无法安装到该位置：您没有写入该文件夹的权限。请另选一个，例如您自己的文件夹中的一个。"
LangString LoaderRefused ${LANG_ENGLISH} "This loader cannot be put into kestrix.exe; nothing has been installed or changed. Choose another, or the simulated handheld. kestrix-embed said:"
LangString LoaderRefused ${LANG_SIMPCHINESE} "无法把这个装载程序写入 kestrix.exe；什么都还没有安装或改动。请另选一个，或者选模拟手持设备。kestrix-embed 的说明："
LangString CopyFailed ${LANG_ENGLISH} "kestrix.exe could not be written into the folder."
LangString CopyFailed ${LANG_SIMPCHINESE} "无法把 kestrix.exe 写入该文件夹。"
LangString UpgradeRefused ${LANG_ENGLISH} "The loader could not be put into the new kestrix.exe, so nothing was changed: the installed Kestrix keeps its kestrix.exe and the loader it carries. kestrix-embed said:"
LangString UpgradeRefused ${LANG_SIMPCHINESE} "无法把装载程序写入新的 kestrix.exe，所以什么都没有改动：已安装的 Kestrix 保留原来的 kestrix.exe 及其中的装载程序。kestrix-embed 的说明："
LangString Running ${LANG_ENGLISH} "Kestrix is running:"
LangString Running ${LANG_SIMPCHINESE} "Kestrix 正在运行："
LangString RunningClose ${LANG_ENGLISH} "Click OK to close it (a capture under way is stopped), or Cancel to leave everything as it is."
LangString RunningClose ${LANG_SIMPCHINESE} "点“确定”关闭它（正在进行的抓图会停止），或点“取消”，一切保持原样。"
LangString NotClosed ${LANG_ENGLISH} "Kestrix did not close; one of its windows may be waiting for an answer. Close Kestrix yourself, then click Retry; or Cancel to leave everything as it is."
LangString NotClosed ${LANG_SIMPCHINESE} "Kestrix 没有关闭，可能有一个窗口在等待您的回答。请自己关闭 Kestrix，然后点“重试”；或点“取消”，一切保持原样。"
LangString InUse ${LANG_ENGLISH} "These files of Kestrix are in use by another program:"
LangString InUse ${LANG_SIMPCHINESE} "Kestrix 的这些文件正被另一个程序使用："
LangString InUseRetry ${LANG_ENGLISH} "Close that program, then click Retry; or Cancel to leave everything as it is."
LangString InUseRetry ${LANG_SIMPCHINESE} "请关闭那个程序，然后点“重试”；或点“取消”，一切保持原样。"
LangString NothingChanged ${LANG_ENGLISH} "Kestrix is in use: nothing was changed."
LangString NothingChanged ${LANG_SIMPCHINESE} "Kestrix 正在使用中：什么都没有改动。"
LangString UnConfirmText ${LANG_ENGLISH} "This removes Kestrix, its shortcuts and its entry in Apps from the folder below. Your screenshots and Kestrix's settings (its save folder, name and number) are kept."
LangString UnConfirmText ${LANG_SIMPCHINESE} "这将从下面的文件夹中删除 Kestrix，以及它的快捷方式和“应用”中的条目。您的截图和 Kestrix 的设置（保存文件夹、文件名和编号）都会保留。"
LangString UnDoneTitle ${LANG_ENGLISH} "Kestrix has been removed"
LangString UnDoneTitle ${LANG_SIMPCHINESE} "Kestrix 已删除"
LangString UnDoneText ${LANG_ENGLISH} "Kestrix has been removed from this computer.$\r$\n$\r$\nYour screenshots are kept where they were saved, and Kestrix's settings (its save folder, name and number) are kept too: a later install goes on with them.$\r$\n$\r$\nClick Finish to close this wizard."
LangString UnDoneText ${LANG_SIMPCHINESE} "Kestrix 已经从这台计算机上删除。$\r$\n$\r$\n您的截图仍在原来保存的位置，Kestrix 的设置（保存文件夹、文件名和编号）也都保留：以后再安装时会继续使用。$\r$\n$\r$\n点“完成”关闭本向导。"
LangString UnLeftTitle ${LANG_ENGLISH} "Kestrix was not removed completely"
LangString UnLeftTitle ${LANG_SIMPCHINESE} "Kestrix 没有完全删除"
LangString UnLeft ${LANG_ENGLISH} "These files of Kestrix could not be deleted:"
LangString UnLeft ${LANG_SIMPCHINESE} "Kestrix 的这些文件无法删除："
LangString UnLeftKept ${LANG_ENGLISH} "The uninstaller and Kestrix's entry in Apps are kept: close the program that uses them, then uninstall Kestrix again. Your screenshots and settings are kept."
LangString UnLeftKept ${LANG_SIMPCHINESE} "卸载程序和 Kestrix 在“应用”中的条目都保留：请关闭使用这些文件的程序，再卸载一次 Kestrix。您的截图和设置都会保留。"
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

; Unpacked first, before the rest of the data: the loader page and the check of the
; folder use them.
ReserveFile "${HELPER}"
ReserveFile "${FILELIST}"
ReserveFile "${PROGRAM}\kestrix.exe"
ReserveFile "${PROGRAM}\kestrix-embed.exe"

Section "!$(SecProgram)" SecProgram
    SectionIn RO
    ; kestrix.exe and kestrix-embed.exe, copied in from where they were unpacked.
    AddSize ${STAGED_KB}
    ; Nothing is replaced before Kestrix is closed and the new kestrix.exe carries its loader.
    Call FolderFree
    ${If} $StagedFor != "$Choice|$Chosen|$Previous"
        Call Stage
    ${EndIf}
    ${If} $Choice != "simulated"
        DetailPrint "$(Embedding) $LoaderFrom"
        Call PrintEmbed
    ${EndIf}
    ${If} $EmbedStatus != 0
    ${AndIf} ${FileExists} "$INSTDIR\kestrix.exe"
        DetailPrint "$(UpgradeRefused)"
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(UpgradeRefused)$\r$\n$\r$\n$EmbedText" /SD IDOK
        SetErrorLevel 2
        Abort "$(UpgradeRefused)"
    ${EndIf}

    ; The folders this install makes, for the uninstaller to take back once they are empty.
    StrCpy $Made ""
    StrCpy $1 $INSTDIR
    ${DoUntil} ${FileExists} "$1\*.*"
        StrCpy $Made "$Made$1|"
        ${GetParent} $1 $2
        ${If} $2 == ""
        ${OrIf} $2 == $1
            ${Break}
        ${EndIf}
        StrCpy $1 $2
    ${Loop}

    !include "${FILES}"
    SetOutPath "$INSTDIR"
    ClearErrors
    CopyFiles /SILENT "$PLUGINSDIR\stage\kestrix.exe" "$INSTDIR\kestrix.exe"
    CopyFiles /SILENT "$PLUGINSDIR\stage\kestrix-embed.exe" "$INSTDIR\kestrix-embed.exe"
    ${If} ${Errors}
        DetailPrint "$(CopyFailed)"
        MessageBox MB_OK|MB_ICONSTOP "$(CopyFailed)" /SD IDOK
        Abort "$(CopyFailed)"
    ${EndIf}
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; Kestrix's first save folder is its current folder: start it in the Pictures folder.
    SetOutPath "$PICTURES"
    CreateShortcut "$SMPROGRAMS\Kestrix.lnk" "$INSTDIR\kestrix.exe" "" "$INSTDIR\kestrix.exe" 0

    WriteRegStr HKCU "${SETUP_KEY}" "InstallDir" "$INSTDIR"
    ; An upgrade makes none: the first install's list stays.
    ${If} $Made != ""
        WriteRegStr HKCU "${SETUP_KEY}" "MadeFolders" "$Made"
    ${EndIf}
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

    ${If} $Choice == "simulated"
        WriteRegStr HKCU "${SETUP_KEY}" "Loader" ""
        DetailPrint "$(KeptSimulated)"
    ${ElseIf} $EmbedStatus == 0
        WriteRegStr HKCU "${SETUP_KEY}" "Loader" "$LoaderFrom"
    ${Else}
        ; A first install: a whole Kestrix with the simulated handheld.
        WriteRegStr HKCU "${SETUP_KEY}" "Loader" ""
        DetailPrint "$(EmbedFailed)"
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(EmbedFailed)$\r$\n$\r$\n$EmbedText" /SD IDOK
        SetErrorLevel 2
    ${EndIf}
SectionEnd

Section /o "$(SecDesktop)" SecDesktop
    SetOutPath "$PICTURES"
    CreateShortcut "$DESKTOP\Kestrix.lnk" "$INSTDIR\kestrix.exe" "" "$INSTDIR\kestrix.exe" 0
    ; The uninstaller removes a desktop shortcut only if it was made here, not one of the user's.
    WriteRegDWORD HKCU "${SETUP_KEY}" "Desktop" 1
SectionEnd

; Unticked on an upgrade: the shortcut this installer made goes.
Section "-DesktopUnticked"
    ${IfNot} ${SectionIsSelected} ${SecDesktop}
        ReadRegDWORD $0 HKCU "${SETUP_KEY}" "Desktop"
        ${If} $0 == 1
            Delete "$DESKTOP\Kestrix.lnk"
            DeleteRegValue HKCU "${SETUP_KEY}" "Desktop"
        ${EndIf}
    ${EndIf}
SectionEnd

; The new kestrix.exe and kestrix-embed.exe, unpacked apart, the chosen loader put in:
; $EmbedStatus 0 when it is in (or the simulated handheld is kept), $EmbedText what
; kestrix-embed said, $LoaderFrom where the loader came from.
Function Stage
    RMDir /r "$PLUGINSDIR\stage"
    CreateDirectory "$PLUGINSDIR\stage"
    File "/oname=$PLUGINSDIR\stage\kestrix.exe" "${PROGRAM}\kestrix.exe"
    File "/oname=$PLUGINSDIR\stage\kestrix-embed.exe" "${PROGRAM}\kestrix-embed.exe"
    StrCpy $StagedFor "$Choice|$Chosen|$Previous"
    StrCpy $EmbedStatus 0
    StrCpy $EmbedText ""
    Delete "$PLUGINSDIR\embed.txt"
    ${If} $Choice == "file"
        StrCpy $R6 $Chosen
        StrCpy $LoaderFrom $Chosen
    ${ElseIf} $Choice == "previous"
        StrCpy $R6 $Previous
        StrCpy $LoaderFrom $PreviousPath
    ${Else}
        StrCpy $LoaderFrom ""
        Return
    ${EndIf}
    nsExec::Exec '"$PLUGINSDIR\kestrix-setup-helper.exe" embed "$PLUGINSDIR\stage\kestrix-embed.exe" "$R6" "$PLUGINSDIR\stage\kestrix.exe" "$PLUGINSDIR\embed.txt"'
    Pop $EmbedStatus
    ClearErrors
    FileOpen $4 "$PLUGINSDIR\embed.txt" r
    ${IfNot} ${Errors}
        ${Do}
            ClearErrors
            FileReadUTF16LE $4 $5
            ${If} ${Errors}
                ${Break}
            ${EndIf}
            StrCpy $EmbedText "$EmbedText$5"
        ${Loop}
        FileClose $4
    ${EndIf}
FunctionEnd

; kestrix-embed's lines in the installation's details.
Function PrintEmbed
    ClearErrors
    FileOpen $4 "$PLUGINSDIR\embed.txt" r
    ${IfNot} ${Errors}
        ${Do}
            ClearErrors
            FileReadUTF16LE $4 $5
            ${If} ${Errors}
                ${Break}
            ${EndIf}
            ${TrimNewLines} $5 $5
            DetailPrint "  $5"
        ${Loop}
        FileClose $4
    ${EndIf}
FunctionEnd

; A Kestrix running from the folder is asked to close, with the user's word; silent, with no
; one to ask, the installer or uninstaller stops with status 3 and changes nothing, since
; closing it could stop a capture under way behind the user's back.
!macro FolderFree un
Function ${un}FolderFree
    ${Do}
        nsExec::Exec '"$PLUGINSDIR\kestrix-setup-helper.exe" busy "$INSTDIR" "$PLUGINSDIR\files.txt" "$PLUGINSDIR\busy.txt"'
        Pop $0
        ${If} $0 != 4
        ${AndIf} $0 != 5
            Return
        ${EndIf}
        StrCpy $1 ""
        ClearErrors
        FileOpen $4 "$PLUGINSDIR\busy.txt" r
        ${IfNot} ${Errors}
            ${Do}
                ClearErrors
                FileReadUTF16LE $4 $5
                ${If} ${Errors}
                    ${Break}
                ${EndIf}
                ${TrimNewLines} $5 $5
                DetailPrint "  $5"
                StrCpy $1 "$1$5$\r$\n"
            ${Loop}
            FileClose $4
        ${EndIf}
        ${If} ${Silent}
            SetErrorLevel 3
            Abort "$(NothingChanged)"
        ${EndIf}
        ${If} $0 == 4
            ${If} ${Cmd} `MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "$(Running)$\r$\n$\r$\n$1$\r$\n$(RunningClose)" IDCANCEL`
                SetErrorLevel 3
                Abort "$(NothingChanged)"
            ${EndIf}
            nsExec::Exec '"$PLUGINSDIR\kestrix-setup-helper.exe" close "$INSTDIR" "$PLUGINSDIR\files.txt" 15'
            Pop $0
            ${If} $0 != 0
            ${AndIf} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(NotClosed)" IDCANCEL`
                SetErrorLevel 3
                Abort "$(NothingChanged)"
            ${EndIf}
        ${ElseIf} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(InUse)$\r$\n$\r$\n$1$\r$\n$(InUseRetry)" IDCANCEL`
            SetErrorLevel 3
            Abort "$(NothingChanged)"
        ${EndIf}
    ${Loop}
FunctionEnd
!macroend
!insertmacro FolderFree ""
!insertmacro FolderFree "un."

; The loader the Kestrix in $INSTDIR carries, if any, as the choice unless another was made.
Function ReadPrevious
    StrCpy $PreviousFor $INSTDIR
    StrCpy $Previous ""
    StrCpy $PreviousPath ""
    Delete "$PLUGINSDIR\previous-loader.exe"
    ${If} ${FileExists} "$INSTDIR\kestrix.exe"
        nsExec::Exec '"$PLUGINSDIR\kestrix-setup-helper.exe" loader "$INSTDIR\kestrix.exe" "$PLUGINSDIR\previous-loader.exe"'
        Pop $0
        ${If} $0 == 0
            StrCpy $Previous "$PLUGINSDIR\previous-loader.exe"
            ; Its path as remembered, when it is that install's.
            ReadRegStr $0 HKCU "${SETUP_KEY}" "InstallDir"
            ${If} $0 == $INSTDIR
                ReadRegStr $PreviousPath HKCU "${SETUP_KEY}" "Loader"
            ${EndIf}
        ${EndIf}
    ${EndIf}
    ${If} $Choice == "previous"
    ${AndIf} $Previous == ""
        StrCpy $Choice "simulated"
        StrCpy $Picked ""
    ${EndIf}
    ${If} $Picked != "1"
        ${If} $Previous != ""
            StrCpy $Choice "previous"
        ${Else}
            StrCpy $Choice "simulated"
        ${EndIf}
    ${EndIf}
FunctionEnd

; $Installed: the folder of a Kestrix this user installed somewhere other than $INSTDIR.
Function InstalledElsewhere
    StrCpy $Installed ""
    ReadRegStr $0 HKCU "${SETUP_KEY}" "InstallDir"
    ${If} $0 != ""
    ${AndIf} $0 != $INSTDIR
    ${AndIf} ${FileExists} "$0\kestrix.exe"
        StrCpy $Installed $0
    ${EndIf}
FunctionEnd

Function .onInit
    !insertmacro ChooseLanguage
    InitPluginsDir
    File "/oname=$PLUGINSDIR\kestrix-setup-helper.exe" "${HELPER}"
    File "/oname=$PLUGINSDIR\files.txt" "${FILELIST}"

    StrCpy $Choice "simulated"
    ${GetParameters} $R0
    Call LoaderOption
    ${If} $R1 != ""
        StrCpy $Choice "file"
        StrCpy $Chosen $R1
        StrCpy $Picked "1"
    ${EndIf}
    ; An earlier install's loader is carried over unless another is chosen.
    Call ReadPrevious
    ClearErrors
    ${GetOptions} $R0 "/DESKTOP" $R1
    ${IfNot} ${Errors}
        SectionSetFlags ${SecDesktop} ${SF_SELECTED}
    ${EndIf}
    ; An upgrade shows the desktop shortcut the installed Kestrix has, and keeps it.
    ReadRegDWORD $R1 HKCU "${SETUP_KEY}" "Desktop"
    ${If} $R1 == 1
    ${AndIf} ${FileExists} "$DESKTOP\Kestrix.lnk"
        SectionSetFlags ${SecDesktop} ${SF_SELECTED}
    ${EndIf}
    ; A second folder would leave the first Kestrix behind with its loader, and the two
    ; would share one shortcut and one entry in Apps.
    ${If} ${Silent}
        Call InstalledElsewhere
        ${If} $Installed != ""
            SetErrorLevel 5
            Abort
        ${EndIf}
    ${EndIf}
FunctionEnd

; The folder page's text as typed, on every change: the page drops what a path cannot hold
; from $INSTDIR, also on Back, so a refused folder would come back cut down to another.
Function .onVerifyInstDir
    ; Not the page's own filling of the field from $INSTDIR as it is made.
    ${If} $FolderShown != 1
        Return
    ${EndIf}
    FindWindow $0 "#32770" "" $HWNDPARENT
    ${If} $0 != 0
        GetDlgItem $0 $0 1019
        ${If} $0 != 0
            ${NSD_GetText} $0 $TypedFolder
        ${EndIf}
    ${EndIf}
FunctionEnd

Function FolderPre
    StrCpy $FolderShown ""
FunctionEnd

; Back on the page after Back: the folder as the user typed it, to be checked again.
Function FolderShow
    ${If} $TypedFolder != ""
        FindWindow $0 "#32770" "" $HWNDPARENT
        GetDlgItem $0 $0 1019
        ${NSD_SetText} $0 $TypedFolder
    ${EndIf}
    StrCpy $FolderShown 1
FunctionEnd

; A folder the user may write in (its nearest existing parent takes a new folder), and
; the loader of a Kestrix installed there. Run on every way forward: Next, Enter, a folder
; typed or browsed, and again after Back.
Function FolderLeave
    ; The page drops what a path cannot hold before this is called: the typed text says.
    FindWindow $0 "#32770" "" $HWNDPARENT
    GetDlgItem $0 $0 1019
    ${NSD_GetText} $0 $1
    StrLen $2 $1
    StrCpy $3 0
    ${DoWhile} $3 < $2
        StrCpy $R9 $1 1 $3
        ${If} $R9 == ":"
        ${AndIf} $3 != 1
        ${OrIf} $R9 == "*"
        ${OrIf} $R9 == "?"
        ${OrIf} $R9 == '"'
        ${OrIf} $R9 == "<"
        ${OrIf} $R9 == ">"
        ${OrIf} $R9 == "|"
            MessageBox MB_OK|MB_ICONEXCLAMATION "$(FolderCharacter)"
            Abort
        ${EndIf}
        IntOp $3 $3 + 1
    ${Loop}
    ; A drive that is not there (Q:\Kestrix), which the page would only grey Next out for.
    ${GetRoot} $INSTDIR $R9
    ${IfNot} ${FileExists} "$R9\*.*"
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(FolderNoDrive)"
        Abort
    ${EndIf}
    GetInstDirError $2
    ${If} $2 == 1
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(FolderNotWritable)"
        Abort
    ${EndIf}
    Call InstalledElsewhere
    ${If} $Installed != ""
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(FolderInstalled)"
        Abort
    ${EndIf}
    StrCpy $1 $INSTDIR
    ${DoUntil} ${FileExists} "$1\*.*"
        ${GetParent} $1 $2
        ${If} $2 == ""
        ${OrIf} $2 == $1
            ${Break}
        ${EndIf}
        StrCpy $1 $2
    ${Loop}
    ClearErrors
    CreateDirectory "$1\kestrix-setup.tmp"
    ${If} ${Errors}
    ${OrIfNot} ${FileExists} "$1\kestrix-setup.tmp\*.*"
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(FolderNotWritable)"
        Abort
    ${EndIf}
    RMDir "$1\kestrix-setup.tmp"
    ${If} $INSTDIR != $PreviousFor
        Call ReadPrevious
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
    ${AndIf} $Previous != ""
        ${NSD_CreateLabel} 0 0 100% 26u "$(LoaderIntroKept)"
    ${ElseIf} $LoaderFound == ""
        ${NSD_CreateLabel} 0 0 100% 26u "$(LoaderIntroNone)"
    ${Else}
        ${NSD_CreateLabel} 0 0 100% 26u "$(LoaderIntroFound)"
    ${EndIf}
    Pop $0
    ; A horizontal scroll bar for paths longer than the list is wide.
    nsDialogs::CreateControl LISTBOX ${__NSD_ListBox_STYLE}|${WS_HSCROLL} ${__NSD_ListBox_EXSTYLE} 0 28u 100% 66u ""
    Pop $LoaderList
    ${NSD_OnBack} LoaderPicked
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
    Call LoaderListWidth
    ; Selected: what the user chose when they were here before; else the earlier install's
    ; loader, else the newest found, else the simulated handheld.
    ${If} $Choice == "simulated"
        ${If} $Picked == "1"
        ${OrIf} $LoaderFound == ""
            ${NSD_LB_SelectString} $LoaderList "$(LoaderSimulated)"
        ${Else}
            SendMessage $LoaderList ${LB_SETCURSEL} 0 0
        ${EndIf}
    ${ElseIf} $Choice == "previous"
        SendMessage $LoaderList ${LB_SETCURSEL} 0 0
    ${EndIf}

    ${NSD_CreateButton} 0 98u 70u 14u "$(LoaderBrowse)"
    Pop $0
    ${NSD_OnClick} $0 LoaderBrowse
    ${NSD_CreateLabel} 0 118u 100% 24u "$(LoaderNote)"
    Pop $0
    nsDialogs::Show
FunctionEnd

; The list scrolls as far as its widest entry reaches.
Function LoaderListWidth
    SendMessage $LoaderList ${WM_GETFONT} 0 0 $1
    System::Call 'user32::GetDC(p $LoaderList) p .r2'
    System::Call 'gdi32::SelectObject(p r2, p r1) p .r3'
    System::Call '*(i 0, i 0) p .r4'
    SendMessage $LoaderList ${LB_GETCOUNT} 0 0 $5
    StrCpy $6 0
    StrCpy $7 0
    ${DoWhile} $6 < $5
        System::Call 'user32::SendMessageW(p $LoaderList, i ${LB_GETTEXT}, p r6, w .r8)'
        StrLen $9 $8
        System::Call 'gdi32::GetTextExtentPoint32W(p r2, w r8, i r9, p r4)'
        System::Call '*$4(i .r9, i)'
        ${If} $9 > $7
            StrCpy $7 $9
        ${EndIf}
        IntOp $6 $6 + 1
    ${Loop}
    System::Free $4
    System::Call 'gdi32::SelectObject(p r2, p r3)'
    System::Call 'user32::ReleaseDC(p $LoaderList, p r2)'
    IntOp $7 $7 + 8 ; the margins
    SendMessage $LoaderList ${LB_SETHORIZONTALEXTENT} $7 0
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
        Call LoaderListWidth
    ${EndIf}
    ${NSD_LB_SelectString} $LoaderList $0
    Call LoaderPicked
FunctionEnd

; The choice, kept for a return to the page: Back does not call the leave function.
Function LoaderPicked
    StrCpy $Picked "1"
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

; Tried at once: a loader kestrix-embed refuses keeps the user here, before anything is
; installed.
Function LoaderPageLeave
    Call LoaderPicked
    Call Stage
    ${If} $EmbedStatus != 0
        MessageBox MB_OK|MB_ICONEXCLAMATION "$LoaderFrom$\r$\n$\r$\n$(LoaderRefused)$\r$\n$\r$\n$EmbedText"
        Abort
    ${EndIf}
FunctionEnd

Function RunKestrix
    SetOutPath "$PICTURES"
    Exec '"$INSTDIR\kestrix.exe"'
FunctionEnd

Function un.onInit
    !insertmacro ChooseLanguage
    InitPluginsDir
    File "/oname=$PLUGINSDIR\kestrix-setup-helper.exe" "${HELPER}"
    File "/oname=$PLUGINSDIR\files.txt" "${FILELIST}"
    StrCpy $UnTitle "$(UnDoneTitle)"
    StrCpy $UnText "$(UnDoneText)"
FunctionEnd

; Only what the installer put there: a screenshot saved in the program folder stays,
; and so does the folder then. Until every file of it is gone, the uninstaller, the
; shortcuts and the entry stay, so that it can be run again.
Section "Uninstall"
    Call un.FolderFree
    !include "${UNFILES}"
    nsExec::Exec '"$PLUGINSDIR\kestrix-setup-helper.exe" left "$INSTDIR" "$PLUGINSDIR\files.txt" "$PLUGINSDIR\left.txt"'
    Pop $0
    ${If} $0 != 0
        StrCpy $1 ""
        ClearErrors
        FileOpen $4 "$PLUGINSDIR\left.txt" r
        ${IfNot} ${Errors}
            ${Do}
                ClearErrors
                FileReadUTF16LE $4 $5
                ${If} ${Errors}
                    ${Break}
                ${EndIf}
                ${TrimNewLines} $5 $5
                StrCpy $1 "$1$5$\r$\n"
            ${Loop}
            FileClose $4
        ${EndIf}
        DetailPrint "$(UnLeft)"
        DetailPrint "$1"
        DetailPrint "$(UnLeftKept)"
        StrCpy $UnTitle "$(UnLeftTitle)"
        StrCpy $UnText "$(UnLeft)$\r$\n$\r$\n$1$\r$\n$(UnLeftKept)"
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(UnLeft)$\r$\n$\r$\n$1$\r$\n$(UnLeftKept)" /SD IDOK
        SetErrorLevel 4
        Call un.RemoveOwnCopy
        Return
    ${EndIf}
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    ; The shortcuts, the entry and the key are the installation's the key names: a copy of
    ; Kestrix in another folder leaves them to it.
    ReadRegStr $0 HKCU "${SETUP_KEY}" "InstallDir"
    ${If} $0 == ""
    ${OrIf} $0 == $INSTDIR
        Delete "$SMPROGRAMS\Kestrix.lnk"
        ReadRegDWORD $0 HKCU "${SETUP_KEY}" "Desktop"
        ${If} $0 == 1
            Delete "$DESKTOP\Kestrix.lnk"
        ${EndIf}
        ; The folders the first install made, as far as they are empty now.
        ReadRegStr $1 HKCU "${SETUP_KEY}" "MadeFolders"
        ${Do}
            ${If} $1 == ""
                ${Break}
            ${EndIf}
            StrCpy $2 0
            ${Do}
                StrCpy $3 $1 1 $2
                ${If} $3 == "|"
                ${OrIf} $3 == ""
                    ${Break}
                ${EndIf}
                IntOp $2 $2 + 1
            ${Loop}
            StrCpy $3 $1 $2
            IntOp $2 $2 + 1
            StrCpy $1 $1 "" $2
            RMDir $3
        ${Loop}
        ; The captures' working folders (Kestrix removes its own; a crash can leave one).
        RMDir /r "$LOCALAPPDATA\cache\kestrix"
        RMDir "$LOCALAPPDATA\cache"
        ; The counter's lock file is no setting; the folder goes once nothing else is in it.
        Delete "$LOCALAPPDATA\kestrix\counter.lock"
        RMDir "$LOCALAPPDATA\kestrix"
        DeleteRegKey HKCU "${UNINSTALL_KEY}"
        DeleteRegKey HKCU "${SETUP_KEY}"
    ${EndIf}
    Call un.RemoveOwnCopy
SectionEnd

; The uninstaller runs from a copy of itself in a folder of the temporary one, which it
; cannot delete while it runs: a hidden cmd.exe does once it has ended.
Function un.RemoveOwnCopy
    ${GetFileName} $EXEDIR $0
    ${GetParent} $EXEDIR $1
    StrCpy $2 $0 4
    StrCpy $3 $0 "" -4
    ${If} $EXEDIR != $INSTDIR
    ${AndIf} $2 == "~nsu"
    ${AndIf} $3 == ".tmp"
    ${AndIf} $1 == $TEMP
        SetOutPath $TEMP
        ExecShell "" "$SYSDIR\cmd.exe" '/c for /l %i in (1,1,60) do @(ping -n 2 127.0.0.1 >nul & rd /s /q "$EXEDIR" 2>nul & if not exist "$EXEDIR" exit)' SW_HIDE
    ${EndIf}
FunctionEnd

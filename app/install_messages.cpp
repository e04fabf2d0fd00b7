#include "app/install_messages.h"

#include "platform/lead_byte.h"

std::string WrapPath(const std::string& path, size_t columns) {
  std::string lines;
  size_t lineStart = 0;
  size_t afterBackslash = 0;  // where the line may break; lineStart: nowhere yet
  size_t i = 0;
  while (i < path.size()) {
    const bool twoBytes = IsLeadByte936(static_cast<unsigned char>(path[i])) && i + 1 < path.size();
    const size_t width = twoBytes ? 2 : 1;
    if (i + width - lineStart > columns && i > lineStart) {
      const size_t cut = afterBackslash > lineStart ? afterBackslash : i;
      lines.append(path, lineStart, cut - lineStart);
      lines += "\r\n";
      lineStart = cut;
      continue;  // the character at i is placed again, on the new line
    }
    if (!twoBytes && path[i] == '\\') afterBackslash = i + 1;
    i += width;
  }
  return lines.append(path, lineStart, std::string::npos);
}

std::string DamagedInstallerText() {
  return "安装程序已损坏，无法安装。\r\n"
         "可能是下载不完整，或文件在传输中被改动。\r\n请重新下载本安装程序。";
}

std::string AnotherInstallationText() {
  return "另一个安装程序正在安装，请等它结束后再点击安装。\r\n本次没有改动任何文件。";
}

namespace {

// The first few paths, each wrapped on lines of its own, then how many more
// of what.
std::string NamedPaths(const std::vector<std::string>& targets, const char* more) {
  std::string text;
  for (size_t i = 0; i < targets.size() && i < kHeldFilesNamed; ++i) {
    text += WrapPath(targets[i]) + "\r\n";
  }
  if (targets.size() > kHeldFilesNamed) {
    text += "……另有 " + DecimalText(targets.size() - kHeldFilesNamed) + more + "\r\n";
  }
  return text;
}

}  // namespace

std::string ClashText(const std::vector<std::string>& targets) {
  return "安装位置已有同名的文件夹或文件，与要安装的内容冲突：\r\n" + NamedPaths(targets, " 处") +
         "\r\n请移走或改名后点击“重试”，或点击“取消”另选安装目录。\r\n"
         "点击“取消”则不安装，不会改动任何文件。";
}

std::string LinkedFolderText(const std::vector<std::string>& folders) {
  return "安装目录中的以下文件夹是指向别处的链接（联接点、符号链接或装入的卷），"
         "其中的文件不在安装目录里，可能在另一个磁盘上：\r\n" +
         NamedPaths(folders, " 个文件夹") +
         "\r\n安装程序替换原有文件时，先把它们移到安装目录内保存，以便失败时恢复原样；"
         "经过这些链接则无法做到。\r\n"
         "请把它们换成普通文件夹后点击“重试”，或点击“取消”另选安装目录。\r\n"
         "点击“取消”则不安装，不会改动任何文件。";
}

std::string FilesInUseText(const std::vector<std::string>& targets) {
  std::string text = "以下文件正被其他程序使用，无法替换：\r\n" + NamedPaths(targets, " 个文件");
  return text +
         "\r\n请关闭使用这些文件的程序（例如正在运行的本软件），再点击“重试”。\r\n"
         "点击“取消”则不安装，不会改动任何文件。";
}

std::string NotChangeableText(const std::vector<std::string>& targets) {
  return "当前用户无权更改以下文件或文件夹，无法安装：\r\n" + NamedPaths(targets, " 处") +
         "\r\n请以有权更改它们的用户（例如管理员）运行本安装程序，\r\n"
         "或点击“取消”另选安装目录；权限改好后可点击“重试”。\r\n"
         "点击“取消”则不安装，不会改动任何文件。";
}

std::string FolderNotWritableText(const std::string& folder) {
  return "无法在这个文件夹中写入：\r\n" + WrapPath(folder) +
         "\r\n\r\n没有写入权限，或磁盘是只读的。\r\n请选择其他安装目录。";
}

std::string FolderTooDeepText(const std::string& installFolder) {
  return "安装目录的路径太长：\r\n" + WrapPath(installFolder) +
         "\r\n\r\n安装后部分文件的完整路径会超过 Windows 允许的长度，无法安装。\r\n"
         "请选择一个较短的安装目录。";
}

std::string SpaceShortfallText(const std::vector<SpaceShortfall>& shortfalls) {
  std::string text = "磁盘空间可能不足：\r\n";
  for (const SpaceShortfall& shortfall : shortfalls) {
    text += shortfall.volume + " 需要 " + DecimalText(MegabytesUp(shortfall.needed)) +
            " MB，可用 " + DecimalText(MegabytesDown(shortfall.available)) + " MB\r\n";
  }
  return text + "\r\n是否仍要安装？";
}

std::string ExtractionFailureText(FileFailure cause, const std::string& target) {
  switch (cause) {
    case FileFailure::kDiskFull:
      return "解压失败！磁盘空间不足，安装没有完成。\r\n"
             "请清理安装目录所在的磁盘或选择其他安装位置，再点击安装重试。";
    case FileFailure::kInUse:
      return "解压失败！文件正被其他程序使用，安装没有完成：\r\n" + WrapPath(target) +
             "\r\n请关闭正在运行的本软件，再点击安装重试。";
    case FileFailure::kAccessDenied:
      return "解压失败！没有写入权限，安装没有完成：\r\n" + WrapPath(target) +
             "\r\n请以管理员身份运行本安装程序，或选择其他安装位置，再点击安装重试。";
    default:
      return "解压失败！安装没有完成。\r\n请关闭正在运行的本软件和杀毒软件，再点击安装重试。";
  }
}

std::string ExtractionFailureText(FileFailure cause, const std::string& target,
                                  const std::vector<std::string>& unrestored,
                                  const std::string& backupFolder) {
  ExtractionFailure failure;
  failure.cause = cause;
  failure.target = target;
  failure.unrestored = unrestored;
  failure.backupFolder = backupFolder;
  return ExtractionFailureText(failure);
}

std::string ExtractionFailureText(const ExtractionFailure& failure) {
  if (failure.untrusted) return UntrustedBackupFolderText(failure.backupFolder);
  std::string text = ExtractionFailureText(failure.cause, failure.target) + "\r\n\r\n";
  if (failure.unrestored.empty() && failure.unremoved.empty()) {
    return text + "安装目录已恢复原样，本次安装没有改动任何文件。";
  }
  if (!failure.unrestored.empty()) text += UnrestoredText(failure.unrestored, failure.backupFolder);
  if (!failure.unrestored.empty() && !failure.unremoved.empty()) text += "\r\n\r\n";
  if (!failure.unremoved.empty()) text += UnremovedText(failure.unremoved, failure.backupFolder);
  return text;
}

std::string UntrustedBackupFolderText(const std::string& backupFolder) {
  return "安装目录中有一个无法识别的文件夹：\r\n" + WrapPath(backupFolder) +
         "\r\n\r\n它不是本安装程序留下的，或其中的记录已损坏、指向安装目录以外。\r\n"
         "为安全起见，安装没有开始，没有改动任何文件。\r\n"
         "请检查这个文件夹，确认其中没有需要的文件后将它删除，再点击安装重试。";
}

std::string UnremovedText(const std::vector<std::string>& unremoved,
                          const std::string& backupFolder) {
  return "以下新安装的文件或文件夹未能删除（可能正被杀毒软件等程序打开）：\r\n" +
         NamedPaths(unremoved, " 处") + "它们已记录在文件夹\r\n" + WrapPath(backupFolder) +
         "\r\n中，下次安装到这个目录时会先删除它们。";
}

std::string UnrestoredText(const std::vector<std::string>& unrestored,
                           const std::string& backupFolder) {
  return "以下原有文件未能放回原处：\r\n" + NamedPaths(unrestored, " 个文件") +
         "它们完好地保存在文件夹\r\n" + WrapPath(backupFolder) +
         "\r\n中，下次安装到这个目录时会先把它们放回。";
}

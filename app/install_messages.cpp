#include "app/install_messages.h"

std::string DecimalText(uint64_t value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

std::string FolderTooDeepText(const std::string& installFolder) {
  return "安装目录的路径太长：\r\n" + installFolder +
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
      return "解压失败！文件正被其他程序使用，安装没有完成：\r\n" + target +
             "\r\n请关闭正在运行的本软件，再点击安装重试。";
    case FileFailure::kAccessDenied:
      return "解压失败！没有写入权限，安装没有完成：\r\n" + target +
             "\r\n请以管理员身份运行本安装程序，或选择其他安装位置，再点击安装重试。";
    default:
      return "解压失败！安装没有完成。\r\n请关闭正在运行的本软件和杀毒软件，再点击安装重试。";
  }
}

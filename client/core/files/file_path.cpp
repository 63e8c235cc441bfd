#include "client/core/files/file_path.h"

namespace NAuxiliary {

std::u16string CFilePath::GetPath() const {
  std::u16string path;
  if (kind & kPathServer) {
    path = u"\\\\" + server;
  } else if (kind & kPathDrive) {
    path += drive;
    path += u':';
  }
  if (kind & kPathRooted) path += u'\\';
  return path + text;
}

int CAbsoluteFilePath::GetRootLength() const {
  const int kind = path_.kind;
  if (kind & kPathRelative) return 0;
  if (kind & kPathServer) return static_cast<int>(path_.server.size()) + 3;
  if (kind & kPathDrive) return 3;
  return 1;
}

}  // namespace NAuxiliary

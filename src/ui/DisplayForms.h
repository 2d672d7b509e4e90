#pragma once

#include <QString>
#include <string>

// How the windows show paths that the engine holds as bytes.
namespace vantrel {

// The engine's bytes as text for the screen, decoded as the file system names them.
QString DecodePath(const std::string& path);

// A selected directory as the main window's path boxes show it in a box width pixels wide:
// the whole path when it fits at 7 pixels a character, otherwise its start and its tail
// ("/..." and the tail for a path from the root, "D:\..." and the tail for a drive letter).
QString PathDisplayForm(const QString& path, double width);

// A directory as the progress window's labels show it: in double quotes, paths of more than
// 50 characters cut to their last 45 behind "/..." (or "D:\...").
QString ProgressLabelText(const QString& path);

}  // namespace vantrel

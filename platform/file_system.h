#pragma once
// The file system as the system sees it: a directory test, the listing of a directory's direct
// sub-folders, and a delete that removes only an empty directory (nothing is ever removed
// recursively through this kind).
#include <string>
#include <string_view>
#include <vector>

namespace engine::FileSystem {

// Whether path names a directory (following symbolic links).
bool DirectoryExists(std::string_view path);

// Full paths of the direct sub-folders of path: path, a "/" unless path already ends in one, and
// the folder's name; sorted by name so that runs are repeatable. A path that is not a readable
// directory lists nothing, and the reason goes to the engine log when a runtime exists.
std::vector<std::string> GetDirectories(std::string_view path);

// Removes the directory at path if it is empty; returns whether it went.
bool DeleteDirectory(std::string_view path);

}  // namespace engine::FileSystem

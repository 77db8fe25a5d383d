#pragma once

#include <filesystem>
#include <fstream>
#include <string>

// The module binary that this build made; its path is in a file beside the test program.
inline std::filesystem::path readModuleBinaryPath()
{
    std::ifstream pathFile { std::filesystem::read_symlink ("/proc/self/exe").parent_path() / "ostravelle-module-path.txt" };
    std::string path;
    std::getline (pathFile, path);
    return path;
}

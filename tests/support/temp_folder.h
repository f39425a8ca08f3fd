#pragma once
// A folder of its own in the system's temporary folder for a test's files:
// makeTempFolder and removeTempFolder, or ScratchFolder, which removes it
// when it goes. Portable, so that the plug-in's tests run on Windows too.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

// Makes <temp>/<prefix>-<number> afresh and names it in `folder`; false when it cannot.
inline bool makeTempFolder(const std::string& prefix, std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error)
        return false;
    const auto seed = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            base / (prefix + "-" + std::to_string((seed + attempt) % 1000000007));
        if (fs::create_directory(candidate, error)) {
            folder = candidate.string();
            return true;
        }
    }
    return false;
}

// Removes the folder and everything in it; false when that fails.
inline bool removeTempFolder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return !error;
}

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix) { makeTempFolder(prefix, path_); }
    ~ScratchFolder()
    {
        if (!path_.empty())
            removeTempFolder(path_);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const
    {
        return (std::filesystem::path(path_) / name).string();
    }
    bool empty() const { return std::filesystem::is_empty(path_); }

    static bool exists(const std::string& file) { return std::filesystem::exists(file); }
    static std::string read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    std::string path_;
};

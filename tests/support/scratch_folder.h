/*
 * Creates a folder at construction and deletes it at destruction, with helpers to build paths
 * inside it and read files back. An empty path_ means that no folder could be created; ok() tells
 * this, so check it before using the others.
 */
#pragma once
// A folder of its own in the system's temporary folder, removed with
// everything in it when the object goes; portable, for the plug-in's tests
// that also run on Windows.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix)
    {
        namespace fs = std::filesystem;
        const auto seed = std::chrono::steady_clock::now().time_since_epoch().count();
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const fs::path candidate =
                fs::temp_directory_path() / (prefix + "-" + std::to_string(seed % 1000000007) +
                                             "-" + std::to_string(attempt));
            std::error_code error;
            // create_directory returns false for a folder that already exists, so a name in use
            // leads to the next attempt number instead of a shared folder.
            if (fs::create_directory(candidate, error))
                path_ = candidate.string();
        }
    }
    ~ScratchFolder()
    {
        // Taking an error_code keeps a failed removal from throwing, which in a destructor would
        // end the program.
        std::error_code error;
        if (!path_.empty())
            std::filesystem::remove_all(path_, error);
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
        // A file that cannot be opened gives an empty string, just as an empty file does.
        std::ifstream in(file, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    std::string path_;
};

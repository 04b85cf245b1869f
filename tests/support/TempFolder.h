#pragma once
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

// A fresh folder under the system temp folder, removed at the end; the test
// runs with it as the working folder when asked.
class TempFolder {
public:
    explicit TempFolder(bool enter = false) {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() /
               ("vorrick_test_" + std::to_string(getpid()) + "_" + std::to_string(rd()));
        std::filesystem::create_directories(path);
        if (enter) {
            previous = std::filesystem::current_path();
            std::filesystem::current_path(path);
        }
    }
    ~TempFolder() {
        std::error_code ec;
        if (!previous.empty())
            std::filesystem::current_path(previous, ec);
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;

private:
    std::filesystem::path previous;
};

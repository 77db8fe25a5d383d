#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// Points HOME and XDG_CONFIG_HOME at a fresh folder for the life of the object, so that nothing
// a test runs reads or writes the user's own settings (presets, the window size). Create it
// before JUCE first asks for a user folder.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ostravelle-home-XXXXXX").string();

        if (mkdtemp (pattern.data()) == nullptr)
            std::abort();

        folder = pattern;
        setenv ("HOME", folder.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (folder / ".config").c_str(), 1);
    }

    ~TemporaryHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

private:
    std::filesystem::path folder;
};

#pragma once
// Puts the process in a locale that writes numbers with a decimal comma
// (LC_NUMERIC only) for as long as the object lives, as the Qt dialog does
// when the environment asks for one. Uses an installed German or French
// locale, else compiles de_DE.UTF-8 from the system's locale sources into a
// folder of its own (needs localedef and Debian's locales package). active()
// is false when neither is possible; the test should then skip.

#include <clocale>
#include <cstdlib>
#include <string>

#include "tests/support/temp_folder.h"

class CommaLocale {
public:
    CommaLocale()
    {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        previous = current ? current : "C";
        if (useInstalled())
            return;
        if (!makeTempFolder("comma-locale", folder))
            return;
        const std::string command = "localedef -c -i de_DE -f UTF-8 '" + folder +
                                    "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1)
            return;
        // glibc reads LOCPATH at every setlocale call.
        const char* path = std::getenv("LOCPATH");
        hadPath = path != nullptr;
        savedPath = path ? path : "";
        ::setenv("LOCPATH", folder.c_str(), 1);
        useInstalled();
    }
    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, previous.c_str());
        if (!folder.empty()) {
            if (hadPath)
                ::setenv("LOCPATH", savedPath.c_str(), 1);
            else
                ::unsetenv("LOCPATH");
            removeTempFolder(folder);
        }
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool active() const { return active_; }

private:
    bool useInstalled()
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (std::setlocale(LC_NUMERIC, name) &&
                std::string(std::localeconv()->decimal_point) == ",") {
                active_ = true;
                return true;
            }
        }
        std::setlocale(LC_NUMERIC, previous.c_str());
        return false;
    }

    std::string previous;
    std::string folder;
    std::string savedPath;
    bool hadPath = false;
    bool active_ = false;
};

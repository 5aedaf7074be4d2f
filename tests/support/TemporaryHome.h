#pragma once

#include <cstdlib>
#include <string>

/** A mkdtemp template for a fresh folder named stem-XXXXXX in TMPDIR where it is set, else in /tmp. */
inline std::string temporaryFolderTemplate (const char* stem)
{
    const char* folder = std::getenv ("TMPDIR");
    return std::string (folder != nullptr && *folder != 0 ? folder : "/tmp") + "/" + stem + "-XXXXXX";
}

/** Points HOME at a fresh folder made from pathTemplate (mkdtemp's "...XXXXXX", edited in place),
    so that nothing the program does (preset folders, settings files) reaches a real user's
    Documents or settings. Returns the folder, or nullptr when it could not be made. Called at the
    start of main, before anything reads HOME. */
inline const char* useTemporaryHome (char* pathTemplate)
{
    const char* home = mkdtemp (pathTemplate);

    if (home == nullptr)
        return nullptr;

    setenv ("HOME", home, 1);
    unsetenv ("XDG_DOCUMENTS_DIR");
    unsetenv ("XDG_CONFIG_HOME");
    return home;
}

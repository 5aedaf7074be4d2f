#pragma once

#include <cstdlib>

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

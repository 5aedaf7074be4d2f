#pragma once

#include "editor/PresetBox.h"

/** The click handlers of the editor's four preset buttons. Each acts on the editor's preset
    selector and, through its manager, on the processor's preset store. The editor installs them
    as the buttons' onClick. A save or delete that cannot be done changes nothing and tells the
    user why, through the selector's tellUser.

    Message thread only.
*/

/** Saves the current state as a preset file chosen by the user, then refreshes the menu, which
    shows the new preset clean; nothing is loaded, also when the dialog is cancelled. What the
    user answers is acted on by what exists when the dialogs end: where the window was closed
    meanwhile the preset is still saved, and a window open then follows it through the state;
    where the plug-in was removed, nothing is done. */
void savePresetClicked (PresetBox& presetBox);

/** Moves the selected preset's file to the desktop's trash, clears the current preset's name and
    modified flag, refreshes the menu and selects nothing. The file takes a name in the trash
    whose record of where it came from fits in a folder entry (cut, and numbered where taken).
    Where the trash cannot take the file or its record, nothing changes. Does nothing while no item is selected, which includes the time while "*"
    is shown and while the current preset's name is shared by several items. */
void deletePresetClicked (PresetBox& presetBox);

/** Selects the previous item, from the first item or no selection the last one; the selector
    then loads it. */
void previousPresetClicked (PresetBox& presetBox);

/** Selects the next item, from the last item or no selection the first one; the selector then
    loads it. */
void nextPresetClicked (PresetBox& presetBox);

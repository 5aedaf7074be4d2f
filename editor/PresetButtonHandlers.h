#pragma once

#include "editor/PresetBox.h"

/** The click handlers of the editor's four preset buttons. Each acts on the editor's preset
    selector and, through its manager, on the processor's preset store. The editor installs them
    as the buttons' onClick; they report nothing to the user.

    Message thread only.
*/

/** Saves the current state as a preset file chosen by the user, then refreshes the menu. */
void savePresetClicked (PresetBox& presetBox);

/** Removes the selected preset's file (to the desktop's trash where the platform has one),
    clears the current preset's name and modified flag, refreshes the menu and selects nothing.
    Does nothing while no item is selected, which includes the time while "*" is shown. */
void deletePresetClicked (PresetBox& presetBox);

/** Selects the previous item, from the first item or no selection the last one; the selector
    then loads it. */
void previousPresetClicked (PresetBox& presetBox);

/** Selects the next item, from the last item or no selection the first one; the selector then
    loads it. */
void nextPresetClicked (PresetBox& presetBox);

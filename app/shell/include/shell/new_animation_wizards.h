#pragma once
// The program's new-animation wizards behind SetNewAnimationWizards: the dialogs' room's
// animation wizard, seeded from and read back into the new-animation settings, and the command
// that asks a new document to run it.

#include <shell/doc_commands.h>

// Installs the program's wizards (at start-up) and takes them out again.
void InstallNewAnimationWizards();
void RemoveNewAnimationWizards();

// The wizard's eleven values from the settings; the background colour is the one the pages
// offer (the settings keep no colour of their own).
AnimationWizardValues WizardValuesOf(const NewAnimationSettings& settings, COLORREF background);

// The pages' values after Finish back into the settings, and what they ask of the animation
// into the result (the files are the caller's).
void TakeWizardValues(const AnimationWizardValues& values, NewAnimationSettings* settings,
                      AnimationWizardResult* result);

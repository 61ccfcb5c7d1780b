#pragma once
// The text-animation wizard in the program: the command's run (in front of the new-animation
// wizards installed before it) and its file reader, the application's catalogue behind the
// dialogs' seam. Installed after the new-animation wizards, removed before them.

void InstallTextWizardSeams();
void RemoveTextWizardSeams();

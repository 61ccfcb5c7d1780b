#pragma once
// Nuvel, the error-message library: turns a VeloqErrorCode into its text in the user's
// language, in a message box or in the caller's buffer.

#include "veloq_error.h"

#define NUVEL_API __attribute__((visibility("default")))

extern "C" {

// True exactly when major is 9 and minor is 0 and, when strict, build is 0 and revision is 1 or
// less.
NUVEL_API bool NuvelCheckVersion(unsigned long major, unsigned long minor, unsigned long build,
                                 unsigned long revision, bool strict);

// Shows the text of the code in a message box owned by the focused window, with the caller's
// caption; nothing for 100, 101 and 106 (the Debug variant: nothing for 100 only).
NUVEL_API void VeloqLibErrorMessage(const char* caption, VeloqErrorCode code);
NUVEL_API void VeloqLibErrorMessageDebug(const char* caption, VeloqErrorCode code);

// Copies the text of the code into the buffer, at most size - 1 characters and a terminator;
// an empty text for 100, 101 and 106 (the Debug variant: for 100 only). A size of 0 or less
// writes nothing.
NUVEL_API void VeloqLibErrorMessageReturned(VeloqErrorCode code, char* buffer, short size);
NUVEL_API void VeloqLibErrorMessageReturnedDebug(VeloqErrorCode code, char* buffer, short size);

// Makes the named language library the source of the texts and answers 0; an empty name makes
// the first language active again. A relative name is taken from the program folder. A name
// that cannot be loaded answers 104 and makes the first language active again.
NUVEL_API VeloqErrorCode SetNuvelLanguage(const char* libraryName);
}

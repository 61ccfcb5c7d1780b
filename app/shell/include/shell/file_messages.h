#pragma once
// The file commands' messages: a string of the program formatted with one name, in a message
// box captioned with the application's name.

#include <windef.h>

// String id formatted with text (its "%s"); answers the box's answer.
int ShowFileMessage(UINT stringId, const char* text, UINT icon);

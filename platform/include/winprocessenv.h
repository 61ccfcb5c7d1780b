#pragma once
// The process's current folder, the error mode, short path names and ending another program.

#include "windef.h"

#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOOPENFILEERRORBOX 0x8000

extern "C" {

// The current folder: its length without the terminator, or the size needed when the buffer is
// too small (0 on failure). SetCurrentDirectoryA takes '/' and '\'.
DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
BOOL WINAPI SetCurrentDirectoryA(LPCSTR path);
// No error boxes exist here: the mode is kept and the previous one answered.
UINT WINAPI SetErrorMode(UINT mode);
// Short names are the names themselves; a missing path fails with ERROR_FILE_NOT_FOUND. Answers
// the length copied, or the size needed when the buffer is too small.
DWORD WINAPI GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD bufferLength);
// Ends a program CreateProcessA started (SIGKILL) and waits until it has ended; its exit code is
// then exitCode. FALSE for a handle of no process or a program that has already ended.
BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode);

// The layer's own: whether path is a regular file this process may run (never opened).
BOOL WINAPI KinemoIsExecutableFile(LPCSTR path);
// Makes a new folder inside parent that only the user may enter (mode 0700), named prefix and
// six random characters; its full path goes to folder. FALSE when it cannot be made or does not
// fit size bytes.
BOOL WINAPI KinemoCreatePrivateFolder(LPCSTR parent, LPCSTR prefix, LPSTR folder, DWORD size);
}

/*
 * Shortens a path to fit a buffer of count bytes, terminator included. A path that fits is copied
 * whole; else its start is cut to keep the last component, then that component is cut, then only
 * dots remain.
 */
#include "shlwapi.h"

#include <cstring>
#include <string>

namespace {

// The largest cut at or below length that does not split a UTF-8 character.
size_t CharacterBoundary(const char* text, size_t length)
{
    // A cut inside a character moves back to its first byte: for C3 A9 cut at 1, A9 is a
    // continuation byte, so the result is 0.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

} // namespace

extern "C" BOOL WINAPI PathCompactPathExA(LPSTR out, LPCSTR path, UINT count, DWORD flags)
{
    if (!out || !path || count == 0 || flags != 0)
        return FALSE;
    const size_t room = count - 1;
    const size_t length = std::strlen(path);
    std::string result;
    if (length <= room) {
        result = path;
    } else {
        const char* slash = std::strrchr(path, '/');
        const char* backslash = std::strrchr(path, '\\');
        const char* last = slash > backslash ? slash : backslash;
        // The last component with its separator.
        const char* name = last ? last : path;
        const size_t nameLength = std::strlen(name);
        if (last && nameLength + 3 <= room) {
            // With count 15, "/home/user/file.txt" leaves 14 - 3 - 9 = 2 bytes of head and gives
            // "/h.../file.txt".
            size_t head = CharacterBoundary(path, room - 3 - nameLength);
            result.assign(path, head);
            result += "...";
            result += name;
        } else if (room >= 3) {
            const char* bare = last ? last + 1 : path;
            size_t keep = CharacterBoundary(bare, std::min(std::strlen(bare), room - 3));
            result.assign(bare, keep);
            result += "...";
        } else {
            result.assign(room, '.');
        }
    }
    // Each branch keeps the result within room bytes, so the terminator still fits.
    std::memcpy(out, result.c_str(), result.size() + 1);
    return TRUE;
}

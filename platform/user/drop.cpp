// Dropped-file lists: the HDROP block is read with every offset and length checked against the
// block's size, so that a malformed list from the clipboard cannot be read past its end.

#include <cstring>
#include <string>
#include <vector>

#include "kinemo_testing_ui.h"
#include "shellapi.h"
#include "user/user_private.h"
#include "user/word_reader.h"
#include "winbase.h"

namespace kinemo::user {

namespace {

// The names of a drop block; false when its header does not fit.
bool read_drop(HDROP drop, std::vector<std::string>* names, DROPFILES* header)
{
    HGLOBAL block = reinterpret_cast<HGLOBAL>(drop);
    SIZE_T size = GlobalSize(block);
    if (size < sizeof(DROPFILES))
        return false;
    const auto* data = static_cast<const uint8_t*>(GlobalLock(block));
    if (!data)
        return false;
    std::memcpy(header, data, sizeof *header);
    bool ok = header->pFiles >= sizeof(DROPFILES) && header->pFiles <= size;
    if (ok && names) {
        size_t at = header->pFiles;
        if (header->fWide) {
            // Names up to an empty one or the end of the block, whichever comes first.
            WordReader r(data + at, size - at);
            for (;;) {
                std::string name = r.text();
                if (name.empty())
                    break;
                names->push_back(name);
                if (!r.ok())
                    break;
            }
        } else {
            for (;;) {
                size_t end = at;
                while (end < size && data[end] != 0)
                    ++end;
                if (end == at)
                    break;
                names->emplace_back(reinterpret_cast<const char*>(data + at), end - at);
                if (end >= size)
                    break;
                at = end + 1;
            }
        }
    }
    GlobalUnlock(block);
    return ok;
}

} // namespace

} // namespace kinemo::user

namespace kinemo::testing {

HGLOBAL MakeFileDrop(const std::vector<std::string>& files, POINT point, bool nonClient)
{
    std::vector<const char*> names;
    for (const std::string& f : files)
        names.push_back(f.c_str());
    return KinemoMakeDropFiles(names.data(), static_cast<UINT>(names.size()), point,
                               nonClient ? TRUE : FALSE);
}

bool DropFiles(HWND window, const std::vector<std::string>& files, POINT point)
{
    // The window that takes the drop: the one under the point or its nearest ancestor that
    // accepts files.
    HWND target = window;
    while (target && !(GetWindowLongA(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) {
        HWND parent = GetParent(target);
        if (parent)
            MapWindowPoints(target, parent, &point, 1);
        target = (GetWindowLongA(target, GWL_STYLE) & WS_CHILD) ? parent : nullptr;
    }
    if (!target)
        return false;
    HGLOBAL drop = MakeFileDrop(files, point, false);
    if (!drop)
        return false;
    if (!PostMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) {
        GlobalFree(drop);
        return false;
    }
    return true;
}

} // namespace kinemo::testing

using namespace kinemo::user;

extern "C" {

void WINAPI DragAcceptFiles(HWND window, BOOL accept)
{
    auto w = find_checked(window);
    if (!w)
        return;
    std::lock_guard lock(state().mutex);
    if (accept)
        w->exStyle |= WS_EX_ACCEPTFILES;
    else
        w->exStyle &= ~static_cast<DWORD>(WS_EX_ACCEPTFILES);
}

UINT WINAPI DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT count)
{
    std::vector<std::string> names;
    DROPFILES header{};
    if (!read_drop(drop, &names, &header))
        return 0;
    if (index == 0xFFFFFFFFu)
        return static_cast<UINT>(names.size());
    if (index >= names.size())
        return 0;
    const std::string& name = names[index];
    if (!file)
        return static_cast<UINT>(name.size());
    if (count == 0)
        return 0;
    size_t n = std::min<size_t>(name.size(), count - 1);
    std::memcpy(file, name.data(), n);
    file[n] = 0;
    return static_cast<UINT>(n);
}

BOOL WINAPI DragQueryPoint(HDROP drop, LPPOINT point)
{
    DROPFILES header{};
    if (!read_drop(drop, nullptr, &header))
        return FALSE;
    if (point)
        *point = header.pt;
    return !header.fNC;
}

void WINAPI DragFinish(HDROP drop)
{
    GlobalFree(reinterpret_cast<HGLOBAL>(drop));
}

} // extern "C"

// The built-in window classes: registered once, found from any module instance.

#include <mutex>

#include "user/controls.h"
#include "user/frame_classes.h"
#include "user/user_private.h"

namespace kinemo::user {

// Registers the built-in window classes once per process; a concurrent caller waits for the first
// run to finish, and later calls do nothing. After install_dc_provider, the control and frame
// class tables are joined and each entry is turned into a WNDCLASSEXA for register_class.
void register_builtin_classes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        install_dc_provider();
        std::vector<BuiltinClass> all = builtin_classes();
        all.insert(all.end(), frame_classes().begin(), frame_classes().end());
        for (const BuiltinClass& c : all) {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.style = c.style;
            wc.lpfnWndProc = c.proc;
            wc.cbWndExtra = c.windowExtra;
            wc.hCursor = LoadCursorA(nullptr, c.cursor);
            wc.hbrBackground = c.background;
            wc.lpszClassName = c.name;
            register_class(wc, true);
        }
    });
}

} // namespace kinemo::user

// The classes of frames and their bars, registered with the built-in controls.

#include "user/frame_classes.h"

#include "commctrl.h"

namespace kinemo::user {

const std::vector<BuiltinClass>& frame_classes()
{
    static const std::vector<BuiltinClass> classes = {
        {MDICLIENT_CLASSA, mdi_client_proc, 0, 0, IDC_ARROW,
         reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_APPWORKSPACE + 1))},
        {STATUSCLASSNAMEA, status_bar_proc, CS_DBLCLKS, 0, IDC_ARROW, nullptr},
        {TOOLBARCLASSNAMEA, toolbar_proc, CS_DBLCLKS, 0, IDC_ARROW, nullptr},
    };
    return classes;
}

} // namespace kinemo::user

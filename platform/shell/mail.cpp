// Mail with an attachment through the desktop's xdg-email.
#include <sys/stat.h>

#include "kinemo_desktop.h"
#include "shell/shell_private.h"

namespace kinemo::shell {

DesktopResult SendMailWithAttachment(const std::string& file)
{
    struct stat s;
    if (file.empty() || file[0] != '/' || stat(file.c_str(), &s) != 0 || !S_ISREG(s.st_mode))
        return DesktopResult::BadArgument;
    std::string tool = FindProgramInPath("xdg-email");
    if (tool.empty())
        return DesktopResult::ToolMissing;
    // The tool hands the message to the mail program and ends; a minute is plenty.
    return RunProgram({tool, "--attach", file}, 60000) == 0 ? DesktopResult::Done
                                                            : DesktopResult::ToolFailed;
}

} // namespace kinemo::shell

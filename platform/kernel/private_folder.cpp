// Private folders for files handed to other programs: made with mode 0700 under $TMPDIR, and
// removed with what they hold without following any link inside.
#include <kinemo_paths.h>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

std::string CreatePrivateFolder(const char* prefix)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string name = prefix != nullptr ? prefix : "";
    // A prefix is one name: a separator in it would leave the chosen parent.
    if (name.find('/') != std::string::npos)
        return {};
    std::string pattern = (base == "/" ? base : base + "/") + name + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

bool RemovePrivateFolder(const std::string& folder)
{
    if (folder.empty() || folder == "/")
        return false;
    struct stat info
    {
    };
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr)
        return false;
    bool all = true;
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "/" + name;
        // unlink removes a link itself, never what it points to; folders are not ours to empty.
        if (unlink(path.c_str()) != 0)
            all = false;
    }
    closedir(listing);
    return rmdir(folder.c_str()) == 0 && all;
}

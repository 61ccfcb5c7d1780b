/*
 * Finds the folder for the program's settings and makes sure it exists. KINEMO_HOME wins, then an
 * absolute XDG_CONFIG_HOME, then the home folder; the winner is stripped of trailing slashes and
 * created. An empty string is the answer when no folder can be found or made.
 */
#include <kinemo_paths.h>

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An unset variable and an empty one look the same to the callers.
std::string environment_value(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string home_folder()
{
    std::string home = environment_value("HOME");
    if (!home.empty())
        return home;
    // No HOME (a service or a stripped environment): the password database still knows.
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives 0 with found left null. The string behind pw_dir lives in
    // buffer, so the return copies it out.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr)
        return found->pw_dir;
    return {};
}

std::string without_trailing_separators(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string joined(const std::string& folder, const char* name)
{
    std::string base = without_trailing_separators(folder);
    // The root is special: "/" and "kinemo" give "/kinemo", not "//kinemo".
    return base == "/" ? base + name : base + "/" + name;
}

// Creates every missing folder of an absolute or relative path; existing ones keep their mode.
bool create_folders(const std::string& path)
{
    for (size_t next = 1; next <= path.size(); ++next) {
        // For "/a/b" the prefixes "/a" and "/a/b" are made; starting at 1 skips the root.
        if (next != path.size() && path[next] != '/')
            continue;
        std::string prefix = path.substr(0, next);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info
    {
    };
    // EEXIST may also mean a plain file of that name, so the end result is checked.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string KinemoConfigFolder()
{
    std::string folder = environment_value("KINEMO_HOME");
    if (folder.empty()) {
        // A relative XDG_CONFIG_HOME is invalid and must be ignored.
        std::string xdg = environment_value("XDG_CONFIG_HOME");
        if (!xdg.empty() && xdg.front() == '/') {
            folder = joined(xdg, "kinemo");
        } else {
            std::string home = home_folder();
            if (home.empty())
                return {};
            folder = joined(home, ".config/kinemo");
        }
    }
    folder = without_trailing_separators(folder);
    if (!create_folders(folder))
        return {};
    return folder;
}

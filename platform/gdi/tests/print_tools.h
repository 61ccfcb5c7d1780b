/*
 * Runs an outside program to its end and hands back its exit status and output, then loads a
 * picture file into packed pixels that tests can compare channel by channel. The output of a
 * program passes through one file of fixed name in the home folder, so runs that share this folder
 * must follow one another. Failures come back as plain values such as -1, false or an empty
 * string, and the caller has to check them.
 */
#pragma once
// Test helpers for printed output: running the PDF readers of poppler-utils with an argument
// vector, reading their PPM pictures, and the settings block of a paper.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>

extern char** environ;

namespace print_test {

inline std::string home_folder()
{
    // Only an unset variable leads to /tmp; one that is set but empty is returned as it is.
    const char* home = std::getenv("KINEMO_HOME");
    return home ? home : "/tmp";
}

// Whether the program is found on PATH.
inline bool have_program(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    // Empty entries of PATH are skipped, so the current folder is not searched through them.
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Runs argv[0] (looked up on PATH) and answers its exit status, its standard output in *out.
inline int run(const std::vector<std::string>& args, std::string* out = nullptr)
{
    std::string capture = home_folder() + "/run-output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes its output to the capture file, emptied first, and its error output is
    // dropped.
    posix_spawn_file_actions_addopen(&actions, 1, capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // The spawn call wants writable char pointers. They point into these copies, which therefore
    // must stay alive and unchanged until the child has started.
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    // The argument list must end with a null pointer. args needs at least the program name,
    // because argv[0] is what gets started.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Returns an error number instead of setting errno; any value but 0 makes the function answer
    // -1.
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // A signal can interrupt the wait, in which case it is simply repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Read only after the child has ended, so the file is complete.
    if (out) {
        std::ifstream in(capture, std::ios::binary);
        out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    unlink(capture.c_str());
    // A child ended by a signal has no exit status and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string read_file(const std::string& path)
{
    // A file that cannot be opened gives an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool file_exists(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0;
}

// A binary PPM (P6, maxval 255) as 0x00RRGGBB pixels.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    // Rows are stored top down without padding. The position is not checked, so x and y must lie
    // within the picture.
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// On failure width and height may already be changed while pixels are not, so the picture counts
// only when the answer is true.
inline bool read_ppm(const std::string& path, Picture* picture)
{
    std::string data = read_file(path);
    std::istringstream header(data);
    std::string magic;
    int maxval = 0;
    header >> magic >> picture->width >> picture->height >> maxval;
    if (magic != "P6" || maxval != 255 || picture->width <= 0 || picture->height <= 0)
        return false;
    // One whitespace byte separates the header from the pixels. For "P6", "2 1" and "255" on three
    // lines, reading stops at 10 and the pixels start at 11, so 17 bytes are needed.
    size_t start = static_cast<size_t>(header.tellg()) + 1;
    size_t count = size_t(picture->width) * size_t(picture->height);
    if (data.size() < start + count * 3)
        return false;
    picture->pixels.resize(count);
    for (size_t i = 0; i < count; ++i) {
        // The cast to uint8_t comes first, as a signed char of 0xFF would otherwise widen to
        // 0xFFFFFFFF and spill into the other channels.
        auto byte = [&](size_t k) { return uint32_t(uint8_t(data[start + i * 3 + k])); };
        picture->pixels[i] = byte(0) << 16 | byte(1) << 8 | byte(2);
    }
    return true;
}

// The largest difference of one channel between two pixels.
inline int channel_difference(uint32_t a, uint32_t b)
{
    // For 0x102030 and 0x112830 the channels differ by 1, 8 and 0, so the answer is 8.
    int d = 0;
    for (int shift : {0, 8, 16})
        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return d;
}

// A settings block choosing a paper and an orientation.
inline DEVMODEA paper_mode(short paper, short orientation = DMORIENT_PORTRAIT)
{
    DEVMODEA mode{};
    mode.dmSize = sizeof(DEVMODEA);
    mode.dmSpecVersion = DM_SPECVERSION;
    // Names the fields that carry a value; the others stay zero and are not marked as set.
    mode.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    mode.dmPaperSize = paper;
    mode.dmOrientation = orientation;
    return mode;
}

} // namespace print_test

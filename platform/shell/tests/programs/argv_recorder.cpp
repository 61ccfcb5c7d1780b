// A stand-in for outside programs in the shell room's tests: it writes its working folder and
// every argument it got, each ended by a NUL, to the file $KINEMO_ARGV_RECORD, and exits with
// $KINEMO_ARGV_EXIT (0 when unset).
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* record = std::getenv("KINEMO_ARGV_RECORD");
    if (!record)
        return 99;
    FILE* out = std::fopen(record, "wb");
    if (!out)
        return 98;
    char cwd[4096];
    std::fputs(getcwd(cwd, sizeof cwd) ? cwd : "?", out);
    std::fputc('\0', out);
    for (int i = 0; i < argc; ++i) {
        std::fputs(argv[i], out);
        std::fputc('\0', out);
    }
    std::fclose(out);
    const char* code = std::getenv("KINEMO_ARGV_EXIT");
    return code ? std::atoi(code) : 0;
}

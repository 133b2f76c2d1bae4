// The store's drop-in built for 32-bit Linux, with no build definitions: it must
// append to, and read, a store past 2 GiB. The store's file is made that
// large as a sparse file, so that the check costs neither disk nor time.
//
//   offsets32_test   exits 0 if it can; says what went wrong otherwise.

// This program's own calls, unlike the store's, may use the build's
// definitions: it makes the sparse file with 64-bit offsets.
#define _FILE_OFFSET_BITS 64 // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

#include "filesTesto.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int main()
{
    char folder[] = "/tmp/filesTesto-32-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string file = std::string(folder) + "/s.txt";
    const off_t past = (off_t{1} << 31) + 10; // 2 GiB and a bit, of NUL bytes
    CreaFile(file.c_str());
    int fault = 0;
    if (truncate(file.c_str(), past) != 0) {
        std::perror("truncate");
        fault = 1;
    } else {
        RegistraInt("dopo", 2);
        // A line end first: the NUL bytes end without one.
        const std::string entry = "\ndopo\n2\n";
        struct stat info {};
        char tail[8] = {};
        FILE* const reader = std::fopen(file.c_str(), "rb");
        const bool read = reader != nullptr && fseeko(reader, past, SEEK_SET) == 0
                          && std::fread(tail, 1, sizeof tail, reader) == sizeof tail;
        if (reader != nullptr) {
            std::fclose(reader);
        }
        ApriFile(file.c_str());
        if (stat(file.c_str(), &info) != 0 || info.st_size != past + static_cast<off_t>(entry.size())) {
            std::fprintf(stderr, "the entry was not appended: %lld bytes\n",
                         static_cast<long long>(info.st_size));
            fault = 1;
        } else if (!read || entry.compare(0, entry.size(), tail, sizeof tail) != 0) {
            std::fprintf(stderr, "the entry's bytes differ\n");
            fault = 1;
        } else if (LeggiInt("dopo") != 2) {
            std::fprintf(stderr, "the entry past 2 GiB was not found\n");
            fault = 1;
        }
    }
    std::remove(file.c_str());
    rmdir(folder);
    if (fault == 0) {
        std::printf("32-bit build: appended and found an entry past 2 GiB\n");
    }
    return fault;
}

#include "platform/shell/SharedMemoryInstanceLock.h"

#include <cstdio>
#include <cstring>

// shell_lock_helper KEY try   exits with 0 acquired, 1 held by another, 2 failed
// shell_lock_helper KEY hold  prints the result, then holds the lock until stdin closes
int main(int argc, char **argv)
{
    if (argc != 3)
        return 3;
    platform::SharedMemoryInstanceLock sLock(QString::fromUtf8(argv[1]));
    const int nResult = int(sLock.lock());
    if (std::strcmp(argv[2], "hold") == 0) {
        std::printf("%d\n", nResult);
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
    }
    return nResult;
}

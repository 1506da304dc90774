// Works on a storage space created by another process:
// stgpool_child <space> <threads> <rounds> <seed>.  Exit code 0 when every
// block was zero-filled, kept its contents and the space stayed sound.
#include "stgpool_worker.h"

#include "stgpool/stgpool.h"

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 5) {
        return 99;
    }
    const auto space = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 0));
    if (STMSHARESTORAGE(space) != 1) {
        return 98;
    }
    return stgpool_test::RunWorkers(space, std::atoi(argv[2]), std::atoi(argv[3]),
                                    static_cast<std::uint32_t>(std::atoi(argv[4])));
}

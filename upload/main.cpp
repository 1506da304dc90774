// tvupld: the upload and post program.
#include "upload/tvupld.h"

int main(int argc, char** argv) {
    return upload::TvupldMain(argc, argv);
}

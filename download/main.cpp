// tvdnload: the download program.
#include "download/tvdnload.h"

int main(int argc, char** argv) {
    return download::TvdnloadMain(argc, argv);
}

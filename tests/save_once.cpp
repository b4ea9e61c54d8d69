// Saves a fresh level of the given size to level.dat in the current
// directory, as the editor's Enter does, and tells by its exit status whether
// the save says it worked: 0 saved, 1 not saved (and why, on standard
// error); 3 more where the save, whatever became of it, left a descriptor
// open (an editor that saves again and again would run out). The calls the
// save makes
// stand between two look-ups of marker names, so that a trace can tell them
// from the program's start and end.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>
#if !defined(_WIN32)
#include <fcntl.h>
#endif

#include "file.h"
#include "level.h"
#include "level_file.h"

namespace {

// The descriptors open now, of the first few hundred.
std::vector<int> openDescriptors()
{
    std::vector<int> open;
#if !defined(_WIN32)
    for (int descriptor = 0; descriptor < 256; ++descriptor)
        if (fcntl(descriptor, F_GETFD) != -1)
            open.push_back(descriptor);
#endif
    return open;
}

}  // namespace

int main(int argc, char** argv)
{
    const int width = argc > 2 ? std::atoi(argv[1]) : 4;
    const int height = argc > 2 ? std::atoi(argv[2]) : 3;
    const LevelGrid grid = buildGrid(width, height);
    prepareFileWrites();
    const std::vector<int> before = openDescriptors();
    access("glisk-save-begins", F_OK);
    const SaveResult result = saveLevel(grid, width, height);
    access("glisk-save-ends", F_OK);
    if (!result.saved)
        std::fprintf(stderr, "not saved: %s\n", result.cause.c_str());
    const bool leaked = openDescriptors() != before;
    if (leaked)
        std::fprintf(stderr, "a descriptor left open\n");
    return (result.saved ? 0 : 1) + (leaked ? 3 : 0);
}

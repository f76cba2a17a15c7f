// Runs the runtime archive reader or the unpack200 runner in a process of its own,
// for the failures that end the process.
//   tar_child untar <archive> <target directory> <expected size>   exit 0 true, 2 false
//   tar_child unpack <java home> <pack path>                       exit 0
#include <cstdlib>
#include <cstring>

#include "tar_reader.h"
#include "unpack200.h"

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "untar") == 0)
        return untarJre(argv[2], argv[3], nullptr, std::atoi(argv[4])) ? 0 : 2;
    if (argc == 4 && std::strcmp(argv[1], "unpack") == 0) {
        unpackPackFile(argv[2], argv[3]);
        return 0;
    }
    return 64;
}

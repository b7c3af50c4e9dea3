// Writes a RAR archive of COUNT small stored files for the archive benchmark, with the writer the
// native tests use:  write_rar_archive OUT COUNT rar4|rar5
#include "utils/compress_utils/rar_writer.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: write_rar_archive OUT COUNT rar4|rar5\n");
        return 2;
    }
    const int count = std::stoi(argv[2]);
    const auto version = std::string(argv[3]) == "rar4" ? vellumine::test::RarVersion::Rar4 : vellumine::test::RarVersion::Rar5;
    std::vector<vellumine::test::RarEntry> entries;
    for (int i = 0; i < count; ++i) {
        const std::string name = "folder" + std::to_string(i / 100) + "\\file" + std::to_string(i) + ".txt";
        entries.push_back({name, "entry " + std::to_string(i) + "\n"});
    }
    std::ofstream(argv[1], std::ios::binary) << vellumine::test::writeRar(version, entries);
    return 0;
}

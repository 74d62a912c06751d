// A stand-in for clipmoor-music-maker with the same arguments: writes one track named after
// FAKE_MAKER_TRACK (two builds of this file differ in code, as two makers would), its table and the
// stamp, and counts its runs in the file named by FAKE_MAKER_RUNS. Like the real one it leaves no other
// file in the music folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: fake-music-maker HEADER MUSIC_FOLDER STAMP\n";
        return 2;
    }
    std::filesystem::remove_all(argv[2]);
    std::filesystem::create_directories(argv[2]);
    std::filesystem::create_directories(std::filesystem::path(argv[1]).parent_path());
    std::ofstream(std::filesystem::path(argv[2]) / FAKE_MAKER_TRACK) << "sound of " FAKE_MAKER_TRACK "\n";
    std::ofstream(argv[1]) << "// table: " FAKE_MAKER_TRACK "\n";
    std::ofstream(argv[3]) << FAKE_MAKER_TRACK "\n";
    if (const char* runs = std::getenv("FAKE_MAKER_RUNS"))
        std::ofstream(runs, std::ios::app) << FAKE_MAKER_TRACK "\n";
    return 0;
}

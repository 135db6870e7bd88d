// The memory baseline of the whole-run comparison: a C++ program that does nothing, built
// with the same flags and linked against the same C++ runtime as zaf-sfx.
#include <string>

int main(int argc, char** argv) {
    std::string name(argc > 0 ? argv[0] : "");
    return name.empty() ? 1 : 0;
}

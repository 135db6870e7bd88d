// Running DOS programs under DOSBox for the DOS tests: a root folder that DOSBox mounts as
// drive C, FAT floppy images as drives A and B, and one DOSBox start that runs every case of
// a script through the runner (RUN.EXE), which leaves each case's standard output, standard
// error and exit code in C:\R. The folders and images are read back after DOSBox has ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dosbox {

using bytes = std::vector<uint8_t>;

// One case of the script: the folder it runs in (a DOS path such as C:\W\C01 or A:\C19), its
// standard input (a file under C:\IN, or the console), the memory to leave free at its first
// request for memory (empty: none taken), the Ctrl-C to deliver ("-", Kxxxx,..., Fxx:n) and
// the program with its command tail.
struct script_case {
    std::string name;  // at most 8 characters: the result files' names
    std::string dir;
    bool console = false;
    std::string input;
    std::string keep;
    std::string ctrl_c = "-";
    std::string program;
    std::string tail;
};

struct case_result {
    bool ran = false;      // the runner recorded an exit code
    std::string status;    // as the runner wrote it: "0", "44", "1 TYPE 1", "EXEC 2"
    std::string out, err;  // as the program wrote them, CR LF and all
};

// Whether dosbox can be run here.
bool available();

// Writes the script and the inputs under root, runs DOSBox once with root as C: and the given
// images (empty: none) as A: and B:, and reads the results back. false when DOSBox did not
// end in time.
bool run(const std::string& root, const std::string& runner, const std::vector<script_case>& cases,
         const std::string& floppy_a, const std::string& floppy_b, std::vector<case_result>* results,
         int timeout_seconds);

// FAT images through mtools.
bool make_floppy(const std::string& image, unsigned kilobytes);
bool floppy_put(const std::string& image, const std::string& dos_path, const bytes& data);
bool floppy_mkdir(const std::string& image, const std::string& dos_path);
bool floppy_read_only(const std::string& image, const std::string& dos_path);
// The files of one folder of the image, copied into a host folder (made fresh).
bool floppy_get_folder(const std::string& image, const std::string& dos_path, const std::string& host_dir);
// The attribute letters mattrib shows for a file ("R" among them when it is read-only).
std::string floppy_attributes(const std::string& image, const std::string& dos_path);

}  // namespace dosbox

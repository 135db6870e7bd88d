// The four commands of zaf-pack, each with the options its command line gave.
#pragma once

#include <string>
#include <vector>

struct create_options {
    std::string out;
    std::vector<std::string> files;
    std::string stub;         // empty: zaf-sfx beside zaf-pack
    std::string banner;
    bool banner_given = false;
    std::string banner_file;  // empty: none
    std::string name;         // empty: the file name of out, when it fits
    std::string method = "auto";
    bool no_zero_offset = false;
    unsigned jobs = 0;        // pieces compressed at once; 0: the cores the process may use
};

struct extract_options {
    std::string sfx;
    std::string directory;  // empty: the current directory
    bool force = false;
};

// Each returns the exit status of the run.
int run_create(const create_options& opt);
int run_list(const std::string& sfx);
int run_test(const std::string& sfx);
int run_extract(const extract_options& opt);

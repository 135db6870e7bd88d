// The four commands of zaf-pack, each with the options its command line gave.
#pragma once

#include <string>
#include <vector>

#include "create_inputs.h"
#include "lzw_compress.h"

struct create_options {
    std::string out;
    std::vector<create_item> items;  // in the order of the command line
    std::string stub;         // empty: the target's stub beside zaf-pack, or where an install puts it
    std::string target;       // dos, linux or windows; empty: this system's
    std::string banner;
    bool banner_given = false;
    std::string banner_file;  // empty: none
    std::string name;         // empty: the file name of out, when it fits
    std::string method = "auto";
    bool no_zero_offset = false;
    unsigned jobs = 0;        // pieces compressed at once; 0: the cores the process may use
    int level = lzwc::DEFAULT_LEVEL;  // 1 the fastest .. 9 the smallest (lzw_compress.h)
};

enum verbosity { QUIET, NORMAL, VERBOSE };

struct extract_options {
    std::string sfx;
    std::string directory;          // empty: the current directory
    std::vector<std::string> select;  // names or patterns; empty: every entry
    // A file already there under an entry's name is replaced by verified data (the default,
    // "replace"), also by corrupted data with force, and never with keep.
    bool force = false;
    bool keep = false;
    bool to_stdout = false;         // the chosen entries' bytes to standard output, no file written
    bool output_closed = false;     // standard output was closed when the run began
    verbosity level = NORMAL;
};

enum list_format { LIST_HUMAN, LIST_PORCELAIN };

// Each returns the exit status of the run.
int run_create(const create_options& opt);
int run_list(const std::string& sfx, list_format format = LIST_HUMAN);
int run_test(const std::string& sfx);
int run_extract(const extract_options& opt);

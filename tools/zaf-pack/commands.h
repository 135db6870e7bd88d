// The commands of zaf-pack, each with the options its command line gave.
#pragma once

#include <string>
#include <vector>

#include "archive_reader.h"
#include "create_inputs.h"
#include "lzw_compress.h"

struct create_options {
    std::string out;
    std::vector<create_item> items;  // in the order of the command line
    folder_rules folders;
    std::string stub;         // empty: the target's stub beside zaf-pack, or where an install puts it
    std::string target;       // dos, linux or windows; empty: this system's
    std::string banner;
    bool banner_given = false;
    std::string banner_file;  // empty: none
    std::string name;         // empty: the file name of out, when it fits
    std::string method = "auto";
    bool no_zero_offset = false;
    bool no_clobber = false;  // refuse an OUT that is there already, instead of replacing it
    unsigned jobs = 0;        // pieces compressed at once; 0: the cores the process may use
    int level = lzwc::DEFAULT_LEVEL;  // 1 the fastest .. 9 the smallest (lzw_compress.h)
};

// add: files added to an archive, each replacing an entry of its name (DOS names ignore case).
struct add_options {
    std::string archive;
    std::vector<create_item> items;  // in the order of the command line
    folder_rules folders;
    std::string method = "auto";
    unsigned jobs = 0;
    int level = lzwc::DEFAULT_LEVEL;
    bool update = false;   // replace an entry only when the file is newer
    bool verify = false;   // test the entries kept before anything is written
};

// delete: the entries that the names or patterns choose taken out of an archive.
struct delete_options {
    std::string archive;
    std::vector<std::string> select;  // names or patterns, at least one
    bool verify = false;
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
int run_add(const add_options& opt);
int run_delete(const delete_options& opt);

// The check of test on these records of the file, one line each as test prints it, or with
// failures_only only for those that fail; returns how many failed.
int test_entries(const sfx_reader& sfx, const std::vector<dir_record>& records, bool failures_only);

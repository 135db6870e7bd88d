// The names a self-extracting file can hold for its entries: plain DOS file names.
#pragma once

#include <string>

// Whether name is 1 to 8 characters, optionally followed by a dot and 1 to 3 characters,
// all of them letters, digits or DOS punctuation.
bool is_dos_name(const std::string& name);

// The two names are the same file to DOS, which ignores case.
bool same_dos_name(const std::string& a, const std::string& b);

// Whether every extraction program can write a file of this name: a plain DOS name that DOS
// and Windows do not take for a device (CON.TXT is the console there, whatever follows the
// dot). Entry names and the name the program looks for itself under must be such names.
bool is_file_name_everywhere(const std::string& name);

// Why a name chosen on the command line cannot be stored as it is: "\"NAME\" is not a plain DOS
// file name (the rule)" or "\"NAME\" is a device name to DOS and Windows (the rule), not a file
// name there". Empty when it can.
std::string name_refusal(const std::string& name);

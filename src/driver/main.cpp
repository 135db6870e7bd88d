// The extraction program of a self-extracting archive.
#include "driver/driver.h"

int main(int argc, char** argv) { zaf_main(argc, argv); }

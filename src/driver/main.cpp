// The extraction program of a self-extracting archive.
#include "driver/driver.h"

int main(int argc, char** argv) { zaf_main(argc, argv); }

#if defined(__ELF__)
// Bytes at the end of the file that are never loaded. A copy of the program cut short within
// the last bytes where the archive's trailer is looked for still starts, and says that it
// holds no archive, instead of faulting on a page that the file no longer has. With the
// symbol table stripped, the section table alone is too short for that.
asm(".pushsection .stub_tail,\"\",@progbits\n"
    ".ascii \"Bytes never loaded, so that a copy cut short at its end still runs.\"\n"
    ".fill 1024,1,0\n"
    ".popsection\n");
#endif

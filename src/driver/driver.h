// The program driver: start-up, the question, extraction and the exit status.
#pragma once

// Prepares the message streams, the working memory, the interrupt handler and the temporary
// name. Ends the run itself on every failure.
void startup(bool quiet);

// The whole run; never returns.
[[noreturn]] void zaf_main(int argc, char** argv);

// The table of accepted directory records, taken once at start-up.
#include "archive/directory.h"

#include "base/memory.h"
#include "base/messages.h"
#include "base/report.h"
#include "platform/platform.h"

plat::far_bytes directory_table = nullptr;

void take_directory_table() {
    // The reservation holds the whole near heap while directory_table is taken, so that the
    // table can never land in it.
    size_t avail = plat::near_available();
    void* reservation = avail > NEAR_RESERVE_SLACK ? plat::near_alloc(avail - NEAR_RESERVE_SLACK) : nullptr;
    if (reservation == nullptr) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
    directory_table = plat::far_alloc(MAX_ENTRIES * DIR_ENTRY_SIZE);
    if (directory_table == nullptr) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
    plat::near_free(reservation);
}

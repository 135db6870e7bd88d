// The parallel decoder's tables. Each unit decoded on a worker writes the entries of its
// generation into an entry set of its own; once written, a unit's set is kept while it holds
// an entry that no later generation made, and when the one-thread path is to decode in its
// turn the kept sets are folded into the decoder's tables, which then hold what decoding every
// generation in order would have left. Everything here runs on the calling thread.
#include <cstring>

#include "codec/decoder_state.h"
#include "codec/parallel_parts.h"

void fold_tables(table_folding& t, lzw_state& d) {
    unsigned covered = FIRST_CODE;
    for (unsigned i = t.kept_count; i-- > 0;) {
        unsigned end = t.kept_end[i];
        if (end > covered) {
            memcpy(d.prefix_table + covered, t.kept[i]->prefix + covered, (end - covered) * sizeof(uint16_t));
            memcpy(d.suffix_table + covered, t.kept[i]->suffix + covered, end - covered);
            covered = end;
        }
        t.free_sets[t.free_count++] = t.kept[i];
    }
    t.kept_count = 0;
}

void keep_entries(table_folding& t, entry_set* e, unsigned end) {
    while (t.kept_count > 0 && t.kept_end[t.kept_count - 1] <= end) t.free_sets[t.free_count++] = t.kept[--t.kept_count];
    t.kept[t.kept_count] = e;
    t.kept_end[t.kept_count] = end;
    ++t.kept_count;
}

entry_set* take_entry_set(table_folding& t, lzw_state& d) {
    if (t.free_count == 0) fold_tables(t, d);
    return t.free_sets[--t.free_count];
}

void give_back_entry_set(table_folding& t, entry_set* e) {
    if (e != nullptr) t.free_sets[t.free_count++] = e;
}

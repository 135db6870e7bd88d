// The compressor's dictionary, which names a string by the slot it lies in, and the longest
// match on it, against a plain model (a map from strings to codes) on tables small and full
// enough that keys share probe sequences: displaced from their home slot, runs that wrap
// around the table's end, a free slot at the end of another key's run. The parse of the
// fastest level on such a table must give the codes of the textbook LZW encoder, the entry
// each code makes included before the next match is looked up, also where the free slot a
// match ended at was taken since by another entry.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "lzw_dictionary.h"
#include "lzw_parse.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes random_text(size_t n, unsigned letters, unsigned seed) {
    std::mt19937 rng(seed);
    bytes out(n);
    for (uint8_t& b : out) b = static_cast<uint8_t>('a' + rng() % letters);
    return out;
}

// The slot a key would take in an empty table.
uint32_t home_of(const lzwc::dictionary& d, uint32_t prefix, unsigned byte) { return d.home(prefix, byte); }

// Keys (prefix, byte) of the byte names' strings that share the home slot h.
std::vector<std::pair<uint32_t, unsigned>> keys_at_home(const lzwc::dictionary& d, uint32_t h, size_t n) {
    std::vector<std::pair<uint32_t, unsigned>> keys;
    for (unsigned p = 0; p < 256 && keys.size() < n; ++p)
        for (unsigned b = 0; b < 256 && keys.size() < n; ++b)
            if (home_of(d, d.byte_name(p), b) == h) keys.emplace_back(d.byte_name(p), b);
    return keys;
}

TEST(LzwDictionary, KeysOfOneHomeAcrossTheTablesEnd) {
    lzwc::dictionary d;
    d.init(16);
    ASSERT_EQ(d.keys.size(), 256u) << "the smallest table";
    const uint32_t last = d.mask;
    std::vector<std::pair<uint32_t, unsigned>> keys = keys_at_home(d, last, 5);
    ASSERT_EQ(keys.size(), 5u) << "no five keys share the last slot";
    // Four of them, in order: the first at home, the others after it, wrapping to slot 0.
    for (unsigned i = 0; i < 4; ++i) d.add(keys[i].first, keys[i].second, 300 + i);
    for (unsigned i = 0; i < 4; ++i) {
        int name = d.find(keys[i].first, keys[i].second);
        EXPECT_EQ(name, static_cast<int>((last + i) & d.mask)) << "key " << i;
        ASSERT_GE(name, 0);
        EXPECT_EQ(d.code_of(static_cast<uint32_t>(name)), 300 + i) << "key " << i;
    }
    // The fifth is missing, and its free slot is the one after the run.
    uint32_t where = lzwc::NO_SLOT;
    EXPECT_EQ(d.find(keys[4].first, keys[4].second, &where), -1);
    EXPECT_EQ(where, 3u);
    // A key whose home lies inside the run (slot 1) is missing too, with the same free slot.
    std::vector<std::pair<uint32_t, unsigned>> inside = keys_at_home(d, 1, 1);
    ASSERT_EQ(inside.size(), 1u);
    where = lzwc::NO_SLOT;
    EXPECT_EQ(d.find(inside[0].first, inside[0].second, &where), -1);
    EXPECT_EQ(where, 3u);
    // Adding a key again keeps its first code.
    d.add(keys[2].first, keys[2].second, 999);
    EXPECT_EQ(d.code_of(static_cast<uint32_t>(d.find(keys[2].first, keys[2].second))), 302u);
    // A string of one byte is named above the slots, and its code is the byte.
    EXPECT_EQ(d.code_of(d.byte_name(65)), 65u);
    EXPECT_GE(d.byte_name(0), d.keys.size());
}

// The greedy LZW dictionary grown in d by match() and put(), and in a map by strings, over
// data on tables that end up half full, many keys away from their home slot: every match
// must be the model's longest prefix, with the names of its two shorter prefixes.
struct grow_case {
    const char* name;
    size_t entries;   // the table's room
    unsigned letters;
    unsigned seed;
};

class LzwDictionaryGrowth : public testing::TestWithParam<grow_case> {};

TEST_P(LzwDictionaryGrowth, MatchesAreTheModelsLongestPrefixes) {
    const grow_case c = GetParam();
    lzwc::dictionary d;
    d.init(c.entries);
    const bytes data = random_text(20 * c.entries, c.letters, c.seed);
    std::map<std::string, unsigned> model;
    for (unsigned b = 0; b < 256; ++b) model[std::string(1, static_cast<char>(b))] = b;
    unsigned next = 256, displaced = 0;
    size_t pos = 0;
    while (next < 256 + c.entries) {
        lzwc::match_end m = d.match<true>(data.data(), pos, data.size(), lzwc::NO_SLOT, 0, lzwc::NO_SLOT);
        size_t len = 1;
        while (pos + len < data.size() &&
               model.count(std::string(data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + len + 1))))
            ++len;
        const std::string s(data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + len));
        ASSERT_EQ(m.end, pos + len) << "match at " << pos;
        ASSERT_EQ(d.code_of(m.name), model[s]) << "match at " << pos;
        if (len >= 2) {
            EXPECT_EQ(d.code_of(m.less[0]), model[s.substr(0, len - 1)]) << "match at " << pos;
        }
        if (len >= 3) {
            EXPECT_EQ(d.code_of(m.less[1]), model[s.substr(0, len - 2)]) << "match at " << pos;
        }
        if (m.end == data.size()) break;
        // The longer string goes to the free slot the match ended at.
        ASSERT_NE(m.where, lzwc::NO_SLOT);
        ASSERT_TRUE(d.is_free(m.where));
        const uint32_t h = d.home(m.name, data[m.end]);
        displaced += m.where != h;
        d.put(m.where, m.name, data[m.end], next);
        model[s + static_cast<char>(data[m.end])] = next++;
        pos = m.end;
    }
    EXPECT_EQ(next, 256 + c.entries) << "the data ran out before the table filled";
    EXPECT_GT(displaced, c.entries / 8) << "too few keys away from their home slot";
}

INSTANTIATE_TEST_SUITE_P(Tables, LzwDictionaryGrowth,
                         testing::Values(grow_case{"two_letters", 128, 2, 1}, grow_case{"three_letters", 512, 3, 2},
                                         grow_case{"twenty_letters", 2048, 20, 3}),
                         [](const testing::TestParamInfo<grow_case>& i) { return i.param.name; });

// The textbook LZW encoder: the codes of data, and the code count after which it stops.
std::vector<unsigned> textbook_codes(const bytes& data, unsigned entries) {
    std::map<std::string, unsigned> dict;
    for (unsigned b = 0; b < 256; ++b) dict[std::string(1, static_cast<char>(b))] = b;
    std::vector<unsigned> codes;
    std::string w;
    unsigned next = 256;
    for (uint8_t byte : data) {
        std::string wc = w + static_cast<char>(byte);
        if (!w.empty() && !dict.count(wc)) {
            codes.push_back(dict[w]);
            if (next == 256 + entries) return codes;
            dict[wc] = next++;
            w = std::string(1, static_cast<char>(byte));
        } else {
            w = wc;
        }
    }
    codes.push_back(dict[w]);
    return codes;
}

TEST(LzwDictionaryParse, TheFastestParseIsTheTextbookEncoderOnACrowdedTable) {
    // The parse looks a match up before the entry of the code before it is in the table (it
    // names that entry by the slot it will take); on a table this full, the free slot where
    // the match before ended is now and then taken by another entry first, and the parse must
    // find where the entry goes then. These seeds' data make a match run through such an
    // entry (found by a search over seeds); the rest of each run is plain crowding.
    unsigned taken = 0, through_taken = 0;
    for (unsigned seed : {1260u, 1685u, 1698u, 2003u, 2671u, 3188u, 3192u, 3762u}) {
        const unsigned entries = 256;
        const bytes data = random_text(3000, 2 + seed % 2, seed);
        const std::vector<unsigned> expected = textbook_codes(data, entries);
        lzwc::dictionary d;
        d.init(entries);
        lzwc::parser p;
        p.data = data.data();
        p.size = data.size();
        p.dict = &d;
        p.places = 1;
        p.start(0);
        std::vector<unsigned> got;
        unsigned next = 256;
        bool first = true;
        while (got.size() < expected.size()) {
            const bool was_taken = p.free_slot != lzwc::NO_SLOT && !d.is_free(p.free_slot);
            taken += was_taken;
            lzwc::parse_choice c = p.choose(data.size());
            // The match ran through the entry of this code, named by the slot it will take.
            through_taken += was_taken && c.slot != lzwc::NO_SLOT && p.tail[0] == c.slot;
            got.push_back(c.code);
            if (p.at >= data.size()) break;
            if (!first) ++next;
            first = false;
            p.add_entry(c, next);
        }
        ASSERT_EQ(got, expected) << "seed " << seed;
    }
    EXPECT_GT(taken, 0u) << "no free slot was taken before its entry came";
    EXPECT_GT(through_taken, 0u) << "no match ran through an entry whose first free slot was taken";
}

}  // namespace

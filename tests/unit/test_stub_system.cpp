// Telling a stub's system from its first bytes, and the names DOS runs a program under.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stub_system.h"

namespace {

std::vector<uint8_t> mz(bool new_style, bool pe_signature) {
    std::vector<uint8_t> image(0x100, 0);
    image[0] = 'M';
    image[1] = 'Z';
    if (new_style) {
        image[0x18] = 0x40;  // relocation table at 40h: an extended header
        image[0x3C] = 0x80;  // which lies at 80h
    }
    if (pe_signature) {
        image[0x80] = 'P';
        image[0x81] = 'E';
    }
    return image;
}

TEST(StubSystem, FromTheFirstBytes) {
    std::vector<uint8_t> elf = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0};
    EXPECT_EQ(system_of_stub(elf.data(), elf.size()), stub_system::LINUX);
    std::vector<uint8_t> pe = mz(true, true);
    EXPECT_EQ(system_of_stub(pe.data(), pe.size()), stub_system::WINDOWS);
    std::vector<uint8_t> dos = mz(false, false);
    EXPECT_EQ(system_of_stub(dos.data(), dos.size()), stub_system::DOS);
    // "PE" where an old header's code happens to lie does not make it Windows.
    std::vector<uint8_t> dos_with_pe_bytes = mz(false, true);
    dos_with_pe_bytes[0x3C] = 0x80;
    EXPECT_EQ(system_of_stub(dos_with_pe_bytes.data(), dos_with_pe_bytes.size()), stub_system::DOS);
    // An extended header that is not PE (NE, say) is no Windows stub of ours: a DOS program.
    std::vector<uint8_t> ne = mz(true, false);
    EXPECT_EQ(system_of_stub(ne.data(), ne.size()), stub_system::DOS);
    std::vector<uint8_t> other = {'#', '!', '/', 'b'};
    EXPECT_EQ(system_of_stub(other.data(), other.size()), stub_system::UNKNOWN);
    EXPECT_EQ(system_of_stub(dos.data(), 10), stub_system::UNKNOWN) << "too short for an MZ header";
    std::vector<uint8_t> pe_cut = mz(true, true);
    pe_cut[0x3C] = 0xFE;
    EXPECT_EQ(system_of_stub(pe_cut.data(), pe_cut.size()), stub_system::DOS) << "an extended header past the end";
    // An offset so large that adding the header's length to it wraps around.
    for (uint8_t top : {uint8_t{0xFF}, uint8_t{0x80}}) {
        std::vector<uint8_t> far_off = mz(true, true);
        far_off[0x3C] = 0xFE;
        far_off[0x3D] = far_off[0x3E] = 0xFF;
        far_off[0x3F] = top;
        EXPECT_EQ(system_of_stub(far_off.data(), far_off.size()), stub_system::DOS) << "offset with top byte " << unsigned(top);
    }
}

TEST(StubSystem, DosProgramNames) {
    for (const char* ok : {"SETUP.EXE", "setup.exe", "dir/A.EXE", "/x/y/12345678.EXE", "A-B.Exe"})
        EXPECT_TRUE(is_dos_program_name(ok)) << ok;
    for (const char* bad : {"SETUP", "SETUP.COM", "123456789.EXE", "MY SETUP.EXE", ".EXE", "A.EXE.BAK", "dir.EXE/A"})
        EXPECT_FALSE(is_dos_program_name(bad)) << bad;
}

}  // namespace

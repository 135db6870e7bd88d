// The names DOS gives another meaning or cannot hold, as rules of their own, with no DOS call,
// so that the host's tests check them too.
#pragma once

namespace plat {
namespace dos {

// Whether DOS takes the name for a device: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9
// and CLOCK$, in any case, with any extension ("NUL.TXT" is the null device too), trailing
// spaces of the base ignored.
bool is_device_name(const char* name);

// Whether a character may stand in a DOS file name: not a control character, and none of
// " * + , / : ; < = > ? [ \ ] |.
bool is_file_name_char(char c);

}  // namespace dos
}  // namespace plat

/* Added to the linker's own script for the stub: the unwind tables of every object are
   dropped. The stub is built without exceptions, links no C++ runtime and never cancels a
   thread, so nothing in it walks these tables. */
SECTIONS { /DISCARD/ : { *(.eh_frame) *(.eh_frame_hdr) } } INSERT AFTER .text;

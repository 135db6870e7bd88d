/* Link of a real-mode MS-DOS program (small model) into an MZ executable.

   The file is the 32-byte MZ header, the code, then the initialised data, each starting on a
   paragraph. The code is linked at offset 0 of its segment, CS = the load segment; the data
   at offset 0 of its own segment, DS = SS = ES = CS + __code_paragraphs, which the start-up
   code sets. That segment holds, from offset 0: the initialised data, the zero-filled data,
   the near heap, and the stack at the top; the header asks DOS for all of it beyond the
   image. The header's load size ends with the initialised data, so that whatever is appended
   to the file (the archive) is never loaded. No relocation is needed: the start-up code
   computes the data segment from CS.

   A program may end its file with bytes that are never loaded (a section .file_tail).
   objcopy -O binary turns the linked file into the executable, header first. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

STACK_BYTES = DEFINED(ZAF_STACK_BYTES) ? ZAF_STACK_BYTES : 0x1000;
NEAR_HEAP_MIN = DEFINED(ZAF_NEAR_HEAP_MIN) ? ZAF_NEAR_HEAP_MIN : 0;

SECTIONS
{
  .mz_header 0 : AT(0)
  {
    SHORT(0x5A4D)                              /* "MZ" */
    SHORT(__file_bytes % 512)                  /* bytes in the last page (0: a full page) */
    SHORT((__file_bytes + 511) / 512)          /* pages of 512 bytes, the last one partial */
    SHORT(0)                                   /* no relocations */
    SHORT(2)                                   /* header paragraphs */
    SHORT(__extra_paragraphs)                  /* memory beyond the image: the rest of the data segment */
    SHORT(__extra_paragraphs)                  /* and no more, so that the far blocks can be had */
    SHORT(__code_paragraphs)                   /* SS, relative to the load segment */
    SHORT(__stack_top)                         /* SP */
    SHORT(0)                                   /* checksum, unused */
    SHORT(_start)                              /* IP */
    SHORT(0)                                   /* CS, relative to the load segment */
    SHORT(0x1C)                                /* where the (empty) relocation table would be */
    SHORT(0)                                   /* overlay number */
    LONG(0)                                    /* up to 32 bytes */
  }

  .text 0 : AT(32)
  {
    *(.text.start)
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_paragraphs = SIZEOF(.text) / 16;

  .data 0 : AT(32 + SIZEOF(.text))
  {
    /* The settings block first, well away from the end of the file, where the trailer
       search must find no magic (its default stored name holds one). */
    *(.rodata.stub_settings)
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    . = ALIGN(16);
  }
  __file_bytes = 32 + SIZEOF(.text) + SIZEOF(.data);


  .bss (NOLOAD) : ALIGN(4)
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  __heap_start = __bss_end;
  __stack_top = 0x10000 - 16;
  __heap_end = 0x10000 - STACK_BYTES;
  __extra_paragraphs = (0x10000 - SIZEOF(.data) + 15) / 16;

  /* Bytes after the image, in the file only: the header's load size ends before them, and
     they take no room in the data segment (they come after the zero-filled data). */
  .file_tail 0 : AT(__file_bytes) { KEEP(*(.file_tail)) }

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) *(.dtors*) }
}

ASSERT(SIZEOF(.text) <= 0x10000, "the code does not fit its 64 KiB segment")
ASSERT(__heap_end >= __heap_start + NEAR_HEAP_MIN,
       "initialised data, zero-filled data, stack and near heap do not fit the 64 KiB data segment")

// Start-up of the program on MS-DOS, the gate through which it calls DOS, and the entry of
// its Ctrl-C handler.
//
// The program is a small-model real-mode program: its code lies in one segment at the load
// address, and its data, stack and near heap share a second segment of 64 KiB that follows
// the code, so that DS = SS = ES = CS + the code's paragraphs. The compiler's 16-bit mode
// (gcc -m16) emits 32-bit operations with size prefixes and addresses memory through 32-bit
// registers whose high halves stay zero, so the program needs an 80386 or later; the first
// instructions below are 8086 code, which tell an older processor and end the run with one
// line and status 20 there.
// The preprocessor defines i386 as 1, which would spell .arch below as .arch 1.
#undef i386
    .code16

    .section .text.start,"ax",@progbits
    .globl _start
    .arch i8086,nojumps
_start:
    // DOS enters with DS = ES = the program segment prefix. The flags tell the processors
    // apart: on an 8086 or 80186 bits 12 to 15 always read as 1, on an 80286 in real mode
    // they always read as 0; a 386 lets them be changed.
    pushf
    pop %ax
    mov %ax, %cx                  // the flags as found, put back below
    and $0x0FFF, %ax
    push %ax
    popf
    pushf
    pop %ax
    and $0xF000, %ax
    cmp $0xF000, %ax
    je old_processor
    mov %cx, %ax
    or $0xF000, %ax
    push %ax
    popf
    pushf
    pop %ax
    push %cx
    popf
    test $0xF000, %ax
    jz old_processor
#if ZAF_TEST_OLD_PROCESSOR
    // A test build takes the branch of an older processor whatever this one is.
    jmp old_processor
#endif
    jmp have_386

old_processor:
    push %cx
    popf
    mov %cs, %ax
    add $__code_paragraphs, %ax
    mov %ax, %ds
    mov $old_processor_message, %dx
    mov $0x09, %ah                // the text up to its "$"
    int $0x21
    mov $0x4C14, %ax              // status 20, as when the memory the program needs is missing
    int $0x21

    .arch i386
have_386:
    mov %es, %bx                  // the program segment prefix
    mov %cs, %ax
    add $__code_paragraphs, %ax   // the data segment
    cli
    mov %ax, %ss
    movl $__stack_top, %esp       // high half zero: the compiled code addresses its locals through ESP
    sti
    mov %ax, %ds
    mov %ax, %es
    mov %ax, %cs:code_data_segment
    cld
    movl $__bss_start, %edi
    movl $__bss_end, %ecx
    subl %edi, %ecx
    xor %al, %al
    rep stosb
    mov %bx, dos_psp_segment
    // Give DOS back what lies beyond the data segment, for the far blocks taken later.
    mov %bx, %es
    mov %ds, %bx
    add $0x1000, %bx
    sub dos_psp_segment, %bx
    mov $0x4A, %ah
    int $0x21
    mov %ds, %ax
    mov %ax, %es
    xorl %ebp, %ebp
    calll dos_start               // never returns

    // The data segment, for the interrupt entry, which may find DS pointing elsewhere (at a
    // far buffer while DOS reads or writes it).
code_data_segment:
    .word 0

    .section .text.dos_call,"ax",@progbits
// void dos_call(dos_registers* r): int 21h with the registers in *r, which receives them
// back with the flags. The layout is that of dos_registers in dos_calls.h: ax bx cx dx si di
// ds es flags, 16 bits each.
    .globl dos_call
dos_call:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    movl 8(%ebp), %esi
    movw 0(%esi), %ax
    movw 2(%esi), %bx
    movw 4(%esi), %cx
    movw 6(%esi), %dx
    movw 10(%esi), %di
    movw 14(%esi), %es
    pushw 12(%esi)
    movw 8(%esi), %si
    popw %ds
    int $0x21
    pushfw
    pushw %ds
    pushw %si
    movw %ss, %si                 // SS is always the data segment
    movw %si, %ds
    movl 8(%ebp), %esi
    popw 8(%esi)
    popw 12(%esi)
    popw 16(%esi)
    movw %ax, 0(%esi)
    movw %bx, 2(%esi)
    movw %cx, 4(%esi)
    movw %dx, 6(%esi)
    movw %di, 10(%esi)
    movw %es, 14(%esi)
    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

    .section .text.dos_ctrl_c_entry,"ax",@progbits
// The handler of int 23h, which DOS raises when it sees Ctrl-C or Ctrl-Break during one of
// its calls, on the program's own stack and with the registers of that call. It calls
// dos_on_ctrl_c with the program's segments; that ends the run, or, while interrupts are
// held, notes the interrupt and returns, and the IRET lets DOS go on with its call.
    .globl dos_ctrl_c_entry
dos_ctrl_c_entry:
    pushal
    pushw %ds
    pushw %es
    movw %cs:code_data_segment, %ax
    movw %ax, %ds
    movw %ax, %es
    movzwl %sp, %esp
    cld
    calll dos_on_ctrl_c
    popw %es
    popw %ds
    popal
    iret

    // Bytes at the end of the file that DOS never loads (the header's load size ends before
    // them): the trailer search reads the last 2515 bytes of the file, and the default stored
    // name in the settings block holds the magic, so the block must lie further from the end.
    .section .file_tail,"a",@progbits
    .ascii "Bytes never loaded, so that the settings block lies before the last 2515 bytes of the file."
    .fill 2515,1,0

    .section .rodata.old_processor,"a",@progbits
old_processor_message:
    .ascii "This program needs an 80386 or later processor.\r\n$"

    .section .note.GNU-stack,"",@progbits

// The test runner's own ways into DOS and the BIOS: running a program (function 4Bh, which
// DOS 2 returns from with every register lost, so the stack is kept in the code segment),
// a key placed in the keyboard buffer, and a hook of int 21h for the program it runs: it
// raises int 23h at the n-th call of one function, as DOS does when it finds Ctrl-C waiting
// during a call, and at the program's first request for a block of memory (function 48h) it
// takes memory first, so that a given number of paragraphs stays free.
// The preprocessor defines i386 as 1, which would spell .arch below as .arch 1.
#undef i386
    .code16
    .arch i386

    .section .text.runner_exec,"ax",@progbits
// uint16_t runner_exec(uint16_t path_offset, uint16_t block_offset): 0, or the DOS error.
    .globl runner_exec
runner_exec:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    movw 8(%ebp), %dx
    movw 12(%ebp), %bx
    movw %ss, %cs:saved_ss
    movl %esp, %cs:saved_esp
    movw $0x4B00, %ax
    int $0x21
    cli
    movw %cs:saved_ss, %ss
    movl %cs:saved_esp, %esp
    sti
    movw %ss, %cx
    movw %cx, %ds
    movw %cx, %es
    jc 1f
    xorw %ax, %ax
1:  movzwl %ax, %eax
    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
saved_ss: .word 0
saved_esp: .long 0

    .section .text.runner_key,"ax",@progbits
// void runner_stuff_key(uint16_t scan_and_char): into the BIOS keyboard buffer (int 16h, 05h).
    .globl runner_stuff_key
runner_stuff_key:
    pushl %ebp
    movl %esp, %ebp
    movw 8(%ebp), %cx
    movb $0x05, %ah
    int $0x16
    popl %ebp
    retl

    .section .text.runner_hook,"ax",@progbits
// void runner_hook_install(uint8_t function, uint16_t nth, uint16_t keep): int 23h at the nth
// call of function (nth 0: never); memory taken at the first call of function 48h so that
// keep paragraphs stay free (keep 0xFFFF: none taken). runner_hook_remove() puts the
// vector back.
    .globl runner_hook_install
runner_hook_install:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushw %es
    movb 8(%ebp), %al
    movb %al, %cs:hook_function
    movw 12(%ebp), %ax
    movw %ax, %cs:hook_countdown
    movw 16(%ebp), %ax
    movw %ax, %cs:keep_paragraphs
    movw $0x3521, %ax
    int $0x21
    movw %bx, %cs:old_21
    movw %es, %cs:old_21 + 2
    pushw %ds
    movw %cs, %ax
    movw %ax, %ds
    movw $hook_21, %dx
    movw $0x2521, %ax
    int $0x21
    popw %ds
    popw %es
    popl %ebx
    popl %ebp
    retl

    .globl runner_hook_remove
runner_hook_remove:
    pushl %ebp
    movl %esp, %ebp
    pushw %ds
    movw %cs:old_21, %dx
    movw %cs:old_21 + 2, %ax
    movw %ax, %ds
    movw $0x2521, %ax
    int $0x21
    popw %ds
    popl %ebp
    retl

hook_21:
    cmpb $0x48, %ah
    jne 2f
    cmpw $0xFFFF, %cs:keep_paragraphs
    je 2f
    pushw %ax
    pushw %bx
    pushw %cx
    movw %cs:keep_paragraphs, %cx
    movw $0xFFFF, %cs:keep_paragraphs
    movw $0x4800, %ax
    movw $0xFFFF, %bx
    int $0x21                     // refused: BX = the largest free block
    subw %cx, %bx                 // what to take, its own header included
    jbe 1f
    decw %bx
    jz 1f
    movw $0x4800, %ax
    int $0x21
1:  popw %cx
    popw %bx
    popw %ax
2:  cmpw $0, %cs:hook_countdown
    je 1f
    cmpb %ah, %cs:hook_function
    jne 1f
    decw %cs:hook_countdown
    jnz 1f
    int $0x23
1:  ljmp *%cs:old_21

keep_paragraphs: .word 0xFFFF
hook_function: .byte 0
hook_countdown: .word 0
old_21: .long 0

    .section .note.GNU-stack,"",@progbits

// The callback stubs. A thunk slot's page header enters a stub with the address of the
// slot's code word in r11 (ecx on i386) and the library's return address and arguments in
// place. The stub copies the arguments into an argument record on its stack, calls the code
// word's handler with the data word and the record's address, and returns to the library as
// its callback convention wants (stdcall on i386).

#if defined(__x86_64__)

        .intel_syntax noprefix
        .text

// (area)
        .globl  NotifyCallbackStub
        .type   NotifyCallbackStub, @function
NotifyCallbackStub:
        .cfi_startproc
        sub     rsp, 24
        .cfi_adjust_cfa_offset 24
        mov     [rsp], rdi
        mov     rax, [r11]
        mov     rdi, [r11 + 8]
        mov     rsi, rsp
        call    rax
        add     rsp, 24
        .cfi_adjust_cfa_offset -24
        ret
        .cfi_endproc
        .size   NotifyCallbackStub, . - NotifyCallbackStub

// (area, type, code, length, text): type and length are the low halves of their arguments.
        .globl  MessageCallbackStub
        .type   MessageCallbackStub, @function
MessageCallbackStub:
        .cfi_startproc
        sub     rsp, 40
        .cfi_adjust_cfa_offset 40
        mov     [rsp], rdi
        mov     [rsp + 8], si
        mov     [rsp + 10], edx
        mov     [rsp + 14], cx
        mov     [rsp + 16], r8
        mov     rax, [r11]
        mov     rdi, [r11 + 8]
        mov     rsi, rsp
        call    rax
        add     rsp, 40
        .cfi_adjust_cfa_offset -40
        ret
        .cfi_endproc
        .size   MessageCallbackStub, . - MessageCallbackStub

// (area, text): the dropped connection and the debug message share the record's shape.
        .globl  DroppedCallbackStub
        .type   DroppedCallbackStub, @function
        .globl  DebugCallbackStub
        .type   DebugCallbackStub, @function
DroppedCallbackStub:
DebugCallbackStub:
        .cfi_startproc
        sub     rsp, 24
        .cfi_adjust_cfa_offset 24
        mov     [rsp], rdi
        mov     [rsp + 8], rsi
        mov     rax, [r11]
        mov     rdi, [r11 + 8]
        mov     rsi, rsp
        call    rax
        add     rsp, 24
        .cfi_adjust_cfa_offset -24
        ret
        .cfi_endproc
        .size   DroppedCallbackStub, . - DroppedCallbackStub
        .size   DebugCallbackStub, . - DebugCallbackStub

// (area, server, user data) -> the record's result, preset to 1.
        .globl  LocateCallbackStub
        .type   LocateCallbackStub, @function
LocateCallbackStub:
        .cfi_startproc
        sub     rsp, 40
        .cfi_adjust_cfa_offset 40
        mov     [rsp], rdi
        mov     [rsp + 8], rsi
        mov     [rsp + 16], rdx
        mov     dword ptr [rsp + 24], 1
        mov     rax, [r11]
        mov     rdi, [r11 + 8]
        mov     rsi, rsp
        call    rax
        mov     eax, [rsp + 24]
        add     rsp, 40
        .cfi_adjust_cfa_offset -40
        ret
        .cfi_endproc
        .size   LocateCallbackStub, . - LocateCallbackStub

#elif defined(__i386__)

        .intel_syntax noprefix
        .text

// Each stub: a frame with the record at [ebp - 32], the stack aligned to 16 bytes for the
// handler (cdecl), then the stdcall return with the library's arguments removed.

        .globl  NotifyCallbackStub
        .type   NotifyCallbackStub, @function
NotifyCallbackStub:
        push    ebp
        mov     ebp, esp
        sub     esp, 32
        and     esp, -16
        mov     eax, [ebp + 8]
        mov     [ebp - 32], eax
        lea     eax, [ebp - 32]
        sub     esp, 8
        push    eax
        push    dword ptr [ecx + 4]
        call    dword ptr [ecx]
        leave
        ret     4
        .size   NotifyCallbackStub, . - NotifyCallbackStub

        .globl  MessageCallbackStub
        .type   MessageCallbackStub, @function
MessageCallbackStub:
        push    ebp
        mov     ebp, esp
        sub     esp, 32
        and     esp, -16
        mov     eax, [ebp + 8]
        mov     [ebp - 32], eax
        mov     eax, [ebp + 12]
        mov     [ebp - 28], ax
        mov     eax, [ebp + 16]
        mov     [ebp - 26], eax
        mov     eax, [ebp + 20]
        mov     [ebp - 22], ax
        mov     eax, [ebp + 24]
        mov     [ebp - 20], eax
        lea     eax, [ebp - 32]
        sub     esp, 8
        push    eax
        push    dword ptr [ecx + 4]
        call    dword ptr [ecx]
        leave
        ret     20
        .size   MessageCallbackStub, . - MessageCallbackStub

        .globl  DroppedCallbackStub
        .type   DroppedCallbackStub, @function
        .globl  DebugCallbackStub
        .type   DebugCallbackStub, @function
DroppedCallbackStub:
DebugCallbackStub:
        push    ebp
        mov     ebp, esp
        sub     esp, 32
        and     esp, -16
        mov     eax, [ebp + 8]
        mov     [ebp - 32], eax
        mov     eax, [ebp + 12]
        mov     [ebp - 28], eax
        lea     eax, [ebp - 32]
        sub     esp, 8
        push    eax
        push    dword ptr [ecx + 4]
        call    dword ptr [ecx]
        leave
        ret     8
        .size   DroppedCallbackStub, . - DroppedCallbackStub
        .size   DebugCallbackStub, . - DebugCallbackStub

        .globl  LocateCallbackStub
        .type   LocateCallbackStub, @function
LocateCallbackStub:
        push    ebp
        mov     ebp, esp
        sub     esp, 32
        and     esp, -16
        mov     eax, [ebp + 8]
        mov     [ebp - 32], eax
        mov     eax, [ebp + 12]
        mov     [ebp - 28], eax
        mov     eax, [ebp + 16]
        mov     [ebp - 24], eax
        mov     dword ptr [ebp - 20], 1
        lea     eax, [ebp - 32]
        sub     esp, 8
        push    eax
        push    dword ptr [ecx + 4]
        call    dword ptr [ecx]
        mov     eax, [ebp - 20]
        leave
        ret     12
        .size   LocateCallbackStub, . - LocateCallbackStub

#endif

        .section .note.GNU-stack, "", @progbits

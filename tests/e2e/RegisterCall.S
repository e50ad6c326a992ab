# Calls a function in the host's register convention with arguments this
# code pushes itself: the first three in EAX, EDX and ECX, the rest pushed in
# declaration order, so the last lies nearest the return address; the callee
# removes them. The stack pointer is recorded before the pushes and after the
# call, so that a test can see that the callee cleaned up.
#
# struct RegisterCall {            offset
#   void*    function;              0
#   uint32_t eax, edx, ecx;         4, 8, 12
#   uint32_t stackCount;            16
#   uint32_t stack[8];              20  (in declaration order)
#   uint32_t espBefore, espAfter;   52, 56
#   uint32_t result;                60
# };
# uint32_t CallRegister(RegisterCall* call);   (cdecl)

        .text
        .globl  _CallRegister
_CallRegister:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %esi
        pushl   %edi
        pushl   %ebx
        movl    8(%ebp), %esi
        movl    %esp, 52(%esi)
        movl    16(%esi), %ecx
        xorl    %ebx, %ebx
1:      cmpl    %ecx, %ebx
        jge     2f
        pushl   20(%esi,%ebx,4)
        incl    %ebx
        jmp     1b
2:      movl    4(%esi), %eax
        movl    8(%esi), %edx
        movl    12(%esi), %ecx
        call    *(%esi)
        movl    8(%ebp), %esi
        movl    %esp, 56(%esi)
        movl    %eax, 60(%esi)
        leal    -12(%ebp), %esp
        popl    %ebx
        popl    %edi
        popl    %esi
        popl    %ebp
        ret

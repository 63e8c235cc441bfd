// The version stamp every deliverable carries: an ELF note (owner
// "Quorvane", type 0x5156, four 16-bit numbers) that file_version.h reads
// from the file without loading it. The numbers come from the build's one
// configured file version (cmake/FileVersion.cmake). Linked into each
// deliverable as an object of its own, so that no linker drops it.
#define QV_STAMP_TEXT(x) #x
#define QV_STAMP_NUMBER(x) QV_STAMP_TEXT(x)

__asm__(".pushsection .note.quorvane.version,\"a\",%note\n"
        ".balign 4\n"
        ".long 9\n"       // the owner's size, its NUL included
        ".long 8\n"       // four 16-bit numbers
        ".long 0x5156\n"  // kVersionNoteType
        ".asciz \"Quorvane\"\n"
        ".balign 4\n"
        ".short " QV_STAMP_NUMBER(QV_FILE_VERSION_MAJOR) ", " QV_STAMP_NUMBER(QV_FILE_VERSION_MINOR) ", " QV_STAMP_NUMBER(
            QV_FILE_VERSION_RELEASE) ", " QV_STAMP_NUMBER(QV_FILE_VERSION_BUILD) "\n"
        ".balign 4\n"
        ".popsection\n");

// The finer levels of detail, compiled into the program byte for byte as
// the generator wrote them (src/scan/coast_level1.bin .. coast_level3.bin);
// the build passes their folder as ORBVIS_COAST_DIR. The symbols are read
// only by coast_levels.cpp.
#ifndef ORBVIS_COAST_DIR
#error "ORBVIS_COAST_DIR must name the folder of the level files"
#endif

#define ORBVIS_LEVEL_FILE(sym, file)                                      \
  asm(".pushsection .rodata\n"                                            \
      ".balign 16\n"                                                      \
      ".global " #sym "\n"                                                \
      ".type " #sym ", @object\n" #sym ":\n"                              \
      ".incbin \"" ORBVIS_COAST_DIR "/" file "\"\n"                       \
      ".global " #sym "_end\n" #sym "_end:\n"                             \
      ".byte 0\n"                                                         \
      ".size " #sym ", . - " #sym "\n"                                    \
      ".popsection\n")

ORBVIS_LEVEL_FILE(orbvis_coast_level1, "coast_level1.bin");
ORBVIS_LEVEL_FILE(orbvis_coast_level2, "coast_level2.bin");
ORBVIS_LEVEL_FILE(orbvis_coast_level3, "coast_level3.bin");

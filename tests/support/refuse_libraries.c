/* An audit module for the dynamic loader (LD_AUDIT=<this module>): the
   libraries that the program opens only when a run needs them (FreeType,
   fontconfig, libjpeg) are refused wherever the loader looks for them, as
   on a system where they are not installed. The tests of the built
   program run it so: a run that needs none of them must not notice, one
   that needs one must end with a message naming it. */
#define _GNU_SOURCE
#include <link.h>
#include <string.h>

static const char* const refused[] = {"libfreetype.so", "libfontconfig.so", "libjpeg.so"};

unsigned int la_version(unsigned int version) { return version < LAV_CURRENT ? version : LAV_CURRENT; }

/* Called with each name the loader is about to try (the name asked for,
   then every path it searches); a null answer makes it give that name up. */
char* la_objsearch(const char* name, uintptr_t* cookie, unsigned int flag) {
  (void)cookie;
  (void)flag;
  const char* base = strrchr(name, '/');
  base = base ? base + 1 : name;
  for (size_t i = 0; i < sizeof refused / sizeof refused[0]; i++)
    if (strncmp(base, refused[i], strlen(refused[i])) == 0) return NULL;
  return (char*)name;
}

/* A tiny program for the updater's signature tests: signed, foreign-signed and unsigned copies of it
   stand for the files of an update package. With an argument it waits that many seconds. */
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc > 1) Sleep((DWORD)atoi(argv[1]) * 1000);
    return 0;
}

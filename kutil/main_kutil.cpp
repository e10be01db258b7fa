// kutil: the maintenance utility of the BBS.
#include "kutil/KUTIL_Main.h"

int main(int argc, char** argv) { return KUTILMAIN(argc, argv); }
